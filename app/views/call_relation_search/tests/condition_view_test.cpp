// The condition pane through its widgets, offscreen: the filter of a row's
// boxes, the cascade of rows, where the request goes, the caller page, keys
// that must not end a page, the histories, and its picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

#include "controls/history.h"
#include "core/zep_payload.h"
#include "framework/term_strings.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "views/call_relation_search/condition_view.h"
#include "views/view_registry.h"
#include "framework/doc_templates.h"

namespace {

// The application is made on the first call and shared by every later one. QApplication keeps a
// reference to argc and uses argv for its whole life, so all three are static. It is not deleted
// here.
QApplication* App() {
    static int argc = 1;
    static char name[] = "app_views_call_relation_search_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        // Qt picks the platform plugin while QApplication is constructed, so the variable has to
        // be set before that.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        InitQuarrinResources();
        ZEPSubject::Instance().AttachGuiThread();
    }
    return static_cast<QApplication*>(qApp);
}

QString OutputFolder() {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    return out;
}

// Takes the place of a result window: it listens under that window's observer id and copies each
// search request into got, so a test can look at it after the click. Other notifications are
// ignored.
class Recorder : public ZEPObserver {
public:
    explicit Recorder(int id) : ZEPObserver(id) {}
    ~Recorder() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id == ZEP_NOTIFY_SEARCH_CALL_RELATION)
            got.push_back(ZepPayload<ZEP_NOTIFY_SEARCH_CALL_RELATION>(payload));
    }
    std::vector<ZEPNotify_SearchCallRelationParam> got;
};

// The recorders are members, so they exist before SetUp makes the pane and no request can be
// missed. Their ids tell the two targets apart: a stands for window A, b for window B.
class Conditions : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // The combo histories live in the configuration folder: one of the test's own.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Copied at once, since the setenv below may invalidate the pointer getenv returned.
        if (old) oldConfig = old;
        setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
        pane = std::make_unique<CSarchCallConditionView>();
        pane->resize(250, 660);
        pane->OnInitialUpdate();
    }
    void TearDown() override {
        // The pane goes first, so that it lives entirely with the test's own configuration folder.
        pane.reset();
        // An empty oldConfig covers both a variable that was unset and one that was set to
        // nothing; either way it ends up unset.
        if (oldConfig.empty()) unsetenv("XDG_CONFIG_HOME");
        else setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    }
    void Type(int page, int row, const QString& text) { pane->Page(page)->Combo(row)->setEditText(text); }
    QTemporaryDir config;
    std::string oldConfig;
    std::unique_ptr<CSarchCallConditionView> pane;
    Recorder a{ZEP_OBSERVER_SEARCH_RESULT_A}, b{ZEP_OBSERVER_SEARCH_RESULT_B};
};

TEST_F(Conditions, FilterOfTheRowBoxes) {
    struct Case {
        std::array<bool, 5> boxes;
        std::uint32_t filter;
    };
    // Box 0 governs the two low bits together and the hidden box 1 has no say: with box 0 off and
    // box 1 on the filter is 0x1C, and with box 0 on it is 0x03 whatever box 1 holds. Boxes 2 to 4
    // together add 0x1C.
    const Case cases[] = {{{true, true, true, true, true}, 0x1F},
                          {{false, true, true, true, true}, 0x1C},
                          {{true, true, false, false, false}, 0x03},
                          {{true, false, false, false, false}, 0x03}};
    CSearchCallRelationTab2& page = *pane->Page(0);
    Type(0, 0, QStringLiteral("factorial"));
    for (const Case& c : cases) {
        // All five boxes are set for each case, so no case depends on the state the one before it
        // left.
        for (int i = 0; i < 5; ++i) page.Box(0, i)->setChecked(c.boxes[std::size_t(i)]);
        a.got.clear();
        QTest::mouseClick(pane->SearchButton(), Qt::LeftButton);
        ASSERT_EQ(a.got.size(), 1u);
        ASSERT_EQ(a.got[0].conditions.size(), 1u);
        EXPECT_EQ(a.got[0].conditions[0].filter, c.filter);
        EXPECT_EQ(a.got[0].conditions[0].find.text, "factorial");
        EXPECT_TRUE(a.got[0].conditions[0].find.matchCase);
        EXPECT_FALSE(a.got[0].conditions[0].find.useWildcards);
        EXPECT_EQ(a.got[0].mode, 2);
        EXPECT_EQ(a.got[0].resultWindow, 0);
    }
    EXPECT_TRUE(b.got.empty());
    // The reference box exists in every row but is never shown.
    for (int r = 0; r < 5; ++r) EXPECT_TRUE(page.Box(r, 1)->isHidden());
}

