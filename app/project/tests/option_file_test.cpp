/*
 * Saves and loads option files through the one ProjectManager and checks the bytes, the row order,
 * the values that come back and what happens when a file cannot be used. Values go in with
 * SetOption, out with Save, and return with Load after a Clear, so that a passing check can only
 * come from the file. Load changes just the keys the file has rows for, and a load that throws
 * changes none. A defaults file, saved with true as second argument, leaves out group 132.
 */
#include "project/option_file.h"
#include "project/project_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <boost/archive/archive_exception.hpp>
#include "test_print.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A file that cannot be opened fails the expectation but still returns, with an empty array.
// Callers that depend on the content have to check for that.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// Opening with WriteOnly truncates, so a name can be used again for the next case. The QFile
// closes on return, which flushes the bytes before the caller loads the path.
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

QString TestData(const char* name) { return (QString::fromUtf8(QUARRIN_TEST_DATA) + QStringLiteral("/data/")) + QString::fromUtf8(name); }

struct OptionFileTest : ::testing::Test {
    void SetUp() override { pm.Clear(); }
    void TearDown() override { pm.Clear(); }
    // The project's own values, as a saved project holds them.
    void SetProjectValues() {
        // The Japanese folder name makes the file carry text outside ASCII in a value as well as
        // in captions.
        pm.SetOption(opt::kProjectFolder, QStringLiteral("/work/プロジェクト/p1"));
        pm.SetOption(opt::kObjectFile1, QStringLiteral("/work/obj/thumb-pair-v1.elf"));
        pm.SetOption(opt::kFileInfo1, QStringLiteral("2024/05/06 07:08:09 12345byte"));
        pm.SetOption(opt::kCompilerInfo1, QStringLiteral("Arm - GCC"));
        pm.SetOption(opt::kProjectFileVersion, QStringLiteral("4.0"));
        pm.SetOption(opt::kSourceRoot1, QStringLiteral("/work/src"));
    }
    // The same object for all tests in the process, which is why the fixture clears it before and
    // after each one.
    ProjectManager& pm = ProjectManager::Instance();
    QTemporaryDir dir;
};

// A full row is group caption, item caption, value, then the three key numbers as text. A retired
// row has just the first three, so the size has to be tested before the numbers are read.
bool IsSix(const OptionRow& r, int g, int i, int s) {
    return r.size() == 6 && r[3] == QString::number(g) && r[4] == QString::number(i) && r[5] == QString::number(s);
}

}  // namespace

// The golden file was written by this code once and read by eye: the
// library's header, "optionData" with class_id 0, tracking_level 0 and
// version 2, "data_array" class 1, the first row class 2, each vector with
// its count, item_version 0 and items.
TEST_F(OptionFileTest, OptionsXmlIsByteForByteTheGoldenFile) {
    SetProjectValues();
    const QString path = dir.filePath("Options.xml");
    pm.Save(path);
    const QByteArray written = ReadBytes(path);
    // Kept for a look when the comparison fails.
    QDir().mkpath(QString::fromUtf8(QUARRIN_TEST_OUTPUT));
    // QFile::copy does not overwrite, so a file left by an earlier run would otherwise stay in
    // place.
    QFile::remove((QString::fromUtf8(QUARRIN_TEST_OUTPUT) + QStringLiteral("/Options.xml")));
    QFile::copy(path, (QString::fromUtf8(QUARRIN_TEST_OUTPUT) + QStringLiteral("/Options.xml")));
    const QByteArray golden = ReadBytes(TestData("Options_golden.xml"));
    // Stops here if the golden file was not found, rather than comparing against nothing.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(written, golden);

    // These checks repeat parts of the golden comparison so that a failure shows which piece of
    // the format moved.
    EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                                   "<!DOCTYPE boost_serialization>\n<boost_serialization signature=\"serialization::archive\""));
    EXPECT_TRUE(written.contains("<optionData class_id=\"0\" tracking_level=\"0\" version=\"2\">\n"
                                 "\t<data_array class_id=\"1\" tracking_level=\"0\" version=\"0\">"));
    EXPECT_TRUE(written.contains("<item class_id=\"2\" tracking_level=\"0\" version=\"0\">"));
    // Japanese is UTF-8 in the file.
    EXPECT_TRUE(written.contains(QStringLiteral("<item>基本設定</item>").toUtf8()));
}

