/*
 * Checks the about dialog from its text builders up to the shown window. The section tests feed
 * small files and a made-up module list from a temporary folder to the builders and compare the
 * resulting text, padding and line ends included. The dialog tests show a real window, find its
 * controls by object name and check copying, links and the layout after a resize.
 */
#include "shell/about_dlg.h"

#include "controls/main_frm_helpers.h"
#include "app/tests/support/event_wait.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    // EXPECT rather than ASSERT, since gtest's fatal checks need a function returning void. The
    // file is closed, and so flushed, when f goes out of scope, before the caller reads it.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
}

}  // namespace

TEST(AboutDialog, InstallKitSection) {
    QTemporaryDir dir;
    const QByteArray marker = "=========+=========+=========+\n";
    EXPECT_EQ(BuildInstallKitSection(dir.filePath("none.txt")), "Readme.txt Not Found\r\n");
    EXPECT_EQ(BuildInstallKitSection(Write(dir, "a.txt", "title\nno marker here\n")),
              "<<<<< Install Kit Information >>>>>\r\n\r\n");
    // Lines between the markers are trimmed, empty ones dropped, and each kept line is followed by
    // one space, hence the space before the final line end.
    EXPECT_EQ(BuildInstallKitSection(Write(dir, "b.txt", "before\n" + marker + "  Kit 1.0\n\n\tBuild 5\n" + marker +
                                                             "after\n")),
              "<<<<< Install Kit Information >>>>>\r\nKit 1.0 Build 5 \r\n");
    // Only one marker: everything after it to the end.
    EXPECT_EQ(BuildInstallKitSection(Write(dir, "c.txt", marker + "one\ntwo\n")),
              "<<<<< Install Kit Information >>>>>\r\none two \r\n");
}

TEST(AboutDialog, FileInformationSection) {
    QTemporaryDir dir;
    Write(dir, "quarrin", "x");
    QDir().mkpath(dir.filePath("lib/sub"));
    const QString folder = dir.path();
    // One module for each case: a library in a subfolder of the program, a boost library beside
    // the program, a library outside the folder and a file that is no library. Just the first may
    // be listed, by its bare file name.
    const QStringList modules = {folder + "/lib/sub/libdemangle.so", folder + "/libboost_x.so.1",
                                 "/usr/lib/libQt6Core.so.6", folder + "/plain.txt"};
    const QString text = BuildFileInfoSection(folder, modules);
    EXPECT_TRUE(text.startsWith("\r\n<<<<< Quarrin File Information >>>>>\r\n"));
    // Names are padded to 40 columns before the tab: 2 + 38 here, 10 + 30 for sourcescan, 7 + 33
    // for quarrin.
    EXPECT_TRUE(text.contains("vq" + QString(38, u' ') + "\t: Not Found\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("sourcescan" + QString(30, u' ') + "\t: Not Found\r\n"));
    // The one-byte file exists, so its row must carry either a date and time or a version.
    EXPECT_TRUE(text.contains(QRegularExpression("\r\nquarrin {33}\t: \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n")) ||
                text.contains("quarrin" + QString(33, u' ') + "\t: Ver."))
        << text.toStdString();
    EXPECT_TRUE(text.contains("libdemangle.so" + QString(26, u' ') + "\t"));
    EXPECT_FALSE(text.contains("boost"));
    EXPECT_FALSE(text.contains("Qt6Core"));
    EXPECT_FALSE(text.contains("plain.txt"));
}

TEST(AboutDialog, ShowsTextAndCopies) {
    CAboutDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    PumpQueued();
    EXPECT_EQ(dialog.HelpContextId(), 656);
    const QString text = dialog.InfoBox()->toPlainText();
    EXPECT_TRUE(text.contains("<<<<< Quarrin File Information >>>>>"));
    EXPECT_FALSE(LoadedModulePaths().isEmpty());
    auto* copy = dialog.findChild<QPushButton*>("1016");
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton);
    // The copy must equal the box's whole text; the click replaces whatever the clipboard held.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    dialog.hide();
}

TEST(AboutDialog, LinksAndNoticeFollowTheLayout) {
    CAboutDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    PumpQueued();
    struct Row {
        const char* id;
        const char* target;
    } rows[] = {{"1015", kProductPage}, {"1014", kSupportPage}};
    for (const auto& r : rows) {
        auto* label = dialog.findChild<QLabel*>(r.id);
        ASSERT_NE(label, nullptr) << r.id;
        EXPECT_TRUE(label->openExternalLinks());
        EXPECT_TRUE(label->text().contains(QStringLiteral("href=\"%1\"").arg(r.target))) << label->text().toStdString();
    }
    auto* notice = dialog.findChild<QLabel*>("1022");
    auto* ok = dialog.findChild<QPushButton*>("1");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QString::fromUtf8(kAboutNotice));
    // Growing the dialog moves the notice and OK down, OK right; the notice keeps its left edge.
    const int left = notice->x();
    // The limits below use the new size. A control that stayed put inside the old area would end
    // at least 150 pixels above the new bottom and 200 from the new right edge, failing the 40 and
    // 120 pixel limits.
    dialog.resize(dialog.width() + 200, dialog.height() + 150);
    PumpQueued();
    EXPECT_EQ(notice->x(), left);
    EXPECT_GT(notice->geometry().bottom(), dialog.height() - 40);
    EXPECT_GT(ok->geometry().right(), dialog.width() - 120);
    EXPECT_GT(ok->geometry().bottom(), dialog.height() - 40);
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    // The folder is made first because saving an image does not create missing folders.
    QDir().mkpath(out);
    EXPECT_TRUE(dialog.grab().save(out + QStringLiteral("/about_dialog.png")));
    dialog.hide();
}
