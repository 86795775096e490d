/*
 * Tests the history kept in a profile file: combo boxes, edits, single strings and string lists.
 * The controls load when built and store when destroyed, so the tests use inner scopes to force a
 * save before they look at the file or build the next control. Writes can be collected in a batch
 * and reach the disk through a writer thread, so reading the raw file needs a wait first. The
 * fixture points the config folder at a fresh temporary directory, which keeps tests apart and the
 * user's own history untouched.
 */
#include "controls/history.h"

#include "platform/profile.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;
using namespace zep_history;

namespace {

// A config folder of its own for every test.
class History : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/ctl_hist_XXXXXX";
        root_ = mkdtemp(templ);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        old_ = old ? old : "";
        // Remembers whether the variable existed, because an empty saved string could mean either
        // unset or empty.
        hadOld_ = old != nullptr;
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root_);
    }
    // Reaches the same file as the controls, for planting keys and checking them. It depends on
    // the environment prepared in SetUp.
    platform::ProfileFile Ini() { return platform::ProfileFile(GetHistoryIniPath().toStdString()); }
    std::string root_, old_;
    bool hadOld_ = false;
};

QStringList Items(const QComboBox& c) {
    QStringList out;
    for (int i = 0; i < c.count(); ++i) out << c.itemText(i);
    return out;
}

TEST_F(History, PathIsUnderTheConfigFolder) {
    EXPECT_EQ(GetHistoryIniPath(), QString::fromStdString(root_) + "/Quarrin/Quarrin.history");
}

TEST_F(History, SaveCountsAndDeletesStaleItems) {
    {
        CHistoryComboBox c("K", false);
        // Adds e00x to e11x. Only the first ten are stored, so Item9 is e09x and the last two are
        // lost.
        for (int i = 0; i < 12; ++i) AddHistoryEntry(c, QString("e%1x").arg(i, 2, 10, QChar('0')));
    }
    auto ini = Ini();
    EXPECT_EQ(ini.GetInt("K", "ItemsCount", -5), 10);
    EXPECT_EQ(ini.GetString("K", "Item9"), "e09x");
    {
        // Reloads the ten, cuts them to three and stores again, which must also remove the keys
        // Item3 to Item9 of the longer list.
        CHistoryComboBox c("K", false);
        EXPECT_EQ(c.count(), 10);
        while (c.count() > 3) c.removeItem(3);
    }
    auto again = Ini();
    EXPECT_EQ(again.GetInt("K", "ItemsCount", -5), 3);
    // The default "gone" comes back only for a key that is absent, so a key left with an old value
    // would show.
    for (int i = 3; i < 10; ++i) EXPECT_EQ(again.GetString("K", "Item" + std::to_string(i), "gone"), "gone");
    // A box built with false stores its items but not its current text.
    EXPECT_EQ(again.GetString("K", "Text", "gone"), "gone");
}

TEST_F(History, LoadReadsAtMostTen) {
    // A stored count of 25 is capped at ten, and -1 also leads to ten items being read.
    for (int count : {25, -1}) {
        auto ini = Ini();
        ini.WriteInt("L", "ItemsCount", count);
        for (int i = 0; i < 25; ++i) ini.WriteString("L", "Item" + std::to_string(i), "v" + std::to_string(i) + "z");
        CHistoryComboBox c("L", false);
        EXPECT_EQ(c.count(), 10) << count;
        EXPECT_EQ(c.currentText(), "");
    }
}

TEST_F(History, MissingFileLoadsEmpty) {
    CHistoryComboBox c("M", false);
    EXPECT_EQ(c.count(), 0);
    EXPECT_EQ(LoadHistoryString("M"), "");
    EXPECT_TRUE(LoadHistoryStrings("M").empty());
    CHistoryEdit e("E");
    EXPECT_EQ(e.text(), "");
}

// A shorter path goes in front of the longer one that starts with it, and a path differing only in
// case adds no entry.
TEST_F(History, AddRules) {
    CHistoryComboBox c("A", false);
    AddHistoryEntry(c, "C:\\src\\app");
    AddHistoryEntry(c, "C:\\src");
    EXPECT_EQ(Items(c), QStringList({"C:\\src", "C:\\src\\app"}));
    AddHistoryEntry(c, "c:\\src\\app");
    EXPECT_EQ(c.count(), 2);
    c.clear();
    // The box itself may hold more than the ten that get stored. The trailing dot keeps one number
    // from being the start of another, as n1 would be of n10.
    for (int i = 0; i < 100; ++i) c.AddString(QString("n%1.").arg(i));
    EXPECT_EQ(c.count(), 100);
    // At 100 entries the last one gives way: n99. disappears and the new text takes index 99.
    AddHistoryEntry(c, "new");
    EXPECT_EQ(c.count(), 100);
    EXPECT_EQ(c.itemText(98), "n98.");
    EXPECT_EQ(c.itemText(99), "new");
}

