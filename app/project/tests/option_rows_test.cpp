/*
 * Gives rows straight to ApplyOptionRows and ConvertLegacyRow, with no file and no ProjectManager
 * involved. Each case starts from a fresh OptionTable and lists just the keys that should end up
 * changed; ExpectTable then checks the whole table, so a row that touches a wrong key fails as
 * well.
 */
#include "project/option_rows.h"

#include "core/option_keys.h"

#include "test_print.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Changes = std::map<OptionId, QString>;

// ZepOption and OptionId are separate types; the table and the Changes map are keyed by the
// latter.
OptionId OptionIdOf(ZepOption key) { return {int(key.group), int(key.item), int(key.sub)}; }

// Every key of the table: the expected value where a change is listed, the
// default elsewhere.
void ExpectTable(const OptionTable& table, const Changes& changes, const char* name) {
    // A new table holds the catalogue defaults and serves as the expected value for unlisted keys.
    const OptionTable defaults;
    ASSERT_EQ(table.Entries().size(), defaults.Entries().size());
    for (const auto& [key, value] : table.Entries()) {
        auto it = changes.find(key);
        const QString want = it == changes.end() ? defaults.Get(key) : it->second;
        EXPECT_EQ(value, want) << name << ": " << key.group << "/" << key.item << "/" << key.sub;
    }
    // The loop above visits only keys of the table. A listed key outside it would never be
    // compared, so it is reported here.
    for (const auto& [key, value] : changes) EXPECT_TRUE(table.Has(key)) << name << ": listed key outside the table";
}

}  // namespace

// The width of the first row decides how the list is read: six texts go by number, three by
// caption, and five apply nothing even when a good row follows. Rows of another width than the
// first are skipped. The old caption of 176/180 says "do not compare", so its value is turned
// round: True becomes False, and "false" becomes True. Numbers stop at the first character that
// does not fit: " 9013x" is 9013 and "0junk" is 0.
TEST(ApplyOptionRows, RowsByNumberAndByCaption) {
    struct Case {
        const char* name;
        OptionRows rows;
        Changes changes;
    } cases[] = {
        {"six texts by number",
         {{"差分モード", "ソースファイルの比較をする", "True", "176", "804", "0"},
          {"x", "y", "True", "176", "804", "805"},
          {"", "", "/p", "132", "137", "0"}},
         {{OptionIdOf(opt::kCompareSources), "True"}, {OptionIdOf(opt::kCompareByWords), "True"}, {OptionIdOf(opt::kProjectFolder), "/p"}}},
        {"the old caption of 176/180 inverts",
         {{"差分モード", "逆ASMの比較をしない", "True", "176", "180", "0"}},
         {{OptionIdOf(opt::kCompareDisassembly), "False"}}},
        {"the old caption inverts anything but True to True",
         {{"差分モード", "逆ASMの比較をしない", "false", "176", "180", "706"}},
         {{OptionIdOf(opt::kCompareIgnoreNumbers), "True"}}},
        {"a row of sub-item 820 also sets the item",
         {{"差分モード", "逆ASMの比較をする", "False", "176", "180", "820"}},
         {{OptionIdOf(opt::kCompareReferences), "False"}}},
        {"unknown keys are dropped",
         {{"a", "b", "True", "171", "172", "0"}, {"a", "b", "1", "abc", "x", "y"}, {"a", "b", "3", "9013", "9014", "0"}},
         {{OptionIdOf(opt::kLogBufferLines), "3"}}},
        {"numbers are read like atoi", {{"a", "b", "8", " 9013x", "+9014", "0junk"}}, {{OptionIdOf(opt::kLogBufferLines), "8"}}},
        {"a first row of five texts applies nothing",
         {{"a", "b", "True", "176", "804"}, {"差分モード", "ソースファイルの比較をする", "True", "176", "804", "0"}},
         {}},
        {"a three-text row in a six-text file is skipped",
         {{"差分モード", "ソースファイルの比較をする", "True", "176", "804", "0"},
          {"全体コールグラフビュー設定", "拡大／縮小は確定ボタンで倍率を確定する", "False"}},
         {{OptionIdOf(opt::kCompareSources), "True"}}},
        {"of two rows for one key the later wins",
         {{"", "", "1", "9013", "9014", "0"}, {"", "", "2", "9013", "9014", "0"}},
         {{OptionIdOf(opt::kLogBufferLines), "2"}}},
        {"three texts: a retired key",
         {{"全体コールグラフビュー設定", "拡大／縮小は確定ボタンで倍率を確定する", "False"}},
         {{OptionIdOf(opt::kConfirmZoom), "False"}}},
        {"three texts: an old item caption",
         {{"差分モード", "逆ASMの比較をしない", "True"}},
         {{OptionIdOf(opt::kCompareDisassembly), "False"}}},
        {"three texts: a retired key of a group outside the catalogue",
         {{"ソースリストビュー設定", "ソースファイル名のみ表示する", "True"}},
         {}},
        {"three texts: current captions, the shown forms",
         {{"外部エディタ設定", "引数形式(LINEとFILEを指定)", "+LINE FILE"},
          {"クラス関連グラフ", "メソッド/フィールドのクラス間の関連線を表示する", "False"},
          {"項目色 - グラフ - クラスノード", "着目ノード（クラス）", "123456"}},
         {{OptionIdOf(opt::kEditorArguments), "+LINE FILE"}, {OptionIdOf(opt::kClassGraphSymbolLinks), "False"}, {OptionIdOf(opt::kFileBoxFocus), "123456"}}},
        {"three texts: sub-items are never set",
         {{"差分モード", "逆ASMの比較の際に数値を無視する", "False"}, {"差分モード", "ワード単位で比較する", "True"}},
         {}},
        {"three texts: the later row wins and other widths are skipped",
         {{"影響グラフビュー設定", "ウィンドウ最大数", "3"},
          {"影響グラフビュー設定", "ウィンドウ最大数", "4", "168", "179", "0"},
          {"影響グラフビュー設定", "ウィンドウ最大数", "5"}},
         {{OptionIdOf(opt::kImpactWindowLimit), "5"}}},
        {"an empty list", {}, {}},
    };
    for (const Case& c : cases) {
        // A new table per case, so that no change carries over into the next one.
        OptionTable table;
        ApplyOptionRows(table, c.rows);
        ExpectTable(table, c.changes, c.name);
    }
}

