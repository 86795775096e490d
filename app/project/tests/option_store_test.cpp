/*
 * Checks the options held in memory: the catalogue's defaults and order, the captions built from
 * resource texts, and the store that ProjectManager keeps over them. The store accepts only keys
 * of the catalogue; other keys read as empty and drop writes. On top of plain values, the tests
 * cover the two options that are parsed, the project version and the font, as well as access from
 * several threads. Snapshot and Restore are checked on the options together with the exclusion
 * list and the accepted version.
 */
#include "project/option_catalogue.h"
#include "project/project_manager.h"

#include "framework/term_strings.h"

#include <QFontDatabase>

#include "test_print.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

// ProjectManager is one object for the process, so each test clears it on both sides to neither
// inherit nor leave values.
struct OptionStoreTest : ::testing::Test {
    void SetUp() override { ProjectManager::Instance().Clear(); }
    void TearDown() override { ProjectManager::Instance().Clear(); }
    ProjectManager& pm = ProjectManager::Instance();
};

}  // namespace

TEST_F(OptionStoreTest, AFreshStoreHoldsEveryCatalogueKeyWithItsDefault) {
    int keys = 0;
    for (const OptionGroup& g : GetOptionCatalogue().groups)
        for (const OptionEntry& e : g.options) {
            EXPECT_EQ(pm.GetOption(e.key.group, e.key.item, e.key.sub), e.defaultValue)
                << e.key.group << "/" << e.key.item << "/" << e.key.sub;
            ++keys;
        }
    // The loop compares the store with the catalogue itself and would not notice a lost entry; the
    // fixed number does.
    EXPECT_EQ(keys, 96);

    struct Spot {
        int group, item, sub;
        const char* value;
    } spots[] = {
        {182, 184, 0, "FF9900"}, {187, 188, 0, "FF0000"}, {162, 160, 0, "Terminal; 11pt"}, {9013, 9014, 0, "1000"},
        {231, 232, 0, "True"},   {176, 180, 706, "True"}, {176, 804, 805, "False"},        {200, 207, 0, "00A1D7"},
        {199, 196, 0, "999999"}, {215, 190, 0, "FFFF80"}, {491, 524, 0, "50"},             {100, 91, 0, "600"},
    };
    // Written out as literals, because the loop above would also accept a wrong default as long as
    // store and catalogue agree.
    for (const Spot& s : spots) EXPECT_EQ(pm.GetOption(s.group, s.item, s.sub), QString::fromUtf8(s.value)) << s.group << "/" << s.item;
    // Group 132 is the project's own: empty until the program writes it.
    for (const ZepOption& key : {opt::kProjectFolder, opt::kObjectFile1, opt::kFileInfo1, opt::kCompilerInfo1,
                                 opt::kObjectFile2, opt::kFileInfo2, opt::kCompilerInfo2, opt::kProjectFileVersion,
                                 opt::kSourceRoot1, opt::kSourceRoot2})
        EXPECT_EQ(pm.GetOption(key), "") << key.item;

    std::vector<int> order;
    for (const OptionGroup& g : GetOptionCatalogue().groups) order.push_back(g.id);
    // Saved files list their rows in this order, so a change here changes the file too.
    EXPECT_EQ(order, (std::vector<int>{132, 9013, 231, 491, 139, 168, 9106, 162, 12, 173, 176, 177, 319, 100, 182, 187,
                                       197, 198, 199, 215, 200}));
    std::vector<std::vector<int>> sections;
    for (const OptionSection& s : GetOptionCatalogue().sections) {
        // Each section is flattened to its caption id followed by its groups. Group 319 belongs to
        // two sections, 701 and 703, so the sections name 22 groups while the catalogue holds 21.
        sections.push_back({s.caption});
        sections.back().insert(sections.back().end(), s.groups.begin(), s.groups.end());
    }
    EXPECT_EQ(sections, (std::vector<std::vector<int>>{{701, 132, 9013, 231, 176, 177, 319, 100},
                                                       {702, 491, 139, 168, 9106, 173},
                                                       {703, 319},
                                                       {704, 162, 12},
                                                       {705, 182, 187, 197, 198, 199, 215, 200}}));
}

