/*
 * Runs the application's main frame inside the test process and checks its menus, tool bars,
 * panes, client-area windows, saved state and posted messages. The FrameTest cases need little
 * more than a frame, while the RealViewsFrameTest cases use the program's registered templates and
 * views, many of them after opening a firmware project. Window work often finishes through queued
 * events, so a test acts, pumps the queue until a condition holds or the queue has been delivered,
 * and only then checks. The fixture's frame pointer owns the window, and a reference obtained from
 * it ends with frame.reset(). The command table, the templates, the history file and globals such
 * as ProjectMode exist apart from any one frame, so some cases check what a second frame finds
 * there.
 */
#include "frame_test_support.h"
#include "core/zep_payload.h"
#include "test_support.h"
#include "real_program.h"
#include "core/view_ids/call_relation_search_ids.h"
#include "core/view_ids/output_ids.h"
#include "core/view_ids/partial_graphs_ids.h"
#include "views/output/output_view.h"
#include "app/tests/support/glyphs.h"
#include "tests/support/outside_programs.h"
#include "app/project/tests/dialog_driver.h"

#include "framework/command_actions.h"
#include "framework/icon_registry.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "project/proj_new_dlg.h"
#include "shell/project_lifecycle.h"
#include "core/zep_notify_id.h"
#include "core/zep_output.h"
#include "core/view_state.h"
#include "framework/zep_commands.h"
#include "controls/history.h"
#include "platform/profile.h"
#include "project/project_manager.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QIcon>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTabBar>
#include <QTest>
#include <QTextLayout>
#include <QTreeWidgetItem>
#include <QToolBar>

#include <unistd.h>

#include <map>
#include <set>

namespace {

// Writes a separator as 0, so an expected list also fixes where the separators stand. An action
// without id data reads as 0 too, because an empty QVariant converts to 0.
std::vector<unsigned> Ids(const QList<QAction*>& actions) {
    std::vector<unsigned> ids;
    for (QAction* a : actions) ids.push_back(a->isSeparator() ? 0 : a->data().toUInt());
    return ids;
}

// Looks at the menu's own entries and does not go down into submenus.
bool Contains(QMenu* menu, unsigned id) {
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->data().toUInt() == id) return true;
    return false;
}

// Removes the ampersand that marks the shortcut letter; it is not drawn, so it must not be looked
// up as a glyph.
QString Plain(QString text) { return text.remove(u'&'); }

// Keeps the ids of the notices it receives, in order of arrival. The destructor unregisters while
// the id list still exists, so no notice can reach a list that is already destroyed.
class Recorder : public ZEPObserver {
public:
    explicit Recorder(int id) : ZEPObserver(id) {}
    ~Recorder() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any&) override { ids.push_back(id); }
    std::vector<int> ids;
};

// Counts the move events a widget receives, beside whoever else watches it.
class MoveCounter : public QObject {
public:
    explicit MoveCounter(QWidget* w) { w->installEventFilter(this); }
    // Returns false so that the event goes on to the widget and its other filters; the count must
    // not change what the pane does.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Move) ++count;
        return false;
    }
    int count = 0;
};

}  // namespace

TEST_F(FrameTest, MenusToolBarsFindBoxAndProgressPane) {
    CMainFrame& f = MakeFrame();
    QList<QMenu*> menus;
    for (QAction* a : f.menuBar()->actions()) menus << a->menu();
    ASSERT_GE(menus.size(), 5);
    // The menus are addressed by their place in the bar. The title check pins place 1 to the view
    // menu; places 3 and 4 are used below for the report and tool commands.
    QMenu* view = f.MenuOfBar(1);
    EXPECT_EQ(view->title(), QStringLiteral("表示(&V)"));
    EXPECT_EQ(ZepCommandTable::Instance().Action(ZEP_ID_VIEW_FUNCTION_LIST)->text(), QStringLiteral("メソッドリスト(&F)"));
    for (unsigned id : {ZEP_ID_VIEW_SAME_ADDRESS_LIST, ZEP_ID_VIEW_LABEL_LIST, ZEP_ID_VIEW_INCLUDE_LIST, ZEP_ID_VIEW_SECTION_LIST, ZEP_ID_VIEW_VENEER_LIST, ZEP_ID_VIEW_SOURCE_LIST, ZEP_ID_VIEW_SOURCE_RELATION_GRAPH, ZEP_ID_VIEW_SOURCE_RELATION_LIST, ZEP_ID_VIEW_VAR_MATRIX})
        EXPECT_FALSE(Contains(view, id)) << id;
    // The counterpart of the loop above: without entries that must be there, an empty menu would
    // pass as well.
    for (unsigned id : {ZEP_ID_VIEW_FUNCTION_LIST, ZEP_ID_VIEW_VARIABLE_LIST, ZEP_ID_VIEW_CLASS_LIST, ZEP_ID_VIEW_CALLGRAPH, ZEP_ID_VIEW_OUTPUT}) EXPECT_TRUE(Contains(view, id)) << id;
    for (unsigned id : {ZEP_ID_REPORT_STACK_PATH, ZEP_ID_REPORT_SOURCE_RELATION2, ZEP_ID_REPORT_VAR_ACCESS}) EXPECT_FALSE(Contains(f.MenuOfBar(3), id)) << id;
    EXPECT_TRUE(Contains(f.MenuOfBar(3), ZEP_ID_REPORT_CALLGRAPH));
    EXPECT_FALSE(Contains(f.MenuOfBar(4), ZEP_ID_SELECT_ANALYSIS_FILES));
    EXPECT_TRUE(Contains(f.MenuOfBar(4), ZEP_ID_OPTIONS));
    // The default tools (editor, text comparison) stand in place of the tools button.
    ASSERT_NE(f.ToolsControl(), nullptr);
    // The tool entries share one command id, so their texts are what tells them apart.
    QStringList tools;
    for (QAction* a : f.MenuOfBar(4)->actions())
        if (a->data().toUInt() == ZEP_ID_TOOL_ENTRY) tools << a->text();
    EXPECT_EQ(tools, QStringList({"エディタ", "テキスト比較"}));

    ASSERT_NE(f.ToolBar(ZEP_TOOLBAR_STANDARD), nullptr);
    EXPECT_EQ(f.ToolBar(ZEP_TOOLBAR_STANDARD)->windowTitle(), QStringLiteral("標準"));
    // The 0 in the expected list is the separator between the project commands and the help
    // commands.
    EXPECT_EQ(Ids(f.ToolBar(ZEP_TOOLBAR_STANDARD)->actions()), (std::vector<unsigned>{ZEP_ID_PROJECT_NEW, ZEP_ID_PROJECT_OPEN, ZEP_ID_PROJECT_SAVE_AS, ZEP_ID_PROJECT_SAVE, 0, ZEP_ID_APP_ABOUT, ZEP_ID_HELP}));
    QToolBar* find = f.ToolBar(ZEP_TOOLBAR_FIND);
    EXPECT_EQ(find->windowTitle(), QStringLiteral("検索"));
    const auto findIds = Ids(find->actions());
    // Ten entries: the dialog command, the edit box, four search commands, a separator and three
    // more commands. The box at place 1 is a widget, so it is compared as a widget and left out of
    // the id comparison.
    ASSERT_EQ(findIds.size(), 10u);
    EXPECT_EQ(find->widgetForAction(find->actions()[1]), f.FindBox());
    EXPECT_EQ(findIds[0], ZEP_ID_FIND_DIALOG);
    EXPECT_EQ(std::vector<unsigned>(findIds.begin() + 2, findIds.end()),
              (std::vector<unsigned>{ZEP_ID_FIND_PREVIOUS, ZEP_ID_FIND_NEXT, ZEP_ID_FIND_MATCH_CASE, ZEP_ID_FIND_WILDCARD, 0, ZEP_ID_CALL_RELATION_SEARCH, ZEP_ID_NARROW_TARGETS, ZEP_ID_STACK_TOP_PATHS}));
    EXPECT_EQ(f.ToolBar(ZEP_TOOLBAR_FULL_SCREEN)->windowTitle(), QStringLiteral("フルスクリーン"));
    EXPECT_EQ(Ids(f.ToolBar(ZEP_TOOLBAR_FULL_SCREEN)->actions()), std::vector<unsigned>{ZEP_ID_FULL_SCREEN});
    // The find bar right of the standard bar, the full-screen bar right of it.
    EXPECT_EQ(f.toolBarArea(find), Qt::TopToolBarArea);
    EXPECT_LT(f.ToolBar(ZEP_TOOLBAR_STANDARD)->x(), find->x());
    EXPECT_LT(find->x(), f.ToolBar(ZEP_TOOLBAR_FULL_SCREEN)->x());

    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    // The width is given for 96 dpi and scales with the screen: 180 at 96 dpi, 270 at 144 dpi.
    EXPECT_EQ(f.FindBox()->width(), qRound(180 * dpi / 96.0));
    EXPECT_TRUE(f.FindBox()->isEditable());
    ASSERT_NE(f.ProgressBar(), nullptr);
    EXPECT_EQ(f.ProgressBar()->objectName(), QStringLiteral("8069"));
    EXPECT_EQ(f.ProgressBar()->parentWidget(), f.statusBar());
    // A pane comes with the view it holds, and no view has been opened in this frame.
    EXPECT_TRUE(f.findChildren<QDockWidget*>().isEmpty());
    EXPECT_EQ(f.MdiArea()->viewMode(), QMdiArea::TabbedView);
}

