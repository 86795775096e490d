// What the ELF fuzz targets share: a private folder for the input files, a
// fresh process's shared state for every input, and the reader set up as
// the program object opens a file, with the program's own analysers.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "mpu.h"
#include "zp_dwarf_symbols.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_omf_database.h"
#include "zp_standard_readers.h"
#include "zp_str_id_map.h"
#include "zp_utf.h"

namespace elf_fuzz {

inline const std::string& Folder() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/quarrin_fuzzXXXXXX";
        const char* dir = mkdtemp(tmpl);
        if (!dir) std::abort();
        return std::string(dir);
    }();
    return path;
}

inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Each input is what a new process would see: nothing left of the last one.
inline void NewProcess() {
    ZpEntrySharedState() = ZpEntryShared{};
    ZpResetSourceNumbering();
    ZpPathCaseMap().clear();
    ZpNotDemangledNameSet().clear();
    ZpCocofunNameSet().clear();
}

struct Maps {
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
};

// The reader of `object`, its database folder below `parent`; throws the
// reader's errors as the program's opening would meet them.
inline std::unique_ptr<CZpElfDwarf> Open(Maps& m, const std::string& object, const std::string& parent) {
    NewProcess();
    auto r = std::make_unique<CZpElfDwarf>(object);
    r->SetStrIdMaps(&m.types, &m.names, &m.attrs, &m.paths);
    r->SetSrcBuild(true);
    ZpFileStatus st, other;
    ZpGetFileStatus(object, st);
    r->SetEntryStamps(st, other);
    r->MakeEntryDataDir(ZpUtf8ToUtf16(parent), ZpUtf8ToUtf16(object));
    r->PreAnalysis();
    return r;
}

// What the probe prints with -pf -pC -pv -ps: functions, the call table,
// variables and every function's stack size.
inline void Query(CZpElfDwarf& r) {
    ZpNodeList* functions = nullptr;
    r.GetNFunctions(functions, true);
    ZpNodeList* variables = nullptr;
    r.GetNVariables(variables, true);
    ZpArray<Zp_CallInf>* calls = nullptr;
    r.GetNCallInf(calls, true);
    if (functions && r.m_mpu)
        for (const ZpSymNode& f : *functions) r.m_mpu->GetFuncStackSize(f.m_Id);
}

}  // namespace elf_fuzz
