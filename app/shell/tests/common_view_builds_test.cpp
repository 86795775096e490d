// The file row of the list panes and the two-builds check, on a real program.
#include "controls/treelist/tests/treelist_fixture.h"
#include "views/kits/lists/common_view.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "zp_error.h"
#include "zp_utf.h"

#include <QString>

#include <filesystem>
#include <string>

namespace {

using CommonViewFileItemTest = treelist::test::TreeListTest;
using namespace treelist;

// The row text is what follows the last backslash: "a\\b/c.elf" gives "b/c.elf", and a path that
// ends in a backslash gives an empty text but still a row.
TEST_F(CommonViewFileItemTest, FileRowIsTheLastRootWithoutImage) {
    struct Case {
        QString path;
        std::u16string text;
    } cases[] = {
        {"C:\\work\\build\\prog.elf", u"prog.elf"},
        {"prog.elf", u"prog.elf"},
        {"/home/user/prog.elf", u"/home/user/prog.elf"},  // only a backslash cuts
        {"a\\b/c.elf", u"b/c.elf"},
        {"C:\\folder\\", u""},
    };
    Make();
    const uint32_t first = Insert(TVI_ROOT, u"existing", TVI_LAST, 77);
    ASSERT_NE(first, 0u);
    // Grows by one text per case and is compared with all root rows, so a row inserted anywhere
    // but at the end fails, as does one that disturbs the earlier rows.
    std::vector<std::u16string> expected = {u"existing"};
    for (const Case& c : cases) {
        const std::uintptr_t item = CCommonView::InsertFileItem(c.path, *tl);
        ASSERT_NE(item, 0u) << c.path.toStdString();
        expected.push_back(c.text);
        EXPECT_EQ(Children(TVI_ROOT), expected) << c.path.toStdString();
        TVITEMW tv;
        tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
        tv.hItem = item;
        // A nonzero start value, so the 0 expected below must have been written by TVM_GETITEMW.
        tv.lParam = 1234;
        ASSERT_TRUE(tl->Send(TVM_GETITEMW, 0, &tv));
        EXPECT_EQ(tv.iImage, -2);
        EXPECT_EQ(tv.iSelectedImage, -2);
        EXPECT_EQ(tv.lParam, 0);
        EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, 3, LPARAM(item)), 0);  // a root, no parent
    }
}

// The two builds live in the ZPManager singleton and outlast a test. The program globals are
// therefore reset both before and after each one, so no open build leaks into the next.
class TwoBuildsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
    }
    void TearDown() override {
        // The comparison build is closed first, because it was opened with a pointer to the
        // analysed build as its partner.
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
    }
    static std::string Sample() { return std::string(QUARRIN_FIXTURES) + "/sample/sample.elf"; }
};

// Goes through the states in order: nothing open, only the analysed build open, then both. Only
// the last counts as two builds loaded.
TEST_F(TwoBuildsTest, BothObjectFilesMustBeOpen) {
    CZpProgram& build1 = ZPManager::Instance().Analysed();
    CZpProgram& build2 = ZPManager::Instance().Comparison();
    EXPECT_FALSE(CCommonView::IsTwoBuildsLoaded());
    build1.Open(Sample());
    EXPECT_FALSE(build1.GetObjectPathText(true, false).empty());
    EXPECT_FALSE(CCommonView::IsTwoBuildsLoaded());
    // The overload with explicit builds gets them swapped here, so the missing build is now the
    // first argument; either one missing must give false.
    EXPECT_FALSE(CCommonView::IsTwoBuildsLoaded(build2, build1));
    // The comparison build must be another file: a copy of the same program.
    const std::string copy = ::testing::TempDir() + "sample-build2.elf";
    // The copy may remain from an earlier run, and without overwrite_existing copy_file would then
    // fail with an exception.
    std::filesystem::copy_file(Sample(), copy, std::filesystem::copy_options::overwrite_existing);
    CZpParam param;
    param.partner = &build1;
    build2.Open(copy, &param);
    EXPECT_TRUE(CCommonView::IsTwoBuildsLoaded());
    EXPECT_TRUE(CCommonView::IsTwoBuildsLoaded(build1, build2));
}

TEST_F(TwoBuildsTest, ClosingTheComparisonBuildLeavesOneBuild) {
    CZpProgram& build1 = ZPManager::Instance().Analysed();
    CZpProgram& build2 = ZPManager::Instance().Comparison();
    build1.Open(Sample());
    // The name differs from the copy in the test above, so the two tests do not overwrite each
    // other's file.
    const std::string copy = ::testing::TempDir() + "sample-build2-close.elf";
    std::filesystem::copy_file(Sample(), copy, std::filesystem::copy_options::overwrite_existing);
    CZpParam param;
    param.partner = &build1;
    build2.Open(copy, &param);
    ASSERT_TRUE(CCommonView::IsTwoBuildsLoaded());
    build2.Close();
    EXPECT_FALSE(CCommonView::IsTwoBuildsLoaded());
    EXPECT_TRUE(build2.GetObjectPathText(true, false).empty());
    // The analysed build is still shown by its path.
    EXPECT_EQ(build1.GetObjectPathText(true, false), ZpUtf8ToUtf16(Sample()));
    // A comparison open that fails leaves no path behind either.
    build2.Open(copy, &param);
    // Makes sure both builds are loaded again, so that the false after the throw comes from the
    // failed open and not from the Close above.
    ASSERT_TRUE(CCommonView::IsTwoBuildsLoaded());
    // Sample() is the file the partner already has open, so this open throws. The copy that was
    // open before is not kept either.
    EXPECT_THROW(build2.Open(Sample(), &param), ZEPSymLibException);
    EXPECT_FALSE(CCommonView::IsTwoBuildsLoaded());
}

}  // namespace
