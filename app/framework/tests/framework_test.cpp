/*
 * Checks the framework's texts, message boxes, event handling, window messages and commands
 * without a user: boxes are answered by their default or by a hook, menus are "opened" by emitting
 * their signal, and queued messages run when a test calls processEvents. The log sink, the box
 * hook and the command table outlive a single test, and the callbacks given to them capture locals
 * by reference. The tests therefore reset them before they end, and a new test that installs one
 * must do the same.
 */
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_application.h"
#include "framework/zep_messages.h"
#include "logging/log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <chrono>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The fourth row needs two of the swaps in one text, which shows that the loop goes on after its
// first hit. The last two rows must come back unchanged and report false.
TEST(TermSwap, DotNetWording) {
    struct Case {
        QString in, out;
        bool changed;
    } cases[] = {
        {"関数リスト", "メソッドリスト", true},
        {"グローバル変数", "グローバルフィールド", true},
        {"クラスリスト", "クラス(ソース)リスト", true},
        {"関数と変数", "メソッドとフィールド", true},
        {"abc", "abc", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        QString text = c.in;
        EXPECT_EQ(ApplyTermSwap(text), c.changed) << c.in.toStdString();
        EXPECT_EQ(text, c.out);
    }
}

TEST(StringTable, TextsByNumber) {
    // These expectations are tied to the wording in the string table, so an edit of these texts
    // there must be made here too.
    EXPECT_EQ(LoadResString(61264), "工事中");
    EXPECT_EQ(LoadResString(306), "編集");
    EXPECT_EQ(LoadResString(61268), "  シンボル分析完了時間　　: %lf秒");
    // The table holds a backslash and an n here, which loading turns into a real line break; the
    // %s is left for the caller to fill.
    EXPECT_EQ(LoadResString(61267), "Project : %s\nパフォーマンス") << "escapes are read";
    // A number without a text (1 is an option caption now).
    EXPECT_FALSE(HasResString(65000));
    // An unknown number and an empty text look alike through LoadResString; only HasResString
    // tells them apart.
    EXPECT_TRUE(LoadResString(65000).isEmpty());
    EXPECT_EQ(LoadResString(9075).count(QStringLiteral("\r\n")), 1) << "escapes of carriage returns are read";
}

TEST(MessageBox, WithoutScreenReturnsDefaultAnswer) {
    std::vector<std::string> lines;
    qlog::SetTestSink([&](int, std::string_view t) { lines.emplace_back(t); });
    // Without a default-button flag the first button answers: OK, or Yes of Yes/No. DEFBUTTON2
    // moves the answer to No or Cancel, and DEFBUTTON3 to the third button, Cancel.
    EXPECT_EQ(ZepMessageBox(QStringLiteral("x"), ZEP_MB_OK), ZEP_IDOK);
    EXPECT_EQ(ZepMessageBox(QStringLiteral("x"), ZEP_MB_YESNO), ZEP_IDYES);
    EXPECT_EQ(ZepMessageBox(QStringLiteral("x"), ZEP_MB_YESNO | ZEP_MB_DEFBUTTON2), ZEP_IDNO);
    EXPECT_EQ(ZepMessageBox(QStringLiteral("x"), ZEP_MB_OKCANCEL | ZEP_MB_DEFBUTTON2), ZEP_IDCANCEL);
    EXPECT_EQ(ZepMessageBox(QStringLiteral("x"), ZEP_MB_YESNOCANCEL | ZEP_MB_DEFBUTTON3), ZEP_IDCANCEL);
    // The unsigned literal picks the overload that takes a string number. It is the last box
    // shown, so its loaded text must be the last line logged.
    EXPECT_EQ(ZepMessageBox(61257u), ZEP_IDOK);
    qlog::ResetForTest();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "MessageBox: レポートが作成できませんでした。");
}

TEST(MessageBox, HookAnswers) {
    QString seen;
    SetMessageBoxHook([&](const QString& text, unsigned) {
        seen = text;
        // No differs from the default answer of a Yes/No box, which is Yes, so the result can only
        // have come from the hook.
        return ZEP_IDNO;
    });
    EXPECT_EQ(ZepMessageBox(61264u, ZEP_MB_YESNO), ZEP_IDNO);
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(seen, "工事中");
}

namespace {

// Throws from inside event(), before the base class sees the event, the way a faulty handler
// would.
class Thrower : public QObject {
public:
    std::function<void()> what;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) what();
        return QObject::event(e);
    }
};

// Records each message with the thread it ran on and answers wParam + lParam, so a sender can
// check that the result belongs to its own call.
class Receiver : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override {
        calls.push_back({message, wParam, lParam, std::this_thread::get_id()});
        *result = static_cast<std::intptr_t>(wParam) + lParam;
        return true;
    }
    struct Call {
        unsigned message;
        std::uintptr_t w;
        std::intptr_t l;
        std::thread::id thread;
    };
    std::vector<Call> calls;
};

}  // namespace

