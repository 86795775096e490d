/*
 * Drives the source dialogs as a user would and checks what they show, store and return. The root
 * dialog tests share a fixture that replaces the message box and the analysis run with recorders,
 * so OnOK can be followed from the typed roots through the questions to the run and the stored
 * options. The other dialogs are tested alone, with real files in a temporary folder or a fake
 * text object. Dialogs are mostly shown without a modal loop, so events are processed by hand
 * before widgets are examined.
 */
#include "project/source_dialogs.h"

#include "controls/history.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "project/trans_path.h"
#include "core/frame_services.h"
#include "test_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <fstream>

namespace {

// Provides two existing folders, a and b, and catches both exits of the dialog: messages land in
// messages, analysis runs in runs. A test sets answers and runResult before it calls OnOK.
struct RootDialogTest : ::testing::Test {
    QTemporaryDir dir;
    QString a, b;
    QStringList messages;
    // Replies for the coming message boxes, used from the front; once it is empty a box is
    // answered with OK.
    std::vector<int> answers;
    struct Run {
        QString root1, root2;
        bool clearSkipped, cancelable;
    };
    std::vector<Run> runs;
    // What the replaced run returns to the dialog; false plays a failed analysis.
    bool runResult = true;

    void SetUp() override {
        a = dir.filePath(QStringLiteral("a"));
        b = dir.filePath(QStringLiteral("b"));
        QDir().mkpath(a);
        QDir().mkpath(b);
        ProjectManager::Instance().Clear();
        // The hook answers at once and opens no box, so a test never waits for a click.
        SetMessageBoxHook([this](const QString& text, unsigned) {
            messages << text;
            if (answers.empty()) return int(ZEP_IDOK);
            const int r = answers.front();
            answers.erase(answers.begin());
            return r;
        });
        GetFrameServices().analyzeAll = [this](QWidget*, const QString& r1, const QString& r2, bool clear,
                                               bool cancelable) {
            runs.push_back({r1, r2, clear, cancelable});
            return runResult;
        };
    }
    // Both replacements capture the fixture by pointer, so they must be taken out before it is
    // destroyed.
    void TearDown() override {
        SetMessageBoxHook({});
        ResetFrameServices();
        ProjectManager::Instance().Clear();
    }
    QString Option(const ZepOption& key) { return ProjectManager::Instance().GetOption(key); }
};

TEST_F(RootDialogTest, OneBuildDisablesBuild2AndWritesItEmpty) {
    // A leftover second root from an earlier comparison of two builds; without it the empty value
    // checked below would prove nothing.
    ProjectManager::Instance().SetOption(opt::kSourceRoot2, QStringLiteral("/old2"));
    CSourceRootSetDlg dialog(false, false);
    dialog.show();
    QApplication::processEvents();
    EXPECT_FALSE(dialog.Root2Combo()->isEnabled());
    EXPECT_FALSE(dialog.Root2Label()->isEnabled());
    EXPECT_FALSE(dialog.Browse2Button()->isEnabled());
    dialog.Root1Combo()->setEditText(a);
    dialog.OnOK();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].root1, a);
    // The second root reaches the run empty as well, not just the stored option.
    EXPECT_EQ(runs[0].root2, QString());
    EXPECT_TRUE(runs[0].clearSkipped);
    EXPECT_FALSE(runs[0].cancelable);
    EXPECT_EQ(Option(opt::kSourceRoot1), a);
    EXPECT_EQ(Option(opt::kSourceRoot2), QString());
    EXPECT_EQ(dialog.result(), ZEP_IDOK);
    EXPECT_TRUE(messages.isEmpty());  // without confirmation the run starts at once
}

