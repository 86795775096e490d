// Hand-built SH programs for the SH analyser tests: a fake reader that is
// also the analyser's program source, with a byte image standing for the
// file and a small reader module for section nodes, functions and TBR maps.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "mpu_sh/mpu_sh.h"
#include "zp_obj_module_format.h"
#include "zp_str_id_map.h"

// The reader module: its function array is a list the test fills.
class ShTestModule : public CZpObjModuleFormat {
public:
    ShTestModule() : CZpObjModuleFormat(u"") {
        m_nameMap = &names;
        m_attrMap = &attrs;
        m_nodeMaps[0] = std::make_unique<ZpNodeMap>();
    }
    void GetNFunctionsNameIdUnique(ZpNodeList*& out, bool) override { out = &functions; }
    std::string Attr(uint64_t id) {
        const ZpSymNode& n = m_nodeMaps[0]->at(id);
        const char* t = n.attrId ? attrs.IdToStr(n.attrId) : nullptr;
        return t ? t : "";
    }

    CZpStrIdMap names{kZpNameIdBase}, attrs{kZpAttrIdBase};
    ZpNodeList functions;
};

class ShFakeReader : public FakeReader, public ShProgramSource {
public:
    static constexpr uint32_t kAllocExec = 0x6, kAlloc = 0x2, kAllocWrite = 0x3;

    ShFakeReader() { machine = 42; }

    // Appends a section's bytes to the file image; nobits sections take none.
    ShSection& AddShSection(const std::string& name, uint64_t address, std::vector<uint8_t> bytes,
                            uint64_t flags = kAllocExec, uint32_t type = 1) {
        ShSection s;
        s.name = name;
        s.type = type;
        s.flags = flags;
        s.addr = address;
        s.offset = file.size();
        s.size = bytes.size();
        if (type != 8) file.insert(file.end(), bytes.begin(), bytes.end());
        shSections.push_back(s);
        return shSections.back();
    }
    // 16-bit words in the file's byte order.
    std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) const {
        std::vector<uint8_t> out;
        for (uint32_t w : words) {
            if (bigEndian) {
                out.push_back(static_cast<uint8_t>(w >> 8));
                out.push_back(static_cast<uint8_t>(w));
            } else {
                out.push_back(static_cast<uint8_t>(w));
                out.push_back(static_cast<uint8_t>(w >> 8));
            }
        }
        return out;
    }
    // A function node and its symbol (name without the leading "_").
    ZpSymNode& AddFunction(uint64_t id, const std::string& name, uint64_t address, uint64_t size,
                           uint8_t kind = 14) {
        symbols.push_back({"_" + name, STT_FUNC, address});
        ZpSymNode& n = AddNode(id, kind, address, size);
        n.nameId = module.names.GetOrAddId(name.c_str());
        module.m_nodeMaps[0]->emplace(id, n);
        if (kind == 14) module.functions.Add(n);
        return n;
    }
    ZpSymNode& AddVariable(uint64_t id, const std::string& name, uint64_t address, uint64_t size,
                           bool symbol = true) {
        if (symbol) symbols.push_back({name, STT_OBJECT, address});
        ZpSymNode& n = AddNode(id, 19, address, size);
        n.nameId = module.names.GetOrAddId(name.c_str());
        module.m_nodeMaps[0]->emplace(id, n);
        return n;
    }
    // A section node of the module for section index i of shSections.
    ZpSymNode AddSectionNode(uint64_t id, size_t index) {
        ZpSymNode n;
        n.m_Id = id;
        n.kind = 2;
        const ShSection& s = shSections.at(index);
        n.address = s.addr;
        n.size = s.size;
        n.space = static_cast<int32_t>(index);
        n.nameId = module.names.GetOrAddId(s.name.c_str());
        module.m_sections.Add(n);
        module.m_nodeMaps[0]->emplace(id, n);
        return n;
    }

    bool IsBigEndian() const override { return bigEndian; }
    uint64_t GetEntryPoint() const override { return entry; }
    const std::vector<ShSection>& GetSections() override { return shSections; }
    uint64_t GetFileSize() const override { return file.size(); }
    bool ReadFile(uint64_t offset, uint32_t length, void* out) override {
        ++reads;
        for (uint64_t bad : unreadable)
            if (bad >= offset && bad - offset < length) return false;
        if (offset > file.size() || length > file.size() - offset) return false;
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), length, static_cast<uint8_t*>(out));
        return true;
    }
    bool GetNextElfSymbol(uint64_t& cursor, ShElfSymbol& out) override {
        if (cursor >= symbols.size()) return false;
        out = symbols[cursor++];
        return true;
    }
    int32_t GetStackSizeFromLocList(uint64_t id) override {
        auto it = locListSizes.find(id);
        return it == locListSizes.end() ? 0 : it->second;
    }
    void MakeInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function) override {
        auto it = inlined.find(function->m_Id);
        if (it != inlined.end())
            for (const Zp_CallInf& row : it->second) out->Add(row);
    }
    CZpObjModuleFormat* Module() override { return &module; }

    uint64_t entry = 0;
    std::vector<ShSection> shSections;
    std::vector<uint8_t> file;
    std::set<uint64_t> unreadable;  // file offsets whose reads fail
    int reads = 0;
    std::vector<ShElfSymbol> symbols;
    std::map<uint64_t, int32_t> locListSizes;
    std::map<uint64_t, std::vector<Zp_CallInf>> inlined;
    ShTestModule module;
};

// The analyser over a fake reader, decoded at once.
inline std::unique_ptr<Mpu_SH> DecodeSh(ShFakeReader& reader) {
    auto mpu = std::make_unique<Mpu_SH>(static_cast<FakeReader*>(&reader));
    mpu->MakeDisAssembleData(u"");
    return mpu;
}

class ShPeek : public Mpu_SH {
public:
    using Mpu_SH::Mpu_SH;
    ZpArray<Zp_CallInf>& Store() { return *m_pCallInf; }
    int32_t StackSize(uint64_t id) { return GetFuncStackSize(id); }
};