TEST(Application, NotifyCatchesWhatEscapesAHandler) {
    std::vector<std::string> lines;
    std::vector<QString> boxes;
    qlog::SetTestSink([&](int, std::string_view t) { lines.emplace_back(t); });
    SetMessageBoxHook([&](const QString& text, unsigned) {
        boxes.push_back(text);
        return ZEP_IDOK;
    });
    Thrower t;
    QEvent e(QEvent::User);
    t.what = [] { throw std::bad_alloc(); };
    // The exception must not reach the test: sendEvent returns false, as for an event nobody
    // handled.
    EXPECT_FALSE(QCoreApplication::sendEvent(&t, &e));
    t.what = [] { throw std::runtime_error("boom"); };
    EXPECT_FALSE(QCoreApplication::sendEvent(&t, &e));
    // An int derives from no exception class, so only a catch-all handler can stop it.
    t.what = [] { throw 5; };
    EXPECT_FALSE(QCoreApplication::sendEvent(&t, &e));
    SetMessageBoxHook(nullptr);
    qlog::ResetForTest();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("CMemoryException on[QObject(", 0), 0u) << lines[0];
    // 1000 is the value of QEvent::User, the type of the event sent.
    EXPECT_NE(lines[0].find(")] msg[1000] wParam[0] lParam[0] time[0] pt["), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("boom"), std::string::npos);
    // One box for each of the three throws, in the order thrown, so the second carries the
    // runtime_error's text.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_TRUE(boxes[1].contains("boom"));
}

TEST(WindowMessages, PostIsQueuedAndSendIsDirectOrBlocking) {
    Receiver r;
    EXPECT_TRUE(PostZepMessage(&r, ZEP_WM_FRAME_BATCH_STEP, 1, 2));
    // Nothing may arrive before the event loop runs; a direct call would already have left an
    // entry here.
    EXPECT_TRUE(r.calls.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].message, 1286u);

    // On the receiver's own thread the call is direct: the answer 3 + 4 = 7 is there without
    // processEvents.
    EXPECT_EQ(SendZepMessage(&r, ZEP_WM_FRAME_VIEW_UPDATE, 3, 4), 7);
    ASSERT_EQ(r.calls.size(), 2u);

    std::intptr_t answer = 0;
    bool done = false;
    // From another thread the send waits for the receiver's thread, so this one must keep running
    // events until the third call arrives; joining first would leave both waiting for each other.
    // The limit ends the loop if the message never comes.
    std::thread worker([&] {
        answer = SendZepMessage(&r, ZEP_WM_FRAME_VIEW_UPDATE, 5, 6);
        done = true;
    });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (r.calls.size() < 3 && std::chrono::steady_clock::now() < limit) QCoreApplication::processEvents();
    // After the join, answer and done can be read without a lock, since the worker has finished
    // writing them.
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(answer, 11);
    ASSERT_EQ(r.calls.size(), 3u);
    // The handler ran on the receiver's thread, not on the worker that sent the message.
    EXPECT_EQ(r.calls[2].thread, std::this_thread::get_id());

    // A QObject that is no ZepWndMsgReceiver: the post is refused and the send answers 0.
    QObject plain;
    EXPECT_FALSE(PostZepMessage(&plain, 1286));
    EXPECT_EQ(SendZepMessage(&plain, 1286), 0);
}

// A touch of the dead receiver is a use after free, which the sanitizer
// build (make check-sanitize) stops: a use-after-free report, or a SEGV when
// the first touch is libstdc++'s dynamic_cast reading the vtable pointer
// ASan's allocator overwrote. The live receiver's message, posted behind the
// dead one's, shows that the queue was run.
TEST(WindowMessages, PostToReceiverDestroyedBeforeTheLoopIsDropped) {
    // Writes to a log outside the receiver, so that a message delivered to either one is still on
    // record after the first is deleted.
    struct Logged : Receiver {
        std::vector<unsigned>* log = nullptr;
        bool OnWndMsg(unsigned message, std::uintptr_t w, std::intptr_t l, std::intptr_t* result) override {
            log->push_back(message);
            return Receiver::OnWndMsg(message, w, l, result);
        }
    };
    std::vector<unsigned> log;
    auto* dead = new Logged;
    dead->log = &log;
    Logged live;
    live.log = &log;
    EXPECT_TRUE(PostZepMessage(dead, ZEP_WM_FRAME_BATCH_STEP));
    EXPECT_TRUE(PostZepMessage(&live, ZEP_WM_FRAME_VIEW_UPDATE));
    delete dead;
    QCoreApplication::processEvents();
    // Exactly one entry: the dead receiver's message would have stood before it.
    EXPECT_EQ(log, std::vector<unsigned>{ZEP_WM_FRAME_VIEW_UPDATE});
    ASSERT_EQ(live.calls.size(), 1u);
}

