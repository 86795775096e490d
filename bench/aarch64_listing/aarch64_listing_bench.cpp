// AArch64 decoder and listing speed over the executable sections of an ELF
// file: QUARRIN_A64_BENCH_FILE, else build/bench/sqlite-a64.so, else the
// cross C library. Reports instruction words per second.
#include <benchmark/benchmark.h>
#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mpu_aarch64.h"
#include "mpu_aarch64_disasm.h"
#include "mpu_memory.h"

namespace {

struct Section {
    uint64_t address;
    std::vector<uint8_t> bytes;
};

std::vector<Section> LoadExecutableSections() {
    std::vector<std::string> candidates;
    if (const char* f = std::getenv("QUARRIN_A64_BENCH_FILE")) candidates.push_back(f);
    candidates.push_back("build/bench/sqlite-a64.so");
    candidates.push_back("/usr/aarch64-linux-gnu/lib/libc.so.6");
    for (const std::string& path : candidates) {
        std::ifstream in(path, std::ios::binary);
        if (!in) continue;
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.size() < sizeof(Elf64_Ehdr)) continue;
        Elf64_Ehdr eh;
        std::memcpy(&eh, file.data(), sizeof(eh));
        if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_machine != EM_AARCH64) continue;
        std::vector<Section> out;
        for (unsigned i = 0; i < eh.e_shnum; ++i) {
            const uint64_t off = eh.e_shoff + static_cast<uint64_t>(i) * eh.e_shentsize;
            if (off + sizeof(Elf64_Shdr) > file.size()) break;
            Elf64_Shdr sh;
            std::memcpy(&sh, file.data() + off, sizeof(sh));
            if (sh.sh_type != SHT_PROGBITS || !(sh.sh_flags & SHF_EXECINSTR)) continue;
            if (sh.sh_offset + sh.sh_size > file.size()) continue;
            out.push_back({sh.sh_addr, std::vector<uint8_t>(file.begin() + static_cast<long>(sh.sh_offset),
                                                            file.begin() + static_cast<long>(sh.sh_offset + sh.sh_size))});
        }
        if (!out.empty()) return out;
    }
    return {};
}

const std::vector<Section>& Sections() {
    static const std::vector<Section> s = LoadExecutableSections();
    return s;
}

void BM_DecodeEveryWord(benchmark::State& state) {
    const auto& secs = Sections();
    if (secs.empty()) {
        state.SkipWithError("no AArch64 input file");
        return;
    }
    AArch64_DisASM dis(nullptr, 0, false);
    int64_t words = 0;
    for (auto _ : state) {
        for (const Section& s : secs) {
            for (size_t i = 0; i + 4 <= s.bytes.size(); i += 4) {
                Zp_Dasm line;
                uint64_t a = s.address + i;
                benchmark::DoNotOptimize(dis.Decode(line, s.bytes.data() + i, &a));
                ++words;
            }
        }
    }
    state.counters["words_per_s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeEveryWord)->Unit(benchmark::kMillisecond);

// One executable section per region and one function node spanning it.
class SectionReader : public MpuReader {
public:
    explicit SectionReader(const std::vector<Section>& s) : m_secs(s) {
        for (size_t i = 0; i < s.size(); ++i) {
            ZpSymNode n;
            n.m_Id = i + 1;
            n.kind = 14;
            n.address = s[i].address;
            n.size = s[i].bytes.size();
            n.space = static_cast<int32_t>(i + 1);
            m_nodes.push_back(n);
            m_labels.push_back(std::make_unique<ZpLabelList>(1, i + 1));
        }
    }
    bool IsBigEndian() const override { return false; }
    uint8_t GetElfClass() const override { return 2; }
    uint32_t GetElfMachine() const override { return 183; }
    bool GetSymNodeById(uint64_t id, ZpSymNode& out) const override {
        if (id == 0 || id > m_nodes.size()) return false;
        out = m_nodes[id - 1];
        return true;
    }
    bool IsIdInSet(uint64_t) const override { return true; }
    bool IsIdInSecondSet(uint64_t) const override { return true; }
    uint64_t GetSymNodeIdByAddr(uint64_t address, int) override {
        for (const ZpSymNode& n : m_nodes)
            if (n.address == address) return n.m_Id;
        return 0;
    }
    bool GetNextSymNode(const ZpLabelList* labels, ZpSymNode& node, ZpSymNode& next, int64_t& cursor) override {
        if (!labels || cursor >= static_cast<int64_t>(labels->size())) return false;
        GetSymNodeById((*labels)[static_cast<size_t>(cursor++)], node);
        next = ZpSymNode{};
        return true;
    }
    int CountLoadableSections(int32_t* total, int32_t* executable, int32_t* writable) override {
        *total = *executable = static_cast<int32_t>(m_secs.size());
        *writable = 0;
        return 0;
    }
    int LoadSectionImages(MpuMemRegion* regions, int32_t count) override {
        for (int32_t i = 0; i < count && static_cast<size_t>(i) < m_secs.size(); ++i) {
            regions[i].secIndex = i + 1;
            regions[i].flags = 2 | 4;
            regions[i].address = m_secs[static_cast<size_t>(i)].address;
            regions[i].size = static_cast<uint32_t>(m_secs[static_cast<size_t>(i)].bytes.size());
            regions[i].image = const_cast<uint8_t*>(m_secs[static_cast<size_t>(i)].bytes.data());
            regions[i].labels = m_labels[static_cast<size_t>(i)].get();
        }
        return 0;
    }
    uint32_t GetDemangleOption() const override { return 0; }
    const char* LoadDemangler(const char*, uint32_t) override { return nullptr; }

private:
    const std::vector<Section>& m_secs;
    std::vector<ZpSymNode> m_nodes;
    std::vector<std::unique_ptr<ZpLabelList>> m_labels;
};

class Probe : public Mpu_AArch64 {
public:
    using Mpu_AArch64::Mpu_AArch64;
    MpuMemory* Mem() { return m_pMemory.get(); }
};

void BM_ListEverySection(benchmark::State& state) {
    const auto& secs = Sections();
    if (secs.empty()) {
        state.SkipWithError("no AArch64 input file");
        return;
    }
    int64_t words = 0;
    for (auto _ : state) {
        SectionReader reader(secs);
        Probe mpu(&reader);
        mpu.SetMemory();
        for (MpuMemRegion* r : mpu.Mem()->m_execRegions) mpu.DisAssembleInSec(r);
        words += static_cast<int64_t>(mpu.Listing().size());
    }
    state.counters["words_per_s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListEverySection)->Unit(benchmark::kMillisecond);

}  // namespace