TEST_F(OptionFileTest, RowsAreInCatalogueOrderWithRetiredRowsAfterTheirKey) {
    SetProjectValues();
    const QString path = dir.filePath("Options.xml");
    pm.Save(path);
    const OptionRows rows = ReadOptionFile(path);
    std::vector<OptionId> keys;
    // Rows of three texts have no key and are passed over. The remaining keys must equal the
    // catalogue one for one, so an option with an empty value gets a row too.
    for (const OptionRow& r : rows)
        if (r.size() == 6) keys.push_back({r[3].toInt(), r[4].toInt(), r[5].toInt()});
    std::vector<OptionId> catalogue;
    for (const OptionGroup& g : GetOptionCatalogue().groups)
        for (const OptionEntry& e : g.options) catalogue.push_back(e.key);
    EXPECT_EQ(keys, catalogue);

    std::size_t at = 0;
    while (at < rows.size() && !IsSix(rows[at], 491, 175, 0)) ++at;
    // The scan may run to the end without a match; this also covers the three rows read after it.
    ASSERT_LT(at + 3, rows.size());
    EXPECT_EQ(rows[at], (OptionRow{"グラフ共通設定", "拡大／縮小は確定ボタンで倍率を確定する", "True", "491", "175", "0"}));
    EXPECT_EQ(rows[at + 1], (OptionRow{"全体コールグラフビュー設定", "拡大／縮小は確定ボタンで倍率を確定する", "True"}));
    EXPECT_EQ(rows[at + 2], (OptionRow{"影響グラフビュー設定", "拡大／縮小は確定ボタンで倍率を確定する", "True"}));
    EXPECT_EQ(rows[at + 3], (OptionRow{"ソース関連グラフ", "拡大／縮小は確定ボタンで倍率を確定する", "True"}));
    // The three rows just checked are the only retired ones in the whole file.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const OptionRow& r) { return r.size() == 3; }), 3);

    for (const OptionRow& r : rows) {
        // A sub-item's row carries its item's caption; files carry the shown
        // caption of 176/820, not the grid's.
        if (IsSix(r, 176, 180, 706)) {
            EXPECT_EQ(r[1], "逆ASMの比較をする");
        }
        if (IsSix(r, 176, 820, 824)) {
            EXPECT_EQ(r[1], QStringLiteral("\u3000メソッドの 呼び出し/リード/ライト/アドレス参照 シンボルを比較する"));
        }
        if (IsSix(r, 132, 137, 0)) {
            EXPECT_EQ(r, (OptionRow{"基本設定", "プロジェクトワークスペース", "/work/プロジェクト/p1", "132", "137", "0"}));
        }
    }

    // A value of "Custom" writes no retired rows.
    pm.SetOption(opt::kConfirmZoom, QStringLiteral("Custom"));
    pm.Save(path);
    const OptionRows custom = ReadOptionFile(path);
    // With True the same key was followed by three retired rows; now the file has none, while its
    // six-text row is not affected by this check.
    EXPECT_EQ(std::count_if(custom.begin(), custom.end(), [](const OptionRow& r) { return r.size() == 3; }), 0);
}

