// The eight checked-node list files: their bytes after the archive header,
// the round trip, missing, damaged and foreign files, an unwritable folder.
#include "impact_fixture.h"

#include <QFile>

#include <boost/archive/binary_oarchive.hpp>

#include <sstream>

namespace {

class CheckedLists : public ImpactTest {
protected:
    void SetUp() override {
        ImpactTest::SetUp();
        // Only the base name func_a matters for the list files: they are expected under the
        // project folder, not beside this layout file in the work folder.
        view->layoutFile = QString::fromStdString((work.path() / "func_a.cgl").string());
    }
    QString Folder() const { return QString::fromStdString((project.path() / "func_a").string()); }
    // Tab 1 with all false gives checkednode_1_part.
    QString File(int tab, bool all) const {
        return Folder() + QStringLiteral("/checkednode_%1_%2").arg(tab).arg(all ? "all" : "part");
    }
    // Measures the header by writing an archive with nothing in it, so the tests hold no fixed
    // length for it. The inner block closes the archive before the bytes are counted.
    static std::size_t HeaderSize() {
        std::ostringstream s(std::ios::binary);
        { boost::archive::binary_oarchive ar(s); }
        return s.str().size();
    }
    // A file that does not open fails the test but still returns an empty array, so the comparison
    // that follows fails too.
    QByteArray Body(const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll().mid(static_cast<qsizetype>(HeaderSize()));
    }
    // Counts log lines, not occurrences: a line that holds the text twice counts once.
    int Logged(const std::string& text) const {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    // Lowest byte first, whatever the host's order: Le(3, 4) is 03 00 00 00.
    static QByteArray Le(std::uint64_t v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        return out;
    }
};

TEST_F(CheckedLists, BytesAfterTheArchiveHeader) {
    view->fullyChecked[1] = {{0x1122334455667788ULL}, {2}, {3}};
    view->ProjectSave();
    // An empty list: no class information of the element.
    EXPECT_EQ(Body(File(0, true)), Le(0, 1) + Le(0, 4) + Le(0, 8) + Le(0, 4));
    // The count 3 stands after five bytes. The element's five bytes of class information come
    // once, before the first identifier, and not again for the other two: 17 + 5 + 24 = 46 bytes.
    EXPECT_EQ(Body(File(1, true)), Le(0, 1) + Le(0, 4) + Le(3, 8) + Le(0, 4) + Le(0, 1) + Le(0, 4) +
                                       Le(0x1122334455667788ULL, 8) + Le(2, 8) + Le(3, 8));
    EXPECT_EQ(Logged("Serialize error"), 0);
}

TEST_F(CheckedLists, RoundTripAndASecondSave) {
    // Each tab and kind gets its own numbers, so a mixed-up file would show: tab 2 holds 12 and 22
    // in full and 32 in part.
    for (int t = 0; t < 4; ++t) {
        view->fullyChecked[t] = {{std::uint64_t(10 + t)}, {std::uint64_t(20 + t)}};
        view->partlyChecked[t] = {{std::uint64_t(30 + t)}};
    }
    const auto all = view->fullyChecked;
    const auto part = view->partlyChecked;
    view->ProjectSave();
    view->ProjectSave();  // the folder exists by now
    EXPECT_EQ(Logged("Serialize error"), 0);
    for (auto& l : view->fullyChecked) l.clear();
    for (auto& l : view->partlyChecked) l.clear();
    view->ProjectLoad();
    EXPECT_EQ(view->fullyChecked, all);
    EXPECT_EQ(view->partlyChecked, part);
    EXPECT_EQ(Logged("File Not Found"), 0);
    EXPECT_EQ(Logged("Deserialize error"), 0);
}

TEST_F(CheckedLists, OnlyOneFileThere) {
    view->partlyChecked[2] = {{7}, {8}};
    view->ProjectSave();
    for (int t = 0; t < 4; ++t)
        for (bool a : {true, false})
            if (t != 2 || a) QFile::remove(File(t, a));
    view->partlyChecked[2].clear();
    // Drops the lines of the save, so the counts below belong to the load alone.
    log.clear();
    view->ProjectLoad();
    EXPECT_EQ(view->partlyChecked[2], (std::vector<CheckNodeIds>{{7}, {8}}));
    for (int t = 0; t < 4; ++t) EXPECT_TRUE(view->fullyChecked[t].empty());
    // Seven of eight files are gone: four full lists and three partial ones, as tab 2 keeps its
    // partial list.
    EXPECT_EQ(Logged("<function_call_view2::ProjectLoad> File Not Found "), 7);
    EXPECT_EQ(Logged("File Not Found fileArAll="), 4);
}

TEST_F(CheckedLists, DamagedAndForeignFilesAreReportedAndTheOthersStillRead) {
    view->fullyChecked[0] = {{1}, {2}, {3}};
    view->fullyChecked[3] = {{4}};
    view->ProjectSave();
    {
        QFile f(File(0, true));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The file ends with three identifiers of eight bytes, so three bytes of the last one
        // remain.
        f.resize(f.size() - 5);  // cut inside the last identifier
    }
    {
        QFile f(File(1, false));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Plain text without any archive header.
        f.write("id,name\n1,main\n");
    }
    {
        // A count no file could hold.
        QFile f(File(2, true));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The count follows the first five bytes of the body; only its eight bytes are
        // overwritten.
        f.seek(static_cast<qint64>(HeaderSize()) + 5);
        f.write(Le(0x0FFFFFFFFFFFFFFFULL, 8));
    }
    view->fullyChecked = {};
    log.clear();
    view->ProjectLoad();
    EXPECT_TRUE(view->fullyChecked[0].empty());  // part-way: left empty
    EXPECT_TRUE(view->fullyChecked[2].empty());
    EXPECT_EQ(view->fullyChecked[3], std::vector<CheckNodeIds>{{4}});
    // Two full lists fail, those of tabs 0 and 2, and one partial list, that of tab 1. Tab 3 comes
    // after them and must still load.
    EXPECT_EQ(Logged("<function_call_view2::ProjectLoad> Deserialize error fileArAll="), 2);
    EXPECT_EQ(Logged("<function_call_view2::ProjectLoad> Deserialize error fileArPart="), 1);
}

TEST_F(CheckedLists, UnwritableFolderIsLoggedForEveryFile) {
    // The parent folder "no" is never made, so the project folder does not exist.
    ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, QString::fromStdString((project.path() / "no" / "such").string()));
    view->fullyChecked[0] = {{1}};
    view->ProjectSave();
    // Only one list has content, yet all eight files must be reported: empty lists are saved too.
    // The two spaces before the field name are part of the text searched for.
    EXPECT_EQ(Logged("<function_call_view2::ProjectSave> Serialize error  fileArAll="), 4);
    EXPECT_EQ(Logged("<function_call_view2::ProjectSave> Serialize error  fileArPart="), 4);
}

}  // namespace
