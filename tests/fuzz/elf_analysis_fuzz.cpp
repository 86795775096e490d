// The whole road of an ELF file to its call records: open, the DWARF
// reading, the analysis by the program's own analyser for the file's machine
// (ARM/Thumb, AArch64, SH, TriCore; x86-64 and the listing machines without
// their outside dumper) and the queries of the call table, functions,
// variables and stack sizes. It must end in the reader's error or an answer.
// Seeds: tests/fixtures/**/*.elf; kept inputs in elf_analysis_corpus/.
#include "tests/fuzz/elf_fuzz_open.h"

#include "mpu_dumper/mpu_generic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        ZpRegisterStandardReaders();
        // No outside dumper: its analysers stop at their error.
        for (const char* d : {"objdump", "rh850_dump", "rl78_dump", "rx_dump"})
            Mpu_Generic::SetDumperSetting(d, "/nonexistent/dumper");
        return true;
    }();
    (void)once;
    const std::string object = elf_fuzz::Folder() + "/in.elf";
    if (!elf_fuzz::WriteFile(object, data, size)) return 0;
    elf_fuzz::Maps maps;
    try {
        auto r = elf_fuzz::Open(maps, object, "/nonexistent");
        r->StartAnalysis(false);
        elf_fuzz::Query(*r);
    } catch (const boost::exception&) {
    }
    return 0;
}
