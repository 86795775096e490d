#include "project/trans_path.h"

#include "controls/history.h"
#include "dialog_driver.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "test_print.h"
#include "tests/support/glyphs.h"
#include "zp_node_relation_rule.h"
#include "zp_error.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "zp_trans_path.h"

#include <boost/archive/archive_exception.hpp>

#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using Lines = std::vector<std::string>;

Lines RulesOf(CZpProgram& program) {
    Lines out;
    ZpTransSourcePath& t = program.SourcePathTranslation();
    for (size_t i = 0; i < t.GetPairCount(); ++i) {
        std::string s, d;
        t.GetPathPair(i, s, d);
        out.push_back(s + ";" + d);
    }
    return out;
}

int SetRules(CZpProgram& program, const Lines& lines) {
    std::vector<std::string> folders;
    program.SourcePathTranslation().GetSourceFolders(folders);
    int index = 0;
    return program.SourcePathTranslation().SetPathPairs(lines, folders, index);
}

std::string ReadAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Both builds opened on real objects (sources recorded under "./src"), build 1 as "Prog.ELF".
struct TransPathTest : ::testing::Test {
    QTemporaryDir dir;
    QStringList messages;
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    CZpProgram& b2 = ZPManager::Instance().Comparison();

    void SetUp() override {
        ZpRegisterStandardReaders();
        const QString prog = dir.filePath(QStringLiteral("Prog.ELF"));
        QFile::copy((QString::fromUtf8(QUARRIN_FIXTURES) + QStringLiteral("/x86_64/c-O0.elf")), prog);
        try {
            b1.Open(prog.toStdString());
            b1.StartAnalysis(false);
            b2.Open(std::string(QUARRIN_FIXTURES) + "/x86_64/c-O2.elf");
            b2.StartAnalysis(false);
        } catch (const ZEPSymLibException& e) {
            FAIL() << "open: " << ZpErrorCode(e);
        }
        SetMessageBoxHook([this](const QString& text, unsigned) {
            messages << text;
            return int(ZEP_IDOK);
        });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        SetRules(b1, {});
        SetRules(b2, {});
        b1.Close();
        b2.Close();
    }
};