TEST_F(OptionStoreTest, KeysOutsideTheCatalogueReadEmptyAndIgnoreWrites) {
    // Keys the program reads that the catalogue has no row for, one of a
    // group it does not hold, a sub-item under the wrong item, the empty key.
    const ZepOption outside[] = {opt::kChangedItemsOnly, opt::kStackPathCount, opt::kFileGraphSymbolLinks,
                                 {643, 639}, {opt::kCompareDisassembly.group, opt::kCompareDisassembly.item,
                                              opt::kCompareReferences.item},
                                 {}};
    // Reads before and after the write: an ignored write must leave the key empty and must not add
    // it.
    for (const ZepOption& k : outside) {
        EXPECT_EQ(pm.GetOption(k), "");
        pm.SetOption(k, QStringLiteral("True"));
        EXPECT_EQ(pm.GetOption(k), "") << k.group << "/" << k.item << "/" << k.sub;
    }
    // An item and its sub-item are two values.
    pm.SetOption(opt::kCompareIgnoreNumbers, QStringLiteral("False"));
    // Both start as True. Setting the sub-item to False must leave the item alone, and the lines
    // below try it the other way round.
    EXPECT_EQ(pm.GetOption(opt::kCompareDisassembly), "True");
    pm.SetOption(opt::kCompareDisassembly, QStringLiteral("False"));
    pm.SetOption(opt::kCompareIgnoreNumbers, QStringLiteral("True"));
    EXPECT_EQ(pm.GetOption(opt::kCompareDisassembly), "False");
    EXPECT_EQ(pm.GetOption(opt::kCompareIgnoreNumbers), "True");
    // Tests may plant a value outside the catalogue; Clear takes it away.
    pm.SetOptionForTest(opt::kStackPathCount, QStringLiteral("50"));
    EXPECT_EQ(pm.GetOption(opt::kStackPathCount), "50");
    // Clear goes back to the defaults, True here, and not to empty values.
    pm.Clear();
    EXPECT_EQ(pm.GetOption(opt::kStackPathCount), "");
    EXPECT_EQ(pm.GetOption(opt::kCompareDisassembly), "True");
}

TEST_F(OptionStoreTest, WritesFromWorkersAreSeenWhole) {
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([this, t] {
            // Four threads write the same key while the main thread reads it, so a missing lock
            // would show as a torn text or a crash.
            for (int n = 0; n < 500; ++n) pm.SetOption(opt::kEditorArguments, QStringLiteral("worker %1 value %2").arg(t).arg(n));
        });
    for (int n = 0; n < 500; ++n) {
        const QString v = pm.GetOption(opt::kEditorArguments);
        // Empty is allowed, as the reader may get there before the first write.
        EXPECT_TRUE(v.isEmpty() || v.startsWith(QLatin1String("worker "))) << v.toStdString();
    }
    for (auto& w : workers) w.join();
    // Whichever thread writes last, its own last write is number 499. The thread's number is not
    // predictable and is therefore not checked.
    EXPECT_TRUE(pm.GetOption(opt::kEditorArguments).endsWith(QLatin1String("value 499")));
}

