/*
 * Drives the options dialog with real key, mouse and input-method events and compares the places
 * where a value can be: the rows of the grid, the option table in ProjectManager and the update
 * messages sent to observers. An edit stays in the grid until OK moves it to the table and then
 * tells the views that asked for its key. The fixture gives each test an emptied table, no project
 * mode and a temporary settings folder, and takes the shared singletons back to that state
 * afterwards. Later tests open ELF fixtures, answer modal colour, file and font dialogs, and
 * measure pixels in a picture of the whole dialog.
 */
#include "project/options_dialog.h"

#include "controls/font_dialog.h"
#include "controls/history.h"
#include "dialog_driver.h"
#include "project/grid_items.h"
#include "project/option_catalogue.h"
#include "project/option_file.h"
#include "project/project_manager.h"
#include "core/frame_services.h"
#include "core/zep_notify_id.h"
#include "core/zep_state_machine.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "test_print.h"

#include <gtest/gtest.h>

#include "app/tests/support/file_dialog.h"
#include "app/tests/support/glyphs.h"

#include <chrono>
#include <functional>
#include <thread>

namespace {

// Runs the event loop in the test's own thread until the condition holds, for results that arrive
// by queued events. The condition is tried before the clock, so one that is already true returns
// without handling an event. False means that 20 seconds went by, so a lost event fails the test
// and does not hang it.
bool PumpOptionsUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // The 10 is a limit in milliseconds for one round of pending events, so the condition and
        // the deadline are looked at again even while new events keep coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A view that wants some option keys and reads the table when told.
class OptionView : public ZEPObserver {
public:
    OptionView(int id, ZepOptionKeyList keys) : ZEPObserver(id) {
        for (auto& k : keys) AddOptionKey(k);
    }
    // Unregisters while the two vectors still exist; by the time the base destructor runs they are
    // gone.
    ~OptionView() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id != ZEP_NOTIFY_OPTION_UPDATE) return;
        // Each option update adds one entry to both vectors, so entries with the same index belong
        // to the same message.
        received.push_back(ChangedOptionKeyList(payload));
        // Reads the table inside the notification. A new value seen here proves that the table was
        // written before the observers were told.
        seen805.push_back(ProjectManager::Instance().GetOption(opt::kCompareByWords));
    }
    // The outer size is the number of messages, an inner list the keys that came together in one
    // of them.
    std::vector<ZepOptionKeyList> received;
    std::vector<QString> seen805;
};

// The output view: counts what reaches it.
class OutputView : public ZEPObserver {
public:
    OutputView() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    ~OutputView() override { Unregister(); }
    // The comparison is done first and adds 1 for an output message, 0 for another id.
    void OnZEPNotify(ZEPNotifyID id, std::any&) override { messages += id == ZEP_NOTIFY_OUTPUT_MESSAGE; }
    int messages = 0;
};

QString OptionsFixture(const char* name) { return (QString::fromUtf8(QUARRIN_FIXTURES) + QStringLiteral("/")) + QString::fromUtf8(name); }

// Weighted grey value from 0 for black to 255 for white. The orange FF9900 gives (255 * 11 + 153 *
// 16 + 0 * 5) / 32 = 164.
int Lightness(QRgb p) { return qGray(p); }