TEST_F(RootDialogTest, MissingRootsAreReportedByBuildNumber) {
    // With both roots empty, build 1 is the one reported, so the check starts there and stops at
    // the first failure. "A" stands for the existing folder a, which leaves build 2 as the missing
    // one in the last case.
    struct Case {
        bool two;
        QString r1, r2;
        QString digit;
    } cases[] = {{false, "/no/such", "", "1"}, {true, "", "", "1"}, {true, "A", "/no/such", "2"}};
    for (auto& c : cases) {
        if (c.r1 == "A") c.r1 = a;
        messages.clear();
        CSourceRootSetDlg dialog(c.two, true);
        dialog.show();
        QApplication::processEvents();
        dialog.Root1Combo()->setEditText(c.r1);
        dialog.Root2Combo()->setEditText(c.r2);
        dialog.OnOK();
        // Exactly one message may appear although the dialog is set to confirm: the roots are
        // checked before the question is asked.
        EXPECT_EQ(messages, QStringList{FormatPercent(LoadTermString(9082), c.digit)});
        EXPECT_TRUE(dialog.isVisible());
        // A refused root must leave no trace: no run starts, the option stays empty and the dialog
        // remains open for correction.
        EXPECT_TRUE(runs.empty());
        EXPECT_EQ(Option(opt::kSourceRoot1), QString());
    }
}

TEST_F(RootDialogTest, ConfirmationAsksByChangeAndNoKeepsTheDialog) {
    // The options are set before the dialog is built, because it takes its first roots from them;
    // the first OnOK below is pressed with nothing typed.
    ProjectManager::Instance().SetOption(opt::kSourceRoot1, a);
    ProjectManager::Instance().SetOption(opt::kSourceRoot2, b);
    {
        CSourceRootSetDlg dialog(true, true);
        dialog.show();
        QApplication::processEvents();
        answers = {ZEP_IDNO};
        dialog.OnOK();
        // Roots equal to the stored ones bring text 9086. After the second root is changed from b
        // to a, the question is text 9085 instead.
        EXPECT_EQ(messages, QStringList{LoadTermString(9086)});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(runs.empty());
        messages.clear();
        dialog.Root2Combo()->setEditText(a);
        answers = {ZEP_IDYES};
        dialog.OnOK();
        EXPECT_EQ(messages, QStringList{LoadTermString(9085)});
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].root2, a);
        EXPECT_EQ(Option(opt::kSourceRoot2), a);
        EXPECT_EQ(dialog.result(), ZEP_IDOK);
    }
}

// The run reports its own failure; the roots are the user's choice all the
// same, so they are written and the dialog closes.
TEST_F(RootDialogTest, AFailedRunStillWritesTheRootsAndCloses) {
    // Set before OnOK, which calls the run and gets this value back during the same call.
    runResult = false;
    ProjectManager::Instance().SetOption(opt::kSourceRoot1, QStringLiteral("/before"));
    ProjectManager::Instance().SetOption(opt::kSourceRoot2, QStringLiteral("/before2"));
    CSourceRootSetDlg dialog(true, false);
    dialog.show();
    QApplication::processEvents();
    dialog.Root1Combo()->setEditText(a);
    dialog.Root2Combo()->setEditText(b);
    dialog.OnOK();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].root1, a);
    EXPECT_EQ(runs[0].root2, b);
    EXPECT_EQ(Option(opt::kSourceRoot1), a);
    EXPECT_EQ(Option(opt::kSourceRoot2), b);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), ZEP_IDOK);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(RootDialogTest, DroppedFoldersFillTheRoots) {
    // A single folder goes into root 1 if that is empty, otherwise into root 2. Two folders
    // replace both roots, so "/x" gives way to A and B. With one build the first folder dropped
    // replaces root 1 and the second is ignored.
    struct Case {
        bool two;
        QString before1;
        QStringList dropped;
        QString root1, root2;
    } cases[] = {
        {true, "", {"A"}, "A", ""},
        {true, "/x", {"A"}, "/x", "A"},
        {true, "/x", {"A", "B"}, "A", "B"},
        {false, "/x", {"A", "B"}, "A", ""},
        {false, "", {"A"}, "A", ""},
    };
    for (const auto& c : cases) {
        CSourceRootSetDlg dialog(c.two, false);
        dialog.show();
        QApplication::processEvents();
        dialog.Root1Combo()->setEditText(c.before1);
        dialog.Root2Combo()->setEditText(QString());
        QStringList paths;
        for (const QString& p : c.dropped) paths << (p == "A" ? a : b);
        dialog.OnDropFiles(paths);
        // Translates the letters of the table into the real folders; other texts such as "/x" are
        // compared as they are.
        auto expand = [&](const QString& s) { return s == "A" ? a : s == "B" ? b : s; };
        EXPECT_EQ(dialog.Root1Combo()->currentText(), expand(c.root1));
        EXPECT_EQ(dialog.Root2Combo()->currentText(), expand(c.root2));
    }
}