TEST_F(History, AddCurrentTextMovesToTop) {
    CHistoryComboBox c("C", false);
    for (const char* t : {"a0", "b1", "c2", "d3", "e4"}) c.AddString(t);
    c.setEditText("d3");
    // Text already in the list moves to the top without a second copy, while empty text changes
    // nothing.
    c.AddCurrentText();
    EXPECT_EQ(Items(c), QStringList({"d3", "a0", "b1", "c2", "e4"}));
    c.setEditText("");
    c.AddCurrentText();
    EXPECT_EQ(c.count(), 5);
}

TEST_F(History, GenericStrings) {
    SaveHistoryStrings("G", {});
    EXPECT_EQ(Ini().GetInt("G", "GenericVecStr", -5), 0);
    SaveHistoryStrings("G", {"one", "", "three"});
    // The empty string is not stored, but its index stays used, so the list has a gap that loading
    // skips.
    EXPECT_EQ(Ini().GetString("G", "GenericVecStr1", "none"), "none");
    EXPECT_EQ(LoadHistoryStrings("G"), (std::vector<QString>{"one", "three"}));
    // An oversized count must not drive the loop: indexes up to 9999 are read and 10000 is not.
    Ini().WriteInt("H", "GenericVecStr", 2000000);
    Ini().WriteString("H", "GenericVecStr9999", "last");
    Ini().WriteString("H", "GenericVecStr10000", "beyond");
    const auto loaded = LoadHistoryStrings("H");
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0], "last");
    SaveHistoryString("S", "");
    EXPECT_EQ(LoadHistoryString("S"), "");
    SaveHistoryString("S", "kept");
    EXPECT_EQ(LoadHistoryString("S"), "kept");
}

TEST_F(History, TypingCompletesFromTheList) {
    CHistoryComboBox c("T", false);
    c.AddString("alpha/one");
    c.AddString("beta");
    c.show();
    c.lineEdit()->setFocus();
    const auto type = [&](const char* keys) {
        for (const char* k = keys; *k; ++k) {
            QTest::keyClick(c.lineEdit(), *k);
            // Events run after each key, so that anything the key queued is done before the next
            // one arrives.
            QCoreApplication::processEvents();
        }
    };
    // Clears both the selection and the text, so the typed letters are the whole input.
    c.setCurrentIndex(-1);
    c.setEditText("");
    type("al");
    EXPECT_EQ(c.currentText(), "alpha/one");
    // The completed part is left selected, so the next key replaces it.
    EXPECT_EQ(c.lineEdit()->selectedText(), "pha/one");
    // Backspace switches completion off: the text stays as typed.
    QTest::keyClick(c.lineEdit(), Qt::Key_Backspace);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.currentText(), "al");
    // The first Backspace removed only the selected completion; this one removes a typed letter
    // and leaves "a".
    QTest::keyClick(c.lineEdit(), Qt::Key_Backspace);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.currentText(), "a");
    type("x");
    EXPECT_EQ(c.currentText(), "ax");
}

// The edit stores its text on destruction, cut to 999 characters.
TEST_F(History, EditKeepsItsText) {
    { CHistoryEdit e("E"); e.setText(QString(1200, 'x')); }
    CHistoryEdit again("E");
    EXPECT_EQ(again.text(), QString(999, 'x'));
}

// Of several dropped files only the first counts, and a link is replaced by its target. Once
// folders are refused, dropping one leaves the text as it was.
TEST_F(History, DropTakesTheFirstAndFollowsLinks) {
    const fs::path dir = fs::path(root_) / "drop";
    fs::create_directories(dir / "sub");
    for (const char* n : {"a.c", "b.c", "c.c"}) std::ofstream(dir / n) << "x";
    fs::create_symlink(dir / "b.c", dir / "link.c");
    CHistoryComboBox c("D", false);
    const auto url = [&](const char* n) { return QUrl::fromLocalFile(QString::fromStdString((dir / n).string())); };
    c.HandleDrop({url("a.c"), url("b.c"), url("c.c")});
    EXPECT_EQ(c.currentText().toStdString(), (dir / "a.c").string());
    c.HandleDrop({url("link.c")});
    EXPECT_EQ(c.currentText().toStdString(), (dir / "b.c").string());
    c.SetAcceptFolders(false);
    c.HandleDrop({url("sub")});
    EXPECT_EQ(c.currentText().toStdString(), (dir / "b.c").string());
}

}  // namespace