TEST_F(FrameTest, FindHistoryAndSwitches) {
    {
        CMainFrame& f = MakeFrame();
        EXPECT_TRUE(f.FindBox()->currentText().isEmpty());
        EXPECT_FALSE(f.m_bFindMatchCase);
        EXPECT_FALSE(f.m_bFindWildcard);
        // The switch is changed on the frame alone; it is the frame's destruction, forced by the
        // reset below, that writes it to the history. The inner block keeps the reference from
        // being used after that.
        f.m_bFindWildcard = true;
        frame.reset();
    }
    // The switches are stored as the words "true" and "false". FindParamDist holds the match-case
    // switch and FindParamWild the wildcard one.
    EXPECT_EQ(LoadHistoryString("CMainFrame::FindParamDist"), "false");
    EXPECT_EQ(LoadHistoryString("CMainFrame::FindParamWild"), "true");
    // Written before the second frame is built, because the box is filled while the frame comes
    // up; the first entry also becomes its current text.
    SaveHistoryStrings("CMainFrame::FindComboBox", {"main", "sub"});
    CMainFrame& f = MakeFrame();
    EXPECT_TRUE(f.m_bFindWildcard);
    EXPECT_EQ(f.FindBox()->currentText(), "main");
    EXPECT_EQ(f.FindBox()->count(), 2);
}

TEST_F(FrameTest, RecentProjects) {
    CMainFrame& f = MakeFrame();
    QAction* recent = ZepCommandTable::Instance().Action(ZEP_ID_RECENT_PROJECTS);
    f.BuildRecentProjectMenu();
    // With an empty history the command gets no submenu at all, not an empty one.
    EXPECT_EQ(recent->menu(), nullptr);
    // Fifteen saves, the newest first; the history keeps ten.
    for (int i = 0; i < 15; ++i) AddRecentProject(QStringLiteral("/p/proj%1").arg(i));
    // Adding a known project again moves it to the front without a second entry. The fifteen saves
    // leave 14 down to 5, so the expected order is 12, 14, 13, 11, 10, 9, 8, 7, 6, 5.
    AddRecentProject(QStringLiteral("/p/proj12"));
    QStringList newest{QStringLiteral("/p/proj12")};
    for (int i = 14; newest.size() < 10; --i)
        if (i != 12) newest << QStringLiteral("/p/proj%1").arg(i);
    f.BuildRecentProjectMenu();
    ASSERT_NE(recent->menu(), nullptr);
    const auto items = recent->menu()->actions();
    ASSERT_EQ(items.size(), 10);
    for (int i = 0; i < 10; ++i) {
        // An entry's id is the first id plus its row, which is how a chosen command finds its
        // project.
        EXPECT_EQ(items[i]->data().toUInt(), ZEP_ID_RECENT_PROJECT_FIRST + i);
        EXPECT_EQ(items[i]->text(), newest[i]);
    }
    // The project dialog's own box lists the same projects.
    CProjNewDlg dialog(false, QString(), std::nullopt, std::nullopt);
    auto* box = qobject_cast<QComboBox*>(dialog.Control(1020));
    ASSERT_NE(box, nullptr);
    QStringList listed;
    for (int i = 0; i < box->count(); ++i) listed << box->itemText(i);
    EXPECT_EQ(listed, newest);

    // A command of the menu opens the project dialog on its entry. The
    // entry's folder does not exist: the dialog says so, takes the entry out
    // of its box and stays open for the user, who cancels.
    ASSERT_FALSE(QFileInfo::exists(newest[1]));
    std::vector<QString> told;
    // Stands in for the message box, keeps its text and answers OK at once, so no second window
    // waits for a click.
    SetMessageBoxHook([&](const QString& text, unsigned) {
        told.push_back(text);
        return int(ZEP_IDOK);
    });
    QString shown;
    QStringList left;
    // The handler has to be in place before the command is triggered, because the dialog runs
    // inside trigger() and the lines after it wait for the dialog to close.
    apptest::ModalDriver driver;
    driver.When<CProjNewDlg>([&](CProjNewDlg* d) {
        // The entry leaves the box in connection with the message, so the box is read only after
        // the message has come. Read earlier, it could still list the missing folder.
        QTRY_VERIFY_WITH_TIMEOUT(!told.empty(), 10000);
        auto* open = qobject_cast<QComboBox*>(d->Control(1020));
        shown = open->currentText();
        for (int i = 0; i < open->count(); ++i) left << open->itemText(i);
        // Closes the dialog as a cancel would, which lets trigger() return.
        d->reject();
    });
    ZepCommandTable::Instance().Action(33102)->trigger();
    // The hook holds a reference to a local vector, so it is taken out before that vector goes out
    // of scope.
    SetMessageBoxHook({});
    EXPECT_EQ(shown, newest[1]) << "menu item 33102 is the second newest project";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], LoadTermString(61242)) << "the entry's folder is missing";
    // Only the chosen entry, /p/proj14, drops out; the other nine keep their order.
    QStringList rest = newest;
    rest.removeAt(1);
    EXPECT_EQ(left, rest) << "the missing folder leaves the dialog's box";
    EXPECT_EQ(ProjectMode.load(), 0) << "nothing was opened";
}

TEST_F(FrameTest, ListingFileLivesWithTheFrame) {
    const QString folder = GetProcessTempFolder();
    // The process id is part of the name, so two running programs do not share a listing file. The
    // second listing's short name carries the same number with .tmp added.
    const QString file = folder + QStringLiteral("~tempasm%1").arg(::getpid());
    {
        CMainFrame& f = MakeFrame();
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_EQ(f.ListingTable(0)->path, file);
        EXPECT_EQ(f.ListingTable(1)->shortName, QStringLiteral("~tempasm%1.tmp").arg(::getpid()));
        EXPECT_EQ(f.ExternalTools().size(), 2u);
        frame.reset();
    }
    // The file has to go together with the frame, and the folder that held it as well.
    EXPECT_FALSE(QFileInfo::exists(file));
    // Asking for the folder would make it again: look at the place itself.
    EXPECT_FALSE(QFileInfo::exists(folder));
    // The next frame gets its private folder back.
    MakeFrame();
    EXPECT_TRUE(QFileInfo::exists(file));
    // In Qt's permission flags the mask 0x0077 covers the group and other users, so a result of 0
    // means that only the owner has rights.
    EXPECT_EQ(QFileInfo(GetProcessTempFolder()).permissions() & 0x0077, 0);
}

// The standard commands show the desktop theme's icons, the others the
// drawn ones; checked on the tool bar as it is painted.
TEST_F(FrameTest, StandardCommandsShowTheThemesIcons) {
    // The expected names and pictures come from an installed icon theme, so the case stops here
    // when the theme's index file is not found.
    ASSERT_FALSE(outside::File("/usr/share/icons/Adwaita/index.theme").empty());
    CMainFrame& f = MakeFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    PumpQueued();
    const std::map<unsigned, QString> themed = {
        {ZEP_ID_PROJECT_NEW, "document-new"}, {ZEP_ID_PROJECT_OPEN, "document-open"},    {ZEP_ID_PROJECT_SAVE, "document-save"}, {ZEP_ID_PROJECT_SAVE_AS, "document-save-as"},
        {ZEP_ID_FIND_DIALOG, "edit-find"},    {ZEP_ID_FIND_PREVIOUS, "go-up"},            {ZEP_ID_FIND_NEXT, "go-down"},       {ZEP_ID_HELP, "help-contents"},
        {ZEP_ID_APP_ABOUT, "help-about"},   {ZEP_ID_FULL_SCREEN, "view-fullscreen"}};
    for (const auto& [id, name] : themed) {
        QIcon icon = ZepCommandTable::Instance().Action(id)->icon();
        EXPECT_EQ(icon.name(), name) << id;
    }
    // Match case has no entry in the theme's vocabulary, and an icon without a theme name is how a
    // drawn one is recognised.
    EXPECT_TRUE(ZepCommandTable::Instance().Action(ZEP_ID_FIND_MATCH_CASE)->icon().name().isEmpty()) << "no standard icon: drawn";

    // How far a button's painted icon is from a picture: the summed colour
    // distance over the icon's square, centred in the button.
    auto distance = [](const QImage& button, const QPixmap& picture) {
        const QImage icon = picture.toImage().convertToFormat(QImage::Format_ARGB32);
        // Centres the icon as the button does: a 16 pixel icon in a 30 pixel button starts at 7.
        const QPoint at((button.width() - icon.width()) / 2, (button.height() - icon.height()) / 2);
        const QColor background = button.pixelColor(1, 1);
        double sum = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) {
                const QColor c = icon.pixelColor(x, y);
                const double a = c.alphaF();
                const QColor want((c.red() * a + background.red() * (1 - a)), (c.green() * a + background.green() * (1 - a)),
                                  (c.blue() * a + background.blue() * (1 - a)));
                const QColor got = button.pixelColor(at + QPoint(x, y));
                sum += std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                       std::abs(got.blue() - want.blue());
            }
        return sum;
    };
    QToolBar* bar = f.ToolBar(ZEP_TOOLBAR_STANDARD);
    const QImage shot = bar->grab().toImage();
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    // The picture is also kept in the output folder, so that a failed comparison can be looked at.
    EXPECT_TRUE(shot.save(out + QStringLiteral("/toolbar.png")));
    for (unsigned id : {ZEP_ID_PROJECT_OPEN, ZEP_ID_APP_ABOUT}) {
        QAction* a = ZepCommandTable::Instance().Action(id);
        QWidget* button = bar->widgetForAction(a);
        ASSERT_NE(button, nullptr);
        const QImage painted = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QSize size = bar->iconSize();
        const double toTheme = distance(painted, QIcon::fromTheme(themed.at(id)).pixmap(size));
        // The drawn icons are resources named after the command id.
        const double toDrawn = distance(painted, QIcon(QStringLiteral(":/quarrin/icons/%1.svg").arg(id)).pixmap(size));
        // An exact match is not asked for, since the style may paint a little differently. The
        // painted icon must be more than four times nearer to the theme's picture: a distance of
        // 1000 to it needs more than 4000 to the drawn one.
        EXPECT_LT(toTheme * 4, toDrawn) << id << ": the theme's icon is not what the button shows";
    }
}