TEST(SourceDialog, AcceptsOnlyTheWantedNameInAnyCase) {
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("other")));
    for (const char* f : {"other/MAIN.CS", "main2.cs"}) std::ofstream(dir.filePath(QString::fromUtf8(f)).toStdString()) << "x";
    // The wanted path mixes both separators, so the name to compare, main.cs, starts after the
    // last separator of either kind. The folder plays no part: other/MAIN.CS is accepted.
    const std::string wanted = "C:\\build\\src/main.cs";
    struct Case {
        const char* file;
        bool accepted;
    } cases[] = {{"other/MAIN.CS", true}, {"main2.cs", false}};
    for (const auto& c : cases) {
        CSourceDialog dialog(true, "", wanted, 0x1000 | 0x4, "Source Files (*.cs)|*.cs|All Files (*.*)|*.*||");
        // The filter text alternates label and pattern between bars and ends with two bars; the
        // labels become the dialog's name filters.
        EXPECT_EQ(dialog.nameFilters(), (QStringList{"Source Files (*.cs)", "All Files (*.*)"}));
        dialog.show();
        QApplication::processEvents();
        const QFileInfo file(dir.filePath(QString::fromUtf8(c.file)));
        dialog.setDirectory(file.absolutePath());
        // Choosing the widest filter keeps the filter from being the reason for a refusal.
        dialog.selectNameFilter(QStringLiteral("All Files (*.*)"));
        // Typed as a user would, the full path into the name field.
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The field is looked up by the object name Qt's own file dialog gives it; a native dialog
        // would have no such child, and the test stops here.
        ASSERT_NE(name, nullptr);
        name->setText(file.absoluteFilePath());
        dialog.accept();
        // A refused file leaves the dialog open, so accept() alone does not mean that it closed.
        EXPECT_EQ(dialog.isVisible(), !c.accepted) << c.file;
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.file;
    }
}

// Supplies the text side of the properties. The line count comes from here while size and time
// come from the file on disk, which is why 10 lines go with any number of bytes.
class FakeText : public SourceTextInfo {
public:
    std::string path;
    int lines = 10;
    std::string GetFilePath() const override { return path; }
    int GetLineCount() const override { return lines; }
    std::string GetEncodingName() const override { return "UTF-8"; }
};

