#include "shell/project_services.h"

#include "shell/common_view.h"
#include "shell/main_frm_helpers.h"
#include "symlib/zp_program.h"

#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
}

struct OptionStoreTest : ::testing::Test {
    void SetUp() override { ProjectManager::Instance().Clear(); }
    void TearDown() override {
        ProjectManager::Instance().Clear();
        FunctionDiffManager::Instance().Reset();
    }
};

}  // namespace

TEST_F(OptionStoreTest, SaveLoadRoundTripAndBrokenFilesChangeNothing) {
    QTemporaryDir dir;
    auto& pm = ProjectManager::Instance();
    pm.SetOption(132, 137, QStringLiteral("/p/プロジェクト"));
    pm.SetOption(176, 804, 805, QStringLiteral("True"));
    pm.SetOption(12, 15, QStringLiteral("-n LINE \"FILE\" <&>"));
    const QString path = dir.filePath("opts.xml");
    ASSERT_TRUE(pm.Save(path));
    pm.Clear();
    pm.Load(nullptr, path);
    EXPECT_EQ(pm.GetOption(132, 137), "/p/プロジェクト");
    EXPECT_EQ(pm.GetOption(176, 804, 805), "True");
    EXPECT_EQ(pm.GetOption(176, 804), "");
    EXPECT_EQ(pm.GetOption(12, 15), "-n LINE \"FILE\" <&>");

    const QByteArray broken[] = {
        "",                                                        // empty
        "<other><option group=\"1\" item=\"2\">x</option></other>",  // wrong root
        "<optionData><option group=\"1\" item=\"2\">x</option>",     // cut short
        "<optionData><option group=\"a\" item=\"2\">x</option></optionData>",
    };
    int n = 0;
    for (const auto& text : broken) {
        const QString file = Write(dir, QStringLiteral("b%1.xml").arg(n++), text);
        EXPECT_THROW(pm.Load(nullptr, file), std::runtime_error) << text.constData();
        EXPECT_EQ(pm.GetOption(132, 137), "/p/プロジェクト");
        EXPECT_EQ(pm.GetOption(1, 2), "");
    }
    EXPECT_THROW(pm.Load(nullptr, dir.filePath("missing.xml")), std::runtime_error);
}

TEST_F(OptionStoreTest, DefaultOptionsFromTheProgramFolder) {
    QTemporaryDir dir;
    EXPECT_FALSE(LoadDefaultOptions(nullptr, dir.path()));  // none: silent
    Write(dir, "OptionsDefault.xml", "<optionData><option group=\"139\" item=\"20\">5</option></optionData>");
    EXPECT_TRUE(LoadDefaultOptions(nullptr, dir.path()));
    EXPECT_EQ(ProjectManager::Instance().GetOption(139, 20), "5");
    Write(dir, "OptionsDefault.xml", "<optionData><option");
    EXPECT_FALSE(LoadDefaultOptions(nullptr, dir.path()));
    EXPECT_EQ(ProjectManager::Instance().GetOption(139, 20), "5");
}

TEST_F(OptionStoreTest, DiffSwitchesAndTableFeedTheCommonView) {
    auto& pm = ProjectManager::Instance();
    auto& fd = FunctionDiffManager::Instance();
    EXPECT_FALSE(fd.ReadDiffOptions());
    pm.SetOption(176, 804, 807, QStringLiteral("True"));
    EXPECT_TRUE(fd.ReadDiffOptions());
    EXPECT_FALSE(fd.SourceComparison());
    EXPECT_FALSE(fd.ReadDiffOptions());
    pm.SetOption(176, 804, QStringLiteral("True"));
    EXPECT_TRUE(fd.ReadDiffOptions());
    EXPECT_TRUE(fd.SourceComparison());
    pm.SetOption(176, 804, QStringLiteral("true"));  // only "True" is on
    EXPECT_TRUE(fd.ReadDiffOptions());
    EXPECT_FALSE(fd.SourceComparison());

    fd.SetDiffFlag(1, 2, 0);
    fd.SetDiffFlag(3, 4, 1);
    // A view without its own readers uses the option store and the table.
    pm.SetOption(176, 804, QStringLiteral("True"));
    CCommonView view;
    view.LoadDiffOptions();
    EXPECT_TRUE(view.CompareSources());
    EXPECT_FALSE(view.CompareDisassembly());
    CZpProgram program;
    EXPECT_EQ(view.GetSourceDiffStateById(1, 2, program), 32);
    EXPECT_EQ(view.GetSourceDiffStateById(3, 4, program), 64);
    EXPECT_EQ(view.GetSourceDiffStateById(2, 1, program), 16);
}

TEST(SelectionList, PickOnlyByClick) {
    struct Case {
        int click;  // row clicked, -1 for Escape
        int index;
        QString text;
    } cases[] = {{1, 1, "/b/two.c"}, {0, 0, "/a/one.c"}, {-1, -1, ""}};
    for (const auto& c : cases) {
        CSelectionListDlg dialog;
        for (const char* t : {"/a/one.c", "/b/two.c", "/c/three.c"}) dialog.AddItem(QString::fromUtf8(t));
        QTimer::singleShot(0, &dialog, [&] {
            QListWidget* list = dialog.List();
            if (c.click < 0) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
                return;
            }
            // Moving the current row alone is no pick.
            list->setCurrentRow(2);
            const QRect r = list->visualItemRect(list->item(c.click));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        });
        dialog.DoModal();
        EXPECT_EQ(dialog.PickedIndex(), c.index);
        EXPECT_EQ(dialog.PickedText(), c.text);
        EXPECT_FALSE(dialog.isVisible());
    }
}