// A frame a batch keeps hidden draws its standard commands and leaves the
// theme unread; the first show of a frame (a later one too) gives them the
// theme's icons, and an icon given to a command meanwhile stays.
TEST_F(FrameTest, AHiddenFrameTakesTheThemesIconsAtItsFirstShow) {
    ASSERT_FALSE(outside::File("/usr/share/icons/Adwaita/index.theme").empty());
    // Built by hand so that the frame is loaded but not shown; the show further down is the event
    // under test.
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame(128));
    const std::map<unsigned, QString> themed = {
        {ZEP_ID_PROJECT_NEW, "document-new"}, {ZEP_ID_PROJECT_SAVE, "document-save"},
        {ZEP_ID_FIND_NEXT, "go-down"},        {ZEP_ID_APP_ABOUT, "help-about"}};
    ZepCommandTable& table = ZepCommandTable::Instance();
    for (const auto& [id, name] : themed) {
        EXPECT_TRUE(table.Action(id)->icon().name().isEmpty()) << id;
        EXPECT_FALSE(table.Action(id)->icon().isNull()) << id << ": drawn meanwhile";
        // Equal cache keys mean that the command and the registry hold the very same icon, not two
        // drawings of it.
        EXPECT_EQ(ZepIcon(id).cacheKey(), table.Action(id)->icon().cacheKey()) << id;
    }
    // The commands and the registry outlive the frame; the next frame's show takes them.
    frame.reset();
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame(128));
    // The second frame is hidden as well, so building it must not have brought in the theme's
    // icons either.
    EXPECT_TRUE(table.Action(ZEP_ID_PROJECT_NEW)->icon().name().isEmpty());
    QPixmap own(16, 16);
    own.fill(Qt::red);
    const QIcon given(own);
    // Set after loading and before the first show, the moment at which the switch to the theme's
    // icons could overwrite it.
    table.Action(ZEP_ID_FIND_DIALOG)->setIcon(given);

    frame->show();
    for (const auto& [id, name] : themed) {
        EXPECT_EQ(table.Action(id)->icon().name(), name) << id;
        EXPECT_EQ(ZepIcon(id).name(), name) << id;
    }
    // The command keeps its own red icon while the registry's entry for the same id moves on to
    // the theme's. The two are separate, so replacing one must not be taken as replacing the
    // other.
    EXPECT_EQ(table.Action(ZEP_ID_FIND_DIALOG)->icon().cacheKey(), given.cacheKey());
    EXPECT_EQ(ZepIcon(ZEP_ID_FIND_DIALOG).name(), QStringLiteral("edit-find")) << "the registry still takes the theme's";
    EXPECT_TRUE(table.Action(ZEP_ID_FIND_MATCH_CASE)->icon().name().isEmpty()) << "no standard icon: drawn";
    // A second show changes nothing.
    const qint64 shown = table.Action(ZEP_ID_PROJECT_NEW)->icon().cacheKey();
    frame->hide();
    frame->show();
    // An equal cache key shows that the icon was not even set again, which a comparison of names
    // would not notice.
    EXPECT_EQ(table.Action(ZEP_ID_PROJECT_NEW)->icon().cacheKey(), shown);
}

TEST_F(FrameTest, ProgramAndDiffViewInfoPostTheirMessages) {
    CMainFrame& f = MakeFrame();
    const QString folder = dir.filePath("work/proj");
    QDir().mkpath(folder);
    f.SetProjectFolder(folder);
    // The QFile is local, so it is closed and flushed when the lambda ends and a load that follows
    // sees all the bytes.
    auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // The length is given because the literal contains zero bytes; without it the array would end
    // after the first byte. The four bytes are the number that opens the file, which the diff load
    // below accepts as 1 and refuses as 2.
    const QByteArray one("\1\0\0\0", 4);
    // The two entries make one request, the first entry filling its first side and the second
    // entry the other. The two bytes after them do not form an entry and add nothing.
    write(ProgramViewInfoPath(folder), one + EncodeProgramViewEntry({"x", 1, true}) +
                                           EncodeProgramViewEntry({"y", 2, false}) + QByteArray("\5\0", 2));
    // The file is named after the last part of the folder path, so work/proj gives
    // proj.programviewinfo.
    EXPECT_EQ(ProgramViewInfoPath(folder), folder + "/proj.programviewinfo");
    f.LoadProgramViewInfo();
    // The waiting requests are copied before the events are pumped; after that the frame is given
    // time to handle the message that the load posted.
    const auto reopened = f.m_programViewRequests.WaitingRequests();
    ASSERT_EQ(reopened.size(), 1u);
    ASSERT_EQ(reopened[0].programViewInfo1.positions.size(), 1u);
    ASSERT_EQ(reopened[0].programViewInfo2.positions.size(), 1u);
    EXPECT_TRUE(reopened[0].programViewInfo1.build1);
    EXPECT_FALSE(reopened[0].programViewInfo2.build1);
    EXPECT_EQ(reopened[0].programViewInfo2.positions[0].line, 2);
    PumpUntil([&] { return !f.m_handledMessages.empty(); });
    EXPECT_EQ(f.m_handledMessages, std::vector<unsigned>{1288});

    // Cleared so that the check for silence below is about the diff load and not about the 1288
    // from before.
    f.m_handledMessages.clear();
    write(DiffViewInfoPath(folder), QByteArray("\2\0\0\0", 4) + EncodeDiffViewSource("a", "b", 1));
    f.LoadDiffViewInfo();
    // Whatever the load queued is delivered; a bad version posts nothing.
    PumpQueued();
    EXPECT_TRUE(f.m_handledMessages.empty());
    write(DiffViewInfoPath(folder), one + EncodeDiffViewSource("a", "b", 4));
    f.LoadDiffViewInfo();
    const auto sources = f.m_sourceDiffRequests.WaitingRequests();
    ASSERT_EQ(sources.size(), 1u);
    ASSERT_EQ(sources[0].size(), 1u);
    EXPECT_EQ(sources[0][0].line1, 5);
    // No build is open: no source node for either path.
    EXPECT_EQ(sources[0][0].node1, 0u);
    EXPECT_EQ(sources[0][0].node2, 0u);
    PumpUntil([&] { return f.m_handledMessages.size() >= 2; });
    // One loaded list leads to two messages, and their order counts: 1283 comes before 1284.
    EXPECT_EQ(f.m_handledMessages, (std::vector<unsigned>{1283, 1284}));

    // Starts with an entry so that an empty list afterwards proves the sink was called. An empty
    // file is a valid set of no rules, whereas a missing file is a failure.
    std::vector<std::string> rules{"r"};
    f.SetNodeRelationSink([&](const std::vector<std::string>& r) { rules = r; });
    write(folder + "/NodeRelation.dat", QByteArray());
    EXPECT_TRUE(f.LoadNodeRelationFile(folder + "/NodeRelation.dat"));
    EXPECT_TRUE(rules.empty());
    EXPECT_FALSE(f.LoadNodeRelationFile(folder + "/none.dat"));
}

