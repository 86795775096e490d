// The find dialog through its real controls: what it starts with, how it
// ends (find next, find previous, Enter, Cancel), the empty-text report in
// the output pane, and its picture.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "dialog_support.h"
#include "core/zep_payload.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "views/partial_graphs/graphdialogs/find_dialog.h"

namespace {

// The output pane as the messages reach it.
class OutputProbe : public ZEPObserver {
public:
    OutputProbe() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    // Unregisters in its own destructor, while the list and the override below still exist.
    ~OutputProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        // The id decides the type held in the payload, so it is tested before the payload is
        // unpacked.
        if (id == ZEP_NOTIFY_OUTPUT_MESSAGE) got.push_back(ZepPayload<ZEP_NOTIFY_OUTPUT_MESSAGE>(payload));
    }
    std::vector<OutPutMessageParam> got;
};

class FindDialogTest : public ::testing::Test {
protected:
    void SetUp() override { DialogApp(); }
    findParam settings{QStringLiteral("old"), true, true, false, true};
    // Deliberately unsorted, so a combo that sorted its entries would fail the order check.
    const QStringList history = {QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("mid")};
};

TEST_F(FindDialogTest, StartsFromTheSettingsAndTheHistoryInOrder) {
    // The third argument differs from the text in the settings and from the history, so the check
    // on the current text shows which one the field starts with.
    FindDialog dialog(settings, history, QStringLiteral("typed"));
    dialog.show();
    EXPECT_TRUE(dialog.MatchCaseBox()->isChecked());
    EXPECT_FALSE(dialog.WildcardBox()->isChecked());
    ASSERT_EQ(dialog.TextCombo()->count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dialog.TextCombo()->itemText(i), history[i]);
    EXPECT_EQ(dialog.TextCombo()->currentText(), "typed");
    EXPECT_EQ(dialog.HelpContextId(), 636);
    EXPECT_EQ(dialog.windowTitle(), "検索");
}

TEST_F(FindDialogTest, WaysToEnd) {
    struct Case {
        const char* name;
        std::function<void(FindDialog&)> act;
        int result;
        bool forward;
    };
    const std::vector<Case> cases = {
        {"find next", [](FindDialog& d) { QTest::mouseClick(d.FindNextButton(), Qt::LeftButton); }, ZEP_IDOK, true},
        {"find previous", [](FindDialog& d) { QTest::mouseClick(d.FindPreviousButton(), Qt::LeftButton); }, ZEP_IDOK,
         false},
        {"Enter in the text", [](FindDialog& d) { QTest::keyClick(d.TextCombo()->lineEdit(), Qt::Key_Return); },
         ZEP_IDOK, true},
        {"cancel", [](FindDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>("2"), Qt::LeftButton); },
         ZEP_IDCANCEL, false},
        {"escape", [](FindDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, ZEP_IDCANCEL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        findParam p = settings;
        // Starting from the opposite direction means that a forward or backward result cannot come
        // from a value left unchanged.
        p.searchDown = !c.forward;  // the dialog decides the direction
        QString text = QStringLiteral("needle");
        // The modal dialog blocks RunFindDialog, so the clicks are queued first and run in its
        // event loop. Capturing by reference works because the call returns only after the dialog
        // has ended.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<FindDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            // Clicks near the left edge, on the indicator: a check box can be wider than its
            // contents, and a click in the middle might then miss them.
            QTest::mouseClick(d->WildcardBox(), Qt::LeftButton, {}, QPoint(6, d->WildcardBox()->height() / 2));
            c.act(*d);
        });
        // RunFindDialog writes its results into p, so the comparison for a cancel needs a copy
        // taken beforehand.
        const findParam before = p;
        EXPECT_EQ(RunFindDialog(p, history, text), c.result);
        if (c.result == ZEP_IDCANCEL) {
            // The wildcard box was clicked in these cases too, so equal values show that Cancel
            // and Escape discard changes already made in the dialog.
            EXPECT_EQ(p.text, before.text);
            EXPECT_EQ(p.useWildcards, before.useWildcards);
            EXPECT_EQ(p.searchDown, before.searchDown);
            EXPECT_EQ(text, "needle");
            continue;
        }
        EXPECT_EQ(p.text, "needle");
        EXPECT_EQ(p.searchDown, c.forward);
        EXPECT_TRUE(p.useWildcards);
        EXPECT_TRUE(p.matchCase);
        EXPECT_TRUE(p.searchIntoChildren);  // passed back as it came
    }
    // A second run with the children flag off, since the cases above would also pass if the dialog
    // simply set it to true.
    findParam off{QString(), false, true, false, false};
    QString text = QStringLiteral("x");
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<FindDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(d->FindPreviousButton(), Qt::LeftButton);
    });
    EXPECT_EQ(RunFindDialog(off, {}, text), ZEP_IDOK);
    EXPECT_FALSE(off.searchIntoChildren);
}

TEST_F(FindDialogTest, EmptyTextIsReportedAndTheDialogStays) {
    // Created before the dialog so that it is already listening when the first report is sent.
    OutputProbe output;
    FindDialog dialog(settings, {}, QString());
    dialog.show();
    QTest::mouseClick(dialog.FindNextButton(), Qt::LeftButton);
    QTest::keyClick(dialog.TextCombo()->lineEdit(), Qt::Key_Return);
    // Gives reports that travel through the event queue time to reach the probe.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    // Zero is the initial result of a QDialog, so neither attempt has ended it.
    EXPECT_EQ(dialog.result(), 0);
    // One report for the click and one for Enter.
    ASSERT_EQ(output.got.size(), 2u);
    EXPECT_EQ(output.got[0].text, "検索文字列が空です。");
    EXPECT_EQ(output.got[0].level, 1);
    // The failed attempts leave the search text from the settings in place instead of overwriting
    // it with the empty one.
    EXPECT_EQ(dialog.m_strSearch, "old");
}

TEST_F(FindDialogTest, Picture) {
    FindDialog dialog(settings, history, QStringLiteral("検索対象"));
    dialog.show();
    // Waits for the window to be exposed, so that the layout is settled before the picture is
    // taken and positions are compared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(dialog.grab().toImage().save(PictureFolder() + "/find_dialog_392.png"));
    EXPECT_GT(ExpectGlyphsForTexts(&dialog), 30);
    // The combo sits right of its label, over the two boxes.
    EXPECT_GT(dialog.TextCombo()->x(), dialog.MatchCaseBox()->x());
    EXPECT_LT(dialog.TextCombo()->geometry().bottom(), dialog.MatchCaseBox()->y());
}

}  // namespace
