// AArch64 decoder and listing speed on the SQLite amalgamation compiled for
// AArch64 (bench/inputs/sqlite-a64.sh builds it once into the build folder's
// bench/; QUARRIN_A64_BENCH_FILE names another file): (a) Decode of every word
// of every executable section, (b) the section listing through the ELF reader
// with symbol annotation, beside aarch64-linux-gnu-objdump -d of the same file.
// Each figure is the median of 5 timed runs after one warm-up; instruction
// words per second, objdump's instruction lines, the ratio and the peak RSS of
// (b) are reported as counters (target: (b) at least 3x objdump's rate).
#include <benchmark/benchmark.h>
#include <elf.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "aarch64/mpu_aarch64_elf_images.h"
#include "platform/process.h"
#include "bench/tool_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 6;  // one warm-up, five timed

// The path is worked out on the first call and kept, so all the benchmarks measure the same file.
// They take an empty path as a failed build and skip with an error.
const std::string& Input() {
    static const std::string path = [] {
        if (const char* f = std::getenv("QUARRIN_A64_BENCH_FILE")) return std::string(f);
        return CachedBenchInput(QUARRIN_BENCH_CACHE, "sqlite-a64.so", QUARRIN_SOURCE_DIR "/bench/inputs/sqlite-a64.sh");
    }();
    return path;
}

struct Section {
    uint64_t address;
    std::vector<uint8_t> bytes;
};

// Copies the bytes and load address of the executable PROGBITS sections out of the file. The
// result is empty when the file is shorter than an ELF header, lacks the ELF magic or is for
// another machine.
std::vector<Section> ExecutableSections(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Section> out;
    if (file.size() < sizeof(Elf64_Ehdr)) return out;
    Elf64_Ehdr eh;
    // Headers are copied out with memcpy because an offset into a byte buffer need not be aligned
    // for the ELF structs.
    std::memcpy(&eh, file.data(), sizeof(eh));
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_machine != EM_AARCH64) return out;
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        // The step is the entry size the file states, not sizeof(Elf64_Shdr). With e_shoff 1000
        // and entries of 64 bytes, header 2 is at 1128.
        const uint64_t off = eh.e_shoff + static_cast<uint64_t>(i) * eh.e_shentsize;
        if (off + sizeof(Elf64_Shdr) > file.size()) break;
        Elf64_Shdr sh;
        std::memcpy(&sh, file.data() + off, sizeof(sh));
        if (sh.sh_type != SHT_PROGBITS || !(sh.sh_flags & SHF_EXECINSTR)) continue;
        if (sh.sh_offset + sh.sh_size > file.size()) continue;
        out.push_back({sh.sh_addr, std::vector<uint8_t>(file.begin() + static_cast<long>(sh.sh_offset),
                                                        file.begin() + static_cast<long>(sh.sh_offset + sh.sh_size))});
    }
    return out;
}

// Instruction lines per second of objdump. It stays 0 when that benchmark has not run, for
// instance when filtered out, and the others then report no x_objdump.
double gPeerRate = 0;

// Times whole objdump processes, start-up and writing of the text included. The lines are counted
// after the loop, so reading the output back costs no measured time.
void BM_A64Listing_objdump(benchmark::State& state) {
    const std::string& file = Input();
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/sqlite-a64.sh failed)");
    const std::string out = std::string(QUARRIN_BENCH_CACHE) + "/sqlite-a64.objdump.txt";
    std::vector<double> times;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            auto t0 = std::chrono::steady_clock::now();
            platform::ProcessOptions o;
            o.out = platform::Output::ToFile(out);
            platform::Process p = platform::Process::Start({"/usr/bin/aarch64-linux-gnu-objdump", "-d", file}, o);
            platform::ProcessResult r;
            p.Wait(std::chrono::milliseconds(-1), &r);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        state.SetIterationTime(MedianAfterWarmUp(times));
    }
    // Instruction lines: "  addr:\tword \t...".
    std::ifstream in(out);
    size_t lines = 0;
    // A colon followed by a tab marks an instruction row such as "1000:\td503201f \tnop". Symbol
    // rows like "<main>:" and section headings have no tab after the colon and are not counted.
    for (std::string l; std::getline(in, l);)
        if (l.find(":\t") != std::string::npos) ++lines;
    gPeerRate = static_cast<double>(lines) / MedianAfterWarmUp(times);
    state.counters["insn_lines"] = static_cast<double>(lines);
    state.counters["lines_per_s"] = gPeerRate;
}

