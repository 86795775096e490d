/*
 * Drives the customize sheet through its real commands and checks what accepting or cancelling
 * leaves behind in the command table, the tool bars, the tool list and the saved history. The
 * sheet is modal, so each test passes its steps as a function to WithSheet, which runs them from
 * inside the sheet's event loop and then closes it. Shortcuts and tools live in process-wide
 * objects, so the fixture clears them after each test.
 */
#include "frame_fixture.h"

#include "controls/tools_page.h"
#include "shell/customize_dlg.h"
#include "framework/zep_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHelpEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>

#include <functional>

namespace {

// Runs the command; `inside` sees the sheet while it is modal, then the sheet
// is accepted or cancelled. A sheet left open is cancelled after a bound.
bool WithSheet(unsigned command, const std::function<void(CCustomizeSheet&)>& inside, bool accept) {
    bool seen = false;
    // Must be queued before the command runs: RunCommand does not return while the sheet is open,
    // and the timer fires in the sheet's own event loop.
    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<CCustomizeSheet*>(QApplication::activeModalWidget());
        // Without a sheet the steps are skipped and the function returns false, which the callers
        // check.
        if (!sheet) return;
        seen = true;
        inside(*sheet);
        if (accept)
            sheet->accept();
        else
            sheet->reject();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Ends a sheet that the steps left open, so a failure cannot hang the whole run. The timer is
    // a local object and stops when the function returns.
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (auto* sheet = qobject_cast<CCustomizeSheet*>(QApplication::activeModalWidget())) sheet->done(-1);
    });
    watchdog.start(10000);
    RunCommand(command);
    return seen;
}

QStringList TabTexts(const CCustomizeSheet& sheet) {
    QStringList texts;
    for (int i = 0; i < sheet.Tabs()->count(); ++i) texts << sheet.Tabs()->tabText(i);
    return texts;
}

void Assign(CCustomizeSheet& sheet, unsigned id, const char* key) {
    // The key box works on the selected command, so the selection comes first. A failed ASSERT
    // returns from this helper, not from the test.
    ASSERT_TRUE(sheet.SelectCommand(id)) << id;
    sheet.KeyEdit()->setKeySequence(QKeySequence(QString::fromLatin1(key)));
    QTest::mouseClick(sheet.AssignButton(), Qt::LeftButton);
}

}  // namespace

class CustomizeTest : public FrameCommandTest {
protected:
    void TearDown() override {
        // The command table is a singleton: keys given here would otherwise still be set in the
        // next test.
        for (unsigned id : {ZEP_ID_PROJECT_OPEN, ZEP_ID_PROJECT_SAVE, ZEP_ID_PROJECT_SAVE_AS, ZEP_ID_OPTIONS}) ZepCommandTable::Instance().Action(id)->setShortcuts({});
        ToolList().clear();
        FrameCommandTest::TearDown();
    }
};

