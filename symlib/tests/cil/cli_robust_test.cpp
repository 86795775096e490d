// Hostile and cut-off assemblies: every cut and flipped header field gives
// -2144 or a model that survives every pass (run under ASan and UBSan).
#include "support/cli_exercise.h"
#include "support/cli_meta_writer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/hostile_copies.h"

namespace {

using namespace cli_test;

// Gives CLI damaged copies of an assembly's first section and checks that each is refused with
// -2144 or yields a model that ExerciseModel gets through. TextOf cuts out the section with the
// two headers the constructor needs; these are passed on undamaged. The result code is the global
// PeOpenStatus, so it is set to 0 before each of these constructions, or an old code could pass
// for a new one. The last test runs the same passes on whole fixtures.
struct Text {
    Bytes file;
    uint8_t optional[240] = {};
    PeSectionHeader header;
    Bytes image;
};

// The PE header's position is at 0x3C. After its 4-byte signature and 20-byte file header comes
// the optional header, hence + 24, whose size is stored at + 20. Nothing is bounds-checked, so the
// fixture must be a whole PE file.
Text TextOf(const std::string& name) {
    Text t;
    t.file = ReadCsFixture(name);
    uint32_t lfanew;
    std::memcpy(&lfanew, t.file.data() + 0x3C, 4);
    uint16_t optSize;
    std::memcpy(&optSize, t.file.data() + lfanew + 20, 2);
    // 224 bytes is the PE32 form and 240 the PE32+ form; for the shorter one the rest of the array
    // stays zero.
    std::memcpy(t.optional, t.file.data() + lfanew + 24, optSize == 224 ? 224 : 240);
    t.header = PeSectionHeader::Parse(t.file.data() + lfanew + 24 + optSize);
    t.image.assign(t.file.begin() + t.header.PointerToRawData,
                   t.file.begin() + t.header.PointerToRawData + t.header.SizeOfRawData);
    return t;
}

// Cut points: each stream and table boundary and each 1/32 of the image.
std::set<size_t> CutPoints(const Text& t) {
    std::set<size_t> cuts;
    PeOpenStatus = 0;
    CLI cli(t.image, t.optional, t.header);
    EXPECT_TRUE(cli.Ok());
    // Offsets are measured from the model's own image buffer, which its pointers point into; they
    // then apply to any copy of the image.
    auto at = [&](const uint8_t* p) { return static_cast<size_t>(p - cli.ImageBegin()); };
    for (const auto* heap : {cli.m_pStringHeap.get(), cli.m_pBlobHeap.get(), cli.m_pGuidHeap.get(),
                             cli.m_pUserStringHeap.get()}) {
        if (!heap) continue;
        cuts.insert(at(heap->data));
        cuts.insert(at(heap->data) + heap->size);
        // One byte short of the heap's end, to catch a read that goes one too far.
        cuts.insert(at(heap->data) + heap->size - 1);
    }
    for (uint32_t tb = 0; tb < kTableCount; ++tb)
        if (cli.m_TableInfo[tb].rows) cuts.insert(at(cli.m_TableInfo[tb].rows));
    cuts.insert(at(cli.m_pMetaData));
    cuts.insert(at(cli.m_pMetaDataEnd));
    cuts.insert(at(cli.m_pTableHeader) + 24);
    // Starts at 0, so the empty image is tried too; an image of 3200 bytes is cut at 0, 100 and so
    // on to 3100.
    for (size_t i = 0; i < 32; ++i) cuts.insert(t.image.size() * i / 32);
    return cuts;
}

TEST(CliRobust, CutsRefuseOrSurvive) {
    for (const char* name : {"App.exe", "Lib.dll"}) {
        SCOPED_TRACE(name);
        Text t = TextOf(name);
        for (size_t cut : CutPoints(t)) {
            Bytes image(t.image.begin(), t.image.begin() + static_cast<std::ptrdiff_t>(cut));
            PeOpenStatus = 0;
            CLI cli(std::move(image), t.optional, t.header);
            if (cli.Ok()) ExerciseModel(cli);
            else EXPECT_EQ(PeOpenStatus, -2144) << cut;
        }
    }
    // Leaves no error code behind for tests that run later in the same process.
    PeOpenStatus = 0;
}

TEST(CliRobust, FlippedHeaderFieldsRefuseOrSurvive) {
    Text t = TextOf("App.exe");
    PeOpenStatus = 0;
    CLI good(t.image, t.optional, t.header);
    ASSERT_TRUE(good.Ok());
    size_t cliHeader = static_cast<size_t>(good.m_pCliHeader - good.ImageBegin());
    size_t root = static_cast<size_t>(good.m_pMetaData - good.ImageBegin());
    size_t tables = static_cast<size_t>(good.m_pTableHeader - good.ImageBegin());
    std::vector<size_t> places;
    for (size_t i = 0; i < 72; ++i) places.push_back(cliHeader + i);
    for (size_t i = 0; i < 120; ++i) places.push_back(root + i);  // root and stream headers
    // The table header's 24 fixed bytes and the first 20 row counts of 4 bytes each, 104 bytes in
    // all.
    for (size_t i = 0; i < 24 + 4 * 20; ++i) places.push_back(tables + i);
    int refused = 0;
    for (size_t at : places) {
        // Flips all bits, the top one or the lowest: 0x02 becomes 0xFD, 0x82 or 0x03, so both wild
        // and barely wrong values occur.
        for (uint8_t mask : {0xFF, 0x80, 0x01}) {
            Bytes image = t.image;
            image[at] ^= mask;
            Bytes file = t.file;
            // The same flip at its place in the whole file, for KeepCopy; the model is built from
            // the section image alone.
            file[t.header.PointerToRawData + at] ^= mask;
            hostile::KeepCopy(std::string(file.begin(), file.end()), "cs/App.exe",
                              ".text byte " + std::to_string(at) + " ^ " + std::to_string(mask));
            PeOpenStatus = 0;
            CLI cli(std::move(image), t.optional, t.header);
            if (cli.Ok()) {
                ExerciseModel(cli);
            } else {
                EXPECT_EQ(PeOpenStatus, -2144);
                ++refused;
            }
        }
    }
    // If no flip were refused, the places would have missed the fields that are checked.
    EXPECT_GT(refused, 0);
    PeOpenStatus = 0;
}

TEST(CliRobust, WholeFixturesSurviveEveryPass) {
    for (const char* name : {"App.exe", "App64.exe", "App_v2.exe", "Lib.dll", "mcs/App.exe", "pdb/App.exe", "pdb/Lib.dll"}) {
        auto cli = LoadCsFixture(name);
        ASSERT_TRUE(cli && cli->Ok()) << name;
        ExerciseModel(*cli);
    }
}

}  // namespace
