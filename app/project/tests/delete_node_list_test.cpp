#include "project/project_manager.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>

#include "test_print.h"
#include "framework/zep_commands.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct Record {
    std::uint64_t key, node;
    std::uint8_t flag;
    std::int32_t position;
};

QByteArray Bytes(const std::vector<Record>& records) {
    QByteArray out;
    auto put = [&](std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) out.append(char((v >> (8 * i)) & 0xFF));
    };
    for (const Record& r : records) {
        put(r.key, 8);
        put(r.node, 8);
        put(r.flag, 1);
        put(std::uint32_t(r.position), 4);
    }
    return out;
}

struct DeleteNodeListTest : ::testing::Test {
    void SetUp() override { pm.Clear(); }
    void TearDown() override { pm.Clear(); }
    QString File() const { return dir.filePath("DeleteNodeList.dnl"); }
    void WriteFile(const QByteArray& bytes) {
        QFile f(File());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray ReadFile() const {
        QFile f(File());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("missing");
    }
    ProjectManager& pm = ProjectManager::Instance();
    DeleteNodeList& list = TheDeleteNodeList();
    QTemporaryDir dir;
};

}  // namespace

TEST_F(DeleteNodeListTest, RecordsGiveEntriesAndTheDisplayOrder) {
    const std::uint64_t big = 0xA000000000000001ull;  // a name id with bit 63 set
    WriteFile(Bytes({{big, 0x0400000000000002ull, 1, 5},
                     {20, 200, 0, -1},
                     {30, 300, 1, 0},
                     {40, 400, 0, 9},
                     {20, 201, 1, -1}}));  // a key twice: one entry, the later values
    pm.LoadDeleteNodeList(dir.path());
    EXPECT_TRUE(list.applied);
    EXPECT_EQ(list.insertionOrder, (std::vector<std::uint64_t>{big, 20, 30, 40}));
    EXPECT_EQ(list.entries.at(big), (DeleteNodeEntry{0x0400000000000002ull, 1}));
    EXPECT_EQ(list.entries.at(20), (DeleteNodeEntry{201, 1}));
    EXPECT_EQ(list.entries.at(40), (DeleteNodeEntry{400, 0}));
    // Positions 0, 5 and 9 close up; -1 stays out of the order.
    EXPECT_EQ(list.displayOrder, (std::vector<std::uint64_t>{30, big, 40}));

    // Saved in insertion order, each with its index in the display order.
    pm.SaveDeleteNodeList(dir.path());
    EXPECT_EQ(ReadFile(), Bytes({{big, 0x0400000000000002ull, 1, 1}, {20, 201, 1, -1}, {30, 300, 1, 0}, {40, 400, 0, 2}}));
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{"DeleteNodeList.dnl"});
}

TEST_F(DeleteNodeListTest, ACutTailIsDroppedAndEarlierRecordsKept) {
    const QByteArray two = Bytes({{1, 10, 1, 0}, {2, 20, 1, 1}});
    const QByteArray third = Bytes({{3, 30, 1, 2}});
    for (int cut : {1, 8, 17, 20}) {
        SCOPED_TRACE(cut);
        WriteFile(two + third.left(cut));
        pm.LoadDeleteNodeList(dir.path());
        EXPECT_TRUE(list.applied);
        EXPECT_EQ(list.insertionOrder, (std::vector<std::uint64_t>{1, 2}));
        EXPECT_EQ(list.displayOrder, (std::vector<std::uint64_t>{1, 2}));
    }
    // A later record at the same position replaces the key there.
    WriteFile(Bytes({{1, 10, 1, 0}, {2, 20, 1, 0}}));
    pm.LoadDeleteNodeList(dir.path());
    EXPECT_EQ(list.displayOrder, (std::vector<std::uint64_t>{2}));
}

TEST_F(DeleteNodeListTest, AnEmptyFileIsAnAppliedEmptyListAndAMissingOneIsNotApplied) {
    WriteFile({});
    pm.LoadDeleteNodeList(dir.path());
    EXPECT_TRUE(list.applied);
    EXPECT_TRUE(list.entries.empty());
    pm.SaveDeleteNodeList(dir.path());
    EXPECT_EQ(ReadFile(), QByteArray());

    // Not applied: the file goes, also a second time.
    list.applied = false;
    pm.SaveDeleteNodeList(dir.path());
    EXPECT_FALSE(QFileInfo::exists(File()));
    EXPECT_NO_THROW(pm.SaveDeleteNodeList(dir.path()));

    list.FindOrAdd(5) = {50, 1};
    list.applied = true;
    pm.LoadDeleteNodeList(dir.path());
    EXPECT_FALSE(list.applied);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_TRUE(list.insertionOrder.empty());
}

TEST_F(DeleteNodeListTest, FailuresToSaveOrToRemoveAreReported) {
    // A folder in the file's place cannot be replaced or removed.
    ASSERT_TRUE(QDir().mkpath(File() + "/inside"));
    list.applied = true;
    list.FindOrAdd(1) = {10, 1};
    EXPECT_THROW(pm.SaveDeleteNodeList(dir.path()), std::filesystem::filesystem_error);
    list.applied = false;
    EXPECT_THROW(pm.SaveDeleteNodeList(dir.path()), std::filesystem::filesystem_error);
    EXPECT_TRUE(QFileInfo(File() + "/inside").isDir());
    // Nor read: the list is not applied then.
    list.applied = true;
    pm.LoadDeleteNodeList(dir.path());
    EXPECT_FALSE(list.applied);
    list.applied = true;
    EXPECT_THROW(pm.SaveDeleteNodeList(dir.filePath("no/such")), std::filesystem::filesystem_error);
}

TEST_F(DeleteNodeListTest, TheExcludeMenuItemIsRetitledOnceTheOrderHoldsAKey) {
    QMenu menu;
    QMenu* sub = menu.addMenu(QStringLiteral("sub"));
    QAction* top = menu.addAction(QStringLiteral("グラフ分析対象外設定"));
    top->setData(ZEP_ID_EXCLUDE_FROM_GRAPH);
    QAction* inner = sub->addAction(QStringLiteral("グラフ分析対象外設定"));
    inner->setData(ZEP_ID_EXCLUDE_FROM_GRAPH);
    QAction* other = menu.addAction(QStringLiteral("other"));
    other->setData(ZEP_ID_HIDE_ON_GRAPH);

    list.FindOrAdd(7) = {70, 1};  // in the map only
    EXPECT_EQ(pm.UpdateExcludeMenuItem(&menu), 0);
    EXPECT_EQ(top->text(), "グラフ分析対象外設定");

    list.displayOrder = {7, 8};
    EXPECT_EQ(pm.UpdateExcludeMenuItem(&menu), 2);
    EXPECT_EQ(top->text(), "グラフ分析対象外設定に追加");
    EXPECT_EQ(inner->text(), "グラフ分析対象外設定に追加");
    EXPECT_EQ(other->text(), "other");
}