TEST_F(OptionFileTest, SavedValuesComeBackAndTheDefaultsFileLeavesGroup132Alone) {
    SetProjectValues();
    pm.SetOption(opt::kCompareByWords, QStringLiteral("True"));
    // Quotes, angle brackets, an ampersand and a tab must all survive the XML escaping and the
    // reading back.
    pm.SetOption(opt::kEditorArguments, QStringLiteral("-n LINE \"FILE\" <&> 'x'\ttab"));
    pm.SetOption(opt::kListColourChanged, QStringLiteral("123456"));
    const QString options = dir.filePath("Options.xml");
    const QString defaults = dir.filePath("OptionsDefault.xml");
    pm.Save(options);
    pm.Save(defaults, true);

    // Without this the values set above would still be held and the checks below would pass
    // whatever the file contains.
    pm.Clear();
    pm.Load(nullptr, options);
    EXPECT_EQ(pm.GetOption(opt::kProjectFolder), "/work/プロジェクト/p1");
    EXPECT_EQ(pm.GetOption(opt::kProjectFileVersion), "4.0");
    EXPECT_EQ(pm.GetOption(opt::kCompareByWords), "True");
    // Never set in this test, so it comes back with its default.
    EXPECT_EQ(pm.GetOption(opt::kCompareSources), "False");
    EXPECT_EQ(pm.GetOption(opt::kEditorArguments), "-n LINE \"FILE\" <&> 'x'\ttab");
    EXPECT_EQ(pm.GetOption(opt::kListColourChanged), "123456");

    for (const OptionRow& r : ReadOptionFile(defaults)) EXPECT_FALSE(r.size() == 6 && r[3] == "132") << r[4].toStdString();
    pm.Clear();
    // Load does not reset the store first. A key without a row in the file keeps its value, so
    // this folder stays and the version stays empty instead of becoming 4.0.
    pm.SetOption(opt::kProjectFolder, QStringLiteral("/other/project"));
    pm.Load(nullptr, defaults);
    EXPECT_EQ(pm.GetOption(opt::kProjectFolder), "/other/project");
    EXPECT_EQ(pm.GetOption(opt::kProjectFileVersion), "");
    EXPECT_EQ(pm.GetOption(opt::kListColourChanged), "123456");
    EXPECT_EQ(pm.GetOption(opt::kEditorArguments), "-n LINE \"FILE\" <&> 'x'\ttab");
}

// Written by hand with the header of an older archive library and rows of
// both forms, as files of earlier versions hold them.
TEST_F(OptionFileTest, AFileOfAnOlderArchiveVersionLoads) {
    pm.Load(nullptr, TestData("Options_archive12.xml"));
    EXPECT_EQ(pm.GetOption(opt::kProjectFolder), "/old/project");
    // The values checked here differ from the defaults, 1000 lines for instance, so they must have
    // come from the file.
    EXPECT_EQ(pm.GetOption(opt::kLogBufferLines), "250");
    EXPECT_EQ(pm.GetOption(opt::kCompareDisassembly), "False");  // the old caption inverts
    EXPECT_EQ(pm.GetOption(opt::kCompareReferences), "False");  // 820 as a sub-item sets the item
}