namespace {

// The program's own templates and views, registered as main() registers
// them. The output pane is the real view that opens docked by its own
// settings with no project, so the pane cases run on it.
class RealViewsFrameTest : public RealProgramTest {
protected:
    // Finds a registered template by its resource id and returns null when there is none. The
    // document manager keeps ownership, so the pointer must not be deleted.
    static ZepDocTemplate* Template(unsigned resourceId) {
        for (const auto& t : ZepDocManager::Instance().Templates())
            if (t->ResourceId() == resourceId) return t.get();
        return nullptr;
    }
    // The frame and the output view in its pane; null when either failed.
    QDockWidget* OpenOutputPane() {
        MakeFrame();
        ZepDocTemplate* t = Template(output_ids::kOutputTemplate);
        if (!t || !t->OpenDocumentFile(QString())) return nullptr;
        PumpQueued();
        return frame->Pane(ZEP_ID_VIEW_OUTPUT);
    }
};

}  // namespace

TEST_F(RealViewsFrameTest, PaneMenu) {
    const int id = ZEP_ID_VIEW_OUTPUT;
    QDockWidget* dock = OpenOutputPane();
    ASSERT_NE(dock, nullptr) << "the output view opens docked by its own settings";
    CMainFrame& f = *frame;
    int shown = 0;
    // Captured by reference, so setting it before a call decides what the next menu answers. It
    // starts at 0, which chooses no command.
    unsigned pick = 0;
    std::map<unsigned, std::pair<bool, bool>> seen;  // id -> {enabled, checked}
    f.SetMenuChooser([&](QMenu* menu) {
        ++shown;
        seen.clear();
        // Reads the states before answering, so the map shows the menu as it was before the chosen
        // command took effect. Separators carry no id and all fall under key 0.
        for (QAction* a : menu->actions()) seen[a->data().toUInt()] = {a->isEnabled(), a->isChecked()};
        return pick;
    });
    f.ShowPaneMenu(id, QPoint(10, 10));
    EXPECT_EQ(shown, 0) << "no menu without a project";
    // Setting the global is enough for the menu to appear; these checks do not need a project to
    // be opened.
    ProjectMode = 1;
    f.SetPaneAutoHide(id, true);
    f.ShowPaneMenu(id, QPoint(10, 10));
    ASSERT_EQ(shown, 1);
    EXPECT_TRUE(seen[ZEP_ID_PANE_AUTO_HIDE].second) << "auto-hide (32796) is checked on an auto-hidden pane";
    EXPECT_FALSE(seen[ZEP_ID_PANE_FLOATING].first) << "an auto-hidden pane cannot float (32791)";
    EXPECT_FALSE(seen[ZEP_ID_PANE_DOCKING].first) << "an auto-hidden pane cannot be docked (32793)";
    // The pane leaves auto-hide first, because floating is disabled while it is hidden that way.
    f.SetPaneAutoHide(id, false);
    pick = ZEP_ID_PANE_FLOATING;
    f.ShowPaneMenu(id, QPoint(10, 10));
    EXPECT_TRUE(dock->isFloating()) << "floating (32791) floats the pane";
    EXPECT_EQ(dock->allowedAreas(), Qt::NoDockWidgetArea) << "a floating pane docks nowhere";
    EXPECT_TRUE(f.IsPaneNoDock(id));
    // The chooser still answers with floating here. The pane stays afloat, so choosing the checked
    // entry again does not toggle it back.
    f.ShowPaneMenu(id, QPoint(10, 10));
    EXPECT_TRUE(seen[ZEP_ID_PANE_FLOATING].second) << "floating is checked on the floating pane";
    EXPECT_TRUE(dock->isFloating());
    pick = ZEP_ID_PANE_DOCKING;
    f.ShowPaneMenu(id, QPoint(10, 10));
    EXPECT_FALSE(f.IsPaneNoDock(id)) << "docking (32793) lets the pane dock again";
    EXPECT_EQ(dock->allowedAreas(), Qt::AllDockWidgetAreas);
    // The command only gives the permission back, as the restored areas show; moving the pane is
    // left to the user.
    EXPECT_TRUE(dock->isFloating()) << "allowing docking does not move the pane";
}

TEST_F(RealViewsFrameTest, APaneALayoutLeftWithoutCaptionTakesItsViewsCaption) {
    CMainFrame& f = MakeFrame();
    // The layout is loaded before any view is opened, so both panes exist without a view. Pane
    // 32788 has an empty title and belongs to the output view, while 904 belongs to no view and
    // keeps what the layout gave it.
    ASSERT_TRUE(f.ExchangeLayoutLoad(QStringLiteral("<Settings><DockingPane><Summary Panes=\"2\"/>"
                                                    "<Pane-1 Id=\"32788\" Title=\"\"/>"
                                                    "<Pane-2 Id=\"904\" Title=\"keep\"/></DockingPane></Settings>"),
                                     true));
    ASSERT_NE(f.Pane(ZEP_ID_VIEW_OUTPUT), nullptr);
    ZepDocTemplate* t = Template(output_ids::kOutputTemplate);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->OpenDocumentFile(QString()), nullptr);
    PumpQueued();
    // The empty title is filled in when the view arrives in the pane, so it can be checked only
    // after the document is open and the queue has run.
    EXPECT_EQ(f.Pane(ZEP_ID_VIEW_OUTPUT)->windowTitle(), QStringLiteral("アウトプット"))
        << "the output view's own caption, the one its menu entry and tab show";
    EXPECT_EQ(f.Pane(904)->windowTitle(), QStringLiteral("keep")) << "a saved caption stays";
}

TEST_F(RealViewsFrameTest, AutoHiddenPaneTogglesClosedThenBackAutoHidden) {
    const int id = ZEP_ID_VIEW_OUTPUT;
    ASSERT_NE(OpenOutputPane(), nullptr) << "the output view opens docked by its own settings";
    CMainFrame& f = *frame;
    f.SetPaneAutoHide(id, true);
    EXPECT_TRUE(f.IsPaneAutoHidden(id));
    // The first toggle closes the pane and the second reopens it, so the auto-hide state has to
    // survive being closed.
    ASSERT_TRUE(f.ToggleViewWindow(id));
    EXPECT_TRUE(f.IsPaneClosed(id)) << "the view's command closes an auto-hidden pane";
    ASSERT_TRUE(f.ToggleViewWindow(id));
    EXPECT_TRUE(f.IsPaneAutoHidden(id)) << "the view's command brings it back as it was: auto-hidden";
    EXPECT_FALSE(f.IsPaneClosed(id));
    // Its button shows it over the client area until the focus goes elsewhere.
    QApplication::setActiveWindow(&f);
    // Puts the focus at a known place outside the pane, so that the later changes of focus are
    // real ones.
    f.FindBox()->setFocus();
    PumpQueued();
    f.PeekAutoHidden(id);
    QApplication::setActiveWindow(f.Pane(id));
    QWidget* view = f.ViewWidget(id);
    ASSERT_NE(view, nullptr);
    // The view itself may not accept the focus, so the loop settles on the first child that does.
    // Focusing a widget without a focus policy would prove nothing about the peek.
    QWidget* focusable = view;
    for (QWidget* w : view->findChildren<QWidget*>())
        if (focusable->focusPolicy() == Qt::NoFocus && w->focusPolicy() != Qt::NoFocus) focusable = w;
    ASSERT_NE(focusable->focusPolicy(), Qt::NoFocus) << "the output view has a part that takes the focus";
    focusable->setFocus();
    PumpUntil([&] { return f.Pane(id)->isVisible() && f.PeekingPane() == id; });
    EXPECT_TRUE(f.Pane(id)->isVisible()) << "a peeked pane shows while its view has the focus";
    EXPECT_EQ(f.PeekingPane(), id);
    QApplication::setActiveWindow(&f);
    f.FindBox()->setFocus();
    // The pane hides in answer to the focus change, which may arrive later, so the test waits for
    // it and then states the result.
    PumpUntil([&] { return !f.Pane(id)->isVisible(); });
    EXPECT_FALSE(f.Pane(id)->isVisible()) << "the focus elsewhere hides the peeked pane";
    EXPECT_TRUE(f.IsPaneAutoHidden(id));
    // Back into a tab: the same view, the pane closed.
    f.UndockPane(id);
    EXPECT_TRUE(f.IsInMdi(id));
    EXPECT_EQ(f.ViewWidget(id), view) << "moving into a tab keeps the view, and with it the output already written";
}