TEST(OptionCaptions, ResourceTextsThroughTheTermSwapAndTheRenames) {
    struct Case {
        unsigned id;
        const char16_t* text;
    } cases[] = {
        {187, u"項目色 - グラフ - メソッドノード"},
        {199, u"項目色 - グラフ - フィールドノード（関連）"},
        {215, u"項目色 - グラフ - クラスノード"},
        {216, u"着目ノード（クラス）"},
        {9107, u"メソッド/フィールドのクラス間の関連線を表示する"},
        {188, u"着目ノード（メソッド/フィールド共通）"},
        {806, u"メソッドヘッダを比較する"},
        {820, u"\u3000メソッドの 呼び出し/リード/ライト/アドレス参照 シンボルを比較する"},
        {700, u"【 全設定 】"},
        {120, u"グラフ分析対象外設定に追加"},
        {69, u"スタック消費量リストに表示するパスの長さ(最多メソッド数)"},
        {609, u"True  : メソッドの差分検出の際、逆ASMの比較を行います。\nFalse：メソッドの差分検出の際、逆ASMの比較を行いません。(default)"},
        {9075, u"True  : グラフからフィールドを除外してメソッドのみを表示します。\r\nFalse : グラフにはフィールドもメソッドも両方表示します。"},
        {610, u"True  : 拡大縮小を行う度に  \"倍率確定ボタン\"  が表示されますが，グラフの描画負荷が軽減します。\nFalse : 拡大縮小時に自動的に倍率が確定されます。"},
        {999999, u""},
    };
    // Compares full texts including line breaks, which differ between entries: 609 has \n where
    // 9075 has \r\n. An unknown id gives an empty text.
    for (const Case& c : cases) EXPECT_EQ(LoadOptionText(c.id), QString::fromUtf16(c.text)) << c.id;
    EXPECT_EQ(LoadOptionText(826).front(), QChar(0x3000));

    const OptionCatalogue& cat = GetOptionCatalogue();
    // GridCaption does not always match LoadOptionText. For 820 the grid keeps 関数, while
    // LoadOptionText above, and the saved file with it, says メソッド.
    struct Grid {
        ZepOption key;
        const char16_t* caption;
    } grid[] = {
        // Four options show their resource text as it stands.
        {opt::kCompareReferences, u"\u3000関数の 呼び出し/リード/ライト/アドレス参照 シンボルを比較する"},
        {opt::kCompareDisassembly, u"逆ASMの比較をする"},
        {opt::kHiddenNodeOpacity, u"非表示ノードの透明度"},
        {opt::kCompareSources, u"ソースファイルの比較をする"},
        {opt::kCompareKinds, u"├ 種類を比較する"},
        {opt::kCompareAttributes, u"├ 属性を比較する"},
        {opt::kCompareTypes, u"└ 型を比較する"},
        {opt::kCompareComments, u"メソッド内コメントを比較する"},
        {opt::kClassGraphSymbolLinks, u"メソッド/フィールドのクラス間の関連線を表示する"},
    };
    for (const Grid& g : grid) {
        const OptionEntry* e = cat.Find({int(g.key.group), int(g.key.item), int(g.key.sub)});
        // ASSERT, since the entry is dereferenced on the next line.
        ASSERT_NE(e, nullptr) << g.key.item;
        EXPECT_EQ(GridCaption(*e), QString::fromUtf16(g.caption)) << g.key.item << "/" << g.key.sub;
    }
}

// The product is formed in float and then cut, not rounded. 2.1 is held as 2.0999999, and times
// 100 stays just under 210, which gives 209. 3.11 is held as 3.1099999, but there floats lie
// further apart and the product lands on 311. Using double would turn 3.11 into 310. Leading
// blanks and trailing text are accepted, and an empty text means 0.
TEST_F(OptionStoreTest, ProjectVersionIsTheSinglePrecisionValueTimes100) {
    struct Case {
        const char* text;
        int version;
    } cases[] = {{"4.0", 400}, {"3.11", 311}, {"3.1", 310}, {"3.0", 300}, {"2.1", 209},
                 {"2.0", 200}, {"", 0},       {" 3.11x", 311}, {"\t2.1", 209}};
    for (const Case& c : cases) {
        pm.SetOption(opt::kProjectFileVersion, QString::fromUtf8(c.text));
        EXPECT_EQ(pm.GetProjectVersion(), c.version) << c.text;
    }
    // Text without a leading number and a number beyond the range of float, about 3.4e38, raise
    // different exceptions. The flag says which one is expected, and the message is compared as
    // well.
    struct Bad {
        const char* text;
        const char* what;
        bool range;
    } bad[] = {{"abc", "invalid stof argument", false}, {"x3.0", "invalid stof argument", false},
               {"1e39", "stof argument out of range", true}, {"-1e39", "stof argument out of range", true}};
    for (const Bad& b : bad) {
        pm.SetOption(opt::kProjectFileVersion, QString::fromUtf8(b.text));
        try {
            pm.GetProjectVersion();
            ADD_FAILURE() << b.text;
        } catch (const std::out_of_range& e) {
            EXPECT_TRUE(b.range) << b.text;
            EXPECT_STREQ(e.what(), b.what);
        } catch (const std::invalid_argument& e) {
            EXPECT_FALSE(b.range) << b.text;
            EXPECT_STREQ(e.what(), b.what);
        }
    }
}