// Measures the decoder alone: the sections are read and the decoder is built before the clock
// starts, and no symbols or listing rows are involved.
void BM_A64Decode(benchmark::State& state) {
    const std::string& file = Input();
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/sqlite-a64.sh failed)");
    const std::vector<Section> secs = ExecutableSections(file);
    AArch64_DisASM dis(nullptr, 0, false);
    std::vector<double> times;
    int64_t words = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            auto t0 = std::chrono::steady_clock::now();
            // Reset in each run, so that the count is that of one pass and matches the time of one
            // run.
            words = 0;
            for (const Section& s : secs) {
                // Whole words only: a section of 10 bytes gives offsets 0 and 4, and the last two
                // bytes are left out. Adding to i, rather than subtracting from the unsigned size,
                // keeps an empty section from wrapping round.
                for (size_t i = 0; i + 4 <= s.bytes.size(); i += 4) {
                    Zp_Dasm line;
                    // Decode takes the address by pointer, so each word gets its own copy,
                    // computed afresh from the section start.
                    uint64_t a = s.address + i;
                    // Keeps the optimiser from dropping the result, which nothing else uses.
                    benchmark::DoNotOptimize(dis.Decode(line, s.bytes.data() + i, &a));
                    ++words;
                }
            }
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        state.SetIterationTime(MedianAfterWarmUp(times));
    }
    const double rate = static_cast<double>(words) / MedianAfterWarmUp(times);
    state.counters["words"] = static_cast<double>(words);
    state.counters["words_per_s"] = rate;
    if (gPeerRate > 0) state.counters["x_objdump"] = rate / gPeerRate;
}

// Measures the listing through the ELF reader. Each run opens the file anew before its clock
// starts, so the time covers DisAssembleInSec() over the code regions but not the opening, and no
// run finds rows left by an earlier one.
void BM_A64ListEverySection(benchmark::State& state) {
    const std::string& file = Input();
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/sqlite-a64.sh failed)");
    std::vector<double> times;
    size_t words = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            A64OpenedElf opened(file);
            auto t0 = std::chrono::steady_clock::now();
            for (MpuMemRegion* r : opened.CodeRegions()) opened.mpu->DisAssembleInSec(r);
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
            words = 0;
            // With position 0, rfind tests only the start of the text. Rows that begin with "dc"
            // are left out of the count, and the walk over the listing comes after the time is
            // taken.
            for (const Zp_Dasm& l : opened.mpu->Listing())
                if (l.asmText.rfind("dc", 0) != 0) ++words;
        }
        state.SetIterationTime(MedianAfterWarmUp(times));
    }
    // ru_maxrss is in KiB on Linux, so 204800 is reported as 200 MiB. It is the high-water mark of
    // the whole process and never falls, so benchmarks run earlier in the same process count
    // towards it.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double rate = static_cast<double>(words) / MedianAfterWarmUp(times);
    state.counters["words"] = static_cast<double>(words);
    state.counters["words_per_s"] = rate;
    // Words listed per second over objdump's lines per second: 30 million against 10 million gives
    // 3.
    if (gPeerRate > 0) state.counters["x_objdump"] = rate / gPeerRate;  // target: at least 3
    state.counters["peak_rss_mib"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

}  // namespace

// objdump runs first so that the others can report their ratio to it.
BENCHMARK(BM_A64Listing_objdump)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
// A single iteration, because the function repeats its work kRuns times itself. With manual time
// the reported figure is the median passed to SetIterationTime(), not the length of the whole
// loop.
BENCHMARK(BM_A64Decode)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_A64ListEverySection)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