TEST_F(TransPathTest, GoldenFileAndRoundTripOfBothBuilds) {
    ASSERT_EQ(SetRules(b1, {"./src;/local/one", "./SRC;@hg cat -R /repo ./src"}), 0);
    ASSERT_EQ(SetRules(b2, {"./src;/local/two"}), 0);
    const QString path = dir.filePath(QStringLiteral("TransPath.xml"));
    SaveTransPathFile(TransPath_proj(), path);
    const std::string golden = ReadAll((QString::fromUtf8(QUARRIN_TEST_DATA) + QStringLiteral("/data/TransPath.golden.xml")));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(ReadAll(path), golden);

    SetRules(b1, {});
    SetRules(b2, {"./src;/stale"});
    TransPath_proj record;
    LoadTransPathFile(record, path);
    EXPECT_EQ(RulesOf(b1), (Lines{"./src;/local/one", "./SRC;@hg cat -R /repo ./src"}));
    EXPECT_EQ(RulesOf(b2), Lines{"./src;/local/two"});
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(TransPathTest, AFaultyRowKeepsThatBuildAndLoadsTheOther) {
    // Written from rules that pass, then one row changed to a source path no build records.
    ASSERT_EQ(SetRules(b1, {"./src;/x"}), 0);
    ASSERT_EQ(SetRules(b2, {"./src;/two"}), 0);
    std::wstring xml = TransPathXml(TransPath_proj());
    const std::wstring good = L"./src;/x";
    xml.replace(xml.find(good), good.size(), L"nosuch;/x");
    SetRules(b2, {});
    ASSERT_EQ(SetRules(b1, {"./src;/before"}), 0);
    TransPath_proj record;
    ReadTransPathXml(record, xml);
    EXPECT_EQ(messages, QStringList{RuleCheckText(-929)});
    EXPECT_EQ(RulesOf(b1), Lines{"./src;/before"});
    EXPECT_EQ(RulesOf(b2), Lines{"./src;/two"});
}

TEST_F(TransPathTest, MissingMalformedAndUnwritableFiles) {
    ASSERT_EQ(SetRules(b1, {"./src;/keep"}), 0);
    TransPath_proj record;
    LoadTransPathFile(record, dir.filePath(QStringLiteral("none.xml")));
    EXPECT_EQ(RulesOf(b1), Lines{"./src;/keep"});
    EXPECT_TRUE(messages.isEmpty());

    const QString bad = dir.filePath(QStringLiteral("bad.xml"));
    {
        std::ofstream out(bad.toStdString());
        out << "<?xml version=\"1.0\"?><transPathData><data_array>";
    }
    EXPECT_THROW(LoadTransPathFile(record, bad), boost::archive::archive_exception);

    // The save is whole or nothing: an unwritable place raises, the old file stays.
    const QString path = dir.filePath(QStringLiteral("TransPath.xml"));
    SaveTransPathFile(record, path);
    const std::string before = ReadAll(path);
    EXPECT_THROW(SaveTransPathFile(record, dir.filePath(QStringLiteral("no/such/TransPath.xml"))),
                 std::filesystem::filesystem_error);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    if (::access(dir.path().toLocal8Bit().constData(), W_OK) != 0) {
        SetRules(b1, {});
        EXPECT_THROW(SaveTransPathFile(record, path), std::filesystem::filesystem_error);
        EXPECT_EQ(ReadAll(path), before);
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(NodeRelationProj, RowsOfBuild1AndBack) {
    ZpNodeRelationRule& rules = ZPManager::Instance().NodeRelationRules();
    rules.m_rules = {"a,,,b", "関数,,,x  "};
    const std::wstring xml = NodeRelationXml(CNodeRelation_proj());
    std::wstring flat;
    for (wchar_t c : xml)
        if (c != L'\n' && c != L'\t') flat += c;
    EXPECT_NE(flat.find(L"<nodeRelationData class_id=\"0\" tracking_level=\"0\" version=\"2\">"), std::wstring::npos);
    EXPECT_NE(flat.find(L"<item>Src</item><item>a,,,b</item><item>True</item>"), std::wstring::npos);
    EXPECT_NE(flat.find(L"<item>Src</item><item>関数,,,x  </item><item>True</item>"), std::wstring::npos);
    rules.m_rules.clear();
    CNodeRelation_proj record;
    ReadNodeRelationXml(record, xml);
    EXPECT_EQ(rules.m_rules, (Lines{"a,,,b", "関数,,,x  "}));
    rules.m_rules.clear();
}

TEST_F(TransPathTest, EditorTitleOkFaultyRowAndEmptyRows) {
    ASSERT_EQ(SetRules(b1, {"./src;/one", "./src;@svn cat file:///r ./"}), 0);
    {
        CDlgEditTransPath dialog(&b1);
        dialog.show();
        QApplication::processEvents();
        EXPECT_EQ(dialog.Editor()->Title(), QStringLiteral("\"シンボル\"\"prog\"\"のパス変換情報(&T)\""));
        ASSERT_EQ(dialog.Editor()->GetCount(), 2);
        EXPECT_EQ(dialog.Editor()->GetText(1), QStringLiteral("./src;@svn cat file:///r ./"));
        const QImage shot = dialog.grab().toImage();
        EXPECT_TRUE(shot.save(apptest::TestOutputFolder() + QStringLiteral("/trans_path_editor.png")));
        for (const QString& text : {dialog.Editor()->Title(), dialog.Editor()->GetText(0), dialog.Editor()->GetText(1)})
            EXPECT_TRUE(apptest::DrawsWithoutNotdef(text, dialog.font())) << text.toStdString();
        QListWidget* list = dialog.Editor()->List();
        EXPECT_LT(list->visualItemRect(list->item(0)).bottom(), list->visualItemRect(list->item(1)).top() + 1);
        EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(1))));

        // A faulty row: its code's text, the dialog stays, the rules stay.
        dialog.Editor()->AddString(QStringLiteral("./src"));
        dialog.OnOK();
        EXPECT_EQ(messages, QStringList{RuleCheckText(-928)});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(RulesOf(b1).size(), 2u);
        delete dialog.Editor()->List()->takeItem(2);
        dialog.Editor()->AddString(QStringLiteral("./src;/two"));
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), ZEP_IDOK);
        EXPECT_EQ(RulesOf(b1), (Lines{"./src;/one", "./src;@svn cat file:///r ./", "./src;/two"}));
    }
    CDlgEditTransPath dialog(&b1);
    dialog.show();
    QApplication::processEvents();
    for (int i = 0; i < dialog.Editor()->GetCount(); ++i) dialog.Editor()->List()->item(i)->setText(QString());
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), ZEP_IDOK);
    EXPECT_TRUE(RulesOf(b1).empty());
}

