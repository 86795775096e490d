// Shared set-up of the ARM simulator tests: a small memory image (writable
// data at 0x800, code at 0x8000, read-only data at 0x10000, either byte
// order), the instruction words assembled from tests/fixtures/armsim, and
// table rows that say what one instruction must leave behind.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "mpu_arm/mpu_arm.h"
#include "mpu_memory.h"

class TestArm : public Mpu_ARM {
public:
    using Mpu_ARM::Mpu_ARM;
    MpuMemory* Memory() { return m_pMemory.get(); }
};

struct ArmImage {
    static constexpr uint32_t kData = 0x800, kDataSize = 0x1000;
    static constexpr uint32_t kCode = 0x8000, kCodeSize = 0x1000;
    static constexpr uint32_t kRodata = 0x10000, kRodataSize = 0x100;

    FakeReader reader;
    std::unique_ptr<TestArm> cpu;
    bool bigEndian;

    explicit ArmImage(bool be = false) : bigEndian(be) {
        reader.machine = 40;
        reader.elfClass = 1;
        reader.bigEndian = be;
        reader.AddSection(1, 1 | 2, kData, kDataSize, std::vector<uint8_t>(kDataSize, 0));
        reader.AddSection(2, 2 | 4, kCode, kCodeSize, std::vector<uint8_t>(kCodeSize, 0));
        reader.AddSection(3, 2, kRodata, kRodataSize, std::vector<uint8_t>(kRodataSize, 0));
        cpu = std::make_unique<TestArm>(&reader);
        cpu->SetOption(0x1000);
        cpu->SetMemory();
    }

    uint8_t* At(uint32_t address) {
        for (MpuMemRegion& r : cpu->Memory()->m_regions)
            if (r.image && address >= r.address && address - r.address < r.size) return r.image + (address - r.address);
        return nullptr;
    }
    // Words in the image's byte order, code sections included.
    void Put32(uint32_t address, uint32_t v) {
        for (int i = 0; i < 4; ++i) *At(address + i) = static_cast<uint8_t>(v >> (8 * (bigEndian ? 3 - i : i)));
    }
    uint32_t Get32(uint32_t address) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{*At(address + i)} << (8 * (bigEndian ? 3 - i : i));
        return v;
    }
    void Put16(uint32_t address, uint16_t v) {
        *At(address + (bigEndian ? 1 : 0)) = static_cast<uint8_t>(v);
        *At(address + (bigEndian ? 0 : 1)) = static_cast<uint8_t>(v >> 8);
    }

    // Clears what one step reports, as the analysis does and a little more,
    // so that each row sees only its own instruction's effects.
    void ClearStep() {
        cpu->m_refAdr = 0;
        cpu->m_refKind = 0;
        cpu->m_memAdr = 0;
        cpu->m_memAccess = 0;
        cpu->m_pcLoaded = 0;
        cpu->m_lrLoaded = 0;
    }
    instKind A32(uint32_t word, uint32_t address = kCode) {
        ClearStep();
        cpu->m_insnSize = 4;
        cpu->m_nThumb = 0;
        return cpu->ExecuteARM(address, word);
    }
    // Halfwords placed in the code section in the image's byte order.
    instKind Thumb(const std::vector<uint16_t>& halves, uint32_t address = kCode, std::optional<uint32_t> size = {}) {
        ClearStep();
        cpu->m_nThumb = 1;
        for (size_t i = 0; i < halves.size(); ++i) Put16(address + 2 * static_cast<uint32_t>(i), halves[i]);
        uint32_t a = address;
        return cpu->ExecuteThumb(a, At(address), size ? *size : 2 * static_cast<uint32_t>(halves.size()));
    }
};

// Instruction words of tests/fixtures/armsim/<file>.tsv by label.
inline const std::map<std::string, std::vector<uint16_t>>& ThumbWords() {
    static const auto words = [] {
        std::map<std::string, std::vector<uint16_t>> m;
        std::ifstream in(std::string(QUARRIN_FIXTURES) + "/armsim/t32.tsv");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string name, hex;
            s >> name;
            while (s >> hex) m[name].push_back(static_cast<uint16_t>(std::stoul(hex, nullptr, 16)));
        }
        return m;
    }();
    return words;
}

inline const std::map<std::string, uint32_t>& ArmWords() {
    static const auto words = [] {
        std::map<std::string, uint32_t> m;
        std::ifstream in(std::string(QUARRIN_FIXTURES) + "/armsim/a32.tsv");
        std::string name, hex;
        while (in >> name >> hex) m[name] = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
        return m;
    }();
    return words;
}

inline uint32_t Arm(const std::string& label) {
    auto it = ArmWords().find(label);
    EXPECT_NE(it, ArmWords().end()) << label;
    return it == ArmWords().end() ? 0 : it->second;
}

