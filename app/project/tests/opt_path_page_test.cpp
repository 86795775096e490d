/*
 * Drives the folder page the way a user would and checks what reaches the process-wide list behind
 * ZpSourceFolders(). A test fills or edits rows, calls OnOK and reads the list back through
 * Entries(). The page takes its rows from the list when it is constructed, so a test that wants to
 * see saved folders makes a new page. The fixture puts the list back to the program's folder alone
 * around each test and collects message box texts instead of showing them.
 */
#include "project/opt_path_page.h"

#include "controls/history.h"
#include "controls/recursive_check.h"
#include "dialog_driver.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "test_print.h"
#include "zp_source_folder.h"

#include "app/tests/support/file_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// A copy of one node's values, so that a list taken before an OK can still be compared after the
// page has rewritten the nodes.
struct Entry {
    std::string folder;
    int flag;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> Entries() {
    std::vector<Entry> out;
    for (ZpSourceFolderNode* n = ZpSourceFolders().First(); n; n = n->next) out.push_back({n->folder, n->flag});
    return out;
}

QStringList Rows(const COptPathPage& page) {
    QStringList rows;
    for (int i = 0; i < page.List()->GetCount(); ++i) rows << page.List()->GetText(i);
    return rows;
}

// Leaves one known entry, the program's folder, which the tests therefore find as row 0 with flag
// 0.
void ResetFolders() {
    ZpSourceFolders().Clear();
    ZpSourceFolders().Add(QCoreApplication::applicationDirPath().toStdString());
}

struct PathPageTest : ::testing::Test {
    QTemporaryDir dir;
    QStringList messages;
    void SetUp() override {
        ResetFolders();
        // Answering OK at once keeps a message from blocking the test. The hook captures this
        // fixture, so TearDown has to remove it before the fixture goes.
        SetMessageBoxHook([this](const QString& text, unsigned) {
            messages << text;
            return int(ZEP_IDOK);
        });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        ResetFolders();
    }
};

TEST_F(PathPageTest, FreshListKindsAndUnchangedOk) {
    {
        COptPathPage page;
        page.show();
        QApplication::processEvents();
        EXPECT_EQ(Rows(page), QStringList{QCoreApplication::applicationDirPath()});
        EXPECT_EQ(page.List()->Title(), QStringLiteral("&Path:"));
        page.OnOK();
        EXPECT_EQ(page.result(), 1);
    }
    // A folder with its subfolders: kind 1, shown again with "/*", its kind-2 entries hidden.
    QDir().mkpath(dir.filePath(QStringLiteral("tree/sub/deeper")));
    const QString tree = dir.filePath(QStringLiteral("tree"));
    {
        COptPathPage page;
        page.show();
        QApplication::processEvents();
        page.List()->AddString(tree + QStringLiteral("/*"));
        page.List()->AddString(QStringLiteral("/plain<hidden>"));
        page.OnOK();
    }
    const std::vector<Entry> written = Entries();
    // The program's folder, the tree, at least one subfolder and /plain make four. ASSERT, because
    // the next lines index into the vector.
    ASSERT_GE(written.size(), 4u);
    EXPECT_EQ(written[1], (Entry{tree.toStdString(), 1}));
    EXPECT_EQ(written[2].flag, 2);
    {
        COptPathPage page;
        page.show();
        QApplication::processEvents();
        EXPECT_EQ(Rows(page), (QStringList{QCoreApplication::applicationDirPath(), tree + QStringLiteral("/*"),
                                           QStringLiteral("/plain")}));
        page.List()->List()->item(2)->setText(QStringLiteral("/plain<hidden>"));
        page.OnOK();  // rows as loaded (the "<" text is its own again): the list stays as it is
    }
    EXPECT_EQ(Entries(), written);
}

TEST_F(PathPageTest, DeletingTheLastRowRemovesThatFolder) {
    ZpSourceFolders().Add("/x/one");
    COptPathPage page;
    page.show();
    QApplication::processEvents();
    // Row 0 is the program's folder and row 1 the added one, so the deleted row is also the last.
    page.List()->List()->setCurrentRow(1);
    page.List()->DeleteButton()->click();
    page.OnOK();
    EXPECT_EQ(Entries(), (std::vector<Entry>{{QCoreApplication::applicationDirPath().toStdString(), 0}}));
}

TEST_F(PathPageTest, LengthAndCountLimits) {
    {
        COptPathPage page;
        page.show();
        QApplication::processEvents();
        // One slash and 254 letters give 255 characters, the longest row accepted.
        page.List()->AddString(QStringLiteral("/") + QString(254, u'a'));  // 255 characters
        page.OnOK();
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(Entries().size(), 2u);
    }
    const auto before = Entries();
    {
        COptPathPage page;
        page.show();
        QApplication::processEvents();
        page.List()->AddString(QStringLiteral("/") + QString(255, u'b'));  // 256
        page.OnOK();
        // One character more refuses the whole OK: a single message, the page still open and
        // nothing written.
        EXPECT_EQ(messages, QStringList{LoadTermString(61224)});
        EXPECT_TRUE(page.isVisible());
        EXPECT_EQ(Entries(), before);
    }
    messages.clear();
    {
        COptPathPage page;
        page.show();
        QApplication::processEvents();
        // The list holds two folders here, so the loop adds /r2 to /r2048 and reaches 2049 rows.
        // OK stores the first 2048, which makes /r2047 the last and drops /r2048.
        for (int i = page.List()->GetCount(); i < 2049; ++i) page.List()->AddString(QStringLiteral("/r%1").arg(i));
        page.OnOK();
        EXPECT_EQ(messages, QStringList{LoadTermString(61223)});
        EXPECT_EQ(Entries().size(), 2048u);
        EXPECT_EQ(Entries().back().folder, "/r2047");
    }
    messages.clear();
    {
        // A full list opens whole and survives a change.
        COptPathPage page;
        // Checked before show(), since loading and any message about it happen in the constructor.
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(page.LoadedCount(), 2048);
        page.show();
        QApplication::processEvents();
        page.List()->List()->item(5)->setText(QStringLiteral("/changed"));
        page.OnOK();
        EXPECT_EQ(Entries().size(), 2048u);
        EXPECT_EQ(Entries().back().folder, "/r2047");
    }
    ZpSourceFolders().Add("/r2048");
    COptPathPage page;
    // With 2049 folders in the list the page reports it while being constructed and loads the
    // first 2048.
    EXPECT_EQ(messages, QStringList{LoadTermString(61222)});
    EXPECT_EQ(page.LoadedCount(), 2048);
}

TEST_F(PathPageTest, BrowserTickedBoxAndRememberedFolder) {
    const QString folder = dir.filePath(QStringLiteral("pick"));
    QDir().mkpath(folder);
    struct Case {
        QString chosen;
        bool tick;
        QString row;
    } cases[] = {{folder, true, folder + "/*"}, {QStringLiteral("/"), true, QStringLiteral("/*")}, {folder, false, folder}};
    for (const auto& c : cases) {
        COptPathPage page;
        page.show();
        QApplication::processEvents();
        page.List()->EditRow(0);
        QApplication::processEvents();
        ASSERT_NE(page.List()->EditorBrowseButton(), nullptr);
        apptest::ModalDriver driver;
        QString title;
        bool hasCheck = false;
        // Must be registered before the click, which does not return until the dialog has closed.
        // For the same reason the lambda may hold locals by reference.
        driver.When<QFileDialog>([&](QFileDialog* d) {
            title = d->windowTitle();
            auto* check = d->findChild<CRecursiveCheck*>(QStringLiteral("2000"));
            hasCheck = check && check->isVisible() && check->text() == LoadTermString(136);
            if (check) check->SetCheckState(c.tick ? 1 : 0);
            d->setDirectory(c.chosen);
            apptest::ChoosePath(*d, c.chosen);
            // QFileDialog declares accept() protected; through QDialog it is public, and the
            // virtual call still runs the file dialog's own version.
            static_cast<QDialog*>(d)->accept();
        });
        page.List()->EditorBrowseButton()->click();
        QApplication::processEvents();
        EXPECT_EQ(title, LoadTermString(134));
        EXPECT_TRUE(hasCheck);
        EXPECT_EQ(page.List()->GetText(0), c.row);
        EXPECT_EQ(zep_history::LoadHistoryString(QStringLiteral("COptPathListBox::pcRootDir")), c.row);
    }
}

}  // namespace