// The partial call graph is the program's own view of many windows, each
// with an observer id of its own.
TEST_F(RealViewsFrameTest, MultiViewWindowsCloseOneByOne) {
    std::string why;
    ASSERT_EQ(OpenNewProject("fw", "firmware/firmware.elf", "", &why), 0) << why;
    CMainFrame& f = *frame;
    ZepDocTemplate* t = Template(partial_graphs_ids::kPartialCallGraphTemplate);
    ASSERT_NE(t, nullptr);
    // The project opens windows of its own, so the counts below are relative to this one.
    const int before = f.MdiArea()->subWindowList().size();
    // Reads the next id without using it up, so it must be taken before the first window opens.
    // The two windows then have first and first + 1.
    const int first = ZEPViewObserver::PeekNextTemporaryId();
    ASSERT_NE(t->OpenDocumentFile(QString()), nullptr);
    ASSERT_NE(t->OpenDocumentFile(QString()), nullptr);
    ASSERT_EQ(f.MdiArea()->subWindowList().size(), before + 2) << "each partial graph opens a window of its own";
    ASSERT_TRUE(f.IsInMdi(first)) << "the first takes the next temporary id";
    ASSERT_TRUE(f.IsInMdi(first + 1)) << "the second the one after";
    // A QPointer turns null when its widget is destroyed, which is how the check below sees
    // whether closing the first window also took the second one's view.
    QPointer<QWidget> other = f.ViewWidget(first + 1);
    f.MdiChild(first)->close();
    // Waits for both facts, since the id may leave the frame's records at another moment than the
    // window leaves the area.
    PumpUntil([&] { return !f.IsInMdi(first) && f.MdiArea()->subWindowList().size() == before + 1; });
    EXPECT_FALSE(f.IsInMdi(first));
    EXPECT_FALSE(f.IsParked(first)) << "a window of many views is closed for good, not parked as a single view is";
    EXPECT_TRUE(f.IsInMdi(first + 1)) << "closing one partial graph leaves the other";
    EXPECT_TRUE(other);
    EXPECT_EQ(f.MdiArea()->subWindowList().size(), before + 1);
}

// Each MDI child's title bar pictures are the style's own, decoded once for
// all children; a child is put in the area before it takes its title, and
// its tab and caption show the view's title all the same.
TEST_F(RealViewsFrameTest, MdiChildrenShareTheTitleBarPicturesAndTakeTheirTitleInTheArea) {
    std::string why;
    ASSERT_EQ(OpenNewProject("fw", "firmware/firmware.elf", "", &why), 0) << why;
    CMainFrame& f = *frame;
    ZepDocTemplate* t = Template(partial_graphs_ids::kPartialCallGraphTemplate);
    ASSERT_NE(t, nullptr);
    // The titles the children had as the area's viewport took them.
    struct TitlesAtParenting : QObject {
        QStringList titles;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::ChildAdded)
                if (auto* child = qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(event)->child()))
                    titles << child->windowTitle();
            return false;
        }
    } watch;
    // The watch lives on the stack, so it is attached just for the two openings and removed before
    // the titles are read.
    f.MdiArea()->viewport()->installEventFilter(&watch);
    const int first = ZEPViewObserver::PeekNextTemporaryId();
    ASSERT_NE(t->OpenDocumentFile(QString()), nullptr);
    ASSERT_NE(t->OpenDocumentFile(QString()), nullptr);
    f.MdiArea()->viewport()->removeEventFilter(&watch);
    ASSERT_GE(watch.titles.size(), 2);
    for (const QString& title : watch.titles) EXPECT_TRUE(title.isEmpty()) << title.toStdString();

    QMdiSubWindow* one = f.MdiChild(first);
    QMdiSubWindow* two = f.MdiChild(first + 1);
    ASSERT_TRUE(one && two);
    auto* bar = f.MdiArea()->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    for (QMdiSubWindow* child : {one, two}) {
        const QString title = child->widget()->windowTitle();
        EXPECT_FALSE(title.isEmpty());
        EXPECT_EQ(child->windowTitle(), title);
        // subWindowList() gives the windows in creation order by default, and the tab bar follows
        // the same order, so the position in the list serves as the tab number.
        const int tab = int(f.MdiArea()->subWindowList().indexOf(child));
        EXPECT_EQ(bar->tabText(tab), title);
    }

    // A separate Fusion style supplies the reference pictures, so the comparison does not go
    // through the icons under test.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_NE(fusion, nullptr);
    // The system menu's restore, minimise, maximise and close commands.
    const std::map<int, QStyle::StandardPixmap> pictures = {{0, QStyle::SP_TitleBarNormalButton},
        {3, QStyle::SP_TitleBarMinButton}, {4, QStyle::SP_TitleBarMaxButton}, {7, QStyle::SP_TitleBarCloseButton}};
    for (const auto& [index, picture] : pictures) {
        ASSERT_GT(one->systemMenu()->actions().size(), index);
        const QIcon mine = one->systemMenu()->actions()[index]->icon();
        ASSERT_FALSE(mine.isNull()) << index;
        // Equal cache keys across two windows mean one shared icon, whereas equal pictures alone
        // would also allow each window to have its own copy.
        EXPECT_EQ(mine.cacheKey(), two->systemMenu()->actions()[index]->icon().cacheKey()) << index << ": decoded once";
        // Several sizes are compared because an icon may hold one picture for each size, and a
        // copy that lacked one would scale another and look different.
        for (int size : {10, 16, 32})
            EXPECT_EQ(mine.pixmap(size).toImage(), fusion->standardIcon(picture).pixmap(size).toImage())
                << index << " at " << size;
    }
}

// The line reaches the user in the program's own output view, which is also
// the pane whose state is saved.
TEST_F(RealViewsFrameTest, UnwritablePaneStateIsOneOutputLine) {
    ASSERT_NE(OpenOutputPane(), nullptr) << "the output view opens docked by its own settings";
    CMainFrame& f = *frame;
    auto* output = dynamic_cast<output_view*>(f.ViewWidget(ZEP_ID_VIEW_OUTPUT));
    ASSERT_NE(output, nullptr);
    // The view may hold lines from its opening, so the new line is counted from here.
    const std::size_t before = output->Lines().size();
    const QString folder = dir.filePath("p");
    // A folder where the file should be: the save cannot write it.
    ASSERT_TRUE(QDir().mkpath(folder + "/PaneVisibleState.dat"));
    // The folder exists and only the file's name is blocked by a directory, so the failure comes
    // from opening the file.
    f.SavePaneVisibleState(folder);
    ASSERT_TRUE(PumpUntil([&] { return output->Lines().size() > before; }))
        << "a pane state that cannot be written is said in the output view";
    // Whatever else the save queued is delivered: one line, not two.
    PumpQueued();
    ASSERT_EQ(output->Lines().size(), before + 1) << "one failed save, one line";
    // Joins all columns, so the check does not depend on which column carries the file name.
    QString text;
    QTreeWidgetItem* line = output->Lines().back();
    for (int c = 0; c < line->columnCount(); ++c) text += line->text(c) + u' ';
    EXPECT_TRUE(text.contains("PaneVisibleState.dat")) << "the line names the file the user can look at: "
                                                       << text.toStdString();
}

// The panes of a real project (the method list, the output) as the program
// docks them, moved about and put back by the saved layout.
TEST_F(RealViewsFrameTest, LayoutRoundTripAndSkippedPanes) {
    std::string why;
    ASSERT_EQ(OpenNewProject("fw", "firmware/firmware.elf", "", &why), 0) << why;
    CMainFrame& f = *frame;
    PumpQueued();
    QDockWidget* list = f.Pane(ZEP_ID_VIEW_FUNCTION_LIST);
    QDockWidget* output = f.Pane(ZEP_ID_VIEW_OUTPUT);
    ASSERT_NE(list, nullptr) << "a project docks its method list";
    ASSERT_NE(output, nullptr) << "a project docks its output";
    ASSERT_TRUE(output->isVisible());
    // The side is read from the running frame instead of being assumed, and the opposite one is
    // chosen so that the move is a real change.
    const Qt::DockWidgetArea listArea = f.dockWidgetArea(list);
    const Qt::DockWidgetArea elsewhere =
        listArea == Qt::LeftDockWidgetArea ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea;
    // Saved before anything moves; the three changes below are what the load has to undo.
    const QString saved = f.ExchangeLayoutSave(true);
    // A removed tool bar is hidden by Qt, which is why it is shown again after being added at the
    // bottom.
    f.removeToolBar(f.ToolBar(ZEP_TOOLBAR_FULL_SCREEN));
    f.addToolBar(Qt::BottomToolBarArea, f.ToolBar(ZEP_TOOLBAR_FULL_SCREEN));
    f.ToolBar(ZEP_TOOLBAR_FULL_SCREEN)->show();
    f.addDockWidget(elsewhere, list);
    output->hide();
    // Makes sure that the layout was really disturbed; otherwise the load would pass without doing
    // anything.
    ASSERT_EQ(f.dockWidgetArea(list), elsewhere);
    ASSERT_TRUE(f.ExchangeLayoutLoad(saved, true));
    PumpUntil([&] { return output->isVisible() && f.toolBarArea(f.ToolBar(ZEP_TOOLBAR_FULL_SCREEN)) == Qt::TopToolBarArea; });
    EXPECT_EQ(f.toolBarArea(f.ToolBar(ZEP_TOOLBAR_FULL_SCREEN)), Qt::TopToolBarArea) << "the full-screen bar goes back where it was saved";
    EXPECT_EQ(f.dockWidgetArea(list), listArea) << "the method list goes back to the side it was saved on";
    EXPECT_TRUE(output->isVisible()) << "the output was open when the layout was saved";

    // The first title has spaces around the term, so titles are trimmed before they are compared.
    // The terms are escaped because they are put into XML, and pane 904 shows that the rest of the
    // layout is still loaded.
    const QString layout = QStringLiteral(
                               "<Settings><DockingPane><Summary Panes=\"5\"/>"
                               "<Pane-1 Id=\"900\" Title=\" %1 \"/><Pane-2 Id=\"901\" Title=\"%2\"/>"
                               "<Pane-3 Id=\"902\" Title=\"未検出関数リスト1\"/><Pane-4 Id=\"903\" Title=\"未検出変数リスト1\"/>"
                               "<Pane-5 Id=\"904\" Title=\"keep\"/></DockingPane></Settings>")
                               .arg(LoadTermString(61265).toHtmlEscaped(), LoadTermString(61266).toHtmlEscaped());
    ASSERT_TRUE(f.ExchangeLayoutLoad(layout, true));
    for (int id : {900, 901, 902, 903}) EXPECT_EQ(f.Pane(id), nullptr) << id << ": a pane of one of these titles is skipped on load";
    EXPECT_NE(f.Pane(904), nullptr);
    EXPECT_FALSE(f.ExchangeLayoutLoad(QStringLiteral("<Settings><Dock"), true)) << "a truncated layout is refused";
}

