#include "views/viewers/listing/listing_program.h"

#include "symlib/zp_program.h"
#include "symlib/zp_trans_path.h"

#include <exception>

namespace {

std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class ZpListingProgram final : public ListingProgram {
public:
    ZpListingProgram(CZpProgram& program, bool build1) : m_program(program), m_build1(build1) {}

    std::string Tag() const override {
        std::string path = Narrow(m_program.GetObjectPathText(true, false));
        const auto cut = path.find_last_of("/\\");
        if (cut != std::string::npos) path = path.substr(cut + 1);
        return path + (m_build1 ? "Src" : "Dst");
    }
    std::string ObjectFolder() const override {
        const std::string folder = Narrow(m_program.GetObjectPathText(false, false));
        return folder.empty() ? folder : folder + "/";
    }
    bool Is64Bit() const override {
        try {
            ZpProgamInf info;
            m_program.GetNProgramInf(info);
            return info.Is64Addr;
        } catch (...) {
            return false;
        }
    }
    bool DisAssemble(std::uint64_t& address, unsigned count, std::vector<ListingAsmLine>& out) override {
        ZpArray<Zp_Dasm> lines;
        Zp_Addr at{address, 0};
        // The library throws for an address outside the code; the lines
        // obtained so far still count.
        try {
            m_program.DisAssemble(at, count, lines, nullptr);
        } catch (...) {
        }
        for (int64_t i = 0; i < lines.GetSize() && out.size() < count; ++i)
            out.push_back({lines[i].addr.address, lines[i].codeText, lines[i].asmText});
        if (lines.IsEmpty()) return false;
        address = at.address;
        return true;
    }
    bool FunctionAt(std::uint64_t address, std::uint64_t& start, std::uint64_t& id) override {
        try {
            ZpSymNode node;
            if (!m_program.GetNSymbolNode(address, node, 1)) return false;
            start = node.address;
            id = node.m_Id;
            return true;
        } catch (...) {
            return false;
        }
    }
    bool DisAssembleFunc(std::uint64_t id, std::vector<ListingAsmLine>& out) override {
        try {
            const ZpArray<Zp_Dasm>& lines = m_program.DisAssembleForFunc(id, true);
            for (int64_t i = 0; i < lines.GetSize(); ++i)
                out.push_back({lines[i].addr.address, lines[i].codeText, lines[i].asmText});
            return !out.empty();
        } catch (...) {
            return false;
        }
    }
    std::string SymName(std::uint64_t address) override {
        try {
            const char* name = nullptr;
            if (m_program.GetNSymName(address, name, 0) && name) return name;
        } catch (...) {
        }
        return {};
    }
    int GetDLine(std::uint64_t address, std::string& source, std::uint64_t& id, int& line, int mode) override {
        try {
            const char* name = nullptr;
            std::uint64_t fileId = 0;
            std::int32_t number = 0;
            const int rc = m_program.GetDLine(Zp_Addr{address, 0}, name, fileId, number, mode);
            if (rc != 0) return rc;
            source = name ? name : "";
            id = fileId;
            line = number;
            return 0;
        } catch (...) {
            return -2975;
        }
    }
    int GetDSrcName(std::uint64_t address, std::string& source) override {
        try {
            const char* name = nullptr;
            const int rc = m_program.GetDSrcName(address, name);
            if (rc == 0 && name) source = name;
            return name ? rc : (rc ? rc : -1);
        } catch (...) {
            return -1;
        }
    }
    int GetDSrcInfo(const std::string& source, ListingSrcInfo& info) override {
        try {
            ZpRangeInf range;
            const char* name = source.c_str();
            const int rc = m_program.GetDSrcInfo(name, range, info.code1, info.code2);
            info.low = range.low;
            info.high = range.high;
            return rc;
        } catch (...) {
            return -1;
        }
    }
    bool GetDSrcNameFromFileName(const std::string& file, std::string& recorded) override {
        try {
            const char* name = nullptr;
            if (!m_program.GetDSrcNameFromFileName(file.c_str(), name) || !name) return false;
            recorded = name;
            return true;
        } catch (...) {
            return false;
        }
    }
    int GetDAddress(const std::string& source, int line, std::uint64_t& address) override {
        try {
            return m_program.GetDAddress(source.c_str(), line, address, 0);
        } catch (...) {
            return -1;
        }
    }
    bool GetDAddrsOfFileLine(const std::string& source, int line, std::vector<std::uint64_t>& out) override {
        try {
            return m_program.GetDAddrsOfFileLine(source.c_str(), line, out);
        } catch (...) {
            return false;
        }
    }
    std::vector<std::pair<std::uint64_t, int>> LinesOfSource(std::uint64_t id) override {
        std::vector<std::pair<std::uint64_t, int>> out;
        try {
            ZpArray<ZpLineInf>* lines = m_program.GetDLinesOfSource(id);
            if (!lines) return out;
            for (int64_t i = 0; i < lines->GetSize(); ++i) out.emplace_back((*lines)[i].address, (*lines)[i].line);
        } catch (...) {
            out.clear();
        }
        return out;
    }
    std::string FileIdToStr(std::uint64_t id) override {
        try {
            const char* text = CZpProgram::FileIdToStr(id);
            return text ? text : "";
        } catch (...) {
            return {};
        }
    }
    std::uint64_t FindPathId(const std::string& path) override {
        try {
            return CZpProgram::FindPathId(path.c_str());
        } catch (...) {
            return 0;
        }
    }
    void AddressRange(std::uint64_t& low, std::uint64_t& high) override {
        low = high = 0;
        try {
            m_program.GetProgramAddressRange(low, high);
        } catch (...) {
        }
    }
    bool PrevAddr(std::uint64_t address, std::uint64_t& previous) override {
        try {
            return m_program.GetPrevAddr(Zp_Addr{address, 0}, previous);
        } catch (...) {
            return false;
        }
    }
    bool TranslatePath(const std::string& recorded, std::string& local) override {
        try {
            return m_program.SourcePathTranslation().TranslatePath(recorded, local);
        } catch (...) {
            return false;
        }
    }
    void AddPathPair(const std::string& recorded, const std::string& local) override {
        try {
            m_program.SourcePathTranslation().AddPathPair(recorded, local, false, false);
        } catch (...) {
        }
    }
    bool FindPathPair(const std::string& recorded, const std::string& local) override {
        return m_program.SourcePathTranslation().FindPathPair(recorded, local);
    }

private:
    CZpProgram& m_program;
    bool m_build1;
};

}  // namespace

std::unique_ptr<ListingProgram> MakeZpListingProgram(CZpProgram& program, bool build1) {
    return std::make_unique<ZpListingProgram>(program, build1);
}
