/*
 * Checks how help ids turn into manual pages: through topics.map in the manual's folder, with a
 * fall-back for the frame and an own id for a dialog. An opener that records the address replaces
 * the real one, so no browser starts and the tests compare what would have been opened.
 */
#include "frame_fixture.h"

#include "shell/context_help.h"
#include "framework/zep_commands.h"

#include <QFile>
#include <QTest>

namespace {

void WriteHelpFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    // A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

}  // namespace

class HelpTest : public FrameCommandTest {
protected:
    void SetUp() override {
        FrameCommandTest::SetUp();
        ResetHelpForTest();
        SetHelpOpenerForTest([this](const QString& url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override {
        // The opener captures the fixture, so it is removed before the fixture goes.
        SetHelpOpenerForTest({});
        ResetHelpForTest();
        FrameCommandTest::TearDown();
    }
    QStringList opened;
};

TEST_F(HelpTest, TopicsByMapAndAMissingManualIsRetried) {
    QTemporaryDir manual;
    EXPECT_FALSE(LoadHtmlHelp(manual.path(), ZEP_HH_HELP_CONTEXT, 100));
    EXPECT_TRUE(opened.isEmpty());
    WriteHelpFile(manual.filePath("topics.map"), "# id\tpage\n100\tindex.html\n634\tclose.html\nx\tbad.html\n");
    WriteHelpFile(manual.filePath("index.html"), "<p>index</p>");
    EXPECT_TRUE(LoadHtmlHelp(manual.path(), ZEP_HH_HELP_CONTEXT, 100));
    EXPECT_FALSE(LoadHtmlHelp(manual.path(), ZEP_HH_HELP_CONTEXT, 634));  // its page is missing
    EXPECT_FALSE(LoadHtmlHelp(manual.path(), ZEP_HH_HELP_CONTEXT, 7));
    // One entry after four calls: a call that fails opens nothing.
    EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(manual.filePath("index.html")).toString()});
}

TEST_F(HelpTest, FrameHelpFallsBackToTheFrameTopicAndDialogsAskTheirOwn) {
    CMainFrame& f = MakeFrame();
    const QString manual = QDir::cleanPath((QString::fromUtf8(QUARRIN_BIN_DIR) + QStringLiteral("/../manual")));
    auto page = [&](const char* name) { return QUrl::fromLocalFile(manual + "/" + name).toString(); };
    ASSERT_TRUE(QFile::exists(manual + "/topics.map"));

    QWidget noTopic;
    // The map has no topic 4242, so the frame's help ends at index.html.
    noTopic.setProperty("helpContextId", 4242);
    f.m_pFocusWnd = &noTopic;
    RunCommand(ZEP_ID_HELP);
    EXPECT_EQ(opened, QStringList{page("index.html")});

    ZEPDialogBase dialog(400);
    dialog.SetHelpContextId(634);
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_F1);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1], page("close.html"));
    EXPECT_EQ(ContextHelpIdOf(&f), 100);
}
