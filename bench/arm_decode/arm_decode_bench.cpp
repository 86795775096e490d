// ARM decoder speed on a large Thumb-2 image: the stb single-file libraries
// built for a Cortex-M4 (bench/inputs/build-thumb-image.sh builds it once
// into the build folder's bench/; QUARRIN_ARM_BENCH_FILE names another ELF
// file). DecodeLine runs over every code and data item of every mapping
// region ($a, $t, $d) of the executable sections, the file already read,
// beside arm-none-eabi-objdump -d of the same file. Each figure is the median
// of 5 timed runs after one warm-up, each run repeated until it lasts half
// a second; lines per second and the ratio to objdump are counters (target:
// at least 3x objdump's rate).
#include <benchmark/benchmark.h>
#include <elf.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "arm_opcode/arm_disasm.h"
#include "platform/process.h"
#include "bench/tool_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 6;  // one warm-up, five timed
constexpr double kMinRunSeconds = 0.5;

const std::string& Input() {
    // Worked out once, on the first call, so both benchmarks read the same file. Each benchmark
    // takes an empty path as a failed build and stops with an error.
    static const std::string path = [] {
        if (const char* f = std::getenv("QUARRIN_ARM_BENCH_FILE")) return std::string(f);
        return CachedBenchInput(QUARRIN_BENCH_CACHE, "thumb-image.elf", QUARRIN_SOURCE_DIR "/bench/inputs/build-thumb-image.sh");
    }();
    return path;
}

// One mapping region: state 0 Thumb, 1 ARM, 2 data.
struct Region {
    uint32_t address;
    int state;
    std::vector<uint8_t> bytes;
};

struct Image {
    std::vector<Region> regions;
    std::map<uint64_t, std::string> functions;
};

// Executable sections cut at their mapping symbols (32-bit little-endian ELF).
Image ReadImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Image image;
    // A file that can't be opened reads as zero bytes and ends here too; the image without regions
    // makes BM_ArmDecode stop with an error.
    if (f.size() < sizeof(Elf32_Ehdr)) return image;
    Elf32_Ehdr eh;
    std::memcpy(&eh, f.data(), sizeof eh);
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS32 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_machine != EM_ARM)
        return image;
    std::vector<Elf32_Shdr> sh(eh.e_shnum);
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        const size_t off = eh.e_shoff + size_t{i} * eh.e_shentsize;
        if (off + sizeof(Elf32_Shdr) > f.size()) return image;
        std::memcpy(&sh[i], f.data() + off, sizeof(Elf32_Shdr));
    }
    std::map<unsigned, std::map<uint32_t, int>> maps;  // section -> address -> state
    for (const Elf32_Shdr& s : sh) {
        if (s.sh_type != SHT_SYMTAB || s.sh_link >= sh.size()) continue;
        const Elf32_Shdr& strtab = sh[s.sh_link];
        for (size_t at = s.sh_offset; at + sizeof(Elf32_Sym) <= s.sh_offset + s.sh_size && at + sizeof(Elf32_Sym) <= f.size();
             at += sizeof(Elf32_Sym)) {
            Elf32_Sym sym;
            std::memcpy(&sym, f.data() + at, sizeof sym);
            if (strtab.sh_offset + sym.st_name >= f.size()) continue;
            const char* name = reinterpret_cast<const char*>(f.data() + strtab.sh_offset + sym.st_name);
            // "$t" and "$t.5" both mark a region; the test of the third character keeps an
            // ordinary symbol such as "$table" from cutting one.
            if (name[0] == '$' && (name[1] == 'a' || name[1] == 't' || name[1] == 'd') &&
                (name[2] == 0 || name[2] == '.')) {
                // emplace keeps the first symbol met at an address, so a second one there changes
                // nothing.
                maps[sym.st_shndx].emplace(sym.st_value, name[1] == 't' ? 0 : name[1] == 'a' ? 1 : 2);
            } else if (ELF32_ST_TYPE(sym.st_info) == STT_FUNC && sym.st_size) {
                // Bit 0 of a function symbol's value marks Thumb code and isn't part of the
                // address: 0x8001 is stored as 0x8000.
                image.functions.emplace(sym.st_value & ~1u, name);
            }
        }
    }
    for (unsigned i = 0; i < sh.size(); ++i) {
        const Elf32_Shdr& s = sh[i];
        if (s.sh_type != SHT_PROGBITS || !(s.sh_flags & SHF_EXECINSTR) || s.sh_offset + s.sh_size > f.size()) continue;
        auto& m = maps[i];
        // Bytes ahead of the first mapping symbol, or a whole section without one, count as Thumb.
        // With the section at 0x8000 and its first symbol, a $d, at 0x8010, the entry added here
        // makes 0x8000 to 0x8010 a Thumb region.
        if (m.empty() || m.begin()->first > s.sh_addr) m.emplace(s.sh_addr, 0);
        for (auto it = m.begin(); it != m.end(); ++it) {
            // A region runs to the next symbol or the section's end, clamped to the section. For a
            // section at 0x8000 of 0x100 bytes with $t at 0x8000 and $d at 0x80F0, that gives 0xF0
            // bytes of Thumb and 0x10 of data; a symbol at 0x8100 gives an empty range and is
            // dropped.
            const uint32_t from = std::max(it->first, s.sh_addr);
            const uint32_t to = std::next(it) == m.end() ? s.sh_addr + s.sh_size : std::min(std::next(it)->first, s.sh_addr + s.sh_size);
            if (from >= to) continue;
            const uint8_t* p = f.data() + s.sh_offset + (from - s.sh_addr);
            image.regions.push_back({from, it->second, std::vector<uint8_t>(p, p + (to - from))});
        }
    }
    return image;
}