// A floating pane tells the views when it moves (their pop-ups follow or
// close), except while the views are rebuilt; closing it ends the watch.
// The output view opens auto-hidden by its own settings: brought back into
// its dock first, as the user does, it floats from there.
TEST_F(RealViewsFrameTest, FloatingPaneMovesAnnounceThemselves) {
    // The notice is expected on an open channel and must be absent on a closed one, so the same
    // move is made several times: during a rebuild, after it, and again once the pane has been
    // reopened.
    const int id = ZEP_ID_VIEW_OUTPUT;
    QDockWidget* dock = OpenOutputPane();
    ASSERT_NE(dock, nullptr) << "the output view opens docked by its own settings";
    CMainFrame& f = *frame;
    f.SetPaneAutoHide(id, false);
    ASSERT_TRUE(PumpUntil([&] { return dock->isVisible(); })) << "out of auto-hide the output pane shows in its dock";
    Recorder recorder(4711);
    // Tells when Qt has delivered the move itself. Finding no notice means something only after
    // that event has arrived.
    MoveCounter moves(dock);
    // Counts afresh on every call, so a check compares the total before a move with the total
    // after it.
    auto announced = [&] { return std::count(recorder.ids.begin(), recorder.ids.end(), int(ZEP_NOTIFY_WINDOW_MOVING)); };
    dock->setFloating(true);
    ASSERT_TRUE(PumpUntil([&] { return f.WatchedFloatingPanes() == 1u; })) << "a floating pane is watched for moves";

    g_bViewsRebuilding = true;
    // Taken right before the move, because earlier moves, such as the one caused by floating, are
    // already in the count.
    int seen = moves.count;
    dock->move(dock->pos() + QPoint(15, 5));
    ASSERT_TRUE(PumpUntil([&] { return moves.count > seen; })) << "the pane's own move event came";
    EXPECT_EQ(announced(), 0) << "no move notice (53) while the views are rebuilt";

    g_bViewsRebuilding = false;
    seen = moves.count;
    dock->move(dock->pos() + QPoint(15, 5));
    ASSERT_TRUE(PumpUntil([&] { return moves.count > seen; })) << "the pane's own move event came";
    // At least one, not exactly one: the window system may split one move into several events.
    EXPECT_GE(announced(), 1) << "a floating pane's move is announced to every view (notice 53)";

    f.SetPaneOpen(id, false);
    ASSERT_TRUE(f.IsPaneClosed(id));
    EXPECT_EQ(f.WatchedFloatingPanes(), 0u) << "a closed floating pane is no longer watched";

    // Opened again by its view's command, the pane floats where it was and
    // is watched again.
    f.SetPaneOpen(id, true);
    ASSERT_TRUE(PumpUntil([&] { return dock->isVisible(); })) << "the view's command shows the pane again";
    ASSERT_TRUE(dock->isFloating());
    EXPECT_EQ(f.WatchedFloatingPanes(), 1u) << "a floating pane opened again is watched again";
    // The recorder has kept the earlier notices, so the reopened pane needs a higher total and not
    // just one above zero.
    const auto before = announced();
    seen = moves.count;
    dock->move(dock->pos() + QPoint(15, 5));
    ASSERT_TRUE(PumpUntil([&] { return moves.count > seen; })) << "the pane's own move event came";
    EXPECT_GT(announced(), before) << "the reopened floating pane's move is announced (notice 53)";
}


// The frame of a firmware project as the user first sees it, grabbed as a
// picture: every caption of the menus, bars and panes has its glyphs.
TEST_F(RealViewsFrameTest, ScreenshotShowsJapaneseGlyphs) {
    std::string why;
    ASSERT_EQ(OpenNewProject("fw", "firmware/firmware.elf", "", &why), 0) << why;
    CMainFrame& f = *frame;
    // Checks that an active window exists before asking for its state, since there may be none in
    // the first rounds of the wait.
    ASSERT_TRUE(PumpUntil([&] { return f.MdiArea()->activeSubWindow() && f.MdiArea()->activeSubWindow()->isMaximized(); }))
        << "a new project shows its front window maximised";
    PumpQueued();

    const QImage image = f.grab().toImage();
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    ASSERT_TRUE(image.save(out + QStringLiteral("/main_frame.png")));
    // Samples every third pixel in both directions, about a ninth of the picture, which is enough
    // to tell a drawn frame from a blank one.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8) << "the frame rendered blank";

    struct Caption {
        QString text;
        QFont font;
    };
    // Each text is kept with the font of the widget that shows it, because whether a glyph exists
    // depends on the font.
    std::vector<Caption> captions;
    for (QAction* a : f.menuBar()->actions()) captions.push_back({Plain(a->text()), f.menuBar()->font()});
    for (QAction* a : f.MenuOfBar(1)->actions())
        if (!a->isSeparator()) captions.push_back({Plain(a->text()), f.MenuOfBar(1)->font()});
    for (QToolBar* bar : f.findChildren<QToolBar*>()) {
        // A hidden bar is not part of what the user sees, so its texts are left out.
        if (!bar->isVisible()) continue;
        captions.push_back({bar->windowTitle(), bar->font()});
        for (QAction* a : bar->actions())
            if (!a->isSeparator() && !a->text().isEmpty()) captions.push_back({Plain(a->text()), bar->font()});
    }
    for (QDockWidget* d : f.findChildren<QDockWidget*>())
        if (d->isVisible()) captions.push_back({d->windowTitle(), d->font()});
    for (QMdiSubWindow* w : f.MdiArea()->subWindowList()) captions.push_back({w->windowTitle(), w->font()});
    bool sawJapanese = false;
    for (const auto& c : captions) {
        // Kana and the common kanji lie from U+3000 upwards: メ is U+30E1 and 表 is U+8868. Without
        // one such character the glyph check would say nothing about Japanese.
        for (QChar ch : c.text) sawJapanese = sawJapanese || ch.unicode() >= 0x3000;
        const auto glyphs = apptest::GlyphIndexes(c.text, c.font);
        EXPECT_FALSE(glyphs.empty()) << c.text.toStdString();
        // Index 0 is the glyph a font uses for a character it does not have.
        for (quint32 g : glyphs) EXPECT_NE(g, 0u) << "missing glyph in \"" << c.text.toStdString() << "\"";
    }
    EXPECT_TRUE(sawJapanese) << "the captions are Japanese: the method list is メソッドリスト";
}