// The height is -((points * dpi + 36) / 72) in whole numbers. 9 points at 96 dpi give 900 / 72, so
// -12; 11 points give 1092 / 72, so -15. Points are read as a whole number: 10.5 counts as 10 and
// gives -13. In "Arial;9pt" the skipped character is the 9 itself, which leaves no number and a
// height of 0.
TEST_F(OptionStoreTest, FontOptionGivesTheFaceAndTheHeightAtTheScreensDpi) {
    struct Case {
        const char* text;
        int dpi;
        int result;
        const char* face;
        int height;
    } cases[] = {
        {"Arial; 9pt", 96, 0, "Arial", -12},
        {"Arial; 9pt", 120, 0, "Arial", -15},
        {"Arial;9pt", 96, 0, "Arial", 0},  // one character after ";" is always skipped
        {"Noto Sans Mono CJK JP; 10", 96, 0, "Noto Sans Mono CJK JP", -13},
        {"Arial; 10.5pt", 96, 0, "Arial", -13},
        {"Arial; xpt", 96, 0, "Arial", 0},
        {";x", 96, -1, "unchanged", 7},
        {"x", 96, -1, "unchanged", 7},
        {"", 96, 0, "Terminal", -15},  // option 162/160, "Terminal; 11pt"
        {"", 72, 0, "Terminal", -11},
    };
    for (const Case& c : cases) {
        // Start values no case produces, so that a return of -1 can be seen to have left the
        // description untouched.
        FontDescription font{QStringLiteral("unchanged"), 7};
        const QString text = QString::fromUtf8(c.text);
        // An empty text in the table stands for the option's own value, fetched here; passing an
        // empty text to the function itself is tried after the loop.
        const int r = ProjectManager::GetFontOption(text.isEmpty() ? pm.GetOption(opt::kProgramViewFont) : text, font, c.dpi);
        EXPECT_EQ(r, c.result) << c.text;
        EXPECT_EQ(font.faceName, QString::fromUtf8(c.face)) << c.text;
        EXPECT_EQ(font.height, c.height) << c.text << " at " << c.dpi;
    }
    // Without a dpi, the main window's (the offscreen screen's here); an
    // empty text means the option.
    FontDescription font;
    EXPECT_EQ(pm.GetFontOption(QString(), font), 0);
    EXPECT_EQ(font.faceName, "Terminal");
    // Computed from the current dpi, since the screen the tests run on decides it. The 36 is half
    // of 72 and rounds to the nearest pixel.
    EXPECT_EQ(font.height, -((11 * ProjectManager::MainWindowDpi() + 36) / 72));

    // Views draw "Terminal" with the system's fixed font, other faces as named.
    const QFont terminal = MakeViewFont({QStringLiteral("Terminal"), -15});
    // The family of the fixed font differs between systems, so it is asked for instead of written
    // down.
    EXPECT_EQ(terminal.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // A negative height of -15 becomes a pixel size of 15; Qt takes positive sizes only.
    EXPECT_EQ(terminal.pixelSize(), 15);
    const QFont dejavu = MakeViewFont({QStringLiteral("DejaVu Sans"), -12});
    EXPECT_EQ(dejavu.family(), "DejaVu Sans");
    EXPECT_EQ(dejavu.pixelSize(), 12);
}

TEST_F(OptionStoreTest, SnapshotAndRestorePutBackOptionsExclusionListAndVersion) {
    pm.SetOption(opt::kProjectFolder, QStringLiteral("/work/good"));
    pm.SetOption(opt::kCompareSources, QStringLiteral("True"));
    pm.SetAcceptedVersionText(QStringLiteral("3.11"));
    // FindOrAdd also records the key in insertionOrder, which is checked at the end without having
    // been set here.
    TheDeleteNodeList().FindOrAdd(11) = {111, 1};
    TheDeleteNodeList().displayOrder = {11};
    TheDeleteNodeList().applied = true;
    // The state is a copy: the changes made below must not reach it.
    const ProjectManager::State before = pm.Snapshot();

    // What a failed open leaves behind.
    pm.SetOption(opt::kProjectFolder, QStringLiteral("/work/broken"));
    pm.SetOption(opt::kCompareSources, QStringLiteral("False"));
    pm.SetAcceptedVersionText(QStringLiteral("2.0"));
    TheDeleteNodeList().Clear();
    // A different key, so that a Restore that merged instead of replacing would leave 22 behind.
    TheDeleteNodeList().FindOrAdd(22) = {222, 0};

    pm.Restore(before);
    EXPECT_EQ(pm.GetOption(opt::kProjectFolder), "/work/good");
    EXPECT_EQ(pm.GetOption(opt::kCompareSources), "True");
    EXPECT_EQ(pm.AcceptedVersionText(), "3.11");
    EXPECT_EQ(TheDeleteNodeList(), before.deleteNodes);
    // Compared with literals too, because the check against the snapshot alone would also pass if
    // the snapshot itself had changed.
    EXPECT_EQ(TheDeleteNodeList().insertionOrder, std::vector<std::uint64_t>{11});
    EXPECT_TRUE(TheDeleteNodeList().applied);
}