struct Symbols : Arm_SymbolLookup {
    // Borrowed: the Image that owns the map has to outlive this lookup.
    const std::map<uint64_t, std::string>* functions;
    bool GetNSymName(uint64_t address, bool nearest, std::string& name, uint64_t& offset) override {
        // The entry before upper_bound is the last function at or below the address. With
        // functions at 0x8000 and 0x8100, address 0x8010 gives the first one and offset 0x10 if
        // nearest is set, and false if not; on false, name and offset stay untouched.
        auto it = functions->upper_bound(address);
        if (it == functions->begin()) return false;
        --it;
        if (!nearest && it->first != address) return false;
        name = it->second;
        offset = address - it->first;
        return true;
    }
};

// Every item of every region: instructions in their state, data as words
// (a short tail as halfword and byte).
size_t DecodeAll(Arm_DisASM& dis, const Image& image) {
    size_t lines = 0;
    Zp_Dasm line;
    for (const Region& r : image.regions) {
        const uint8_t* p = r.bytes.data();
        const size_t n = r.bytes.size();
        size_t at = 0;
        while (at < n) {
            line.addr.address = r.address + at;
            uint64_t next = 0;
            // An instruction region too short for one more instruction has its tail formatted as
            // data, which also keeps the reads below inside the buffer. Seven data bytes make
            // three lines, of 4, 2 and 1 bytes.
            if (r.state == 2 || (r.state == 1 && n - at < 4) || (r.state == 0 && n - at < 2)) {
                const size_t size = n - at >= 4 ? 4 : n - at >= 2 ? 2 : 1;
                uint32_t v = 0;
                for (size_t k = 0; k < size; ++k) v |= uint32_t{p[at + k]} << (8 * k);
                dis.FormatData(line, v, static_cast<int32_t>(size));
                at += size;
            } else if (r.state == 1) {
                uint32_t w;
                std::memcpy(&w, p + at, 4);
                dis.DecodeLine(line, w, 1, next);
                at += 4;
            } else {
                const uint32_t h1 = p[at] | p[at + 1] << 8;
                uint32_t w = h1;
                // Top five bits of 0x1D to 0x1F open a 32-bit Thumb-2 instruction: 0xF000 >> 11 is
                // 0x1E, so the next halfword is joined below it, while 0xE7FE gives 0x1C and stays
                // alone. A wide opener in the region's last two bytes is passed by itself.
                if ((h1 >> 11) >= 0x1D && n - at >= 4) w = h1 << 16 | (p[at + 2] | p[at + 3] << 8);
                dis.DecodeLine(line, w, 0, next);
                // The decoder gives the instruction's length through next. If next hasn't moved
                // past this address, one halfword is skipped, as the loop would otherwise never
                // end.
                at = static_cast<size_t>(next - r.address);
                if (next <= line.addr.address) at = static_cast<size_t>(line.addr.address - r.address) + 2;
            }
            benchmark::DoNotOptimize(line.asmText.data());
            ++lines;
        }
    }
    return lines;
}