// The output view moved into a tab and closed there is parked, not
// destroyed: opened again it is the same view, scrolled where it was.
TEST_F(RealViewsFrameTest, ClosedSingleViewComesBackTheSame) {
    const int id = ZEP_ID_VIEW_OUTPUT;
    ASSERT_NE(OpenOutputPane(), nullptr) << "the output view opens docked by its own settings";
    CMainFrame& f = *frame;
    f.UndockPane(id);
    ASSERT_TRUE(f.IsInMdi(id)) << "the output view moves into a tab";
    auto* output = dynamic_cast<output_view*>(f.ViewWidget(id));
    ASSERT_NE(output, nullptr);
    const std::size_t before = output->Lines().size();
    // Far more lines than the view can show at once, so that there is a scroll position to
    // remember.
    for (int i = 0; i < 200; ++i) SendOutputMessageList(QStringLiteral("行 %1").arg(i), 3);
    ASSERT_TRUE(PumpUntil([&] { return output->Lines().size() >= before + 200; })) << "200 lines reach the output view";
    QScrollBar* bar = output->Lines().back()->treeWidget()->verticalScrollBar();
    // A scroll bar clamps a value above its maximum, so the range has to reach 37 before 37 can be
    // set.
    ASSERT_TRUE(PumpUntil([&] { return bar->maximum() >= 37; })) << "200 lines scroll";
    bar->setValue(37);
    f.MdiChild(id)->close();
    ASSERT_TRUE(PumpUntil([&] { return f.IsParked(id); })) << "a closed single view is parked";
    // No project is open, so the output was the only window of the area and closing its tab leaves
    // the list empty.
    EXPECT_TRUE(f.MdiArea()->subWindowList().isEmpty());
    ASSERT_TRUE(f.ToggleViewWindow(id)) << "the view's command opens it again";
    EXPECT_TRUE(f.IsInMdi(id)) << "in the tab it was closed from";
    // The comparison of pointers shows that the view was kept and not built anew; the line count
    // and the scroll position confirm that its contents came along.
    EXPECT_EQ(f.ViewWidget(id), output) << "the same view, with the output it had";
    EXPECT_EQ(output->Lines().size(), before + 200);
    EXPECT_EQ(bar->value(), 37) << "scrolled where it was";
    EXPECT_FALSE(f.ToggleViewWindow(4242)) << "no view has the id 4242";
}

