// The IL scanner on cut and crafted bodies (run under ASan and UBSan): every
// fixture body cut at each byte, and bytes of every opcode with short operands.
#include "cli_analysed.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using namespace cli_test;

// Lists `size` bytes from a buffer of exactly that size.
void ListExactly(Analysed& a, const uint8_t* code, size_t size, uint32_t method) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(copy.get(), code, size);
    ZpArray<Zp_CallInf> rows;
    std::unordered_map<uint64_t, int64_t> idx;
    ILCallScanner s(a.cli.get(), &rows, &idx, &a.cli->CliTokenZpSymNodeMap, &a.cli->CliInstansGenericMMap);
    ZpSymNode node = a.Node(method);
    s.AddFuncRow(node);
    ZpArray<Zp_Dasm> lines;
    s.ListBody(method, 0x2000, copy.get(), static_cast<uint32_t>(size), lines);
    for (const auto& l : lines) EXPECT_LT(l.addr.address, 0x2000 + size);
    EXPECT_LE(s.m_StackLength, 100);
}

TEST(CliIlRobust, EveryBodyCutAtEachByte) {
    for (const char* fixture : {"App.exe", "Lib.dll"}) {
        SCOPED_TRACE(fixture);
        Analysed a(fixture);
        IlOracle oracle(fixture);
        for (auto& [token, m] : oracle.methods) {
            const uint8_t* body = a.cli->RvaToPtr(m.rva, 1);
            ASSERT_NE(body, nullptr);
            uint32_t header = (body[0] & 3) == 3 ? 12 : 1;
            for (uint32_t cut = 0; cut <= m.codeSize; ++cut) ListExactly(a, body + header, cut, token);
        }
    }
}

TEST(CliIlRobust, CraftedBodies) {
    Analysed a("App.exe");
    uint32_t main = a.Token("Shapes.App.Program::Main(string[])");
    // Each opcode followed by short, zero and all-ones operands, and a
    // switch whose count runs past the body.
    for (int op = 0; op < 256 + 0x30; ++op) {
        for (uint8_t fill : {0x00, 0xFF, 0x0A}) {
            Bytes code;
            if (op >= 256) code = {0xFE, static_cast<uint8_t>(op - 256)};
            else code = {static_cast<uint8_t>(op)};
            for (size_t extra = 0; extra <= 9; ++extra) {
                Bytes c = code;
                c.insert(c.end(), extra, fill);
                ListExactly(a, c.data(), c.size(), main);
            }
        }
    }
    std::mt19937 rng(39);
    for (int i = 0; i < 2000; ++i) {
        Bytes c(rng() % 64);
        for (auto& b : c) b = static_cast<uint8_t>(rng());
        ListExactly(a, c.data(), c.size(), main);
    }
}

}  // namespace