TEST_F(CustomizeTest, EachCommandShowsItsPages) {
    MakeFrame();
    // The tools command wants a project; the others do not.
    struct Case {
        unsigned command;
        int mode;
        QStringList tabs;
        bool textLabels;
    } cases[] = {
        {ZEP_ID_CUSTOMIZE, ZEP_MODE_NONE, {"キーボード", "オプション"}, false},
        {ZEP_ID_TOOL_SETTINGS, ZEP_MODE_ANALYZE, {"ツール"}, false},
        {142, ZEP_MODE_NONE, {"キーボード", "オプション", "ツール"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Project(c.mode);
        // The values are copied out while the sheet is open and compared after it has closed.
        QStringList tabs;
        bool textLabels = false;
        EXPECT_TRUE(WithSheet(c.command, [&](CCustomizeSheet& s) {
            tabs = TabTexts(s);
            textLabels = s.OptionBox("TextLabels") != nullptr;
            // Every page drawn, for a look at the layout.
            const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
            // Saving a picture does not create its folder.
            QDir().mkpath(out);
            for (int i = 0; i < s.Tabs()->count(); ++i) {
                s.Tabs()->setCurrentIndex(i);
                EXPECT_TRUE(s.grab().save(QStringLiteral("%1/customize_%2_%3.png").arg(out).arg(c.command).arg(i)));
            }
        }, false));
        EXPECT_EQ(tabs, c.tabs);
        EXPECT_EQ(textLabels, c.textLabels);
    }
}

TEST_F(CustomizeTest, KeysMoveBetweenCommandsAndAreSavedAsShortcuts) {
    MakeFrame();
    // This line has to survive both the accept and the reset below.
    SaveHistoryStrings("Shortcuts", {"40001=Ctrl+F12"});  // a command the sheet does not list
    EXPECT_TRUE(WithSheet(ZEP_ID_CUSTOMIZE, [&](CCustomizeSheet& s) {
        // The last category holds every command of the menus.
        s.CategoryBox()->setCurrentIndex(s.CategoryBox()->count() - 1);
        EXPECT_EQ(s.CategoryBox()->currentText(), "すべてのコマンド");
        Assign(s, ZEP_ID_PROJECT_SAVE_AS, "Ctrl+Shift+K");
        s.SelectCommand(ZEP_ID_PROJECT_OPEN);
        // The key still belongs to the save-as command. The label names that owner before the
        // assignment, and the click then takes the key away from it.
        s.KeyEdit()->setKeySequence(QKeySequence("Ctrl+Shift+K"));
        EXPECT_EQ(s.AssignedTo()->text(), "現在の割り当て: プロジェクトの保存");
        QTest::mouseClick(s.AssignButton(), Qt::LeftButton);
        Assign(s, ZEP_ID_PROJECT_OPEN, "Ctrl+Alt+O");
        EXPECT_EQ(s.KeyList()->count(), 2);
        // Row 1 is Ctrl+Alt+O, the key added last; Ctrl+Shift+K remains.
        s.KeyList()->setCurrentRow(1);
        QTest::mouseClick(s.RemoveButton(), Qt::LeftButton);
        // The command that lost its key stays in the pending map with an empty list; at() would
        // throw if the entry were missing.
        EXPECT_TRUE(s.PendingShortcuts().at(ZEP_ID_PROJECT_SAVE_AS).isEmpty());
    }, true));
    EXPECT_TRUE(ZepCommandTable::Instance().Action(ZEP_ID_PROJECT_SAVE_AS)->shortcuts().isEmpty());
    EXPECT_EQ(ZepCommandTable::Instance().Action(ZEP_ID_PROJECT_OPEN)->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Shift+K")});
    // 33001 is the open command. The save-as command ended without a key and gets no line.
    EXPECT_EQ(LoadHistoryStrings("Shortcuts"), (QStringList{"40001=Ctrl+F12", "33001=Ctrl+Shift+K"}));

    // Cancel changes nothing; reset all goes back to the keys of the menus.
    EXPECT_TRUE(WithSheet(ZEP_ID_CUSTOMIZE, [&](CCustomizeSheet& s) { Assign(s, ZEP_ID_PROJECT_SAVE, "Ctrl+Shift+L"); }, false));
    EXPECT_TRUE(ZepCommandTable::Instance().Action(ZEP_ID_PROJECT_SAVE)->shortcuts().isEmpty());
    // Reset drops the line of the open command, but not the one for the command the sheet does not
    // list.
    EXPECT_TRUE(WithSheet(ZEP_ID_CUSTOMIZE, [&](CCustomizeSheet& s) { QTest::mouseClick(s.ResetButton(), Qt::LeftButton); }, true));
    EXPECT_TRUE(ZepCommandTable::Instance().Action(ZEP_ID_PROJECT_OPEN)->shortcuts().isEmpty());
    EXPECT_EQ(LoadHistoryStrings("Shortcuts"), QStringList{"40001=Ctrl+F12"});
}

TEST_F(CustomizeTest, SavedShortcutsComeBackAndBadLinesAreSkipped) {
    // In order: two keys split by a semicolon, a line without "=", an id that is not a number, an
    // unknown key name, and an empty list, which is valid and means no keys.
    struct Case {
        const char* line;
        unsigned id;
        QList<QKeySequence> keys;
    } cases[] = {
        {"33001=Ctrl+Shift+J; Ctrl+J", ZEP_ID_PROJECT_OPEN, {QKeySequence("Ctrl+Shift+J"), QKeySequence("Ctrl+J")}},
        {"33002", ZEP_ID_PROJECT_SAVE, {}},
        {"x=Ctrl+A", ZEP_ID_PROJECT_SAVE, {}},
        {"33003=Nonsense+Key", ZEP_ID_PROJECT_SAVE_AS, {}},
        {"33500=", ZEP_ID_OPTIONS, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Replaces the whole list, so each case is applied alone.
        SaveHistoryStrings("Shortcuts", {QString::fromUtf8(c.line)});
        ApplySavedShortcuts();
        EXPECT_EQ(ZepCommandTable::Instance().Action(c.id)->shortcuts(), c.keys);
    }
}

TEST_F(CustomizeTest, ToolBarOptionsApplyAndLastIntoTheNextFrame) {
    CMainFrame& f = MakeFrame();
    QToolBar* bar = f.ToolBar(ZEP_TOOLBAR_STANDARD);
    ASSERT_NE(bar, nullptr);
    // Remembered to prove that the size really changes; the expected large size is asked from the
    // style, as it differs between styles.
    const int normal = bar->iconSize().width();
    EXPECT_TRUE(WithSheet(142, [&](CCustomizeSheet& s) {
        s.OptionBox("LargeIcons")->setChecked(true);
        s.OptionBox("TextLabels")->setChecked(true);
        s.OptionBox("ScreenTips")->setChecked(false);
        // Shortcuts are shown inside the tips, so their box is disabled as soon as tips are off.
        EXPECT_FALSE(s.OptionBox("ShortcutsInTips")->isEnabled());
    }, true));
    EXPECT_EQ(bar->iconSize().width(), bar->style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, bar));
    EXPECT_NE(bar->iconSize().width(), normal);
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QAction* save = ZepCommandTable::Instance().Action(ZEP_ID_PROJECT_SAVE_AS);
    QWidget* button = bar->widgetForAction(save);
    ASSERT_NE(button, nullptr);
    auto tipShown = [&] {
        // Hides a tip left from before, so that only this event can make one visible.
        QToolTip::hideText();
        QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), button->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(button, &tip);
        return QToolTip::isVisible();
    };
    EXPECT_FALSE(tipShown());
    EXPECT_TRUE(LoadHistoryStrings("Options").contains("LargeIcons=1"));

    // Tips back on, with their keys; the text-label switch is not on this sheet and stays.
    save->setShortcut(QKeySequence("Ctrl+S"));
    EXPECT_TRUE(WithSheet(ZEP_ID_CUSTOMIZE, [&](CCustomizeSheet& s) {
        s.OptionBox("ScreenTips")->setChecked(true);
        s.OptionBox("ShortcutsInTips")->setChecked(true);
    }, true));
    EXPECT_TRUE(tipShown());
    EXPECT_TRUE(save->toolTip().endsWith("(Ctrl+S)"));
    EXPECT_EQ(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    QToolTip::hideText();

    // The first frame is destroyed before the next is made, so the second can only get its look
    // from the saved options.
    frame.reset();
    CMainFrame& next = MakeFrame();
    EXPECT_EQ(next.ToolBar(ZEP_TOOLBAR_STANDARD)->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(next.ToolBar(ZEP_TOOLBAR_FIND)->iconSize().width(),
              next.ToolBar(ZEP_TOOLBAR_FIND)->style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, next.ToolBar(ZEP_TOOLBAR_FIND)));
}

TEST_F(CustomizeTest, ToolsPageOkRunsTheNewToolAndCancelKeepsTheList) {
    CMainFrame& f = MakeFrame();
    QTemporaryDir work;
    const QString tool = work.filePath("tool.sh");
    {
        // The block closes the file before it is run; until then its text may still be buffered.
        QFile t(tool);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        // Writes the working folder and then one line for each argument, so the call below gives
        // exactly three lines.
        t.write("#!/bin/sh\npwd > argv.txt\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> argv.txt; done\n");
    }
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Project(ZEP_MODE_ANALYZE);
    // The frame brings tools of its own, so the checks count from here and not from zero.
    const std::size_t before = ToolList().size();
    ASSERT_GT(before, 0u);  // the frame's own tools

    auto addTool = [&](CCustomizeSheet& s) {
        CCustomizePageTools* page = s.ToolsPage();
        ASSERT_NE(page, nullptr);
        // Giving the list as parent also adds the item to it; it must be current before OnNewItem
        // is called.
        auto* item = new QListWidgetItem("記録", page->List());
        page->List()->setCurrentItem(item);
        page->OnNewItem();
        page->CommandEdit()->setText(tool);
        page->ArgumentsEdit()->setText("-x \"two words\"");
        page->FolderEdit()->setText(work.path());
    };
    EXPECT_TRUE(WithSheet(ZEP_ID_TOOL_SETTINGS, addTool, false));
    EXPECT_EQ(ToolList().size(), before);
    EXPECT_EQ(f.ExternalTools().size(), before);

    EXPECT_TRUE(WithSheet(ZEP_ID_TOOL_SETTINGS, addTool, true));
    ASSERT_EQ(ToolList().size(), before + 1);
    ASSERT_EQ(f.ExternalTools().size(), before + 1);
    EXPECT_EQ(f.ExternalTools().back().title, "記録");
    ASSERT_NE(f.ToolsControl(), nullptr);
    // The new tool is appended, so its index equals the old count.
    f.ToolsControl()->onTool(int(before));
    const QString out = work.filePath("argv.txt");
    // The tool is a process of its own. Three line ends mean that it has written everything, not
    // just created the file.
    ASSERT_TRUE(PumpUntil([&] {
        QFile r(out);
        return r.open(QIODevice::ReadOnly) && r.readAll().count('\n') == 3;
    }));
    QFile r(out);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    // The quoted words arrive as one argument without the quotes. The folder is compared in
    // canonical form because the temporary folder may be reached through a link.
    EXPECT_EQ(QString::fromUtf8(r.readAll()).split('\n', Qt::SkipEmptyParts),
              (QStringList{QDir(work.path()).canonicalPath(), "-x", "two words"}));
}