TEST_F(Conditions, RowsOpenOneAfterAnotherAndKeepTheirTexts) {
    CSearchCallRelationTab2& page = *pane->Page(0);
    // Takes a snapshot of the cascade: a row counts as open only if both its combo and its first
    // box are enabled.
    auto open = [&] {
        std::vector<bool> out;
        for (int r = 0; r < 5; ++r) out.push_back(page.Combo(r)->isEnabled() && page.Box(r, 0)->isEnabled());
        return out;
    };
    EXPECT_EQ(open(), (std::vector<bool>{true, false, false, false, false}));
    Type(0, 0, "a");
    Type(0, 2, "c");  // row 3 holds text, row 2 does not
    // A row opens only when all rows above it have text. With "a", nothing, "c", row 2 is open
    // because row 1 is filled, while row 3 stays closed despite its "c", and the search below
    // sends one condition.
    EXPECT_EQ(open(), (std::vector<bool>{true, true, false, false, false}));
    QTest::mouseClick(pane->SearchButton(), Qt::LeftButton);
    ASSERT_EQ(a.got.size(), 1u);
    EXPECT_EQ(a.got[0].conditions.size(), 1u);
    Type(0, 1, "b");
    Type(0, 3, "d");
    // Four filled rows open the fifth, which is still empty.
    EXPECT_EQ(open(), (std::vector<bool>{true, true, true, true, true}));
    // Emptying row 2 closes rows 3 to 5; their texts stay.
    Type(0, 1, "");
    EXPECT_EQ(open(), (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(page.Combo(2)->currentText(), "c");
    EXPECT_EQ(page.Combo(3)->currentText(), "d");
    a.got.clear();
    QTest::mouseClick(pane->SearchButton(), Qt::LeftButton);
    ASSERT_EQ(a.got.size(), 1u);
    // Only "a" is sent; the texts kept in the closed rows 3 and 4 do not count.
    EXPECT_EQ(a.got[0].conditions.size(), 1u);
    // Refilling row 2 continues the cascade with the kept texts.
    Type(0, 1, "b");
    EXPECT_EQ(open(), (std::vector<bool>{true, true, true, true, true}));
    a.got.clear();
    QTest::mouseClick(pane->SearchButton(), Qt::LeftButton);
    ASSERT_EQ(a.got.size(), 1u);
    // Row 5 is open but empty and adds no condition.
    EXPECT_EQ(a.got[0].conditions.size(), 4u);
    // The used texts are in the combo histories.
    for (int r = 0; r < 4; ++r) EXPECT_GE(page.Combo(r)->findText(page.Combo(r)->currentText()), 0) << r;
}

TEST_F(Conditions, WindowBTheCallerPageAndAnEmptyFirstRow) {
    QTest::mouseClick(pane->SearchButton(), Qt::LeftButton);
    // Without text in the first row the button sends nothing to either window.
    EXPECT_TRUE(a.got.empty());
    EXPECT_TRUE(b.got.empty());
    pane->RadioB()->setChecked(true);
    pane->Tabs()->setCurrentIndex(1);
    // A tab's text depends on which page is current: the first tab reads string 333 here, with the
    // second page in front, but 355 in the last test, where it is itself in front.
    EXPECT_EQ(pane->Tabs()->tabText(0), LoadTermString(333));
    EXPECT_EQ(pane->Tabs()->tabText(1), LoadTermString(356));
    EXPECT_EQ(pane->Page(1)->HelpText()->text(), LoadTermString(338));
    Type(1, 0, "leaf");
    QTest::mouseClick(pane->SearchButton(), Qt::LeftButton);
    EXPECT_TRUE(a.got.empty());
    ASSERT_EQ(b.got.size(), 1u);
    EXPECT_EQ(b.got[0].mode, 3);
    EXPECT_EQ(b.got[0].resultWindow, 1);
    EXPECT_EQ(b.got[0].owner, pane->Page(1));
    // Enter and Escape leave the page as it is.
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        // Dialogs by default react to these keys, Escape by rejecting, which would hide the page
        // inside its tab.
        QTest::keyClick(pane->Page(1), Qt::Key(key));
        EXPECT_EQ(pane->Page(1)->result(), 0);
        EXPECT_EQ(pane->Tabs()->currentWidget(), pane->Page(1));
    }
}

TEST_F(Conditions, Picture) {
    pane->show();
    QApplication::processEvents();
    const QImage picture = pane->grab().toImage();
    ASSERT_TRUE(picture.save(OutputFolder() + "/call_relation_conditions.png"));
    EXPECT_EQ(pane->Tabs()->tabText(0), QStringLiteral("＜呼び先検索＞"));
    // Row 1's boxes are drawn darker than the greyed boxes of row 2.
    auto darkest = [&](QWidget* w) {
        // The widget's rectangle in the pane's coordinates serves directly as pixel positions,
        // which holds at a device pixel ratio of 1. The left quarter is skipped in the scan, and
        // right() and bottom() are inclusive, hence the <=.
        const QRect r(w->mapTo(pane.get(), QPoint(0, 0)), w->size());
        int best = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left() + r.width() / 4; x <= r.right(); ++x) best = std::min(best, qGray(picture.pixel(x, y)));
        return best;
    };
    // No text was typed, so row 2 is closed and its box greyed.
    const int row1 = darkest(pane->Page(0)->Box(0, 2)), row2 = darkest(pane->Page(0)->Box(1, 2));
    EXPECT_LT(row1, 0x50);
    // The gap is relative: if row 1's darkest pixel is 0x20, row 2's must be lighter than 0x50.
    EXPECT_GT(row2, row1 + 0x30);
}