#include "framework/command_actions.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

TEST(Commands, MenusByNumberShareOneActionPerId) {
    auto& table = ZepCommandTable::Instance();
    // The table is one instance shared by all tests, so handlers and rules left by another test
    // are cleared first.
    table.Clear();
    int copies = 0;
    table.SetHandler(ZEP_ID_EDIT_COPY, [&] { ++copies; });
    bool projectOpen = false;
    // Reads projectOpen by reference at each run, so changing the variable below changes what the
    // next opening of the menu shows.
    table.SetUpdateRule(ZEP_ID_EDIT_COPY, [&](ZepCmdUI& ui) { ui.enabled = projectOpen; });

    // The caller owns the loaded menu. Number 119 holds a single entry, whose submenu carries the
    // commands.
    std::unique_ptr<QMenu> menu(table.LoadMenu(119));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    QMenu* edit = menu->actions()[0]->menu();
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->actions().size(), 3);
    QAction* copy = edit->actions()[1];
    // The menu holds the table's own action, not a copy, so its enabled state is the one the
    // table's rule sets.
    EXPECT_EQ(copy, table.Action(ZEP_ID_EDIT_COPY));
    EXPECT_EQ(copy->text(), "コピー(&C)");
    EXPECT_EQ(copy->shortcut(), QKeySequence("Ctrl+C"));
    EXPECT_EQ(edit->actions()[0]->data().toUInt(), ZEP_ID_EDIT_CUT);

    // Stands for the user opening the menu; the rules run on this signal.
    emit edit->aboutToShow();
    EXPECT_FALSE(copy->isEnabled()) << "rules run before a menu opens";
    projectOpen = true;
    emit edit->aboutToShow();
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    EXPECT_EQ(copies, 1);

    // The same command with another caption in another menu still runs it.
    int toggles = 0;
    table.SetHandler(ZEP_ID_TOGGLE_DOCKING, [&] { ++toggles; });
    std::unique_ptr<QMenu> panes(table.LoadMenu(313)), tabs(table.LoadMenu(317));
    ASSERT_TRUE(panes && tabs);
    QAction* fromTabs = tabs->actions()[0]->menu()->actions()[0];
    // One command under two captions: each menu keeps its own wording, while the trigger reaches
    // the handler set for the shared id.
    EXPECT_EQ(fromTabs->text(), "MDI子ウィンドウからドッキング可能ビューへ(&M)");
    EXPECT_EQ(panes->actions()[0]->menu()->actions()[0]->text(), "ドッキング可能ビューからMDI子ウィンドウへ(&M)");
    fromTabs->trigger();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(table.LoadMenu(9999), nullptr);
    table.Clear();
}

TEST(Commands, ToolBarsAndTheirRules) {
    auto& table = ZepCommandTable::Instance();
    table.Clear();
    // The 0 in the list stands for a separator, not a command.
    EXPECT_EQ(ZepCommandTable::ToolBarCommands(ZEP_TOOLBAR_STANDARD),
              (std::vector<unsigned>{ZEP_ID_PROJECT_NEW, ZEP_ID_PROJECT_OPEN, ZEP_ID_PROJECT_SAVE_AS, ZEP_ID_PROJECT_SAVE, 0, ZEP_ID_APP_ABOUT, ZEP_ID_HELP}));
    // The second number is the string table's text for the bar's title.
    std::unique_ptr<QToolBar> bar(table.MakeToolBar(ZEP_TOOLBAR_FIND, 61260));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->windowTitle(), "検索");
    ASSERT_EQ(bar->actions().size(), 10);
    EXPECT_TRUE(bar->actions()[6]->isSeparator());
    // A QAction ignores setChecked until it is checkable, so this must come before the rule that
    // checks it is run.
    table.SetCheckable(ZEP_ID_FIND_MATCH_CASE, true);
    table.SetUpdateRule(ZEP_ID_FIND_MATCH_CASE, [](ZepCmdUI& ui) {
        ui.enabled = false;
        ui.checked = true;
    });
    // A tool bar has no opening signal as a menu has, so its rules are run by this call.
    table.UpdateToolBars();
    EXPECT_FALSE(table.Action(ZEP_ID_FIND_MATCH_CASE)->isEnabled());
    EXPECT_TRUE(table.Action(ZEP_ID_FIND_MATCH_CASE)->isChecked());
    bar.reset();
    table.Clear();
}
