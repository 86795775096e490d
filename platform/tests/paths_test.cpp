#include "platform/paths.h"

#include <gtest/gtest.h>

using namespace platform;
using V = std::vector<std::string>;

TEST(Paths, ProgramFolderIsWhereTheProgramIs) {
    EXPECT_EQ(ProgramFolder(), std::filesystem::canonical(QUARRIN_BIN_DIR));
    EXPECT_EQ(ProgramPath().filename(), "platform_tests");
}

TEST(Paths, SplitOnBothSeparators) {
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
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/home/u", "a.c", "/home/u/a.c"}, {"/home/u/", "a.c", "/home/u/a.c"}, {"/home/u", "/a.c", "/home/u/a.c"},
        {"/", "a.c", "/a.c"},              {"", "a.c", "a.c"},                 {"", "/abs", "/abs"},
        {"rel", "", "rel"},                {"C:\\src\\", "a.c", "C:\\src/a.c"},
    };
    for (const auto& [folder, name, want] : cases) EXPECT_EQ(JoinPath(folder, name), want) << folder << " + " << name;
}

TEST(Paths, SafeFileNameIsOneEntryTheFolderCanHold) {
    const std::string long300(300, 'n');
    // 85 three-byte characters are 255 bytes; one more must not be cut in half.
    std::string kana;
    for (int i = 0; i < 86; ++i) kana += "\xe3\x82\xa2";
    const std::pair<std::string, std::string> cases[] = {
        {"main", "main"},          {".", "_"},  {"..", "_"}, {"", "_"}, {"a/b", "a_b"},
        {std::string("a\0b", 3), "a_b"}, {"...", "..."},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(SafeFileName(in), want) << in;
    EXPECT_EQ(SafeFileName(long300), std::string(255, 'n'));
    EXPECT_EQ(SafeFileName(kana), kana.substr(0, 255));
    std::string cut = kana + "x";
    cut.insert(0, "ab");  // now a character straddles byte 255
    EXPECT_EQ(SafeFileName(cut).size(), 254u);
}
