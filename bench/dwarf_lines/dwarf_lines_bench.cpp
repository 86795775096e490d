// The DWARF unit scan and the line tables of every source on a generated
// program (gcc -O0 -gdwarf-4, 40 sources of 500 functions, each inlining a
// header function), against readelf --debug-dump=decodedline of the same
// file. Counters: peak memory, the DWARF sections' size, rows, and the
// memory target (twice the sections plus 40 bytes a row) beside the heap
// that the unit scan and the line tables hold (dwarf_heap_mib) and the
// whole reader's, opening included (reader_heap_mib).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "mpu.h"
#include "zp_elf_dwarf.h"

namespace {

class PlainMpu : public Mpu {
public:
    explicit PlainMpu(MpuReader* r) : Mpu(r) {}
    bool MakeDisAssembleData(const std::u16string&) override { return true; }
};

const std::string& Program() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/dwarf_lines_bench_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        const std::string dir = tmpl;
        std::ofstream(dir + "/h.h") << "static inline int h(int v) { return v * 3 + 1; }\n";
        std::string objs;
        for (int s = 0; s < 40; ++s) {
            const std::string name = dir + "/s" + std::to_string(s) + ".c";
            {
                std::ofstream src(name);
                src << "#include \"h.h\"\n";
                for (int i = 0; i < 500; ++i)
                    src << "int f" << s << "_" << i << "(int x) {\n  int y = h(x);\n  return y + " << i << ";\n}\n";
                if (s == 0) src << "int main(void) { return f0_0(0); }\n";
            }
            objs += " '" + name + "'";
        }
        const std::string cmd = "cd '" + dir + "' && gcc -O0 -gdwarf-4 -o gen.elf" + objs;
        if (std::system(cmd.c_str()) != 0) std::abort();
        return dir + "/gen.elf";
    }();
    return path;
}

// Blocks the allocator maps by themselves (the section images, the large
// tables) count too: uordblks alone misses them on the first run.
size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_DwarfUnitsAndLines(benchmark::State& state) {
    const std::string& path = Program();
    ZpMpuFactoryTable().at(kZpEmX86_64).make = [](CZpElfDwarf* r) {
        return std::unique_ptr<Mpu>(new PlainMpu(r));
    };
    size_t rows = 0;
    uint64_t dwarfBytes = 0;
    double heap = 0, dwarfHeap = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        CZpStrIdMap types(kZpTypeIdBase), names(kZpNameIdBase), attrs(kZpAttrIdBase), paths(kZpPathIdBase);
        CZpElfDwarf r(path);
        r.SetStrIdMaps(&types, &names, &attrs, &paths);
        r.PreAnalysis();
        r.MakeMpuClass();
        const size_t opened = HeapInUse();
        r.CheckDwarfSections(0);
        rows = 0;
        for (const auto& [id, s] : r.m_srcpMap->ById()) {
            r.MakeSourceLines(s.get());
            rows += static_cast<size_t>(s->ownLines->GetSize() + s->otherLines->GetSize());
        }
        dwarfBytes = 0;
        for (const char* n : {".debug_info", ".debug_abbrev", ".debug_line", ".debug_str"}) {
            auto it = r.m_dwarfSections.find(n);
            if (it != r.m_dwarfSections.end()) dwarfBytes += it->second.size;
        }
        // Everything built is still held here: the reader's heap at its peak.
        heap = static_cast<double>(HeapInUse() - before);
        dwarfHeap = static_cast<double>(HeapInUse() - opened);
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["peak_rss_mib"] = ru.ru_maxrss / 1024.0;
    state.counters["reader_heap_mib"] = heap / 1048576.0;
    state.counters["dwarf_heap_mib"] = dwarfHeap / 1048576.0;
    state.counters["dwarf_mib"] = dwarfBytes / 1048576.0;
    state.counters["target_mib"] = (2.0 * dwarfBytes + 40.0 * rows) / 1048576.0;
}
BENCHMARK(BM_DwarfUnitsAndLines)->Unit(benchmark::kMillisecond);

void BM_ReadelfDecodedLines(benchmark::State& state) {
    const std::string cmd = "readelf --debug-dump=decodedline '" + Program() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("readelf failed");
}
BENCHMARK(BM_ReadelfDecodedLines)->Unit(benchmark::kMillisecond);

}  // namespace
