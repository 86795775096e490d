// Table scaffolding of the floating-point and Advanced SIMD simulator tests:
// words by label from tests/fixtures/a64/sim/*.tsv, a background pattern in
// every vector register, and one checked step per row.
#pragma once

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "mpu.h"
#include "mpu_aarch64/mpu_aarch64_sim.h"

namespace a64fp {

// Bits of one vector register, lo being bytes 0 to 7 and hi bytes 8 to 15. Equality is on the
// bits, so +0 and -0 differ, and two NaNs are equal only when they are the same bit for bit.
struct V128 {
    uint64_t lo = 0, hi = 0;
    bool operator==(const V128& o) const { return lo == o.lo && hi == o.hi; }
};
inline std::ostream& operator<<(std::ostream& os, const V128& v) {
    char b[48];
    std::snprintf(b, sizeof b, "[%016llx %016llx]", static_cast<unsigned long long>(v.hi),
                  static_cast<unsigned long long>(v.lo));
    return os << b;
}

inline uint32_t Sb(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
inline uint64_t Db(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}
inline float Sf(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
// Every register starts with a pattern of its own, so a stray write shows.
inline V128 Bg(int n) {
    // Folds n into each byte: Bg(3) has B3 bytes in the low half and C3 bytes in the high half, so
    // a value taken from the wrong register or half shows too.
    const uint64_t k = 0x0101010101010101ULL * static_cast<uint64_t>(n);
    return {0xB0B0B0B0B0B0B0B0ULL ^ k, 0xC0C0C0C0C0C0C0C0ULL ^ k};
}
inline V128 Q(uint64_t lo, uint64_t hi) { return {lo, hi}; }
inline V128 S4(float a, float b, float c, float d) {
    return {Sb(a) | static_cast<uint64_t>(Sb(b)) << 32, Sb(c) | static_cast<uint64_t>(Sb(d)) << 32};
}
inline V128 D2(double a, double b) { return {Db(a), Db(b)}; }
// Lane 0 (or the low 32 / 64 bits) replaced, the rest of base kept.
inline V128 Low32(V128 base, uint32_t v) { return {(base.lo & ~0xFFFFFFFFULL) | v, base.hi}; }
inline V128 Low64(V128 base, uint64_t v) { return {v, base.hi}; }
inline V128 Lo(V128 base, uint64_t lo) { return {lo, base.hi}; }
inline V128 W4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return {a | static_cast<uint64_t>(b) << 32, c | static_cast<uint64_t>(d) << 32};
}
inline V128 H8(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e, uint16_t f, uint16_t g, uint16_t h) {
    return {a | static_cast<uint64_t>(b) << 16 | static_cast<uint64_t>(c) << 32 | static_cast<uint64_t>(d) << 48,
            e | static_cast<uint64_t>(f) << 16 | static_cast<uint64_t>(g) << 32 | static_cast<uint64_t>(h) << 48};
}
inline const double kNaN = std::numeric_limits<double>::quiet_NaN();
inline const float kNaNF = std::numeric_limits<float>::quiet_NaN();
// The first entry is byte 0, and bytes not given stay 0: {-1, 2} gives lo = 0x02FF. At most 16
// entries fit, since a seventeenth would shift by 64.
inline V128 Bytes(std::initializer_list<int> b) {
    V128 v;
    int i = 0;
    for (int x : b) {
        if (i < 8)
            v.lo |= static_cast<uint64_t>(x & 0xFF) << (8 * i);
        else
            v.hi |= static_cast<uint64_t>(x & 0xFF) << (8 * (i - 8));
        ++i;
    }
    return v;
}
// Multiplying by a 1 in each lane copies the value without carries: Rep8(0x2A) is
// 0x2A2A2A2A2A2A2A2A in both halves.
inline V128 Rep8(uint8_t b) { return {0x0101010101010101ULL * b, 0x0101010101010101ULL * b}; }
inline V128 Rep16(uint16_t h) { return {0x0001000100010001ULL * h, 0x0001000100010001ULL * h}; }
inline V128 Rep32(uint32_t w) { return {0x0000000100000001ULL * w, 0x0000000100000001ULL * w}; }

// In xin this value makes Run leave the register unset, so it can't serve as an ordinary input.
constexpr uint64_t kNone = 0xBAD0BAD0BAD0BAD0ULL;

// One instruction with its input state and expected outcome. The tests fill rows by position, so a
// field inserted in the middle would shift the initialisers after it.
struct Row {
    const char* name;  // label in the fixture
    std::vector<std::pair<int, V128>> vin;
    std::vector<std::pair<int, V128>> vout;  // every other register must keep its value
    std::vector<std::pair<int, uint64_t>> xin = {};
    std::vector<std::pair<int, uint64_t>> xout = {};
    bool refused = false;
    // An empty string is a check of its own: no handler line may appear, as in many of the refused
    // rows.
    std::string trace = "-";    // handler lines, "a() b()"; "-" leaves them unchecked
    std::string letters = "-";  // trace letter of each changed lane, in order
    // The marker is -1 because 0 is a possible result, with all four flags clear.
    int nzcv = 0, nzcvOut = -1;  // -1: unchanged
    int fpsr = 0, fpsrOut = -1;
    uint32_t fpcr = 0;
};

// Turns on trace bit 0x200 for one scope. The destructor puts the old mask back, also when an
// exception leaves the scope.
struct TraceOn {
    uint32_t saved = G_trace;
    TraceOn() { G_trace |= 0x200; }
    ~TraceOn() { G_trace = saved; }
};

class Fixture {
public:
    explicit Fixture(const char* file)
        : m_cases(LoadA64Cases(std::string(QUARRIN_FIXTURES) + "/a64/sim/" + file + ".tsv")) {}

    // A missing label is recorded as a failure and gives word 0, with which Run goes on. Of a case
    // with several words the first is used.
    uint32_t Word(const std::string& name) const {
        auto it = m_cases.find(name);
        if (it == m_cases.end() || it->second.words.empty()) {
            ADD_FAILURE() << "no case " << name;
            return 0;
        }
        return it->second.words[0];
    }

    // Runs one row on a simulator of its own: background, row inputs, a snapshot, one traced
    // instruction, and then a comparison with the snapshot as changed by the row's outputs.
    void Run(const Row& row) const {
        SCOPED_TRACE(row.name);
        A64Sim sim;
        sim.cpu.Reset(0x7FF000);
        for (int n = 0; n < 32; ++n) {
            const V128 v = Bg(n);
            std::memcpy(sim.cpu.VecBytes(n), &v.lo, 8);
            std::memcpy(sim.cpu.VecBytes(n) + 8, &v.hi, 8);
        }
        // Must follow the background loop, which would overwrite these inputs.
        for (auto& [n, v] : row.vin) {
            std::memcpy(sim.cpu.VecBytes(n), &v.lo, 8);
            std::memcpy(sim.cpu.VecBytes(n) + 8, &v.hi, 8);
        }
        for (auto& [n, x] : row.xin)
            if (x != kNone) sim.cpu.Regs().Set(n, x);
        sim.cpu.SetNZCV(static_cast<uint32_t>(row.nzcv));
        sim.cpu.SetFPSR(static_cast<uint32_t>(row.fpsr));
        sim.cpu.SetFPCR(row.fpcr);
        V128 before[32];
        for (int n = 0; n < 32; ++n) before[n] = Read(sim, n);
        uint64_t xBefore[31];
        bool hadX[31];
        for (int n = 0; n < 31; ++n) {
            // A general register may hold no value at all. That state is kept beside the number,
            // because an instruction that doesn't write the register must leave it so.
            hadX[n] = sim.cpu.Regs().HasValue(n) != 0;
            xBefore[n] = sim.cpu.Regs().Value(n);
        }
        // The host's rounding mode must stay; its exception flags are put back.
        fenv_t env;
        std::fegetenv(&env);
        const int rounding = std::fegetround();
        bool refused = false;
        std::string out;
        {
            // Tracing and capture both end before the checks, so out holds the output of this one
            // step.
            TraceOn on;
            testing::internal::CaptureStdout();
            sim.curInsn = Word(row.name);
            try {
                sim.de_Instruction(0x400000);
            } catch (InstKind_aarch64 k) {
                // Kind 10 is what the rows call refused. Another kind leaves the flag false, so a
                // row that expects a refusal fails.
                refused = k == 10;
            }
            out = testing::internal::GetCapturedStdout();
        }
        // Has to come before fesetenv, which restores the rounding mode as well and would hide a
        // change.
        EXPECT_EQ(std::fegetround(), rounding);
        std::fesetenv(&env);

        EXPECT_EQ(refused, row.refused) << out;
        for (int n = 0; n < 32; ++n) {
            // A register the row doesn't name must equal the snapshot. For a named one all 128
            // bits are compared, so the row has to give the upper part too.
            V128 want = before[n];
            for (auto& [m, v] : row.vout)
                if (m == n) want = v;
            EXPECT_EQ(Read(sim, n), want) << "V" << n;
        }
        for (int n = 0; n < 31; ++n) {
            bool changed = false;
            for (auto& [m, x] : row.xout)
                if (m == n) {
                    changed = true;
                    EXPECT_EQ(sim.cpu.Regs().Value(n), x) << "X" << n;
                }
            if (!changed) {
                EXPECT_EQ(sim.cpu.Regs().HasValue(n) != 0, hadX[n]) << "X" << n;
                if (hadX[n]) {
                    EXPECT_EQ(sim.cpu.Regs().Value(n), xBefore[n]) << "X" << n;
                }
            }
        }
        EXPECT_EQ(sim.cpu.GetNZCV(), static_cast<uint32_t>(row.nzcvOut < 0 ? row.nzcv : row.nzcvOut));
        EXPECT_EQ(sim.cpu.GetFPSR(), static_cast<uint32_t>(row.fpsrOut < 0 ? row.fpsr : row.fpsrOut));
        if (row.trace != "-") {
            EXPECT_EQ(Handlers(out), row.trace) << out;
        }
        if (row.letters != "-") {
            EXPECT_EQ(Letters(out), row.letters) << out;
        }
    }

    void RunAll(const std::vector<Row>& rows) const {
        for (const Row& r : rows) Run(r);
    }

    static V128 Read(A64Sim& sim, int n) {
        V128 v;
        std::memcpy(&v.lo, sim.cpu.VecBytes(n), 8);
        std::memcpy(&v.hi, sim.cpu.VecBytes(n) + 8, 8);
        return v;
    }
    // The handler lines of a trace ("name()" followed by a newline).
    static std::string Handlers(const std::string& out) {
        static const std::regex line(R"(([A-Za-z_][A-Za-z_0-9]*)\(\)\n)");
        std::string r;
        for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
            r += (r.empty() ? "" : " ") + (*it)[1].str() + "()";
        return r;
    }
    // The letter of every lane change line ("VR[ 0].w [1] changes ...").
    static std::string Letters(const std::string& out) {
        // The optional blank allows for register numbers padded to two places. Two changed w lanes
        // give "ww".
        static const std::regex lane(R"(VR\[ ?\d+\]\.([A-Za-z]) \[)");
        std::string r;
        for (auto it = std::sregex_iterator(out.begin(), out.end(), lane); it != std::sregex_iterator(); ++it)
            r += (*it)[1].str();
        return r;
    }

private:
    std::map<std::string, A64Case> m_cases;
};

}  // namespace a64fp
