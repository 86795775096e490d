/*
 * Checks the path helpers against tables of inputs and expected results: splitting, joining and
 * taking apart text that may use either separator, and turning arbitrary text into a usable file
 * name. Apart from the first test, which compares with the real location of the running program,
 * the cases are plain text and need no such files on disk. The file-name tests share a helper that
 * recognises the shape of the hash suffix, so no hash value is written down here and only its form
 * and its differences are checked.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

using namespace platform;
using V = std::vector<std::string>;

TEST(Paths, ProgramFolderIsWhereTheProgramIs) {
    // canonical() resolves symbolic links and throws if the folder is missing, so ProgramFolder
    // must give the resolved path too.
    EXPECT_EQ(ProgramFolder(), std::filesystem::canonical(QUARRIN_BIN_DIR));
    EXPECT_EQ(ProgramPath().filename(), "platform_tests");
}

TEST(Paths, SplitOnBothSeparators) {
    // Empty parts are dropped wherever they arise: the leading pair and the trailing separator of
    // "\\server\share\" add nothing, and text made only of separators gives an empty list.
    const std::pair<std::string, V> cases[] = {
        {"C:\\src\\drv\\uart.c", {"C:", "src", "drv", "uart.c"}},
        {"/usr/lib/crt1.o", {"usr", "lib", "crt1.o"}},
        {"..\\inc/mixed\\x.h", {"..", "inc", "mixed", "x.h"}},
        {"\\\\server\\share\\", {"server", "share"}},
        {"日本語\\ファイル.c", {"日本語", "ファイル.c"}},
        {"plain.c", {"plain.c"}},
        {"", {}},
        {"/\\/", {}},
    };
    for (const auto& [text, parts] : cases) EXPECT_EQ(SplitPath(text), parts) << text;
}

TEST(Paths, FileNameAndFolderParts) {
    struct Case {
        const char* text;
        const char* name;
        const char* folder;
    };
    // The last separator of either kind decides, and the folder keeps its own spelling: "a\b/c.o"
    // gives "a\b" and "c.o". A file directly under the root has an empty folder, not "/".
    const Case cases[] = {
        {"C:\\src\\a.c", "a.c", "C:\\src"}, {"src/a.c", "a.c", "src"}, {"a\\b/c.o", "c.o", "a\\b"},
        {"a.c", "a.c", ""},                 {"/a.c", "a.c", ""},       {"dir\\", "", "dir"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileNamePart(c.text), c.name) << c.text;
        EXPECT_EQ(FolderPart(c.text), c.folder) << c.text;
    }
}

TEST(Paths, JoinWithOneSlash) {
    // An empty side adds no slash, so "" with "a.c" stays relative. A backslash ending the folder
    // is replaced: "C:\src\" and "a.c" give "C:\src/a.c".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/home/u", "a.c", "/home/u/a.c"}, {"/home/u/", "a.c", "/home/u/a.c"}, {"/home/u", "/a.c", "/home/u/a.c"},
        {"/", "a.c", "/a.c"},              {"", "a.c", "a.c"},                 {"", "/abs", "/abs"},
        {"rel", "", "rel"},                {"C:\\src\\", "a.c", "C:\\src/a.c"},
    };
    for (const auto& [folder, name, want] : cases) EXPECT_EQ(JoinPath(folder, name), want) << folder << " + " << name;
}

namespace {
bool EndsInHashSuffix(const std::string& name) {
    // The suffix is nine bytes, a '~' and eight lower-case hex digits. The size test must come
    // first, or size() - 9 would wrap around for short names.
    if (name.size() < 9 || name[name.size() - 9] != '~') return false;
    return name.find_first_not_of("0123456789abcdef", name.size() - 8) == std::string::npos;
}
}  // namespace

TEST(Paths, SafeFileNameKeepsGoodNamesAndMarksChangedOnes) {
    struct Case {
        std::string text;
        const char* stem;  // the name before the hash suffix; null: unchanged
    };
    // Replacement goes byte by byte: the two bytes left of a cut-off character become "__". Empty
    // text, "." and ".." each become a single "_".
    const Case cases[] = {
        {"影響グラフ", nullptr},
        {"a_b", nullptr},
        {"関数_変数 影響グラフ(影響個所のみ)", nullptr},
        {"a/b", "a_b"},
        {"/", "_"},
        {"\\", "_"},
        {"C:\\x\\y", "C:_x_y"},
        {std::string("a\0b", 3), "a_b"},
        {"tab\there\n", "tab_here_"},
        {"del\x7f", "del_"},
        {"bad\xff\xfe", "bad__"},
        {"\xe3\x81", "__"},  // a character cut off
        {"", "_"},
        {".", "_"},
        {"..", "_"},
    };
    for (const Case& c : cases) {
        const std::string got = SafeFileName(c.text);
        if (!c.stem) {
            EXPECT_EQ(got, c.text);
            continue;
        }
        ASSERT_TRUE(EndsInHashSuffix(got)) << got;
        EXPECT_EQ(got.substr(0, got.size() - 9), c.stem) << c.text;
    }
    // The suffix hashes the whole text, so names that change alike stay apart.
    EXPECT_NE(SafeFileName("a/b"), SafeFileName("a\\b"));
    EXPECT_NE(SafeFileName("a/b"), SafeFileName("a_b"));
    EXPECT_NE(SafeFileName(""), SafeFileName("."));
    EXPECT_EQ(SafeFileName("a/b"), SafeFileName("a/b"));
    EXPECT_NE(SafeFileName("..."), "_");  // three dots are a name
}

TEST(Paths, SafeFileNameCutsLongNamesOnACharacterBoundary) {
    // The units are 3, 1 and 2 bytes long. After the nine bytes of suffix 246 remain for the stem,
    // and the cut may give up at most one byte less than a unit.
    for (const std::string unit : {"あ", "x", "é"}) {
        std::string text;
        while (text.size() < 300) text += unit;
        const std::string got = SafeFileName(text);
        EXPECT_LE(got.size(), 255u);
        EXPECT_GE(got.size(), 255u - unit.size() + 1);
        ASSERT_TRUE(EndsInHashSuffix(got)) << got;
        const std::string stem = got.substr(0, got.size() - 9);
        EXPECT_EQ(stem.size() % unit.size(), 0u);
        EXPECT_EQ(text.compare(0, stem.size(), stem), 0);
        std::string longer = text + "z";
        // The two texts differ only beyond the cut, so their stems are equal and the hash alone
        // must tell them apart.
        EXPECT_NE(SafeFileName(longer), got);
    }
    // 255 bytes is the longest name that still passes unchanged.
    const std::string exact(255, 'q');
    EXPECT_EQ(SafeFileName(exact), exact);
}
