// ARM analyser on a hand-made Thumb image: call rows with stack depths,
// the function's stack size and its listing.
#include <gtest/gtest.h>

#include "fake_reader.h"
#include "mpu_arm/mpu_arm.h"
#include "zp_kind.h"

namespace {

std::vector<uint8_t> Halves(std::vector<uint16_t> h, size_t size) {
    std::vector<uint8_t> b(size, 0);
    for (size_t i = 0; i < h.size(); ++i) {
        b[2 * i] = static_cast<uint8_t>(h[i]);
        b[2 * i + 1] = static_cast<uint8_t>(h[i] >> 8);
    }
    return b;
}

TEST(MpuArmAnalysis, ThumbCallStackAndListing) {
    FakeReader reader;
    reader.machine = 40;
    reader.elfClass = 1;
    reader.AddNode(1, ZK_FNC, 0x8000, 8);
    reader.AddNode(2, ZK_FNC, 0x8010, 2);
    // push {r4, lr}; bl 0x8010; pop {r4, pc} | bx lr
    auto& code = reader.AddSection(1, 2 | 4, 0x8000, 0x20,
                                   Halves({0xb510, 0xf000, 0xf805, 0xbd10, 0, 0, 0, 0, 0x4770}, 0x20));
    reader.SetLabels(code, {1, 2});
    code.mappingSyms = std::make_shared<ZpMappingSymList>(ZpMappingSymList{{0, 0x8000}});
    reader.AddSection(2, 1 | 2, 0x20000, 0x100, std::vector<uint8_t>(0x100, 0));

    Mpu_ARM mpu(&reader);
    ZpArray<Zp_CallInf>* rows = nullptr;
    mpu.GetCallInf(rows, true);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->GetSize(), 3);
    EXPECT_EQ((*rows)[0].kind, ZCK_FUNC);
    EXPECT_EQ((*rows)[0].stackDepth, 8u);
    EXPECT_EQ((*rows)[1].kind, ZCK_CALL);
    EXPECT_EQ((*rows)[1].from.address, 0x8002u);
    EXPECT_EQ((*rows)[1].toNode, 2u);
    EXPECT_EQ((*rows)[1].stackDepth, 8u);
    EXPECT_EQ((*rows)[2].kind, ZCK_FUNC);
    EXPECT_EQ(mpu.GetFuncStackSize(1), 8);

    ZpSymNode f;
    reader.GetSymNodeById(1, f);
    ZpArray<Zp_Dasm>& lines = mpu.DisAssembleForFunc(f);
    ASSERT_EQ(lines.GetSize(), 3);
    EXPECT_EQ(lines[0].asmText.rfind("push", 0), 0u) << lines[0].asmText;
    EXPECT_EQ(lines[1].asmText.rfind("bl", 0), 0u) << lines[1].asmText;
    EXPECT_EQ(lines[1].codeText, "f000 f805");
    EXPECT_EQ(&mpu.DisAssembleForFunc(f), &lines);
    uint64_t first = 0, last = 0;
    mpu.GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0x8000u);
    uint64_t prev = 0;
    EXPECT_FALSE(mpu.GetPrevAddr(Zp_Addr{0x8000, 0}, prev));
    EXPECT_TRUE(mpu.GetPrevAddr(Zp_Addr{0x8002, 0}, prev));
    EXPECT_EQ(prev, 0x8000u);
}

}  // namespace
