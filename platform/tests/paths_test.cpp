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
