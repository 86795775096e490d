// The ELF reader from construction through the address map on a program of
// 100k functions (gcc -O0, no debugging information), against readelf -sW
// of the same file; peak memory and file size are reported as counters.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The scratch folder goes when the program ends.
struct ScratchFolder {
    std::string path;
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// Built once per run in a scratch folder.
const std::string& Program() {
    static ScratchFolder scratch;
    static const std::string path = [] {
        char tmpl[] = "/tmp/elf_bench_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        const std::string dir = tmpl;
        scratch.path = dir;
        {
            std::ofstream src(dir + "/gen.c");
            for (int i = 0; i < 100000; ++i) src << "int f" << i << "(int x) { return x + " << i << "; }\n";
            src << "int main(void) { return f0(0); }\n";
        }
        const std::string cmd = "gcc -O0 -o '" + dir + "/gen.elf' '" + dir + "/gen.c'";
        if (std::system(cmd.c_str()) != 0) std::abort();
        return dir + "/gen.elf";
    }();
    return path;
}

void BM_ElfReaderToAddressMap(benchmark::State& state) {
    const std::string& path = Program();
    ZpMpuFactoryTable()[62] = [](CZpElfDwarf* r) { return std::unique_ptr<Mpu>(new PlainMpu(r)); };
    size_t labels = 0;
    for (auto _ : state) {
        CZpStrIdMap types(kZpTypeIdBase), names(kZpNameIdBase), attrs(kZpAttrIdBase), paths(kZpPathIdBase);
        CZpElfDwarf r(path);
        r.SetStrIdMaps(&types, &names, &attrs, &paths);
        r.PreAnalysis();
        r.MakeMpuClass();
        r.MakeSecSymNode();
        r.ReadSymtabSection();
        r.MakeAddrSymIdBiMap();
        labels = r.m_labels.size();
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["labels"] = static_cast<double>(labels);
    state.counters["peak_rss_mib"] = ru.ru_maxrss / 1024.0;
    state.counters["file_mib"] = std::filesystem::file_size(path) / 1048576.0;
}
BENCHMARK(BM_ElfReaderToAddressMap)->Unit(benchmark::kMillisecond);

void BM_ElfReaderToAddressMap_peer(benchmark::State& state) {
    const std::string cmd = "readelf -sW '" + Program() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("readelf failed");
}
BENCHMARK(BM_ElfReaderToAddressMap_peer)->Unit(benchmark::kMillisecond);

}  // namespace
