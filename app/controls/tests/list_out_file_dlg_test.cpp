/*
 * Tests the dialog that asks for an output file name, a folder and, for tree lists, an expansion
 * mode. The tests fill in the fields and call the OK handler directly, then check the result, the
 * path, the folder history and the messages shown. Message boxes are answered by a hook, so no
 * test waits for a user. A refused input must leave the dialog open.
 */
#include "controls/list_out_file_dlg.h"

#include "controls/history.h"
#include "views/output/output_view.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Records the text of each message box and answers it with answer_, which is yes unless a test
// changes it. The config folder lies in the temporary root, so folder history starts empty for
// each test.
class ListOut : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/ctl_listout_XXXXXX";
        root_ = mkdtemp(templ);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        SetMessageBoxHook([this](const QString& text, unsigned) {
            asked_ << text;
            return answer_;
        });
    }
    void TearDown() override {
        // The hook captures the fixture, so it must be removed before the fixture is destroyed.
        SetMessageBoxHook({});
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root_);
    }
    std::string root_;
    QStringList asked_;
    int answer_ = ZEP_IDYES;
};

TEST_F(ListOut, DefaultNameAndTreePart) {
    CListOutFileSelectDlg flat("関数リスト", false);
    flat.show();
    EXPECT_EQ(flat.FileEdit()->text(), QStringLiteral("関数リスト.CSV"));
    EXPECT_FALSE(flat.Radio(0)->isVisible());
    EXPECT_FALSE(flat.TreeLabel()->isVisible());
    EXPECT_EQ(flat.FolderBox()->currentText(), CListOutFileSelectDlg::DefaultFolder());
    CListOutFileSelectDlg tree("list", true);
    // Visibility and positions are only meaningful once the dialog is shown.
    tree.show();
    EXPECT_TRUE(tree.Radio(0)->isVisible());
    EXPECT_GT(tree.height(), flat.height());
    EXPECT_GT(tree.FileEdit()->y(), tree.Radio(2)->y());
    // Without the tree the mode is still read: 1022 is selected.
    flat.FolderBox()->setEditText(QString::fromStdString(root_));
    // Accepting works with the radio buttons hidden, and the mode then reads 1 from the button
    // selected by default.
    flat.OnClickedOK();
    EXPECT_EQ(flat.result(), QDialog::Accepted);
    EXPECT_EQ(flat.ExpansionMode(), 1);
    tree.Radio(0)->setChecked(true);
    tree.FolderBox()->setEditText(QString::fromStdString(root_));
    tree.OnClickedOK();
    EXPECT_EQ(tree.ExpansionMode(), 0);
}

TEST_F(ListOut, TrailingSeparatorGivesOnePathAndHistoryKeepsItWithout) {
    // The second pass reuses the first one's history. The count of 1 below therefore proves that
    // "out" and "out/" end up as the same entry.
    for (const std::string suffix : {"", "/"}) {
        const std::string folder = root_ + "/out";
        CListOutFileSelectDlg dlg("x", false);
        dlg.show();
        dlg.FileEdit()->setText("a.csv");
        dlg.FolderBox()->setEditText(QString::fromStdString(folder + suffix));
        dlg.OnClickedOK();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.OutputPath().toStdString(), folder + "/a.csv");
        EXPECT_EQ(dlg.FolderBox()->currentText().toStdString(), folder);
        EXPECT_EQ(dlg.FolderBox()->FindStringExact(QString::fromStdString(folder)), 0);
        EXPECT_EQ(dlg.FolderBox()->count(), 1);
    }
}

// Each attempt corrects the previous fault and runs into the next: no file name, no folder, then a
// missing folder whose creation is declined. The messages must appear in that order, one for each
// attempt.
TEST_F(ListOut, RefusalsKeepTheDialogOpen) {
    CListOutFileSelectDlg dlg("x", false);
    dlg.show();
    dlg.FileEdit()->setText("");
    dlg.OnClickedOK();
    dlg.FileEdit()->setText("a.csv");
    dlg.FolderBox()->setEditText("");
    dlg.OnClickedOK();
    const std::string missing = root_ + "/p/q/r";
    dlg.FolderBox()->setEditText(QString::fromStdString(missing));
    answer_ = ZEP_IDNO;
    dlg.OnClickedOK();
    EXPECT_EQ(asked_, QStringList({LoadTermString(61321), LoadTermString(61322), LoadTermString(61229)}));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(fs::exists(missing));
    answer_ = ZEP_IDYES;
    // The same input now passes, and all three missing levels are created.
    dlg.OnClickedOK();
    EXPECT_TRUE(fs::is_directory(missing));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(ListOut, FailedCreationGoesToTheOutputView) {
    output_view view;
    // A plain file stands where a parent folder is needed, so creating the folder must fail even
    // after a yes.
    std::ofstream(root_ + "/file") << "x";
    CListOutFileSelectDlg dlg("x", false);
    dlg.show();
    dlg.FolderBox()->setEditText(QString::fromStdString(root_ + "/file/sub"));
    dlg.OnClickedOK();
    EXPECT_TRUE(dlg.isVisible());
    // The first message is the question about creating the folder, the second reports the failure.
    ASSERT_EQ(asked_.size(), 2);
    EXPECT_EQ(asked_[1], LoadTermString(61257));
    // The entry reaches the view through the event loop, so events are processed until it appears,
    // for at most 20 seconds.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (view.Tree()->topLevelItemCount() == 0 && std::chrono::steady_clock::now() < limit)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(view.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(view.Tree()->topLevelItem(0)->text(0), LoadTermString(61289));
}

}  // namespace
