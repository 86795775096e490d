// Robustness of the simulator on any input: every halfword in Thumb state,
// seeded random words as A32 and as Thumb-2, and every code word of the ARM
// fixture programs, each with random known and unknown registers. The images
// and code buffers are exactly as large as their sections, so in an
// AddressSanitizer build any access past them stops the test.
// QUARRIN_ARMSIM_FULL=1 runs the full 2^20 random words of each kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "arm_sim_test_support.h"

namespace {

uint32_t RandomCount() {
    const char* full = std::getenv("QUARRIN_ARMSIM_FULL");
    return full && *full == '1' ? 1u << 20 : 20000u;
}

// Registers: unknown, a random value, or an address near the images' edges.
void Scramble(ArmImage& img, std::mt19937& rng) {
    Mpu_ARM& c = *img.cpu;
    static const uint32_t edges[] = {ArmImage::kData, ArmImage::kData + ArmImage::kDataSize - 4,
                                     ArmImage::kData + ArmImage::kDataSize - 1, ArmImage::kCode + ArmImage::kCodeSize - 2,
                                     ArmImage::kRodata + ArmImage::kRodataSize - 8, 0xFFFFFFFC, 0};
    c.m_regs->ResetAll();
    for (int r = 0; r < 15; ++r) {
        switch (rng() % 4) {
            case 0: break;
            case 1: c.m_regs->Set(r, static_cast<uint32_t>(rng())); break;
            default: c.m_regs->Set(r, edges[rng() % std::size(edges)] + (rng() % 8)); break;
        }
    }
    const uint32_t f = static_cast<uint32_t>(rng());
    SetFlags(c, f & 15);
    c.m_nItMask = (f >> 4) & 15;
    c.m_bModeWidthChanged = (f >> 8) & 1;
    if (((f >> 9) & 7) == 0) {
        c.m_uCpsr = static_cast<uint32_t>(rng());
        c.CpsrWritten();
    }
}

void CheckState(const Mpu_ARM& c, uint32_t word) {
    ASSERT_LE(c.m_nBank, 6u) << std::hex << word;
    ASSERT_LT(c.m_nMode, 32u) << std::hex << word;
    ASSERT_LT(c.m_nItMask, 16u) << std::hex << word;
    ASSERT_EQ(c.m_regs->IsKnown(15), 1) << std::hex << word;
}

// Runs the halfwords at p, the last size bytes of their buffer.
void RunThumbAt(ArmImage& img, const uint8_t* p, size_t size, uint32_t address) {
    img.ClearStep();
    img.cpu->m_nThumb = 1;
    uint32_t a = address;
    img.cpu->ExecuteThumb(a, p, static_cast<uint32_t>(size));
}

void RunThumbBuffer(ArmImage& img, const std::vector<uint8_t>& bytes, uint32_t address) {
    RunThumbAt(img, bytes.data(), bytes.size(), address);
}

TEST(ArmSimRobust, EveryThumbHalfword) {
    ArmImage img;
    std::mt19937 rng(16);
    for (uint32_t h = 0; h < 0x10000; ++h) {
        Scramble(img, rng);
        // Alone, as the last halfword of an image, and with a random second halfword.
        RunThumbBuffer(img, {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8)}, ArmImage::kCode + 0xFFE);
        CheckState(*img.cpu, h);
        Scramble(img, rng);
        const uint32_t h2 = rng() & 0xFFFF;
        RunThumbBuffer(img, {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h2),
                             static_cast<uint8_t>(h2 >> 8)},
                       ArmImage::kCode + 2 * (rng() % 8));
        CheckState(*img.cpu, h << 16 | h2);
    }
}

TEST(ArmSimRobust, RandomA32AndThumb2Words) {
    const uint32_t count = RandomCount();
    for (bool be : {false, true}) {
        ArmImage img(be);
        std::mt19937 rng(be ? 21 : 20);
        const uint32_t saved = G_trace;
        for (uint32_t i = 0; i < count; ++i) {
            // The first few thousand with every trace on, so their texts run too.
            std::optional<StdoutCapture> out;
            if (i < 2000) {
                G_trace = 0xFFFFFFFF & ~0x2u;
                out.emplace();
            }
            Scramble(img, rng);
            const uint32_t word = static_cast<uint32_t>(rng());
            img.A32(word, ArmImage::kCode + 4 * (rng() % 16));
            CheckState(*img.cpu, word);
            Scramble(img, rng);
            const uint32_t t2 = 0xE8000000u + static_cast<uint32_t>(rng()) % 0x18000000u;
            const uint8_t b[4] = {static_cast<uint8_t>(t2 >> (be ? 24 : 16)), static_cast<uint8_t>(t2 >> (be ? 16 : 24)),
                                  static_cast<uint8_t>(t2 >> (be ? 8 : 0)), static_cast<uint8_t>(t2 >> (be ? 0 : 8))};
            RunThumbBuffer(img, {b, b + 4}, ArmImage::kCode + 2 * (rng() % 16));
            CheckState(*img.cpu, t2);
            G_trace = saved;
        }
    }
}

// Section headers of a 32-bit ELF file: the executable sections' bytes.
std::vector<std::vector<uint8_t>> CodeSections(const std::string& path, bool& bigEndian) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<uint8_t>> out;
    if (f.size() < 52 || f[4] != 1) return out;
    bigEndian = f[5] == 2;
    auto u16 = [&](size_t at) -> uint32_t { return bigEndian ? f[at] << 8 | f[at + 1] : f[at + 1] << 8 | f[at]; };
    auto u32 = [&](size_t at) -> uint32_t {
        return bigEndian ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at);
    };
    const uint32_t shoff = u32(32), shentsize = u16(46), shnum = u16(48);
    for (uint32_t i = 0; i < shnum; ++i) {
        const size_t h = shoff + size_t{i} * shentsize;
        if (h + 40 > f.size()) break;
        const uint32_t type = u32(h + 4), flags = u32(h + 8), offset = u32(h + 16), size = u32(h + 20);
        if (type == 8 || !(flags & 4) || offset > f.size() || size > f.size() - offset) continue;
        out.emplace_back(f.begin() + offset, f.begin() + offset + size);
    }
    return out;
}

TEST(ArmSimRobust, FixtureProgramsCodeWords) {
    const std::filesystem::path dir = std::filesystem::path(QUARRIN_FIXTURES) / "arm";
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".elf" && entry.path().extension() != ".o") continue;
        bool be = false;
        const auto sections = CodeSections(entry.path().string(), be);
        ArmImage img(be);
        std::mt19937 rng(static_cast<uint32_t>(files));
        for (const auto& code : sections) {
            for (size_t at = 0; at + 4 <= code.size(); at += 4) {
                const uint32_t w = be ? uint32_t{code[at]} << 24 | code[at + 1] << 16 | code[at + 2] << 8 | code[at + 3]
                                      : uint32_t{code[at + 3]} << 24 | code[at + 2] << 16 | code[at + 1] << 8 | code[at];
                Scramble(img, rng);
                img.A32(w);
                CheckState(*img.cpu, w);
            }
            for (size_t at = 0; at + 2 <= code.size(); at += 2) {
                Scramble(img, rng);
                RunThumbAt(img, code.data() + at, code.size() - at, ArmImage::kCode);
                CheckState(*img.cpu, static_cast<uint32_t>(at));
            }
        }
        files += sections.empty() ? 0 : 1;
    }
    EXPECT_GT(files, 0u) << "no ARM fixture programs in " << dir;
}

}  // namespace
