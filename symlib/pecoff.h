// The object-module reader of a .NET assembly: checks the PE headers, finds
// ".text" and owns the CLI model built over it.
#pragma once

#include "symlib/cil/cli_image.h"
#include "symlib/zp_dwarf_line.h"
#include "symlib/zp_obj_module_format.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CZpPecoff : public CZpObjModuleFormat {
public:
    // Opens the file and checks the headers; throws -2999 (cannot open) or
    // -2137 (not PE/COFF). A refused metadata leaves PeOpenStatus at -2144.
    explicit CZpPecoff(const std::u16string& objectPath);
    // Test seam: a reader without a CLI model (as one whose file could not
    // give one), for the -3000 paths of the queries.
    struct NoModelForTest {};
    CZpPecoff(const std::u16string& objectPath, NoModelForTest);
    ~CZpPecoff() override;

    void CloseFile() override;
    void SetStrIdMaps(CZpStrIdMap* types, CZpStrIdMap* names, CZpStrIdMap* attrs, CZpStrIdMap* paths) override;
    void PreAnalysis() override {}
    void FreeAnalysisMap() override { SrcParentIDsMap.clear(); }
    void FreeAnalysisTables() override { cDeclMap.clear(); }
    void SetDispFlags(const int* flags) override;
    void SetGrepEnabled(bool on) override;
    uint16_t GetProgramKind() const override { return 8; }
    bool CompareDisASM(const char* a, const char* b, bool flag) override;
    bool GetCommentStartInCompareDisASM(const char*& text) override;
    bool GetCommentStartInCompareDisASM(const char16_t*& text) override;

    CSharp::CLI* Cli() const { return m_pCli.get(); }
    static bool IsPureManagedImage(const uint8_t* optionalHeader);

    bool m_bUseEntryData = false;
    std::string m_strObjPathA;
    CZpBufferedFile m_File{1};
    std::map<uint64_t, std::vector<Zp_Decl>> cDeclMap;
    // Parameter nodes per decoded method signature (owner token).
    std::map<uint64_t, std::vector<ZpSymNode>> cMethodIdParamAryMap;
    std::multimap<uint64_t, uint64_t> SrcParentIDsMap;
    uint8_t m_DosHeader[64] = {};
    uint8_t m_NtHeaders[264] = {};
    std::vector<uint8_t> m_pSectionHeaders;
    std::unique_ptr<CSharp::CLI> m_pCli;

private:
    bool ReadPeHeaders();
};

// Puts the PE reader into the program object's reader table.
void ZpRegisterPecoffReader();