TEST(SourcePropDialog, SizeLinesTimeAndLongPaths) {
    QTemporaryDir dir;
    // 999 and 1234 lie on either side of the first thousands separator. The empty file comes last
    // because the part after the loop uses it again.
    struct Case {
        std::int64_t bytes;
        const char* size;
    } cases[] = {{1234, "1,234 byte ( 10 line )"}, {999, "999 byte ( 10 line )"}, {0, "0 byte ( 10 line )"}};
    for (const auto& c : cases) {
        FakeText text;
        text.path = dir.filePath(QStringLiteral("f.c")).toStdString();
        std::ofstream(text.path, std::ios::binary | std::ios::trunc) << std::string(size_t(c.bytes), 'x');
        CSourcePropDialog dialog(nullptr, &text);
        EXPECT_EQ(dialog.m_size, QString::fromUtf8(c.size));
        EXPECT_EQ(dialog.m_encoding, QStringLiteral("UTF-8"));
        EXPECT_EQ(dialog.m_path, QString::fromStdString(text.path));
    }
    // The time in local time as "%Y/%m/%d %X".
    FakeText text;
    text.path = dir.filePath(QStringLiteral("f.c")).toStdString();
    utimbuf times{};
    // A fixed modification time makes the expected text computable; the same number is formatted
    // below through localtime_r, so the test holds in any time zone.
    times.actime = times.modtime = 1700000000;
    ASSERT_EQ(utime(text.path.c_str(), &times), 0);
    std::tm local{};
    const time_t t = 1700000000;
    localtime_r(&t, &local);
    char expect[128];
    std::strftime(expect, sizeof expect, "%Y/%m/%d %X", &local);
    CSourcePropDialog dialog(nullptr, &text);
    EXPECT_EQ(dialog.m_time, QString::fromLocal8Bit(expect));
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.Tabs()->count(), 1);
    EXPECT_EQ(dialog.Tabs()->tabText(0), QStringLiteral("一般"));
    // The file still has the zero bytes written by the last case of the loop.
    EXPECT_EQ(dialog.Field(2)->text(), QStringLiteral("0 byte ( 10 line )"));
    EXPECT_EQ(dialog.Field(1)->text(), QString::fromLocal8Bit(expect));

    // Sizes beyond 32 bits show whole.
    EXPECT_EQ(GroupDigits(5000000000LL), QStringLiteral("5,000,000,000"));
    EXPECT_EQ(GroupDigits(1234567), QStringLiteral("1,234,567"));

    FakeText longPath;
    // 1 + 511 = 512 characters, and no such file exists. The path is still shown whole, while
    // size, time and even the encoding the fake supplies stay empty.
    longPath.path = "/" + std::string(511, 'a');
    CSourcePropDialog only(nullptr, &longPath);
    EXPECT_EQ(only.m_path.size(), 512);
    EXPECT_TRUE(only.m_size.isEmpty());
    EXPECT_TRUE(only.m_time.isEmpty());
    EXPECT_TRUE(only.m_encoding.isEmpty());
}

TEST(SelectionList, SortedPickOnlyByClick) {
    // click counts rows as shown, index counts items as added. Of "b", "a" the list shows "a"
    // first, so a click on row 0 gives index 1.
    struct Case {
        QStringList items;
        int click;  // row clicked, -1 for Escape
        int index;
        QString text;
    } cases[] = {
        {{"b", "a"}, 0, 1, "a"},
        {{"/c/three.c", "/a/one.c", "/b/two.c"}, 1, 2, "/b/two.c"},
        {{"b", "a"}, -1, -1, ""},
    };
    for (const auto& c : cases) {
        CSelectionListDlg dialog;
        for (const QString& t : c.items) dialog.AddItem(t);
        QStringList shown;
        // DoModal blocks until the dialog closes, so the user's actions are queued first and run
        // inside its event loop.
        QTimer::singleShot(0, &dialog, [&] {
            QListWidget* list = dialog.List();
            for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
            if (c.click < 0) {
                // Closing with Escape must leave the index at -1 and the text empty, even though
                // the list has items.
                QTest::keyClick(&dialog, Qt::Key_Escape);
                return;
            }
            // Moving the current row alone is no pick.
            list->setCurrentRow(list->count() - 1);
            const QRect r = list->visualItemRect(list->item(c.click));
            // The click goes to the viewport because visualItemRect gives viewport coordinates.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        });
        dialog.DoModal();
        QStringList sorted = c.items;
        sorted.sort();
        EXPECT_EQ(shown, sorted);
        EXPECT_EQ(dialog.PickedIndex(), c.index);
        EXPECT_EQ(dialog.PickedText(), c.text);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_GE(dialog.ComputedHeight(), 16);
        EXPECT_GE(dialog.minimumWidth(), 1);
    }
}

}  // namespace
