#include "mpu_dumper/mpu_v800.h"

#include <cctype>
#include <filesystem>
#include <fstream>

#include "mpu_compare.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_kind.h"

namespace fs = std::filesystem;

namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

unsigned HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    return static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}

// Leading blanks, then hexadecimal digits up to the end of the token; false
// when anything else follows or no digit is there. Wider values keep their
// low bits.
bool ReadAddressToken(const std::string& token, uint64_t& value) {
    size_t i = 0;
    while (i < token.size() && (token[i] == ' ' || token[i] == '\t')) ++i;
    if (i == token.size()) return false;
    uint64_t v = 0;
    for (; i < token.size(); ++i) {
        if (!IsHex(token[i])) return false;
        v = (v << 4) | HexDigit(token[i]);
    }
    value = v;
    return true;
}

// Leading blanks and an "0x" prefix, then digits until the first character
// that is not one.
uint64_t ReadHexPrefix(const std::string& token) {
    size_t i = 0;
    while (i < token.size() && std::isspace(static_cast<unsigned char>(token[i]))) ++i;
    if (i + 1 < token.size() && token[i] == '0' && (token[i + 1] == 'x' || token[i + 1] == 'X')) i += 2;
    uint64_t v = 0;
    for (; i < token.size() && IsHex(token[i]); ++i) v = (v << 4) | HexDigit(token[i]);
    return v;
}

std::vector<std::string> Split(const std::string& line, const char* separators) {
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find_first_of(separators, start);
        if (end == std::string::npos) end = line.size();
        if (end > start) tokens.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

}  // namespace

// ---- the family ----

MpuDumperFamily::MpuDumperFamily(MpuReader* reader, const Member& member) : Mpu_Generic(reader), m_member(member) {
    m_cpuName = m_member.cpuName;
    m_dumperPath = std::string("/../../../objdump/") + m_member.dumperName;
    m_dumperArgs = m_member.options;
}

bool MpuDumperFamily::GetCommentStart(const char*& text) {
    text = "";
    return false;
}

bool MpuDumperFamily::RunFamilyDumper(const std::u16string& objectPath, const char* signature) {
    // The setting wins; then the shared objdump folder, then the program's
    // own folder. The base would fall back to a plain objdump beside the
    // program, which is not this family's dumper.
    const std::string firstPlace = std::string("/../../../objdump/") + m_member.dumperName;
    const std::string secondPlace = std::string("/") + m_member.dumperName;
    if (GetDumperSetting(m_member.dumperName).empty()) {
        const std::string folder = ProgramFolder();
        std::error_code ec;
        if (!folder.empty() && fs::is_regular_file(folder + firstPlace, ec))
            m_dumperPath = firstPlace;
        else if (!folder.empty() && fs::is_regular_file(folder + secondPlace, ec))
            m_dumperPath = secondPlace;
        else
            RaiseZpSymLibError(-2983, signature, m_member.source, __LINE__,
                               NoDumperText({DumperPlace(folder, firstPlace), DumperPlace(folder, secondPlace)}));
    }
    try {
        RunDumper(objectPath, [this](const std::string& out, const std::string& err) {
            ReadListing(out);
            ReadRelations(err);
        });
    } catch (ZEPSymLibException& e) {
        // Already logged by the run; only the place changes.
        if (ZpErrorCode(e) != -2983) throw;
        ThrowZpSymLibException(e, signature, m_member.source, __LINE__);
    }
    return true;
}

void MpuDumperFamily::ParseListingLine(const std::string& line) {
    const std::vector<std::string> tokens = Split(line, ":\t");
    // Fewer than an address and a byte field is no instruction line.
    if (tokens.size() < 2) return;
    uint64_t address = 0;
    // Label lines, section headers and file headers stop the reading early.
    if (!ReadAddressToken(tokens[0], address)) return;
    // A drive letter reads as a hexadecimal digit.
    if (tokens[1][0] == '\\') return;

    Zp_Dasm dasm;
    dasm.addr.address = address & 0xFFFFFFFFull;
    dasm.addr.space = 0;
    dasm.codeText = tokens[1];
    if (tokens.size() >= 3) dasm.asmText = tokens[2];
    if (tokens.size() == 4) {
        dasm.asmText += " " + tokens[3];
    } else if (tokens.size() >= 5) {
        // Colons inside the operands ("::" of demangled names).
        const std::vector<std::string> fields = Split(line, "\t");
        if (fields.size() >= 4) dasm.asmText += " " + fields[3];
    }
    m_lines.push_back(dasm);
    m_sorted = false;
}

bool MpuDumperFamily::ParseRelationLine(const std::string& line, ListingRelation& out) {
    const std::vector<std::string> tokens = Split(line, ",");
    if (tokens.size() != 3) return false;
    out.kind = static_cast<uint32_t>(ReadHexPrefix(tokens[0]));
    out.fromAddr = ReadHexPrefix(tokens[1]);
    out.toAddr = ReadHexPrefix(tokens[2]);
    return true;
}

void MpuDumperFamily::ReadRelations(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        ListingRelation r;
        if (ParseRelationLine(line, r)) m_relations.push_back(r);
    }
}

