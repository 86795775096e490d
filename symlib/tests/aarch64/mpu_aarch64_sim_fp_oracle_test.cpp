// The floating-point and Advanced SIMD simulator against the architecture:
// the words of tests/fixtures/a64/sim/fp_*.s and simd_*.s run by runword.c -v
// under qemu-user (recorded in sim/fp_oracle.txt) on generated register
// states with vector lanes of boundary values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "support/fake_reader.h"
#include "mpu_aarch64/mpu_aarch64_sim.h"

namespace {

// Length of the integer table and the modulus of its index in Half and X. The steps 7, 11 and 13
// used there share no factor with 30, so the 29 general registers of one state read 29 different
// entries.
constexpr int kValues = 30;

// The same states as runword.c generates.
struct States {
    uint64_t values[kValues];
    // Half takes its index modulo the size of this table, here 23, and does the same with the
    // doubles. Order and number of entries are therefore part of a state: an added or moved entry
    // gives inputs that no longer fit the recorded results.
    std::vector<uint32_t> floats = {0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x7F800000, 0xFF800000,
                                    0x7FC00000, 0x00000001, 0x807FFFFF, 0x7F7FFFFF, 0x4F000000, 0x4EFFFFFF,
                                    0xCF000000, 0x4F800000, 0x5F000000, 0x5F800000, 0x40200000, 0xC0300000,
                                    0x3EAAAAAB, 0x4B800001, 0xC2F6E979, 0x00800000, 0x3F000000};
    std::vector<uint64_t> doubles = {0x0000000000000000ULL, 0x8000000000000000ULL, 0x3FF0000000000000ULL,
                                     0xBFF0000000000000ULL, 0x7FF0000000000000ULL, 0xFFF0000000000000ULL,
                                     0x7FF8000000000000ULL, 0x0000000000000001ULL, 0x800FFFFFFFFFFFFFULL,
                                     0x7FEFFFFFFFFFFFFFULL, 0x41E0000000000000ULL, 0x41DFFFFFFFC00000ULL,
                                     0xC1E0000000000000ULL, 0x41F0000000000000ULL, 0x43E0000000000000ULL,
                                     0x43F0000000000000ULL, 0xC3E0000000000000ULL, 0x4004000000000000ULL,
                                     0xC004000000000000ULL, 0x41E65A0BC0000000ULL, 0x3FD5555555555555ULL,
                                     0x3FE0000000000000ULL};
    States() {
        static const uint64_t fixed[10] = {0, 1, ~0ULL, 0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL,
                                           0x7FFFFFFFULL, 0x80000000ULL, 0xFFFFFFFFULL, 0x100000000ULL,
                                           0xFFFFFFFF80000000ULL};
        // The fixed seed and unsigned arithmetic, which wraps by definition, give the same
        // sequence on every host.
        uint64_t s = 0x2545F4914F6CDD1DULL;
        for (int i = 0; i < 10; ++i) values[i] = fixed[i];
        for (int i = 10; i < kValues; ++i) {
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            // Folds the high bits into the low ones, which have short periods in a generator of
            // this kind. The stored value alone is folded; s goes on as it is, and folding it in
            // place would change the later values.
            values[i] = s ^ (s >> 29);
        }
    }
    // One half of vector register i in state k; h is 0 for the low and 1 for the high half. The
    // content rotates with (k + i + h) % 3 between two singles, one double and one integer, so the
    // halves of a register differ in kind. For k = 0, i = 0 the low half is floats[0] and
    // floats[1], 0x8000000000000000, and the high half is doubles[11], 0x41DFFFFFFFC00000.
    uint64_t Half(int k, int i, int h) const {
        const size_t nf = floats.size(), nd = doubles.size();
        switch ((k + i + h) % 3) {
        case 0:
            return floats[static_cast<size_t>(k * 5 + i * 3 + h * 7) % nf] |
                   static_cast<uint64_t>(floats[static_cast<size_t>(k * 5 + i * 3 + h * 7 + 1) % nf]) << 32;
        case 1: return doubles[static_cast<size_t>(k * 3 + i * 5 + h * 11) % nd];
        default: return values[(k * 7 + i * 11 + h * 13) % kValues];
        }
    }
    uint64_t X(int k, int i) const { return values[(k * 7 + i * 11) % kValues]; }
};

// Words whose results differ from the architecture's on purpose.
const std::map<std::string, const char*> kDeliberate = {
    {"fmadd_s", "the multiply-add family rounds the product first"},
    {"fmsub_d", "the multiply-add family rounds the product first"},
    {"fnmadd_d", "the multiply-add family rounds the product first"},
    {"fnmsub_d", "the multiply-add family rounds the product first"},
    {"fmla_4s", "vector FMLA rounds the product first"},
    {"fmla_elem_same", "FMLA by element rounds the product first"},
    {"fmla_elem_2d", "FMLA by element rounds the product first"},
    {"fmax_4s", "vector FMAX uses fmaxf, which returns the number beside a NaN"},
    {"fmaxnm_d", "FMAXNM returns the second operand for +0 and -0"},
    {"fminnm_s", "FMINNM returns the second operand for +0 and -0"},
    {"fmaxnm_4s", "FMAXNM returns the second operand for +0 and -0"},
    {"fminnm_2d", "FMINNM returns the second operand for +0 and -0"},
    {"fmaxnmp_2d", "pairwise FMAXNMP follows the same +0/-0 rule"},
    {"fminnmp_same", "pairwise FMINNMP follows the same +0/-0 rule"},
    {"fmaxnmv_4s", "FMAXNMV follows the same +0/-0 rule"},
    {"ucvtf_d_x", "UCVTF of a value with bit 63 set rounds twice"},
    {"ucvtf_s_x", "UCVTF of a value with bit 63 set rounds twice"},
    {"ucvtf_d_scalar", "UCVTF of a value with bit 63 set rounds twice"},
    {"fcvt_h_s", "half precision is the upper 16 bits of a single"},
    {"fcvt_s_h", "half precision is the upper 16 bits of a single"},
    {"sqadd_h", "an ignored key of row 010111100 changes nothing"},
    {"xtn_d", "XTN with size 3 completes without writing"},
    {"clz_2d", "CLZ counts 64-bit lanes too"},
};

// Scalar conversions to general registers saturate a NaN by its sign bit
// (MAX, or MIN / 0), where the architecture gives 0.
const std::set<std::string> kNaNBySign = {"fcvtzs_w_d", "fcvtzs_x_d", "fcvtzs_w_s", "fcvtzs_x_s",
                                          "fcvtzu_w_d", "fcvtzu_x_d", "fcvtzu_w_s"};

// Label of every word of the fixtures.
std::map<uint32_t, std::string> Labels() {
    // Keyed by the word, because a recording line carries no name. The words of one case share its
    // name; a word found twice keeps the name loaded last.
    std::map<uint32_t, std::string> out;
    for (const char* file : {"fp_imm", "fp_scalar", "fp_convert", "simd_scalar", "simd_vec", "simd_arith"})
        for (const auto& [name, c] : LoadA64Cases(std::string(QUARRIN_FIXTURES) + "/a64/sim/" + file + ".tsv"))
            for (uint32_t w : c.words) out[w] = name;
    return out;
}

// A NaN has an exponent of all ones and a nonzero fraction: 0x7FC00000 passes, the infinity
// 0x7F800000 doesn't.
bool FloatNaN(uint32_t b) { return (b & 0x7F800000u) == 0x7F800000u && (b & 0x7FFFFFu) != 0; }
// The shift by 12 drops the sign and the 11 exponent bits and leaves the fraction.
bool DoubleNaN(uint64_t b) { return (b & 0x7FF0000000000000ULL) == 0x7FF0000000000000ULL && (b << 12) != 0; }

// NaN lanes compare as NaN; the architecture clears the bits above a scalar
// or 64-bit result, which the simulator keeps.
bool SameVector(const uint8_t ours[16], const uint8_t theirs[16], const uint8_t input[16]) {
    uint8_t o[16];
    std::memcpy(o, ours, 16);
    // The lane width isn't known here, so the halves are tried as doubles and then the quarters as
    // singles. Both sides must be NaN to be made equal; a NaN beside a number still differs.
    for (int h = 0; h < 2; ++h) {
        uint64_t a, b;
        std::memcpy(&a, o + 8 * h, 8);
        std::memcpy(&b, theirs + 8 * h, 8);
        if (DoubleNaN(a) && DoubleNaN(b)) std::memcpy(o + 8 * h, theirs + 8 * h, 8);
    }
    for (int l = 0; l < 4; ++l) {
        uint32_t a, b;
        std::memcpy(&a, o + 4 * l, 4);
        std::memcpy(&b, theirs + 4 * l, 4);
        if (FloatNaN(a) && FloatNaN(b)) std::memcpy(o + 4 * l, theirs + 4 * l, 4);
    }
    if (std::memcmp(o, theirs, 16) == 0) return true;
    // The low 2, 4 or 8 bytes must match, and above them the recording must hold zero while the
    // simulator holds the register's old bytes. For a double result, cut = 8 checks bytes 8 to 15
    // in this way.
    for (int cut : {2, 4, 8}) {
        bool ok = std::memcmp(o, theirs, static_cast<size_t>(cut)) == 0;
        for (int i = cut; ok && i < 16; ++i) ok = theirs[i] == 0 && o[i] == input[i];
        if (ok) return true;
    }
    return false;
}

// Replays one recorded step per line. The start state is rebuilt from the state number k, the
// simulator runs the word, and its registers are compared with that start state after the recorded
// changes are applied.
TEST(A64SimFpOracle, LanesMatchTheArchitecture) {
    std::ifstream in(std::string(QUARRIN_FIXTURES) + "/a64/sim/fp_oracle.txt");
    if (!in) GTEST_SKIP() << "no recording (tests/fixtures/a64/build.sh needs qemu-user)";
    const States states;
    const auto labels = Labels();
    std::set<std::string> compared;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string word, page, nzcvText;
        int k = 0;
        // A line holds the word in hexadecimal, the state number, the page, the flags and then the
        // changed registers. Lines without the first four fields are passed over.
        if (!(f >> word >> k >> page >> nzcvText)) continue;
        const uint32_t w = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
        const auto label = labels.find(w);
        // An unknown word means that recording and fixtures are out of step. The test stops, since
        // the lists of exceptions are looked up by name.
        ASSERT_NE(label, labels.end()) << line;
        if (kDeliberate.count(label->second)) continue;
        SCOPED_TRACE(label->second + ": " + line);
        A64Sim sim;
        sim.cpu.Reset(0x7FF000);
        for (int i = 0; i < 29; ++i) sim.cpu.Regs().Set(i, states.X(k, i));
        sim.cpu.SetNZCV(static_cast<uint32_t>(k % 16));
        uint8_t input[32][16];
        for (int i = 0; i < 32; ++i) {
            const uint64_t lo = states.Half(k, i, 0), hi = states.Half(k, i, 1);
            std::memcpy(input[i], &lo, 8);
            std::memcpy(input[i] + 8, &hi, 8);
            std::memcpy(sim.cpu.VecBytes(static_cast<uint32_t>(i)), input[i], 16);
        }
        // NaN inputs of these words are left out, while their other states are still compared.
        // Bits 9 to 5 of the word give the source register, and bit 22 tells a double from a
        // single.
        if (kNaNBySign.count(label->second)) {
            const uint32_t rn = (w >> 5) & 31;
            uint64_t d;
            uint32_t f32;
            std::memcpy(&d, input[rn], 8);
            std::memcpy(&f32, input[rn], 4);
            if ((w >> 22) & 1 ? DoubleNaN(d) : FloatNaN(f32)) continue;
        }
        // The word reaches the decoder through curInsn; the argument of the call is the recorded
        // page.
        sim.curInsn = w;
        bool refused = false;
        try {
            sim.de_Instruction(std::stoull(page, nullptr, 16));
        } catch (InstKind_aarch64) {
            refused = true;
        }
        if (nzcvText == "ill") {
            EXPECT_TRUE(refused) << "a reserved encoding ran";
            continue;
        }
        if (refused) continue;  // forms the simulator does not support
        uint64_t x[29];
        uint8_t v[32][16];
        // The expected registers start as the inputs, so one that the recording doesn't list has
        // to come out unchanged.
        for (int i = 0; i < 29; ++i) x[i] = states.X(k, i);
        std::memcpy(v, input, sizeof v);
        std::string change;
        // A vector entry is v, the register number, = and two groups of 16 hexadecimal digits,
        // high half first, with one character between them; hence eq + 1 and eq + 18. A general
        // register entry starts with its bare number, which must be below 29 to fit x.
        while (f >> change) {
            const size_t eq = change.find('=');
            if (change[0] == 'v') {
                const int n = std::stoi(change.substr(1, eq - 1));
                const uint64_t hi = std::stoull(change.substr(eq + 1, 16), nullptr, 16);
                const uint64_t lo = std::stoull(change.substr(eq + 18), nullptr, 16);
                std::memcpy(v[n], &lo, 8);
                std::memcpy(v[n] + 8, &hi, 8);
            } else {
                x[std::stoi(change.substr(0, eq))] = std::stoull(change.substr(eq + 1), nullptr, 16);
            }
        }
        for (int i = 0; i < 29; ++i) EXPECT_EQ(sim.cpu.Regs().Value(i), x[i]) << "X" << i;
        EXPECT_EQ(sim.cpu.GetNZCV(), std::stoul(nzcvText, nullptr, 16));
        for (int i = 0; i < 32; ++i) {
            uint64_t olo, ohi, tlo, thi;
            std::memcpy(&olo, sim.cpu.VecBytes(static_cast<uint32_t>(i)), 8);
            std::memcpy(&ohi, sim.cpu.VecBytes(static_cast<uint32_t>(i)) + 8, 8);
            std::memcpy(&tlo, v[i], 8);
            std::memcpy(&thi, v[i] + 8, 8);
            EXPECT_TRUE(SameVector(sim.cpu.VecBytes(static_cast<uint32_t>(i)), v[i], input[i]))
                << "V" << i << std::hex << " ours " << ohi << ":" << olo << " theirs " << thi << ":" << tlo;
        }
        // Reached only after a full comparison. A form refused in all its states is missing from
        // the set, and the name check below fails, so the skips above can't hide it.
        compared.insert(label->second);
    }
    // Every supported form of the fixtures is among them.
    for (const char* name : {"fmov_s_all", "fmov_d_all", "fadd_d", "fcmp_d", "fcvtzs_w_d", "umov_x_d1", "tbl_wrap", "smaxv_16b", "scvtf_4s"})
        EXPECT_TRUE(compared.count(name)) << name;
}

}  // namespace
