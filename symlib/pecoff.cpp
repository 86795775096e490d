#include "symlib/pecoff.h"

#include "platform/archive.h"
#include "symlib/zp_error.h"
#include "symlib/zp_program.h"
#include "symlib/zp_utf.h"

#include <cstring>

namespace {

constexpr int kCannotOpen = -2999;
constexpr int kNotPe = -2137;

}  // namespace

CZpPecoff::CZpPecoff(const std::u16string& objectPath) : CZpObjModuleFormat(objectPath) {
    PeOpenStatus = 0;
    // The path opens as its bytes, without the old 511-character limit.
    std::string path = ZpUtf16ToUtf8(objectPath);
    if (m_File.Open(path) != 0) {
        ZpSymLog("[SYM] Error %d: ", kCannotOpen);
        ZP_SYM_RAISE(kCannotOpen);
    }
    if (!ReadPeHeaders()) {
        CloseFile();
        ZP_SYM_RAISE(kNotPe);
    }
    m_strObjPathA = path;
}

CZpPecoff::CZpPecoff(const std::u16string& objectPath, NoModelForTest) : CZpObjModuleFormat(objectPath) {
    PeOpenStatus = 0;
}

CZpPecoff::~CZpPecoff() {
    m_File.CloseFile();
    m_pCli.reset();
}

void CZpPecoff::CloseFile() { m_File.CloseFile(); }

bool CZpPecoff::IsPureManagedImage(const uint8_t* optional) {
    platform::ByteCursor c(optional, 240);
    uint16_t magic = c.U16LE();
    size_t base;
    if (magic == 0x10B) base = 96;
    else if (magic == 0x20B) base = 112;
    else return false;
    auto dir = [&](int i, uint32_t& rva, uint32_t& size) {
        c.Seek(base + 8 * static_cast<size_t>(i));
        rva = c.U32LE();
        size = c.U32LE();
    };
    uint32_t rva, size;
    dir(14, rva, size);
    if (!rva || !size) return false;
    for (int i : {0, 3, 4, 7, 8, 9, 10, 11, 13}) {
        dir(i, rva, size);
        if (rva || size) return false;
    }
    return c.ok();
}

bool CZpPecoff::ReadPeHeaders() {
    PeOpenStatus = kNotPe;
    auto read = [&](uint32_t length, void* out, uint64_t offset) {
        return (m_File.Read(length, out, offset, 0) & 1) != 0;
    };
    if (!read(64, m_DosHeader, 0)) return false;
    platform::ByteCursor dos(m_DosHeader, 64);
    uint16_t magic = dos.U16LE();
    dos.Seek(0x3C);
    uint32_t lfanew = dos.U32LE();
    if (magic != 0x5A4D || lfanew == 0) return false;
    uint8_t sig[4], fileHeader[20], optional[240] = {};
    if (!read(4, sig, lfanew) || platform::ByteCursor(sig, 4).U32LE() != 0x4550) return false;
    if (!read(20, fileHeader, uint64_t{lfanew} + 4)) return false;
    platform::ByteCursor fh(fileHeader, 20);
    fh.Seek(2);
    uint16_t sections = fh.U16LE();
    fh.Seek(16);
    uint16_t optionalSize = fh.U16LE();
    uint16_t characteristics = fh.U16LE();
    if (!(characteristics & 0x0002)) return false;
    if (!read(optionalSize == 224 ? 224 : 240, optional, uint64_t{lfanew} + 24)) return false;

    PeOpenStatus = CSharp::kMetadataRefused;
    if (!IsPureManagedImage(optional)) return true;  // the program object fails the open with -2144

    std::memcpy(m_NtHeaders, sig, 4);
    std::memcpy(m_NtHeaders + 4, fileHeader, 20);
    std::memcpy(m_NtHeaders + 24, optional, 240);
    if (!m_pSectionHeaders.empty() || sections == 0) return false;
    uint64_t tableAt = uint64_t{lfanew} + 24 + optionalSize;
    if (tableAt + 40ull * sections > m_File.FileSize()) return false;
    m_pSectionHeaders.resize(40u * sections);
    if (!read(static_cast<uint32_t>(m_pSectionHeaders.size()), m_pSectionHeaders.data(), tableAt)) return false;
    for (uint16_t i = 0; i < sections; ++i) {
        const uint8_t* h = m_pSectionHeaders.data() + 40u * i;
        if (std::memcmp(h, ".text\0", 6) != 0) continue;  // exactly ".text", NUL after it
        PeOpenStatus = 0;
        CSharp::PeSectionHeader text = CSharp::PeSectionHeader::Parse(h);
        m_pCli = std::make_unique<CSharp::CLI>(&m_File, static_cast<uint8_t>(m_srcBuild ? 1 : 0), m_NtHeaders + 24,
                                               &text);
        break;
    }
    if (m_pCli) return true;
    PeOpenStatus = CSharp::kMetadataRefused;
    return false;
}

void CZpPecoff::SetStrIdMaps(CZpStrIdMap* types, CZpStrIdMap* names, CZpStrIdMap* attrs, CZpStrIdMap* paths) {
    CZpObjModuleFormat::SetStrIdMaps(types, names, attrs, paths);
    if (!m_classRelations) m_classRelations = std::make_unique<ZpArray<Zp_ClassRelation>>();
    if (m_pCli) {
        m_pCli->AttachStores(types, names, attrs, paths, m_nodeMaps[0].get(), m_nodeMaps[3].get(), &m_classParent,
                             m_classRelations.get());
        m_pCli->AttachObjectPath(m_strObjPathA);
        m_pCli->m_pMethodIdParamAryMap = &cMethodIdParamAryMap;
        m_pCli->InstallMemberBuilders();
    }
}

void CZpPecoff::SetDispFlags(const int* flags) {
    if (flags) DispFlags = static_cast<uint32_t>(*flags);
}

void CZpPecoff::SetGrepEnabled(bool on) { CZpObjModuleFormat::SetGrepEnabled(on); }

bool CZpPecoff::CompareDisASM(const char* a, const char* b, bool) {
    if (!a || !b) return true;
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (*a == ';' || *a == '\0') return true;
    }
}

bool CZpPecoff::GetCommentStartInCompareDisASM(const char*& text) {
    text = ";";
    return true;
}

bool CZpPecoff::GetCommentStartInCompareDisASM(const char16_t*& text) {
    text = u";";
    return true;
}

void ZpRegisterPecoffReader() {
    ZpReaders().pe = [](const std::string& path, const std::string&) -> CZpObjModuleFormat* {
        auto* reader = new CZpPecoff(ZpUtf8ToUtf16(path));
        ZpReaderConstructionError() = PeOpenStatus;
        return reader;
    };
}