// Each test gets its own fixture object, but the table, the mode and the open programs are global,
// so both SetUp and TearDown reset them.
struct OptionsDialogTest : ::testing::Test {
    void SetUp() override {
        // Brings back the default values that the tests count on, such as 1000 for the log buffer
        // lines.
        pm.Clear();
        ProjectMode = ZEP_MODE_NONE;
        ZpRegisterStandardReaders();
        // A null array means that the variable was not set at all; TearDown then removes it and
        // does not put back an empty value.
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        // The defaults file that the dialog saves lands below the temporary folder, not in the
        // settings of the user who runs the tests.
        qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    }
    void TearDown() override {
        ProjectMode = ZEP_MODE_NONE;
        // The programs belong to a singleton, so an ELF file opened by one test would otherwise
        // still be open in the next.
        ZPManager::Instance().Analysed().Close();
        ZPManager::Instance().Comparison().Close();
        ResetZpProgramGlobalsForTest();
        pm.Clear();
        if (savedConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", savedConfig);
    }
    // Reports a missing row with its three numbers. EXPECT_ is used because the ASSERT_ macros
    // return without a value and so do not compile in a function that returns one.
    OptionGridItem* Row(CProjectTestDlg& d, const ZepOption& key) {
        OptionGridItem* item = d.Grid()->Item(key.group, key.item, key.sub);
        EXPECT_NE(item, nullptr) << key.group << "/" << key.item << "/" << key.sub;
        return item;
    }
    // The dialog's update keys always hold three numbers, 0 for no sub-item.
    static ZepOptionKey UpdateKey(const ZepOption& key) { return {key.group, key.item, key.sub}; }
    // Showing also refills the grid from the table, which drops edits left over from a Cancel. The
    // wait is needed because clicks and row rectangles depend on a window that is really on the
    // screen and laid out.
    void Show(CProjectTestDlg& d) {
        d.ShowDialog();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    }
    // Toggles a check-box row as the user does: current row, Space.
    void ToggleCheck(CProjectTestDlg& d, OptionGridItem* item) {
        d.Grid()->scrollToItem(item);
        // Space acts on the current cell, so the column must be 1, which holds the value and its
        // check mark.
        d.Grid()->setCurrentItem(item, 1);
        d.Grid()->setFocus();
        QTest::keyClick(d.Grid()->viewport(), Qt::Key_Space);
    }
    // Opens the row's in-place editor with the edit key.
    QWidget* OpenEditor(CProjectTestDlg& d, OptionGridItem* item) {
        d.Grid()->scrollToItem(item);
        d.Grid()->setCurrentItem(item, 1);
        d.Grid()->setFocus();
        QTest::keyClick(d.Grid()->viewport(), Qt::Key_F2);
        // Null when the row opened no editor. The callers' qobject_cast passes the null on, and
        // their ASSERT_NE then stops the helper.
        return d.Grid()->indexWidget(d.Grid()->indexFromItem(item, 1));
    }
    // The delegate commits an editor after the key, from the event loop.
    void Commit(CProjectTestDlg& d, OptionGridItem* item, QWidget* editor) {
        QTest::keyClick(editor, Qt::Key_Return);
        // The cell loses its widget only when the editor has closed. Without this wait a test
        // could read the old value, and afterwards the editor pointer must not be used again.
        const QModelIndex index = d.Grid()->indexFromItem(item, 1);
        EXPECT_TRUE(PumpOptionsUntil([&] { return d.Grid()->indexWidget(index) == nullptr; }));
    }
    // Types a value into the row's in-place editor and commits it.
    void EditText(CProjectTestDlg& d, OptionGridItem* item, const QString& text) {
        auto* edit = qobject_cast<QLineEdit*>(OpenEditor(d, item));
        ASSERT_NE(edit, nullptr);
        // Typing then replaces the old text. Without the selection, 42 typed after 1000 would
        // become 100042.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        Commit(d, item, edit);
    }
    void ChooseSwitch(CProjectTestDlg& d, OptionGridItem* item, const QString& text) {
        auto* box = qobject_cast<QComboBox*>(OpenEditor(d, item));
        ASSERT_NE(box, nullptr);
        // findText compares the whole text and minds case. A text that is not in the list gives
        // -1, which leaves the box with no choice.
        box->setCurrentIndex(box->findText(text));
        Commit(d, item, box);
    }
    // Japanese arrives through the input method.
    void TypeJapanese(QWidget* widget, const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        // sendEvent delivers before it returns and does not take ownership, so the event can live
        // on the stack and the text is in the widget on return.
        QCoreApplication::sendEvent(widget, &event);
    }
    // The node must be visible to have a rectangle to click. A group node therefore needs its
    // section expanded first, which a click on the section does.
    void ClickTreeNode(CProjectTestDlg& d, QTreeWidgetItem* node) {
        d.SectionTree()->scrollToItem(node);
        QTest::mouseClick(d.SectionTree()->viewport(), Qt::LeftButton, {},
                          d.SectionTree()->visualItemRect(node).center());
    }
    // The tree has a single root. A negative section gives that root, 0 and up give its children,
    // the sections.
    QTreeWidgetItem* TreeNode(CProjectTestDlg& d, int section) {
        QTreeWidgetItem* root = d.SectionTree()->topLevelItem(0);
        return section < 0 ? root : root->child(section);
    }
    ProjectManager& pm = ProjectManager::Instance();
    // Removes the folder and what the test wrote in it when the fixture object is destroyed, which
    // is after TearDown.
    QTemporaryDir dir;
    QByteArray savedConfig;
};

}  // namespace