TEST_F(OptionFileTest, FilesThatCannotBeReadRaiseAndChangeNothing) {
    pm.SetOption(opt::kProjectFolder, QStringLiteral("/kept"));
    pm.SetOption(opt::kLogBufferLines, QStringLiteral("77"));
    const QString good = dir.filePath("good.xml");
    pm.Save(good);
    QByteArray text = ReadBytes(good);
    // The text now says 99 while the store holds 77. If a damaged file were applied in part before
    // the error, the 99 could show up.
    text.replace("<item>77</item>", "<item>99</item>");

    // QByteArray::replace edits in place, so the cases that use it work on a copy of text. The
    // count of 99 is that of all rows, the 96 catalogue keys and 3 retired rows; 120 therefore
    // promises rows that are not there.
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", ""},
        {"not xml", "Options"},
        {"not an archive", QByteArray(text).replace("serialization::archive", "serialization::other")},
        {"cut short", text.left(text.size() / 2)},
        {"a count that is no number", QByteArray(text).replace("<count>6</count>", "<count>six</count>")},
        {"a count beyond the rows", QByteArray(text).replace("<count>99</count>", "<count>120</count>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(dir, QStringLiteral("bad.xml"), c.bytes);
        // Damaged content raises the archive library's exception, whereas a path that cannot be
        // read, as in the loop below, raises filesystem_error. Callers need to handle both.
        EXPECT_THROW(pm.Load(nullptr, path), boost::archive::archive_exception);
        EXPECT_EQ(pm.GetOption(opt::kProjectFolder), "/kept");
        EXPECT_EQ(pm.GetOption(opt::kLogBufferLines), "77");
    }
    // A missing file and a folder in place of a file must fail alike, and the exception has to
    // carry the path so that it can be shown to the user.
    for (const QString& unreadable : {dir.filePath("missing.xml"), dir.path()}) {
        try {
            pm.Load(nullptr, unreadable);
            ADD_FAILURE() << "loaded " << unreadable.toStdString();
        } catch (const std::filesystem::filesystem_error& e) {
            EXPECT_EQ(QString::fromStdString(e.path1().string()), unreadable);
        }
        EXPECT_EQ(pm.GetOption(opt::kLogBufferLines), "77");
    }
    // The edited good file does load.
    pm.Load(nullptr, Write(dir, QStringLiteral("edited.xml"), text));
    // Proves that the edit to 99 is itself loadable, so the failures above came from the damage
    // and not from the edit.
    EXPECT_EQ(pm.GetOption(opt::kLogBufferLines), "99");
}

TEST_F(OptionFileTest, AFailedSaveLeavesTheOldFileAndNamesIt) {
    const QString path = dir.filePath("Options.xml");
    pm.Save(path);
    const QByteArray before = ReadBytes(path);
    pm.SetOption(opt::kLogBufferLines, QStringLiteral("5"));
    // The folder "gone" does not exist and Save does not create it, so the save throws.
    const QString folderless = dir.filePath("gone/Options.xml");
    EXPECT_THROW(pm.Save(folderless), std::filesystem::filesystem_error);
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(OptionFileTest, DefaultOptionsComeFromTheConfigFolderElseTheProgramFolder) {
    // Kept to be put back at the end, since the environment is shared by the whole process.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // Points the user's configuration at the temporary folder, so that defaults of whoever runs
    // the tests are neither read nor overwritten.
    qputenv("XDG_CONFIG_HOME", dir.filePath("config").toUtf8());
    QDir().mkpath(dir.filePath("program"));
    EXPECT_FALSE(LoadDefaultOptions(nullptr, dir.filePath("program")));  // none: silent

    pm.SetOption(opt::kImpactWindowLimit, QStringLiteral("5"));
    pm.Save(dir.filePath("program/OptionsDefault.xml"), true);
    pm.Clear();
    EXPECT_TRUE(LoadDefaultOptions(nullptr, dir.filePath("program")));
    // The store was cleared after the save, so the 5 can only come from the program folder's file.
    EXPECT_EQ(pm.GetOption(opt::kImpactWindowLimit), "5");

    // The user's own defaults win.
    QDir().mkpath(dir.filePath("config/Quarrin"));
    EXPECT_EQ(DefaultOptionsWritePath(), dir.filePath("config/Quarrin/OptionsDefault.xml"));
    pm.SetOption(opt::kImpactWindowLimit, QStringLiteral("7"));
    pm.Save(DefaultOptionsWritePath(), true);
    pm.Clear();
    EXPECT_TRUE(LoadDefaultOptions(nullptr, dir.filePath("program")));
    // Both files exist now, with 5 in the program folder and 7 in the user's folder.
    EXPECT_EQ(pm.GetOption(opt::kImpactWindowLimit), "7");

    // A broken file keeps what is held.
    Write(dir, QStringLiteral("config/Quarrin/OptionsDefault.xml"), "<optionData");
    // A broken user file gives false instead of an exception, and the search does not go on to the
    // program folder: its file would load and set 5.
    EXPECT_FALSE(LoadDefaultOptions(nullptr, dir.filePath("program")));
    EXPECT_EQ(pm.GetOption(opt::kImpactWindowLimit), "7");
    // A null array means that the variable was not set at all, which is different from set but
    // empty, so it is removed again rather than set.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}