// Hidden at the start, the pane the program makes has no pages until it is
// first shown; then it makes them once, its scroll area at the view's first
// size as when they were made with it.
TEST(ConditionPane, TheProgramsPaneMakesItsPagesAtItsFirstShow) {
    App();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string oldConfig = old ? old : "";
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    const ZepViewRow* row = nullptr;
    for (const ZepViewRow& r : AllViewRows())
        if (std::string_view(r.viewClass) == "CSarchCallConditionView") row = &r;
    ASSERT_TRUE(row && row->make);
    // Template and document are declared before the pane, so they outlive it even when an
    // assertion leaves the test early.
    ZepDocTemplate docTemplate(row->docTemplate, row->doc, row->frame, row->viewClass);
    ZepDocument document(&docTemplate, QString());
    std::unique_ptr<QWidget> made(row->make(document));
    auto* pane = qobject_cast<CSarchCallConditionView*>(made.get());
    ASSERT_NE(pane, nullptr);
    // Taken before the resize, because the scroll area is later expected at this size and not at
    // 250 by 660.
    const QRect first = pane->rect();
    pane->resize(250, 660);
    QApplication::processEvents();
    // Neither the resize nor the event loop may make the pages while the pane is hidden.
    EXPECT_EQ(pane->Tabs(), nullptr);
    EXPECT_EQ(pane->Page(0), nullptr);
    EXPECT_EQ(pane->findChild<QScrollArea*>(), nullptr);

    pane->show();
    // No events are processed after show(), so the pages must be made within that call.
    ASSERT_NE(pane->Tabs(), nullptr);
    ASSERT_NE(pane->Page(0), nullptr);
    ASSERT_NE(pane->Page(1), nullptr);
    ASSERT_NE(pane->findChild<QScrollArea*>(), nullptr);
    EXPECT_EQ(pane->findChild<QScrollArea*>()->geometry(), first);
    // Made while the pane is shown, they show with it.
    EXPECT_TRUE(pane->findChild<QScrollArea*>()->isVisible());
    EXPECT_TRUE(pane->Page(0)->Combo(0)->isVisible());
    EXPECT_TRUE(pane->SearchButton()->isVisible());
    EXPECT_EQ(pane->Tabs()->tabText(0), LoadTermString(355));
    CSearchCallRelationTab2* page = pane->Page(0);
    pane->hide();
    pane->show();
    // The same pointer and a single scroll area show that a second show makes nothing anew.
    EXPECT_EQ(pane->Page(0), page);
    EXPECT_EQ(pane->findChildren<QScrollArea*>().size(), 1);
    made.reset();
    if (oldConfig.empty()) unsetenv("XDG_CONFIG_HOME");
    else setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
}

}  // namespace