int32_t MpuDumperFamily::StackSizeFromLocList(const ZpSymNode& function) const {
    if (auto* source = dynamic_cast<MpuFamilySource*>(m_reader)) return source->GetStackSizeFromLocList(function);
    if (auto* dwarf = dynamic_cast<MpuDwarfSource*>(m_reader)) return dwarf->GetStackSizeFromLocList(function.m_Id);
    return 0;
}

bool MpuDumperFamily::IsIar() const {
    if (auto* source = dynamic_cast<const MpuFamilySource*>(m_reader)) return source->IsIarProducer();
    if (auto* elf = dynamic_cast<const CZpElfDwarf*>(m_reader)) return elf->m_iar;
    return false;
}

int64_t MpuDumperFamily::AppendInlinedRows(const ZpSymNode& function) {
    auto* source = dynamic_cast<MpuInlineSource*>(m_reader);
    if (!source || !m_pCallInf) return 0;
    const int64_t before = m_pCallInf->GetSize();
    source->MakeInlinedCallInf(m_pCallInf.get(), &function);
    return m_pCallInf->GetSize() - before;
}

bool MpuDumperFamily::NodeContainingAddr(uint64_t address, uint64_t& id) const {
    uint8_t kind = 0;
    if (auto* source = dynamic_cast<MpuFamilySource*>(m_reader)) return source->GetNodeContainingAddr(address, id, kind);
    if (auto* elf = dynamic_cast<CZpElfDwarf*>(m_reader)) return elf->GetNodeContainingAddr(address, id, kind);
    return false;
}

int32_t MpuDumperFamily::AdjustedStackSize(const ZpSymNode& function, const ListingRelation& record,
                                           uint64_t& lastCall) const {
    int32_t size = StackSizeFromLocList(function);
    if (size == 0) return static_cast<int32_t>(static_cast<uint32_t>(record.toAddr));
    // The IAR compiler counts the return address in the location list.
    if (IsIar() && size >= 4) size -= 4;
    // A function that calls pushes a return address the list leaves out.
    if (lastCall >= record.fromAddr) size += 4;
    lastCall = 0;
    return size;
}

// ---- RH850 ----

Mpu_V800::Mpu_V800(MpuReader* reader)
    : MpuDumperFamily(reader, Member{"RH850", "rh850_dump", {"--demangle", "--Y4", "-d"}, "symlib\\mpu_v800"}) {}

Mpu_V800::~Mpu_V800() { WaitListingAhead(); }

bool Mpu_V800::CompareOperands(const char* first, const char* second, uint32_t flag) {
    compareOperandV800 comparer;
    return comparer.compare(first ? first : "", second ? second : "", flag);
}

bool Mpu_V800::CompareOperands2(const std::string& text, std::string& out, uint32_t flag) {
    compareOperandV800 comparer;
    return comparer.maskOperands(text, out, flag);
}

bool Mpu_V800::MakeDisAssembleData(const std::u16string& objectPath) {
    return RunFamilyDumper(objectPath, __PRETTY_FUNCTION__);
}

void Mpu_V800::Analysis() {
    if (m_pCallInf) return;
    m_pCallInf = std::make_unique<ZpArray<Zp_CallInf>>();
    if (!m_reader) return;

    // Stack sizes first, each with its function's row.
    for (const ListingRelation& r : m_relations) {
        if (r.kind != ZCK_STK) continue;
        const uint64_t id = m_reader->GetSymNodeIdByAddr(r.fromAddr, 0);
        ZpSymNode node;
        if (id == 0 || !m_reader->GetSymNodeById(id, node)) continue;
        int32_t size = StackSizeFromLocList(node);
        if (size == 0) size = static_cast<int32_t>(static_cast<uint32_t>(r.toAddr));
        m_funcStackSize[id] = size;
        AddFuncCallInf(&node);
    }

    uint64_t lastSource = 0;
    for (const ListingRelation& r : m_relations) {
        const bool call = r.kind == ZCK_CALL || r.kind == ZCK_CALX;
        const bool ref = r.kind == ZCK_REFT || r.kind == ZCK_REF;
        const bool access = r.kind == ZCK_RED || r.kind == ZCK_WRT;
        if (!call && !ref && !access) continue;
        const uint64_t fromId = m_reader->GetSymNodeIdByAddr(r.fromAddr, 1);
        const uint64_t toId = m_reader->GetSymNodeIdByAddr(r.toAddr, call ? 0 : 1);
        if (fromId == 0 || toId == 0) continue;
        if (!call) {
            ZpSymNode to;
            if (!m_reader->GetSymNodeById(toId, to)) continue;
            bool accepted = IsDataSymbolKind(to.kind) || to.kind == ZK_NLA;
            if (ref && !accepted) accepted = r.toAddr == to.address && IsFunctionSymbolKind(to.kind);
            if (!accepted) continue;
        }
        if (fromId != lastSource) {
            ZpSymNode from;
            if (!m_reader->GetSymNodeById(fromId, from)) continue;
            AddFuncCallInf(&from);
            lastSource = fromId;
        }
        AddCallInf(r.kind, Zp_Addr{r.fromAddr, 0}, fromId, r.toAddr, toId, 0);
    }
}

void RegisterMpu_V800() {
    ZpMpuFactoryTable().at(kZpEmV800).make = [](CZpElfDwarf* reader) {
        return std::unique_ptr<Mpu>(new Mpu_V800(reader));
    };
}