// Each pane of a firmware project where its view asks to be docked.
TEST_F(RealViewsFrameTest, DockPlacement) {
    std::string why;
    ASSERT_EQ(OpenNewProject("fw", "firmware/firmware.elf", "", &why), 0) << why;
    CMainFrame& f = *frame;
    PumpQueued();
    struct Case {
        int id;
        const char* what;
        Qt::DockWidgetArea area;
        // The view id whose tab group the pane must share. 0 stands for no such demand and skips
        // that check.
        int tabbedWith;
    };
    const Case cases[] = {
        {ZEP_ID_VIEW_FUNCTION_LIST, "the method list", Qt::RightDockWidgetArea, 0},
        {ZEP_ID_VIEW_VARIABLE_LIST, "the field list", Qt::RightDockWidgetArea, ZEP_ID_VIEW_FUNCTION_LIST},
        {ZEP_ID_VIEW_CLASS_LIST, "the class (source) list", Qt::RightDockWidgetArea, ZEP_ID_VIEW_FUNCTION_LIST},
        {ZEP_ID_VIEW_EVENT_HANDLER_LIST, "the event handler list", Qt::RightDockWidgetArea, ZEP_ID_VIEW_FUNCTION_LIST},
        {ZEP_ID_VIEW_OUTPUT, "the output", Qt::BottomDockWidgetArea, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDockWidget* pane = f.Pane(c.id);
        ASSERT_NE(pane, nullptr) << c.id << " is a pane";
        EXPECT_EQ(f.dockWidgetArea(pane), c.area) << "the side its view asks for";
        if (c.tabbedWith)
            EXPECT_TRUE(f.tabifiedDockWidgets(f.Pane(c.tabbedWith)).contains(pane))
                << "a tab of the group its view attaches to (" << c.tabbedWith << ")";
    }
    EXPECT_TRUE(f.IsInMdi(ZEP_ID_VIEW_CALLGRAPH)) << "the whole call graph is a tab of the client area, not a pane";
}

TEST_F(RealViewsFrameTest, RestoreMdiChildren) {
    // The windows of the client area: the whole call graph, the class
    // relation graph, the class inheritance diagram.
    const int windows[] = {ZEP_ID_VIEW_CALLGRAPH, ZEP_ID_VIEW_CLASS_RELATION_GRAPH, ZEP_ID_VIEW_CLASS_HIERARCHY};
    {
        CMainFrame& f = MakeFrame();
        // An empty list stands for a project without a saved layout, so the frame falls back on
        // its own choice of windows.
        f.RestoreMDIChildren({});
        ASSERT_TRUE(PumpUntil([&] { return f.MdiArea()->activeSubWindow() && f.MdiArea()->activeSubWindow()->isMaximized(); }))
            << "with no saved layout the front window is maximised";
        for (int id : windows) {
            EXPECT_TRUE(f.IsInMdi(id)) << id << " opens in a tab with no saved layout";
            EXPECT_TRUE(f.IsMaximisedChild(id)) << id;
        }
        // The two relation lists are bottom panes, tabs of the output's group.
        for (int id : {ZEP_ID_VIEW_SOURCE_RELATION_LIST, ZEP_ID_VIEW_CLASS_RELATION_LIST}) {
            // These two ids are panes although their names resemble those of the graphs above, so
            // both facts are checked: there is a pane, and there is no tab.
            QDockWidget* pane = f.Pane(id);
            ASSERT_NE(pane, nullptr) << id << " is a pane";
            EXPECT_FALSE(f.IsInMdi(id)) << id;
            EXPECT_EQ(f.dockWidgetArea(pane), Qt::BottomDockWidgetArea) << id;
            EXPECT_TRUE(f.tabifiedDockWidgets(f.Pane(ZEP_ID_VIEW_OUTPUT)).contains(pane)) << id;
        }
    }
    // The second half needs a fresh frame, because the windows opened above would hide what the
    // saved records do. The reference is taken again afterwards, since the old one ended with its
    // block.
    RestartProgram();
    CMainFrame& f = *frame;
    // The order of the records is part of the layout, and the first one is to be in front. The
    // last member tells whether the window is open: the third record has false there and ends up
    // parked.
    std::vector<MDIChildInfo> records(3);
    records[0] = {QRect(), true, "クラス関連グラフ", ZEP_ID_VIEW_CLASS_RELATION_GRAPH, true};
    records[1] = {QRect(), true, "全体コールグラフ", ZEP_ID_VIEW_CALLGRAPH, true};
    records[2] = {QRect(), true, "クラス継承図", ZEP_ID_VIEW_CLASS_HIERARCHY, false};
    f.RestoreMDIChildren(records);
    // The child is tested first, because a missing child and no active window are both null and
    // would compare as equal.
    ASSERT_TRUE(PumpUntil([&] { return f.MdiChild(ZEP_ID_VIEW_CLASS_RELATION_GRAPH) && f.MdiArea()->activeSubWindow() == f.MdiChild(ZEP_ID_VIEW_CLASS_RELATION_GRAPH); }))
        << "the first window of the layout is the front one";
    EXPECT_TRUE(f.IsParked(ZEP_ID_VIEW_CLASS_HIERARCHY)) << "a window the layout keeps closed is parked";
    EXPECT_TRUE(f.IsInMdi(ZEP_ID_VIEW_CALLGRAPH));
}

// A call relation search's answer opens the result pane it names and no other.
TEST_F(RealViewsFrameTest, SearchResultOpensThePaneItNames) {
    std::string why;
    ASSERT_EQ(OpenNewProject("fw", "firmware/firmware.elf", "", &why), 0) << why;
    CMainFrame& f = *frame;
    PumpQueued();
    const int a = call_relation_search_ids::kResultAObserver, b = call_relation_search_ids::kResultBObserver;
    struct Case {
        std::int32_t resultWindow;
        int opened, closed;
    } cases[] = {{0, a, b}, {1, b, a}};
    for (const Case& c : cases) {
        // Both panes are closed before each round, so a pane that is open afterwards was opened by
        // this answer and not by the round before.
        for (int id : {a, b}) ASSERT_TRUE(f.SetPaneOpen(id, false)) << id;
        std::any p = SZEPNotify_SearchCallRelationResultParm{};
        // A cast to a reference edits the value inside the std::any; a cast by value would change
        // a copy and the answer would keep its default.
        std::any_cast<SZEPNotify_SearchCallRelationResultParm&>(p).resultWindow = c.resultWindow;
        ZEPSubject::Instance().Notify(ZEP_NOTIFY_SEARCH_CALL_RELATION_RESULT, p, ZEP_OBSERVER_MAINFRAME, false,
                                      ZEP_DELIVER_HERE);
        ASSERT_TRUE(PumpUntil([&] { return !f.IsPaneClosed(c.opened); })) << c.resultWindow;
        EXPECT_TRUE(f.IsPaneClosed(c.closed)) << c.resultWindow;
    }
}

// The pane states a project keeps in PaneVisibleState.dat.
TEST_F(RealViewsFrameTest, PaneVisibleStateFile) {
    std::string why;
    ASSERT_EQ(OpenNewProject("fw", "firmware/firmware.elf", "", &why), 0) << why;
    CMainFrame& f = *frame;
    PumpQueued();
    // One pane is closed on purpose, so that the file has to tell closed from open and cannot pass
    // with one value for all.
    f.SetPaneOpen(ZEP_ID_VIEW_VARIABLE_LIST, false);
    const QString folder = dir.filePath("proj/a");
    ASSERT_TRUE(f.SavePaneVisibleState(folder));
    QFile file(folder + "/PaneVisibleState.dat");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<PaneStateRecord> saved;
    ASSERT_TRUE(DecodePaneVisibleState(file.readAll(), saved));
    file.close();
    std::map<int, PaneStateRecord> byId;
    // Records with the same id would fall together in the map, so the equal size below also shows
    // that no pane was written twice.
    for (const auto& r : saved) byId[int(r.id)] = r;
    EXPECT_EQ(byId.size(), f.PaneIds().size()) << "one record for each pane of the frame";
    // Checked before the lookups, because operator[] on a std::map would add a default record for
    // a missing id and hide the gap.
    ASSERT_TRUE(byId.count(ZEP_ID_VIEW_VARIABLE_LIST) && byId.count(ZEP_ID_VIEW_FUNCTION_LIST) && byId.count(ZEP_OBSERVER_RECURSIVE_LIST));
    EXPECT_FALSE(byId[ZEP_ID_VIEW_VARIABLE_LIST].open) << "the field list was closed";
    EXPECT_TRUE(byId[ZEP_ID_VIEW_FUNCTION_LIST].open) << "the method list is open";
    EXPECT_TRUE(byId[ZEP_ID_VIEW_FUNCTION_LIST].selected) << "and the front tab of its group";
    EXPECT_FALSE(byId[ZEP_OBSERVER_RECURSIVE_LIST].open) << "a new project leaves the recursive method list closed";

    // Loading: closed and open states first, selected panes shown after.
    QFile edit(folder + "/PaneVisibleState.dat");
    ASSERT_TRUE(edit.open(QIODevice::WriteOnly));
    // The records reverse the state saved above: the method list closed, the field list open and
    // selected. The id 777 belongs to no pane and must be passed over.
    edit.write(EncodePaneVisibleState({{ZEP_ID_VIEW_FUNCTION_LIST, false, false}, {ZEP_ID_VIEW_VARIABLE_LIST, true, true}, {777, true, false}}));
    // Closed before the load, so that the bytes are in the file when the frame reads it.
    edit.close();
    f.LoadPaneVisibleState(folder);
    EXPECT_TRUE(f.IsPaneClosed(ZEP_ID_VIEW_FUNCTION_LIST)) << "the method list closed as the file says";
    EXPECT_FALSE(f.IsPaneClosed(ZEP_ID_VIEW_VARIABLE_LIST)) << "the field list open as the file says";
    EXPECT_TRUE(PumpUntil([&] { return PaneTabInFront(f, f.Pane(ZEP_ID_VIEW_VARIABLE_LIST)); })) << "the selected field list is the front tab";
    EXPECT_EQ(f.Pane(777), nullptr) << "a record of no pane makes none";
    f.LoadPaneVisibleState(dir.filePath("missing"));
    EXPECT_TRUE(f.IsPaneClosed(ZEP_ID_VIEW_FUNCTION_LIST)) << "no file: nothing changes";
}

// The views the user has in front, their captions, and the pane menu on a
// real pane of a firmware project.
TEST_F(RealViewsFrameTest, DockedViewIdsAndCaptions) {
    std::string why;
    ASSERT_EQ(OpenNewProject("fw", "firmware/firmware.elf", "", &why), 0) << why;
    CMainFrame& f = *frame;
    PumpQueued();
    ASSERT_TRUE(f.IsPaneAutoHidden(ZEP_ID_VIEW_OUTPUT)) << "the output opens auto-hidden by its own settings";
    std::vector<int> ids;
    // The list holds the front pane of a tab group first and the active client-area window after
    // it.
    f.GetDockedViewIds(ids);
    EXPECT_EQ(ids, (std::vector<int>{ZEP_ID_VIEW_FUNCTION_LIST, ZEP_ID_VIEW_CALLGRAPH}))
        << "the method list in front of its tab group, then the active window (the whole call graph); "
           "not the auto-hidden output, nor the lists behind the method list's tab";
    f.ShowPaneWindow(ZEP_ID_VIEW_VARIABLE_LIST);
    ASSERT_TRUE(PumpUntil([&] { return PaneTabInFront(f, f.Pane(ZEP_ID_VIEW_VARIABLE_LIST)); }));
    // Emptied before it is used again, so the result does not depend on whether the call appends
    // or replaces.
    ids.clear();
    f.GetDockedViewIds(ids);
    EXPECT_EQ(ids, (std::vector<int>{ZEP_ID_VIEW_VARIABLE_LIST, ZEP_ID_VIEW_CALLGRAPH})) << "the field list brought to the front takes the method list's place";
    QString caption = "x";
    EXPECT_TRUE(f.GetViewCaption(ZEP_ID_VIEW_CALLGRAPH, caption)) << "a window of the client area has a caption of its own";
    EXPECT_EQ(caption, QStringLiteral("全体コールグラフ"));
    // False does not mean that nothing was found: for a pane the text is still filled in. The
    // unknown id below also gives false but leaves the text alone, so a caller must look at both.
    EXPECT_FALSE(f.GetViewCaption(ZEP_ID_VIEW_FUNCTION_LIST, caption)) << "a pane's caption is its pane's";
    EXPECT_EQ(caption, QStringLiteral("メソッドリスト"));
    caption = "unchanged";
    EXPECT_FALSE(f.GetViewCaption(1234, caption));
    EXPECT_EQ(caption, "unchanged") << "no view has the id 1234";
    // Pane menu: hide (32797) closes, the first entry (32799) moves the view into a tab.
    unsigned pick = ZEP_ID_PANE_HIDE;
    f.SetMenuChooser([&](QMenu*) { return pick; });
    f.ShowPaneMenu(ZEP_ID_VIEW_FUNCTION_LIST, QPoint());
    EXPECT_TRUE(f.IsPaneClosed(ZEP_ID_VIEW_FUNCTION_LIST)) << "hide closes the method list";
    // The hide above closed the pane, so it is opened again before the menu is used to move it
    // into a tab.
    f.SetPaneOpen(ZEP_ID_VIEW_FUNCTION_LIST, true);
    pick = ZEP_ID_TOGGLE_DOCKING;
    // Remembered before the move, to show that the view goes over to the tab and is not built
    // again there.
    QWidget* view = f.ViewWidget(ZEP_ID_VIEW_FUNCTION_LIST);
    f.ShowPaneMenu(ZEP_ID_VIEW_FUNCTION_LIST, QPoint());
    EXPECT_TRUE(f.IsInMdi(ZEP_ID_VIEW_FUNCTION_LIST)) << "the method list moves into a tab";
    EXPECT_EQ(f.ViewWidget(ZEP_ID_VIEW_FUNCTION_LIST), view) << "the same view";
}

TEST_F(RealViewsFrameTest, ABatchsCloseWritesTheHistoryOnceTheFrameIsGone) {
    std::string why;
    ASSERT_EQ(OpenNewProject("p", "firmware/firmware.elf", "", &why), 0) << why;
    // The close comes next, and the graph of the new project should be finished by then.
    WaitForTheOpenGraph();
    const QString folder = ProjectManager::Instance().GetOption(opt::kProjectFolder);
    const std::string history = zep_history::GetHistoryIniPath().toStdString();
    // Another project saved earlier, so that this save's recent project changes the file.
    AddRecentProject(QStringLiteral("/p/earlier"));
    // The inode shows when the file was written: a write puts a new file in place of the old one,
    // so an unchanged number means that nothing has been written yet.
    struct stat before {};
    ASSERT_EQ(::stat(history.c_str(), &before), 0);
    // The wildcard switch is saved when the frame goes, so it has to arrive in the file together
    // with the recent project held back by the close.
    frame->m_bFindWildcard = true;
    frame->m_nBatchMode = 1;
    EXPECT_TRUE(frame->OnClose());
    struct stat saved {};
    ASSERT_EQ(::stat(history.c_str(), &saved), 0);
    EXPECT_EQ(saved.st_ino, before.st_ino) << "the save's recent project waits for the windows";
    // A value that waits to be written is already visible to readers in this process, although the
    // file on disk still has the older contents.
    EXPECT_EQ(LoadRecentProjects().value(0), folder) << "and is read back while it waits";
    frame.reset();
    // The batch's write is done on the writer thread.
    platform::WaitForProfileWrites(history);
    struct stat gone {};
    ASSERT_EQ(::stat(history.c_str(), &gone), 0);
    EXPECT_NE(gone.st_ino, before.st_ino);
    platform::ProfileFile file(history);
    // Read from the file itself and not through the history functions, which could answer from
    // values still waiting. The project just closed comes first and the earlier one moves to
    // second place.
    EXPECT_EQ(file.GetString("CProjNewDlg::m_cComboProjKizon", "Item0"), folder.toStdString());
    EXPECT_EQ(file.GetString("CProjNewDlg::m_cComboProjKizon", "Item1"), "/p/earlier");
    EXPECT_EQ(file.GetString("CMainFrame::FindParamWild", "GenericStr"), "true");
}