namespace {

// What the disk holds once the writes handed over so far are done.
std::string FileBytes(const fs::path& p) {
    // Without this wait the read could see the file as it was before a pending write.
    platform::WaitForProfileWrites(p);
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Windows going away one after another, as at exit: boxes, an edit, the
// frame's strings, and a box made meanwhile that reads what an earlier one
// stored.
void GoAway() {
    {
        // Each control sits in its own scope, because its destruction is what stores it.
        CHistoryComboBox recent("Recent", false);
        recent.setEditText("/p/new");
        recent.AddCurrentText();
    }
    for (int i = 0; i < 3; ++i) {
        CHistoryComboBox c(QString("Tab::m_cComboItem%1").arg(i), true);
        c.setEditText(QString("typed %1").arg(i));
    }
    { CHistoryEdit e("Edit"); e.setText("edited"); }
    SaveHistoryString("Frame::FindParamDist", "false");
    SaveHistoryStrings("Frame::List", {"a", "", "c"});
    {
        // Inside a batch the disk does not have the earlier entry yet, so this box must get /p/new
        // from the pending content, with /p/old from the planted file below it.
        CHistoryComboBox again("Recent", false);
        again.setEditText("/p/newer");
        again.AddCurrentText();
        EXPECT_EQ(Items(again), (QStringList{"/p/newer", "/p/new", "/p/old"}));
    }
    EXPECT_EQ(LoadHistoryString("Frame::FindParamDist"), "false");
    EXPECT_EQ(LoadHistoryStrings("Frame::List"), (std::vector<QString>{"a", "c"}));
}

}  // namespace

TEST_F(History, BatchWritesOnceWhatTheSavesOneByOneWrite) {
    // The planted bytes mix a byte order mark, both line endings, a comment and a spaced key, so a
    // batch that rewrites any of them differently fails the byte comparison.
    const std::string before = "\xEF\xBB\xBF[Recent]\r\nItemsCount=1\r\nItem0=/p/old\n; kept\n[Other]\nx = 1\n";
    const fs::path file = GetHistoryIniPath().toStdString();
    auto plant = [&] {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << before;
    };
    plant();
    GoAway();
    const std::string oneByOne = FileBytes(file);
    // If the saves changed nothing, the comparisons below would prove nothing.
    ASSERT_NE(oneByOne, before);

    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested" : "one batch");
        plant();
        {
            HistoryWriteBatch batch;
            {
                // The optional opens a second batch only on the nested pass. It closes before the
                // disk check, which shows that an inner end writes nothing.
                std::optional<HistoryWriteBatch> inner;
                if (nested) inner.emplace();
                GoAway();
            }
            // Nothing written until the outermost batch ends.
            EXPECT_EQ(FileBytes(file), before);
        }
        EXPECT_EQ(FileBytes(file), oneByOne);
    }
    // A batch that changes nothing leaves the file alone; a missing file is
    // made, as the one-by-one save makes it.
    const auto stamp = fs::last_write_time(file);
    { HistoryWriteBatch batch; (void)LoadHistoryString("Frame::FindParamDist"); }
    // An equal time stamp shows that no write happened, which comparing the content alone could
    // not tell.
    EXPECT_EQ(fs::last_write_time(file), stamp);
    fs::remove(file);
    { HistoryWriteBatch batch; CHistoryComboBox c("Nothing", false); (void)c; }
    EXPECT_EQ(FileBytes(file), "[Nothing]\nItemsCount=0\n");
}

// Batches end one after another, each handing its write to the writer
// thread: the newer content wins, and a box made right after reads it.
TEST_F(History, BatchesInARowLeaveTheNewerContent) {
    // Three rounds of two different texts under one key leave six items, below the limit of ten.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (const char* text : {"/p/first", "/p/second"}) {
            // Declared before the box, so it is destroyed after it and the box's save still falls
            // inside the batch.
            HistoryWriteBatch batch;
            CHistoryComboBox c("CProjNewDlg::m_cComboObj1", true);
            c.setEditText(QString("%1/%2").arg(text).arg(round));
            c.AddCurrentText();
        }
        // Built without waiting for the writer thread, so it must see the content just handed
        // over.
        CHistoryComboBox read("CProjNewDlg::m_cComboObj1", true);
        EXPECT_EQ(read.currentText(), QString("/p/second/%1").arg(round));
        EXPECT_EQ(read.itemText(0), QString("/p/second/%1").arg(round));
        EXPECT_EQ(read.itemText(1), QString("/p/first/%1").arg(round));
    }
    platform::WaitForProfileWrites();
    platform::ProfileFile file = Ini();
    EXPECT_EQ(file.GetString("CProjNewDlg::m_cComboObj1", "Text"), "/p/second/2");
    EXPECT_EQ(file.GetInt("CProjNewDlg::m_cComboObj1", "ItemsCount", -1), 6);
}