inline std::vector<uint16_t> Thumb(const std::string& label) {
    auto it = ThumbWords().find(label);
    EXPECT_NE(it, ThumbWords().end()) << label;
    return it == ThumbWords().end() ? std::vector<uint16_t>{} : it->second;
}

// A register a row expects: a value, or no value at all.
struct RegIs {
    int reg;
    std::optional<uint32_t> value;
};
constexpr std::nullopt_t kUnknown = std::nullopt;

// Flags as "NZCV" bits, high to low.
inline void SetFlags(Mpu_ARM& c, uint32_t nzcv) {
    c.m_nFlagN = (nzcv >> 3) & 1;
    c.m_nFlagZ = (nzcv >> 2) & 1;
    c.m_nFlagC = (nzcv >> 1) & 1;
    c.m_nFlagV = nzcv & 1;
}
inline uint32_t Flags(const Mpu_ARM& c) { return (c.m_nFlagN << 3) | (c.m_nFlagZ << 2) | (c.m_nFlagC << 1) | c.m_nFlagV; }

// One row: the instruction, the known registers and flags before it, and
// what must hold afterwards (unset fields are not checked).
struct StepRow {
    std::string label;
    std::vector<std::pair<int, uint32_t>> before;
    instKind result;
    std::vector<RegIs> after;
    std::optional<uint32_t> flagsBefore{};
    std::optional<uint32_t> flagsAfter{};
    std::optional<uint32_t> refAdr{};
    std::optional<int32_t> refKind{};
    std::optional<uint32_t> memAdr{};
    std::optional<int32_t> memAccess{};
    std::optional<int32_t> pcLoaded{};
    std::optional<int32_t> lrLoaded{};
    std::optional<uint32_t> q{};
    // Memory or state beyond registers and flags, before and after.
    std::function<void(ArmImage&)> setup{};
    std::function<void(ArmImage&)> check{};
};

inline void CheckStep(ArmImage& img, const StepRow& row, instKind got) {
    SCOPED_TRACE(row.label);
    Mpu_ARM& c = *img.cpu;
    EXPECT_EQ(got, row.result);
    for (const RegIs& r : row.after) {
        if (r.value) {
            EXPECT_EQ(c.m_regs->IsKnown(r.reg), 1) << "r" << r.reg;
            EXPECT_EQ(c.m_regs->Value(r.reg), *r.value) << "r" << r.reg;
        } else {
            EXPECT_EQ(c.m_regs->IsKnown(r.reg), 0) << "r" << r.reg;
        }
    }
    if (row.flagsAfter) {
        EXPECT_EQ(Flags(c), *row.flagsAfter);
    }
    if (row.refAdr) {
        EXPECT_EQ(c.m_refAdr, *row.refAdr);
    }
    if (row.refKind) {
        EXPECT_EQ(c.m_refKind, *row.refKind);
    }
    if (row.memAdr) {
        EXPECT_EQ(c.m_memAdr, *row.memAdr);
    }
    if (row.memAccess) {
        EXPECT_EQ(c.m_memAccess, *row.memAccess);
    }
    if (row.pcLoaded) {
        EXPECT_EQ(c.m_pcLoaded, *row.pcLoaded);
    }
    if (row.lrLoaded) {
        EXPECT_EQ(c.m_lrLoaded, *row.lrLoaded);
    }
    if (row.q) {
        EXPECT_EQ(c.m_nFlagQ, *row.q);
    }
    if (row.check) row.check(img);
}

inline void Prepare(ArmImage& img, const StepRow& row) {
    img.cpu->m_regs->ResetAll();
    for (auto [r, v] : row.before) img.cpu->m_regs->Set(r, v);
    if (row.flagsBefore) SetFlags(*img.cpu, *row.flagsBefore);
    img.cpu->m_nFlagQ = 0;
    if (row.setup) row.setup(img);
}

// Runs each row as an A32 word at the start of the code section.
inline void RunArmRows(const std::vector<StepRow>& rows, bool bigEndian = false) {
    for (const StepRow& row : rows) {
        ArmImage img(bigEndian);
        Prepare(img, row);
        CheckStep(img, row, img.A32(Arm(row.label)));
    }
}

// The same for Thumb rows; the image is kept across the rows only when asked.
inline void RunThumbRows(const std::vector<StepRow>& rows) {
    for (const StepRow& row : rows) {
        ArmImage img;
        Prepare(img, row);
        CheckStep(img, row, img.Thumb(Thumb(row.label)));
    }
}

// Captures what the simulator prints while it lives.
class StdoutCapture {
public:
    StdoutCapture() { testing::internal::CaptureStdout(); }
    std::string Take() {
        if (!m_taken) {
            std::fflush(stdout);
            m_text = testing::internal::GetCapturedStdout();
            m_taken = true;
        }
        return m_text;
    }
    ~StdoutCapture() { Take(); }

private:
    bool m_taken = false;
    std::string m_text;
};

namespace armsim {
// An address inside the image's writable data.
inline constexpr uint32_t D = ArmImage::kData;
}  // namespace armsim
