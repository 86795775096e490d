/*
 * Checks how the modal close dialog ends and what it shows. A helper runs the dialog, performs one
 * user action from inside the modal loop, and returns the modal result paired with the answer
 * field; a table of actions goes through it. A second test shows the dialog without a modal loop
 * to check its texts and save a picture.
 */
#include "shell/close_dlg.h"

#include "app/tests/support/event_wait.h"

#include <QCloseEvent>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the dialog modally and does the action once it is shown and active.
// An action that does not end the dialog fails the case: after a bound the
// dialog is ended with -1 instead of waiting forever.
std::pair<int, int> RunDialog(const std::function<void(CCloseMainDlg&)>& action) {
    CCloseMainDlg dlg;
    // Both timers must be set before DoModal, which blocks; its event loop fires them. With the
    // dialog as context, a timer still pending when the dialog is destroyed never runs.
    QTimer::singleShot(0, &dlg, [&] {
        dlg.activateWindow();
        // If the window is not active within 5 s the action is skipped, and the 10 s timer ends
        // the dialog with -1.
        if (QTest::qWaitForWindowActive(&dlg, 5000)) action(dlg);
    });
    QTimer::singleShot(10000, &dlg, [&] {
        if (dlg.isVisible()) dlg.done(-1);
    });
    const int result = dlg.DoModal();
    return {result, dlg.answer};
}

}  // namespace

TEST(CloseMainDlg, EveryWayOutIsAcceptedAndTheAnswerTellsThemApart) {
    struct Case {
        const char* name;
        std::function<void(CCloseMainDlg&)> action;
        int answer;
    } cases[] = {
        {"escape", [](CCloseMainDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 0},
        {"close box", [](CCloseMainDlg& d) { d.close(); }, 0},
        {"cancel", [](CCloseMainDlg& d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); }, 0},
        {"do not save", [](CCloseMainDlg& d) { QTest::mouseClick(d.DiscardButton(), Qt::LeftButton); }, 1},
        {"save", [](CCloseMainDlg& d) { QTest::mouseClick(d.SaveButton(), Qt::LeftButton); }, 2},
        {"save by its mnemonic", [](CCloseMainDlg& d) { QTest::keyClick(&d, Qt::Key_S, Qt::AltModifier); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [result, answer] = RunDialog(c.action);
        // A plain QDialog rejects on Escape and on close; here these are accepted too, so only the
        // answer separates cancel (0) from discard (1) and save (2).
        EXPECT_EQ(result, QDialog::Accepted);
        EXPECT_EQ(answer, c.answer);
    }
}

TEST(CloseMainDlg, TextsHelpIdAndPicture) {
    CCloseMainDlg dlg;
    EXPECT_EQ(dlg.answer, 0);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    PumpQueued();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("終了確認"));
    EXPECT_EQ(dlg.SaveButton()->text(), QStringLiteral("保存(&S)"));
    EXPECT_EQ(dlg.DiscardButton()->text(), QStringLiteral("保存しない(&N)"));
    EXPECT_EQ(dlg.CancelButton()->text(), QStringLiteral("キャンセル"));
    EXPECT_EQ(dlg.HelpContextId(), 634);
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    // QPixmap::save does not create missing folders.
    QDir().mkpath(out);
    EXPECT_TRUE(dlg.grab().save(out + QStringLiteral("/close_dialog.png")));
}
