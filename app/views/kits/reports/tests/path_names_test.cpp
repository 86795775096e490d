/*
 * Runs one table of paths through GetFileTitleFromPath and GetFileNameFromPath, in the 8-bit and
 * the wide form, and expects the same title and name from both.
 */
#include "views/kits/reports/path_names.h"

#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

// The title is the name up to its last dot, unless that dot comes first, as in ".hidden". Once a
// path holds a backslash, a slash no longer splits it: "a\b/c.d" gives the name "b/c.d".
struct Case {
    const char* path;
    const char* title;
    const char* name;
};

// Both forms must agree: the 8-bit form serves UTF-8 texts, the wide one the views.
const Case kCases[] = {
    {"C:\\a\\b.c", "b", "b.c"},
    {"dir/sub/x.tar.gz", "x.tar", "x.tar.gz"},
    {"C:\\a\\.hidden", ".hidden", ".hidden"},
    {"bare", "bare", "bare"},
    {"C:\\a\\", "", ""},
    {"a\\b/c.d", "b/c", "b/c.d"},
    {"x/y", "y", "y"},
    {"", "", ""},
    {"C:\\プロジェクト\\影響グラフ.zep", "影響グラフ", "影響グラフ.zep"},
    {"/home/u/関数_変数 影響グラフ(影響個所のみ)", "関数_変数 影響グラフ(影響個所のみ)", "関数_変数 影響グラフ(影響個所のみ)"},
    {"dir.d/noext", "noext", "noext"},
    {"a.", "a", "a."},
};

TEST(PathNames, TitleAndNameOfPaths) {
    for (const Case& c : kCases) {
        EXPECT_EQ(GetFileTitleFromPath(std::string_view(c.path)), c.title) << c.path;
        EXPECT_EQ(GetFileNameFromPath(std::string_view(c.path)), c.name) << c.path;
        const std::u16string wide = platform::Utf8ToUtf16(c.path);
        EXPECT_EQ(platform::Utf16ToUtf8(GetFileTitleFromPath(std::u16string_view(wide))), c.title) << c.path;
        EXPECT_EQ(platform::Utf16ToUtf8(GetFileNameFromPath(std::u16string_view(wide))), c.name) << c.path;
    }
}

}  // namespace