double gPeerRate = 0;

void BM_ArmDecode_peer(benchmark::State& state) {
    const std::string& file = Input();
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/build-thumb-image.sh failed)");
    const std::string out = std::string(QUARRIN_BENCH_CACHE) + "/thumb-image.objdump.txt";
    fs::create_directories(QUARRIN_BENCH_CACHE);
    // Not cleared between iterations; Iterations(1) at the registration keeps it to one warm-up
    // and five timed rates.
    std::vector<double> rates;
    size_t lines = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            size_t repeats = 0;
            auto t0 = std::chrono::steady_clock::now();
            double seconds = 0;
            // The timed span takes in objdump's start, its reading of the ELF file and the writing
            // of its text, whereas BM_ArmDecode times only passes over regions already in memory.
            do {
                platform::ProcessOptions o;
                o.out = platform::Output::ToFile(out);
                platform::Process p = platform::Process::Start({"/usr/bin/arm-none-eabi-objdump", "-d", file}, o);
                platform::ProcessResult r;
                p.Wait(std::chrono::milliseconds(-1), &r);
                ++repeats;
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            } while (seconds < kMinRunSeconds);
            // Counted once, after the run's seconds are taken, so the counting isn't timed.
            if (lines == 0) {
                // Instruction and data lines: "  addr:\tbytes \t...".
                std::ifstream in(out);
                for (std::string l; std::getline(in, l);)
                    if (l.find(":\t") != std::string::npos) ++lines;
            }
            rates.push_back(static_cast<double>(lines * repeats) / seconds);
        }
        // The time reported is that of one line: 500,000 lines per second shows as 2 microseconds.
        state.SetIterationTime(1.0 / MedianAfterWarmUp(rates));
    }
    gPeerRate = MedianAfterWarmUp(rates);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["lines_per_s"] = gPeerRate;
}

void BM_ArmDecode(benchmark::State& state) {
    const std::string& file = Input();
    if (file.empty()) return state.SkipWithError("no input (bench/inputs/build-thumb-image.sh failed)");
    const Image image = ReadImage(file);
    if (image.regions.empty()) return state.SkipWithError("no executable sections in the input");
    Symbols symbols;
    symbols.functions = &image.functions;
    Arm_DisASM dis(&symbols, 0, false, nullptr);
    std::vector<double> rates;
    size_t lines = 0;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            size_t total = 0;
            auto t0 = std::chrono::steady_clock::now();
            double seconds = 0;
            do {
                lines = DecodeAll(dis, image);
                total += lines;
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            } while (seconds < kMinRunSeconds);
            // Only whole passes are counted, so one that runs past the half second adds its lines
            // as well as its time.
            rates.push_back(static_cast<double>(total) / seconds);
        }
        state.SetIterationTime(1.0 / MedianAfterWarmUp(rates));
    }
    const double rate = MedianAfterWarmUp(rates);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["lines_per_s"] = rate;
    // gPeerRate is still 0 when the peer was filtered out or stopped early; the ratio is then left
    // out.
    if (gPeerRate > 0) state.counters["x_objdump"] = rate / gPeerRate;  // target: at least 3
}

}  // namespace

// objdump runs first so that DecodeLine can report its ratio to it.
BENCHMARK(BM_ArmDecode_peer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArmDecode)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