// Some renames depend on the group caption and others on the item alone, as the two cases with
// group "x" show, where the group is kept. The stack path row moves to another group with its
// value untouched; the negated caption changes its wording and its value together, False to True.
// A row with current captions must come back as it was.
TEST(ApplyOptionRows, LegacyRowsTakeTheCurrentCaptions) {
    struct Case {
        OptionRow in, out;
    } cases[] = {
        {{"全体コールグラフビュー設定", "拡大／縮小は確定ボタンで倍率を確定する", "False"},
         {"グラフ共通設定", "拡大／縮小は確定ボタンで倍率を確定する", "False"}},
        {{"影響グラフビュー設定", "スタック消費量リストに表示するパスの長さ(最多メソッド数)", "9"},
         {"スタック消費量関連", "スタック消費量リストに表示するパスの長さ(最多メソッド数)", "9"}},
        {{"ソース関連グラフ", "拡大／縮小は確定ボタンで倍率を確定する", "True"},
         {"グラフ共通設定", "拡大／縮小は確定ボタンで倍率を確定する", "True"}},
        {{"差分モード", "逆ASMの比較をしない", "False"}, {"差分モード", "逆ASMの比較をする", "True"}},
        {{"x", "デバッグ情報が存在する際にラベル情報を解析対象にしない", "True"},
         {"x", "デバッグ情報が存在する時はラベル情報を解析対象から除外する", "True"}},
        {{"差分モード", "ソースファイルの比較をする", "True"}, {"差分モード", "ソースファイルの比較をする", "True"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertLegacyRow(c.in), c.out) << c.in[1].toStdString();
}