TEST(SelectTransPath, ChecksOfTheComposer) {
    QStringList messages;
    SetMessageBoxHook([&](const QString& text, unsigned) {
        messages << text;
        return int(ZEP_IDOK);
    });
    const std::vector<std::string> folders = {"/home/u/proj/src", "lib"};
    struct Case {
        const char* rule;
        int code;
    } cases[] = {
        {"lib;@x", -931},  // folder form is chosen by the text: "@" makes it the repository form
        {"lib;@git show x", -933},
        {"lib;@hg cat ./src", -935},
        {"lib;@svn cat http://h/r ./trunk", -936},
        {"lib;@svn cat file:///r trunk", -937},
        {"lib;@svn cat file:///r ./", 0},
        {"lib;@hg cat -R /r ./src", 0},
        {"/HOME/U/proj;/no/such/folder", 0},
        {"nosuch;/x", -929},
    };
    for (const auto& c : cases) {
        messages.clear();
        SelectTransPath dialog(QString::fromUtf8(c.rule), folders, nullptr);
        dialog.show();
        QApplication::processEvents();
        if (c.code == -931) {
            // The folder form with a folder that begins with "@".
            dialog.FolderRadio()->click();
            dialog.FolderCombo()->setEditText(QStringLiteral("@x"));
        }
        dialog.OnOK();
        if (c.code == 0) {
            EXPECT_TRUE(messages.isEmpty()) << c.rule << " " << messages.join(" ").toStdString();
            EXPECT_EQ(dialog.result(), ZEP_IDOK) << c.rule;
        } else {
            EXPECT_EQ(messages, QStringList{RuleCheckText(c.code)}) << c.rule;
            EXPECT_TRUE(dialog.isVisible()) << c.rule;
        }
    }
    // The repository form typed without "@".
    messages.clear();
    SelectTransPath dialog(QStringLiteral("lib;/x"), folders, nullptr);
    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.FolderRadio()->isChecked());
    EXPECT_FALSE(dialog.RepositoryCombo()->isEnabled());
    dialog.RepositoryRadio()->click();
    EXPECT_TRUE(dialog.RepositoryCombo()->isEnabled());
    EXPECT_FALSE(dialog.FolderCombo()->isEnabled());
    dialog.RepositoryCombo()->setEditText(QStringLiteral("hg cat -R /r ./src"));
    dialog.OnOK();
    EXPECT_EQ(messages, QStringList{RuleCheckText(-934)});
    SetMessageBoxHook({});
}

TEST_F(TransPathTest, EditorBrowseComposesTheRow) {
    ASSERT_EQ(SetRules(b1, {"./src;/one"}), 0);
    CDlgEditTransPath dialog(&b1);
    dialog.show();
    QApplication::processEvents();
    TransPathListBoxEditor* editor = dialog.Editor();
    editor->EditRow(0);
    QApplication::processEvents();
    ASSERT_NE(editor->EditorBrowseButton(), nullptr);
    apptest::ModalDriver driver;
    QString shownSource;
    driver.When<SelectTransPath>([&](SelectTransPath* d) {
        shownSource = d->SourceCombo()->currentText();
        d->RepositoryRadio()->click();
        d->RepositoryCombo()->setEditText(QStringLiteral("@hg cat -R /r ./src"));
        d->OnOK();
    });
    editor->EditorBrowseButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(shownSource, QStringLiteral("./src"));
    EXPECT_EQ(editor->GetText(0), QStringLiteral("./src;@hg cat -R /r ./src"));
    EXPECT_EQ(editor->Editor(), nullptr);
    dialog.OnOK();
    EXPECT_EQ(RulesOf(b1), Lines{"./src;@hg cat -R /r ./src"});
}

}  // namespace