TEST_F(OptionsDialogTest, OkSendsTheChangedKeysOnlyAndTheViewsReadTheNewTable) {
    pm.SetOption(opt::kCompareSources, QStringLiteral("True"));  // so that its sub-items show
    CProjectTestDlg d;
    OptionView diff(41001, {opt::kCompare});
    OptionView editor(41002, {opt::kEditor});
    Show(d);
    QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    // OK without an edit sends no message at all, not one with an empty list.
    EXPECT_TRUE(diff.received.empty());

    Show(d);
    OptionGridItem* word = Row(d, opt::kCompareByWords);
    ASSERT_FALSE(word->isHidden());
    ToggleCheck(d, word);
    EXPECT_EQ(word->Value(), "True");
    EXPECT_EQ(pm.GetOption(opt::kCompareByWords), "False");  // not applied yet
    QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    ASSERT_EQ(diff.received.size(), 1u);
    // The view asked for the whole comparison option but is told the exact sub-item that changed.
    EXPECT_EQ(diff.received[0], (ZepOptionKeyList{opt::kCompareByWords}));
    EXPECT_EQ(diff.seen805, std::vector<QString>{"True"});
    // The second view asked for another key and must hear nothing of this change.
    EXPECT_TRUE(editor.received.empty());
    EXPECT_EQ(pm.GetOption(opt::kCompareByWords), "True");
    EXPECT_FALSE(d.isVisible());

    // With Ctrl held OK applies and the dialog stays.
    Show(d);
    EditText(d, Row(d, opt::kEditorArguments), QStringLiteral("+LINE FILE"));
    QTest::mouseClick(d.OkButton(), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(editor.received.size(), 1u);
    // The key has no sub-item, so the message carries it with 0 as the third number.
    EXPECT_EQ(editor.received[0], (ZepOptionKeyList{UpdateKey(opt::kEditorArguments)}));
    EXPECT_EQ(pm.GetOption(opt::kEditorArguments), "+LINE FILE");

    // Cancel keeps the edits in the grid until the dialog is shown again.
    EditText(d, Row(d, opt::kLogBufferLines), QStringLiteral("42"));
    QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    // Hiding the dialog leaves its rows alive, so the abandoned edit can still be read here.
    EXPECT_EQ(Row(d, opt::kLogBufferLines)->Value(), "42");
    EXPECT_EQ(pm.GetOption(opt::kLogBufferLines), "1000");
    Show(d);
    EXPECT_EQ(Row(d, opt::kLogBufferLines)->Value(), "1000");
}

TEST_F(OptionsDialogTest, OneBuildMakesTheComparisonOptionsReadOnly) {
    pm.SetOption(opt::kCompareSources, QStringLiteral("True"));
    CProjectTestDlg d;
    // Rows of resources/option_catalogue.txt.
    using Key = ZepOption;
    // The 14 rows named here and 6 colours in each of 4 groups make 38 locked rows. The loop below
    // counts on the six items having consecutive numbers, the same in each group, from
    // kFunctionNodeChangedFrame on.
    std::vector<Key> locked = {opt::kCompareDisassembly, opt::kCompareIgnoreNumbers, opt::kCompareReferences,
                               opt::kCompareKinds,       opt::kCompareAttributes,    opt::kCompareTypes,
                               opt::kCompareSources,     opt::kCompareByWords,       opt::kCompareHeaders,
                               opt::kCompareComments,    opt::kCompareMacros,        opt::kListColourChanged,
                               opt::kListColourAdded,    opt::kListColourDeleted};
    // The six colours of a changed, an added and a deleted node (frame and
    // fill each) in every node colour group.
    for (const Key& g : {opt::kFunctionNodeColours, opt::kRelatedFunctionNodeColours, opt::kVariableNodeColours,
                         opt::kRelatedVariableNodeColours})
        for (unsigned i = 0; i < 6; ++i) locked.push_back({g.group, opt::kFunctionNodeChangedFrame.item + i});
    // Several of these are colours too, so the lock has to go by the single row and not by the
    // kind of row.
    const std::vector<Key> open = {opt::kListColourNormal, opt::kGraphFocusColour, opt::kFunctionNodeFrame,
                                   opt::kFunctionNodeFill, opt::kNormalLineColour, opt::kFileBoxFill,
                                   opt::kEditorArguments,  opt::kHiddenNodeOpacity};
    // Analysis comes first and last: the second time shows that the lock returns after it was
    // lifted, and leaves the dialog locked for the checks after the loop.
    for (int mode : {ZEP_MODE_ANALYZE, ZEP_MODE_COMPARE, ZEP_MODE_NONE, ZEP_MODE_ANALYZE}) {
        SCOPED_TRACE(mode);
        // The mode is set before the dialog is shown, because showing is what brings the read-only
        // state of the rows up to date.
        ProjectMode = mode;
        Show(d);
        for (const Key& k : locked)
            EXPECT_EQ(Row(d, k)->IsReadOnly(), mode == ZEP_MODE_ANALYZE)
                << k.group << "/" << k.item << "/" << k.sub;
        for (const Key& k : open) EXPECT_FALSE(Row(d, k)->IsReadOnly()) << k.group << "/" << k.item;
        EXPECT_TRUE(Row(d, opt::kProjectFolder)->IsReadOnly());
    }
    // A read-only check box does not take the user's toggle.
    OptionGridItem* numbers = Row(d, opt::kCompareIgnoreNumbers);
    ToggleCheck(d, numbers);
    // True is the value from before the key press; False would mean that the toggle got through.
    EXPECT_EQ(numbers->Value(), "True");
    EXPECT_EQ(numbers->checkState(1), Qt::Checked);
    // Its button is off as well: the colour rows of 182.
    EXPECT_FALSE(Row(d, opt::kListColourChanged)->Button()->isEnabled());
    EXPECT_TRUE(Row(d, opt::kListColourNormal)->Button()->isEnabled());
}

TEST_F(OptionsDialogTest, Item820HidesWhileDisassemblyComparisonIsOff) {
    CProjectTestDlg d;
    Show(d);
    OptionGridItem* symbols = Row(d, opt::kCompareReferences);
    EXPECT_FALSE(symbols->isHidden());
    ChooseSwitch(d, Row(d, opt::kCompareDisassembly), QStringLiteral("False"));
    EXPECT_EQ(Row(d, opt::kCompareDisassembly)->Value(), "False");
    EXPECT_TRUE(symbols->isHidden());  // at once
    EXPECT_FALSE(Row(d, opt::kCompareDisassembly)->isExpanded());
    // A click in the tree works out anew which rows are hidden, and the rule for 820 must survive
    // that for the root as well as for a section.
    ClickTreeNode(d, TreeNode(d, -1));
    EXPECT_TRUE(symbols->isHidden());
    ClickTreeNode(d, TreeNode(d, 0));
    EXPECT_TRUE(symbols->isHidden());
    ChooseSwitch(d, Row(d, opt::kCompareDisassembly), QStringLiteral("True"));
    EXPECT_FALSE(symbols->isHidden());

    // The rule reads the value without case; the store's text is shown.
    pm.SetOption(opt::kCompareDisassembly, QStringLiteral("false"));
    Show(d);
    // The row pointer was taken before this second Show, so showing has to refill the existing
    // rows and not build new ones.
    EXPECT_TRUE(symbols->isHidden());
}

TEST_F(OptionsDialogTest, SectionsAndTheCaptionFilterNarrowTheGrid) {
    CProjectTestDlg d;
    Show(d);
    // Collects the ids of the visible groups in grid order, so one comparison checks both the
    // choice and the order.
    auto shown = [&] {
        std::vector<int> groups;
        for (int c = 0; c < d.Grid()->topLevelItemCount(); ++c)
            if (!d.Grid()->topLevelItem(c)->isHidden()) groups.push_back(static_cast<OptionGridCategory*>(d.Grid()->topLevelItem(c))->Id());
        return groups;
    };
    EXPECT_EQ(shown().size(), 21u);
    // The second section's groups, in the catalogue's order (its own test
    // holds the numbers).
    const std::vector<int>& second = GetOptionCatalogue().sections.at(1).groups;
    ASSERT_EQ(second.size(), 5u);
    ClickTreeNode(d, TreeNode(d, 1));
    EXPECT_EQ(shown(), second);
    // Choosing a section opens it and leaves the others closed; the next click needs its children
    // to be visible.
    EXPECT_TRUE(TreeNode(d, 1)->isExpanded());
    EXPECT_FALSE(TreeNode(d, 0)->isExpanded());
    ClickTreeNode(d, TreeNode(d, 1)->child(3));
    // Child 3 of the section node stands for the fourth group in the catalogue's list, so the tree
    // and the catalogue must keep the same order.
    EXPECT_EQ(shown(), std::vector<int>{second[3]});
    ClickTreeNode(d, TreeNode(d, -1));
    EXPECT_EQ(shown().size(), 21u);
    for (int s = 0; s < 5; ++s) EXPECT_FALSE(TreeNode(d, s)->isExpanded());

    // The filter, typed.
    ClickTreeNode(d, TreeNode(d, 0));  // 701
    TypeJapanese(d.FilterBox()->lineEdit(), QStringLiteral("比較"));
    EXPECT_EQ(d.FilterBox()->currentText(), "比較");
    int visible = 0;
    for (int c = 0; c < d.Grid()->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = d.Grid()->topLevelItem(c);
        if (category->isHidden()) continue;  // its rows are not filtered
        for (int i = 0; i < category->childCount(); ++i) {
            auto* row = static_cast<OptionGridItem*>(category->child(i));
            // A row is hidden exactly when its caption in column 0 lacks the typed text; the value
            // in column 1 plays no part.
            EXPECT_EQ(row->isHidden(), !row->text(0).contains(QStringLiteral("比較"))) << row->text(0).toStdString();
            visible += !row->isHidden();
            // Sub-items are not filtered.
            for (int s = 0; s < row->childCount(); ++s) EXPECT_FALSE(row->child(s)->isHidden());
        }
    }
    EXPECT_EQ(visible, 3);  // 176/180, 176/820, 176/804
    EXPECT_FALSE(Row(d, opt::kCompareReferences)->isHidden());
    // The colour groups lie outside section 701: the filter leaves them hidden.
    EXPECT_TRUE(d.Grid()->Category(182)->isHidden());

    // Applying the table only brings the value into the rows. Clearing the filter then works out
    // the hidden rows again, and that is when the rule for 820 takes effect.
    pm.SetOption(opt::kCompareDisassembly, QStringLiteral("False"));
    d.ApplyTableToGrid();
    d.FilterBox()->lineEdit()->clear();
    for (int c = 0; c < d.Grid()->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = d.Grid()->topLevelItem(c);
        for (int i = 0; i < category->childCount(); ++i) {
            auto* row = static_cast<OptionGridItem*>(category->child(i));
            // The loop also goes through rows of hidden groups. With an empty filter, 176/820 is
            // the one row that may carry the hidden flag itself.
            const bool rule820 = row->Group() == 176 && row->Id() == 820;
            EXPECT_EQ(row->isHidden(), rule820) << row->text(0).toStdString();
        }
    }
}

TEST_F(OptionsDialogTest, SaveAsDefaultWritesTheGridAndLeavesTheTable) {
    pm.SetOption(opt::kProjectFolder, QStringLiteral("/work/project"));
    CProjectTestDlg d;
    Show(d);
    EditText(d, Row(d, opt::kLogBufferLines), QStringLiteral("300"));
    QTest::mouseClick(d.SaveDefaultButton(), Qt::LeftButton);
    const QString path = dir.filePath("config/Quarrin/OptionsDefault.xml");
    ASSERT_TRUE(QFileInfo::exists(path));
    bool found = false;
    // In a full row of six fields, field 2 is the value, 3 the group and 4 the item. The edit is
    // therefore found as 300 with 9013 and 9014, and no row of group 132 may appear.
    for (const OptionRow& r : ReadOptionFile(path)) {
        EXPECT_FALSE(r.size() == 6 && r[3] == "132");
        if (r.size() == 6 && r[3] == "9013" && r[4] == "9014") found = r[2] == "300";
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(pm.GetOption(opt::kLogBufferLines), "1000");
    EXPECT_EQ(Row(d, opt::kLogBufferLines)->Value(), "300");

    // A folder that cannot be made: reported, nothing else changes.
    QFile blocker(dir.filePath("blocked"));
    // An ordinary file stands where the settings folder would have to be, so no folder can be made
    // below it.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_CONFIG_HOME", dir.filePath("blocked").toUtf8());
    OutputView output;
    EditText(d, Row(d, opt::kLogBufferLines), QStringLiteral("400"));
    QTest::mouseClick(d.SaveDefaultButton(), Qt::LeftButton);
    // The message may arrive through the event loop, hence the wait. The condition asks for
    // exactly one.
    EXPECT_TRUE(PumpOptionsUntil([&] { return output.messages == 1; }));
    EXPECT_EQ(pm.GetOption(opt::kLogBufferLines), "1000");
    EXPECT_EQ(Row(d, opt::kLogBufferLines)->Value(), "400");
    EXPECT_TRUE(d.isVisible());
}

TEST_F(OptionsDialogTest, TheColourResetChangesOnlyTheGrid) {
    pm.SetOption(opt::kListColourChanged, QStringLiteral("123456"));
    pm.SetOption(opt::kAddressLineColour, QStringLiteral("abcdef"));
    pm.SetOption(opt::kLogBufferLines, QStringLiteral("5"));
    CProjectTestDlg d;
    Show(d);
    // The table holds the colour in lower case, while the grid shows it in capitals.
    EXPECT_EQ(Row(d, opt::kAddressLineColour)->Value(), "ABCDEF");
    QTest::mouseClick(d.ResetColorButton(), Qt::LeftButton);
    EXPECT_EQ(Row(d, opt::kListColourChanged)->Value(), "FF9900");
    EXPECT_EQ(Row(d, opt::kAddressLineColour)->Value(), "00A1D7");
    EXPECT_EQ(Row(d, opt::kLogBufferLines)->Value(), "5");
    EXPECT_EQ(pm.GetOption(opt::kListColourChanged), "123456");
    OptionView colours(41003, {opt::kListColours, opt::kLineColours});
    QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    ASSERT_EQ(colours.received.size(), 1u);
    // The reset goes over all the colours, but only these two differ from the table, so only they
    // are sent. The log buffer lines were not touched and are absent.
    EXPECT_EQ(colours.received[0],
              (ZepOptionKeyList{UpdateKey(opt::kListColourChanged), UpdateKey(opt::kAddressLineColour)}));
    EXPECT_EQ(pm.GetOption(opt::kListColourChanged), "FF9900");
}

TEST_F(OptionsDialogTest, BuildInformationOfAnAnalysisProject) {
    ZPManager::Instance().Analysed().Open(OptionsFixture("cmp/thumb-pair-v1.elf").toStdString());
    pm.SetOption(opt::kCompilerInfo2, QStringLiteral("kept"));
    ProjectMode = ZEP_MODE_ANALYZE;
    CProjectTestDlg d;
    EXPECT_EQ(d.RefreshBuildInfo(), 21);
    EXPECT_EQ(pm.GetOption(opt::kCompilerInfo1), "Arm - GCC");
    // An analysis has one program only, so the text for the second keeps what it held.
    EXPECT_EQ(pm.GetOption(opt::kCompilerInfo2), "kept");
    // The refresh also sets the read-only state for the mode, without the dialog being shown.
    EXPECT_TRUE(Row(d, opt::kCompareDisassembly)->IsReadOnly());
    // Without a dialog the store writes the same.
    pm.SetOption(opt::kCompilerInfo1, QString());
    EXPECT_EQ(pm.RefreshTargetTexts(), 21);
    EXPECT_EQ(pm.GetOption(opt::kCompilerInfo1), "Arm - GCC");
    // No project: nothing is written.
    ProjectMode = ZEP_MODE_NONE;
    pm.SetOption(opt::kCompilerInfo1, QString());
    // The result is 21 although nothing was written, so it does not tell whether the texts
    // changed.
    EXPECT_EQ(d.RefreshBuildInfo(), 21);
    EXPECT_EQ(pm.GetOption(opt::kCompilerInfo1), "");
}

TEST_F(OptionsDialogTest, TheStoresDialogFollowsSetOptionAlsoFromAWorker) {
    // The frame's command 33500 shows the store's dialog.
    ResetFrameServices();
    GetFrameServices().optionDialog();
    // The dialog belongs to the store. The test only borrows the pointer and must not delete it.
    CProjectTestDlg* d = pm.OptionDialog();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    pm.SetOption(opt::kEditorArguments, QStringLiteral("direct"));
    // A change made in the GUI thread is in the grid when SetOption returns, with no events
    // handled in between.
    EXPECT_EQ(d->Grid()->Item(12, 15)->Value(), "direct");
    std::thread worker([this] { pm.SetOption(opt::kCompareSources, QStringLiteral("True")); });
    worker.join();
    // After the join the table already has the worker's value. The grid follows only once events
    // are handled, because widgets may be touched in the GUI thread alone.
    EXPECT_EQ(pm.GetOption(opt::kCompareSources), "True");
    EXPECT_TRUE(PumpOptionsUntil([&] { return d->Grid()->Item(176, 804)->Value() == "True"; }));
    // A loaded file goes into the grid at once.
    pm.SetOption(opt::kLogBufferLines, QStringLiteral("55"));
    const QString path = dir.filePath("Options.xml");
    pm.Save(path);
    pm.Clear();
    // Clearing the table reaches the grid as well, so the 55 seen below can only come from the
    // loaded file.
    EXPECT_EQ(d->Grid()->Item(9013, 9014)->Value(), "1000");
    pm.Load(nullptr, path);
    EXPECT_EQ(d->Grid()->Item(9013, 9014)->Value(), "55");
    // The dialog lives on after this test and would otherwise stay open during the next ones.
    d->hide();
}

TEST_F(OptionsDialogTest, TheColourAndFileButtonsGoThroughTheValueChangedPath) {
    CProjectTestDlg d;
    Show(d);
    // The help pane starts 116 pixels high.
    EXPECT_EQ(d.HelpPane()->parentWidget()->height(), 116);
    pm.SetOption(opt::kCompareDisassembly, QStringLiteral("False"));
    d.ApplyTableToGrid();
    EXPECT_FALSE(Row(d, opt::kCompareReferences)->isHidden());  // only a reported change applies the rule
    // A reported change: the colour chosen in the pop-up.
    apptest::ModalDriver driver;
    // The answer is set up before the click, because the click does not return until the modal
    // dialog has closed.
    driver.When<QColorDialog>([](QColorDialog* colour) {
        colour->setCurrentColor(QColor(0x12, 0x34, 0x56));
        colour->accept();
    });
    QTest::mouseClick(Row(d, opt::kListColourNormal)->Button(), Qt::LeftButton);
    EXPECT_EQ(Row(d, opt::kListColourNormal)->Value(), "123456");
    EXPECT_EQ(static_cast<CCustomItemColor*>(Row(d, opt::kListColourNormal))->Color(),
              QColor(0x12, 0x34, 0x56));
    // The colour has nothing to do with 820, but any reported change applies the rule to the grid,
    // and 176/180 has been False since the table was applied.
    EXPECT_TRUE(Row(d, opt::kCompareReferences)->isHidden());
    // The chosen colour is in the grid only; OK was not pressed.
    EXPECT_EQ(pm.GetOption(opt::kListColourNormal), "000000");

    const QString editor = dir.filePath("editor.sh");
    // The file has to exist for the dialog to take it as a choice. The temporary QFile closes it
    // again at the end of the statement.
    QFile(editor).open(QIODevice::WriteOnly);
    driver.When<QFileDialog>([editor](QFileDialog* files) {
        apptest::ChoosePath(*files, editor);
        // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(files)->accept();
    });
    QTest::mouseClick(Row(d, opt::kEditorProgram)->Button(), Qt::LeftButton);
    EXPECT_EQ(Row(d, opt::kEditorProgram)->Value(), editor);
    // Leaving without a choice changes nothing.
    driver.When<QFileDialog>([](QFileDialog* files) { files->reject(); });
    QTest::mouseClick(Row(d, opt::kEditorProgram)->Button(), Qt::LeftButton);
    EXPECT_EQ(Row(d, opt::kEditorProgram)->Value(), editor);
}

TEST_F(OptionsDialogTest, TheFontButtonWritesTheChosenFaceAndSize) {
    CProjectTestDlg d;
    Show(d);
    OptionGridItem* font = Row(d, opt::kProgramViewFont);
    ASSERT_NE(font->Button(), nullptr);
    // Drives the font dialog once to the given choice.
    auto choose = [&](const QString& face, const QString& size) {
        bool driven = false;
        QTimer poll;
        poll.setInterval(20);
        // The timer fires inside the event loop of the modal font dialog, which the click on the
        // font button below starts and waits for.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            CSimpleFontDialog* f = CSimpleFontDialog::Current();
            // Ticks before the dialog is visible do nothing, and the flag keeps a later tick from
            // pressing OK a second time.
            if (!f || !f->isVisible() || driven) return;
            driven = true;
            f->FaceBox()->setEditText(face);
            f->SizeBox()->setEditText(size);
            QTest::mouseClick(f->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
        poll.start();
        QTest::mouseClick(font->Button(), Qt::LeftButton);
        poll.stop();
        EXPECT_TRUE(driven);
    };
    // The size chosen is the size written, whatever the window's own font.
    for (const char* size : {"8", "10", "12", "20"}) {
        choose(QStringLiteral("DejaVu Sans"), QString::fromLatin1(size));
        // For the size 8 the row must read "DejaVu Sans; 8pt".
        EXPECT_EQ(font->Value(), QStringLiteral("DejaVu Sans; %1pt").arg(QString::fromLatin1(size)));
    }
    EXPECT_EQ(pm.GetOption(opt::kProgramViewFont), "Terminal; 11pt");
}

namespace {

// Item rectangles count from the viewport's corner, while the picture is of the whole dialog, so
// only the position has to be moved.
QRect InDialog(QTreeWidget* tree, QWidget* dialog, QRect r) {
    return QRect(tree->viewport()->mapTo(dialog, r.topLeft()), r.size());
}

struct CellInk {
    // The start values are the opposite extremes. An area without pixels keeps 255, 0 and 0 and so
    // fails a check for dark text.
    int darkest = 255, lightest = 0, matching = 0;
};

CellInk Ink(const QImage& image, QRect r, QColor want = QColor()) {
    CellInk ink;
    // Leaves out two pixels on each side, so that frames and neighbouring cells do not count, and
    // keeps the coordinates inside the image.
    r = r.adjusted(2, 2, -2, -2).intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            ink.darkest = std::min(ink.darkest, Lightness(p));
            ink.lightest = std::max(ink.lightest, Lightness(p));
            // Counts exact matches only, so blended edge pixels are left out. Without a wanted
            // colour the count stays 0.
            if (want.isValid() && QColor(p) == want) ++ink.matching;
        }
    return ink;
}

}  // namespace

TEST_F(OptionsDialogTest, PicturesOfAnAnalysisAndAComparison) {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    ZPManager::Instance().Analysed().Open(OptionsFixture("cmp/thumb-pair-v1.elf").toStdString());
    pm.SetOption(opt::kCompareDisassembly, QStringLiteral("False"));
    for (int mode : {ZEP_MODE_ANALYZE, ZEP_MODE_COMPARE}) {
        SCOPED_TRACE(mode);
        if (mode == ZEP_MODE_COMPARE) {
            CZpParam param;
            // The second program is opened against the first, which must therefore be open already
            // and stay open.
            param.partner = &ZPManager::Instance().Analysed();
            ZPManager::Instance().Comparison().Open(OptionsFixture("cmp/thumb-pair-v2.elf").toStdString(), &param);
        }
        ProjectMode = mode;
        CProjectTestDlg d;
        EXPECT_EQ(d.RefreshBuildInfo(), 21);
        Show(d);
        OptionGridItem* disasm = Row(d, opt::kCompareDisassembly);
        // The selected row decides what the help pane shows and is drawn on the selection colour;
        // both are measured below.
        d.Grid()->setCurrentItem(disasm);
        // Tall enough for every row, so that one picture holds them all.
        QTreeWidgetItem* last = d.Grid()->topLevelItem(20)->child(7);
        // Tries heights of 1200, 1400 and so on up to 5800, and stops at the first where the last
        // row ends inside the viewport.
        for (int h = 1200; h < 6000; h += 200) {
            d.resize(1000, h);
            // The new size reaches the grid through layout events; measured without them, the rows
            // would still have their old places.
            QCoreApplication::processEvents();
            d.Grid()->scrollToTop();
            if (d.Grid()->visualItemRect(last).bottom() < d.Grid()->viewport()->height()) break;
        }
        QCoreApplication::processEvents();
        const QImage image = d.grab().toImage();
        ASSERT_TRUE(image.save(out + (mode == ZEP_MODE_ANALYZE ? "/options_mode1.png" : "/options_mode2.png")));

        // The 21 captions, in order, every glyph drawn.
        int previous = -1;
        for (int c = 0; c < 21; ++c) {
            auto* category = static_cast<OptionGridCategory*>(d.Grid()->topLevelItem(c));
            EXPECT_EQ(category->text(0), LoadOptionText(unsigned(category->Id())));
            const QRect r = d.Grid()->visualItemRect(category);
            // Tops that grow strictly prove the order. A hidden group would have an empty
            // rectangle with top 0 and fail here, except as the first.
            EXPECT_GT(r.top(), previous) << category->Id();
            EXPECT_LT(r.bottom(), d.Grid()->viewport()->height()) << category->Id();
            previous = r.top();
            EXPECT_TRUE(apptest::DrawsWithoutNotdef(category->text(0), category->font(0))) << category->Id();
            EXPECT_LT(Ink(image, InDialog(d.Grid(), &d, r)).darkest, 100) << "no caption drawn for " << category->Id();
        }
        EXPECT_EQ(pm.GetOption(opt::kCompilerInfo1), "Arm - GCC");
        // The second compiler text is filled only when a comparison program is open; in the first
        // round it is still empty from SetUp.
        EXPECT_EQ(pm.GetOption(opt::kCompilerInfo2), mode == ZEP_MODE_COMPARE ? "Arm - GCC" : "");

        // 182/184: its text beside a swatch of its colour.
        OptionGridItem* changed = Row(d, opt::kListColourChanged);
        EXPECT_EQ(changed->text(1), "FF9900");
        const QRect cell = d.Grid()->visualRect(d.Grid()->indexFromItem(changed, 1));
        // FF9900 is 255, 153, 0 in decimal, and at least 120 pixels of the cell must have exactly
        // that colour.
        EXPECT_GE(Ink(image, InDialog(d.Grid(), &d, cell), QColor(255, 153, 0)).matching, 120);
        // The swatch itself has a lightness of 164, so a pixel below 100 has to come from the
        // text.
        EXPECT_LT(Ink(image, InDialog(d.Grid(), &d, cell)).darkest, 100);  // the text

        // Read-only rows in the disabled text colour in mode 1 only.
        const int grey = qGray(QApplication::palette().color(QPalette::Disabled, QPalette::Text).rgb());
        auto caption = [&](OptionGridItem* item) {
            return InDialog(d.Grid(), &d, d.Grid()->visualRect(d.Grid()->indexFromItem(item, 0)));
        };
        const CellInk colourRow = Ink(image, caption(Row(d, opt::kFunctionNodeChangedFrame)));
        // This row is selected, so its text is lighter than its background, and the lightest pixel
        // tells the text colour. In the unselected colour row the darkest one does.
        const CellInk disasmRow = Ink(image, caption(disasm));
        if (mode == ZEP_MODE_ANALYZE) {
            EXPECT_NEAR(colourRow.darkest, grey, 30);
            EXPECT_LT(disasmRow.lightest, grey + 30);  // grey on the selection, not its white
        } else {
            // Text of an editable row must be at least 60 levels darker than the disabled grey,
            // well outside the 30 allowed above.
            EXPECT_LT(colourRow.darkest, grey - 60);
            EXPECT_GT(disasmRow.lightest, grey + 40);
        }

        // 176/820 is not drawn while 176/180 is off.
        EXPECT_TRUE(Row(d, opt::kCompareReferences)->isHidden());
        // An item that is not laid out has an empty rectangle, so this checks the drawing as well
        // as the hidden flag.
        EXPECT_EQ(d.Grid()->visualItemRect(Row(d, opt::kCompareReferences)), QRect());
        EXPECT_EQ(disasm->Value(), "False");

        // The help pane: the description of the selected 176/180.
        EXPECT_EQ(d.HelpPane()->text(), LoadOptionText(609));
        // Only the first line is tried, since a line break has no glyph of its own.
        EXPECT_TRUE(apptest::DrawsWithoutNotdef(d.HelpPane()->text().section(u'\n', 0, 0), d.HelpPane()->font()));
        const QRect help(d.HelpPane()->mapTo(&d, QPoint(0, 0)), d.HelpPane()->size());
        EXPECT_GE(help.height(), 40);
        EXPECT_LT(Ink(image, help).darkest, 100);
    }
}
