/*
 * Tests the welcome page from its address up to the full program. The first two tests need no main
 * frame: one compares address strings, the other resizes a lone view. The frame test opens a
 * project first and then the page, so that the page has to take the front from another window. The
 * last test builds the application itself with replaced services and therefore has to put back the
 * environment and global state it touches.
 */
#include "real_program.h"

#include "shell/welcome_view.h"
#include "app/tests/support/glyphs.h"

#include <QGlyphRun>
#include <QImage>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextLayout>

#include <set>

TEST(WelcomeView, PageAddressBesideTheProgramFolder) {
    struct Case {
        const char* folder;
        const char* url;
    } cases[] = {
        {"/opt/q/bin", "file:///opt/q/bin/../WelcomeOK.html"},
        {"/home/a b/bin", "file:///home/a b/bin/../WelcomeOK.html"},
        {"C:\\Tools\\bin", "file://C:/Tools/bin/../WelcomeOK.html"},
    };
    for (const Case& c : cases) EXPECT_EQ(WelcomePageUrl(c.folder), c.url);
}

TEST(WelcomeView, ThePageFillsTheViewAtEverySize) {
    welcome_view view;
    view.show();
    ASSERT_NE(view.PageView(), nullptr);
    // Grows and then shrinks the same view, so the page has to follow in both directions.
    for (QSize size : {QSize(300, 200), QSize(900, 700), QSize(120, 80)}) {
        SCOPED_TRACE(size.width());
        view.resize(size);
        PumpUntil([&] { return view.PageView()->geometry() == QRect(QPoint(0, 0), size); });
        EXPECT_EQ(view.PageView()->geometry(), QRect(QPoint(0, 0), size));
        // Direct children only: scroll bars nested deeper, such as the page's own, are not looked
        // at.
        for (QScrollBar* bar : view.findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
            EXPECT_FALSE(bar->isVisible());
    }
}

namespace {
// Adds nothing to its base; googletest does not let TEST and TEST_F share a suite name, and
// WelcomeView is already used with TEST.
class WelcomeOnTheRealFrame : public RealProgramTest {};
}  // namespace

// Opened while the frame is on screen, the page comes in front of the
// project's window that had it.
TEST_F(WelcomeOnTheRealFrame, WelcomePageOpenedLaterIsTheActiveTab) {
    std::string why;
    ASSERT_EQ(OpenNewProject("fw", "firmware/firmware.elf", "", &why), 0) << why;
    WaitForTheOpenGraph();
    CMainFrame& f = *frame;
    QMdiSubWindow* before = f.MdiArea()->activeSubWindow();
    ASSERT_NE(before, nullptr) << "the open leaves one of the project's windows in front";
    // Without this, a welcome page already in front could satisfy the later search.
    ASSERT_EQ(before->findChild<welcome_view*>(), nullptr);
    ZepDocTemplate* welcome = nullptr;
    for (const auto& t : ZepDocManager::Instance().Templates())
        if (t->ResourceId() == 396) welcome = t.get();
    ASSERT_NE(welcome, nullptr) << "the welcome page's template (396) is the application's";
    ASSERT_NE(welcome->OpenDocumentFile(QString(), true), nullptr);
    PumpUntil([&] { return f.MdiArea()->activeSubWindow() && f.MdiArea()->activeSubWindow()->findChild<welcome_view*>(); });
    QMdiSubWindow* active = f.MdiArea()->activeSubWindow();
    ASSERT_NE(active, nullptr);
    EXPECT_NE(active->findChild<welcome_view*>(), nullptr) << "the page opened last is the active tab";
    EXPECT_NE(active, before);
}

// The real start-up: the frame, its menus and the welcome page, drawn.
TEST(WelcomeView, StartUpShowsTheWelcomePage) {
    QTemporaryDir dir;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty array for both an unset and an empty variable, so the flag decides
    // between restoring and unsetting.
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    CZEPApp app;
    ZepAppServices s;
    CMainFrame* frame = nullptr;
    s.createFrame = [&] {
        auto f = std::make_unique<CMainFrame>();
        // The unique_ptr leaves with the return; this raw pointer only observes the frame.
        frame = f.get();
        return f;
    };
    s.lifecycle = [](IZepMainFrame& f) { return static_cast<CMainFrame*>(&f); };
    s.exitProcess = [](int) {};
    app.SetServices(std::move(s));
    ASSERT_TRUE(app.InitInstance({}));
    ASSERT_NE(frame, nullptr);
    frame->resize(1100, 760);
    PumpUntil([&] { return frame->MdiArea()->activeSubWindow() && frame->MdiArea()->activeSubWindow()->findChild<QTextBrowser*>(); });
    PumpQueued();
    QMdiSubWindow* active = frame->MdiArea()->activeSubWindow();
    ASSERT_NE(active, nullptr);
    auto* page = active->findChild<QTextBrowser*>();
    ASSERT_NE(page, nullptr);
    const QString text = page->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("ようこそ")));

    const QImage shot = frame->grab().toImage();
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    EXPECT_TRUE(shot.save(out + QStringLiteral("/welcome_view.png")));
    // Not blank: the page area holds text in more than its background colour.
    const QImage area = page->viewport()->grab().toImage();
    // Takes every second pixel both ways. A blank page would give one colour; at least four are
    // required.
    std::set<QRgb> colours;
    for (int y = 0; y < area.height(); y += 2)
        for (int x = 0; x < area.width(); x += 2) colours.insert(area.pixel(x, y));
    EXPECT_GT(colours.size(), 3u);

    QStringList texts{frame->windowTitle(), text};
    // The ampersand marks a menu's shortcut letter and is not drawn as text.
    for (QAction* a : frame->menuBar()->actions()) texts << a->text().remove(u'&');
    for (const QString& t : texts)
        for (const QString& line : t.split(u'\n', Qt::SkipEmptyParts)) {
            SCOPED_TRACE(line.toStdString());
            // Glyph index 0 is the font's missing-glyph entry.
            for (quint32 g : apptest::GlyphIndexes(line, page->font())) EXPECT_NE(g, 0u);
        }
    app.ExitInstance();
    g_bViewsRebuilding = false;
    if (hadConfig) qputenv("XDG_CONFIG_HOME", oldConfig);
    else qunsetenv("XDG_CONFIG_HOME");
    ZEPStateMachine::ResetForTest();
}
