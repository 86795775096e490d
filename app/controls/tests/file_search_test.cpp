/*
 * Exercises the search for a file over a linked list of folders, the path helpers around it and
 * the remembered last folder. Each search test builds real folders in a temporary tree, passes a
 * cursor into the node list and checks both the path found and where the cursor ends. The call
 * moves the cursor, so a test sets it back to the first node before it searches again. The
 * remembered folder is tested against a private config directory.
 */
#include "controls/file_search.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A temp tree of numbered folders and a node list over them.
class Tree {
public:
    explicit Tree(int folders) {
        // mkdtemp overwrites the X characters in place, so the template must be a writable array.
        char templ[] = "/tmp/ctl_search_XXXXXX";
        root_ = mkdtemp(templ);
        for (int i = 0; i < folders; ++i) {
            fs::create_directories(Folder(i));
            auto node = std::make_unique<ZpSourceFolderNode>();
            node->folder = Folder(i);
            // The links are plain pointers. They stay valid while the vector grows because it owns
            // the nodes through unique_ptr and only moves the owners.
            if (!nodes_.empty()) nodes_.back()->next = node.get();
            nodes_.push_back(std::move(node));
        }
    }
    ~Tree() { fs::remove_all(root_); }
    std::string Folder(int i) const { return root_ + "/f" + std::to_string(i); }
    ZpSourceFolderNode* Node(int i) { return nodes_[i].get(); }
    void Touch(const std::string& path) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
    }

private:
    std::string root_;
    std::vector<std::unique_ptr<ZpSourceFolderNode>> nodes_;
};

TEST(FileSearch, WorkerCountsAndCursor) {
    const std::pair<int, int> counts[] = {{25, 3}, {250, 25}, {300, 25}, {1, 1}, {10, 1}, {11, 2}};
    // One worker takes up to ten folders, rounded up, with a ceiling of 25: 11 folders need 2
    // workers, and 300 get 25 instead of 30.
    for (auto [folders, workers] : counts) EXPECT_EQ(FileSearchWorkerCount(folders), workers) << folders;
    Tree tree(300);
    ZpSourceFolderNode* cursor = tree.Node(0);
    EXPECT_EQ(searchFilePathFromPathbox(300, "none.c", cursor), "");
    // 25 workers with ten folders each cover nodes 0 to 249, so the cursor stops at node 250, from
    // where a caller can go on.
    EXPECT_EQ(cursor, tree.Node(250));
    // A list shorter than the count: the cursor ends at null.
    Tree small(5);
    cursor = small.Node(0);
    EXPECT_EQ(searchFilePathFromPathbox(25, "none.c", cursor), "");
    EXPECT_EQ(cursor, nullptr);
}

// Folders 3 and 17 belong to different groups of ten, so the result must follow list order and not
// whichever worker finishes first.
TEST(FileSearch, EarliestFolderWinsAndNamesWithFolders) {
    Tree tree(25);
    tree.Touch(tree.Folder(3) + "/a.c");
    tree.Touch(tree.Folder(17) + "/a.c");
    tree.Touch(tree.Folder(21) + "/b.h");
    tree.Touch(tree.Folder(22) + "/inc/c.h");
    ZpSourceFolderNode* cursor = tree.Node(0);
    EXPECT_EQ(searchFilePathFromPathbox(25, "a.c", cursor), tree.Folder(3) + "/a.c");
    cursor = tree.Node(0);
    // Folder 21 has no inc subfolder, so this hit comes from the bare file name.
    EXPECT_EQ(searchFilePathFromPathbox(25, "inc/b.h", cursor), tree.Folder(21) + "/b.h");
    cursor = tree.Node(0);
    EXPECT_EQ(searchFilePathFromPathbox(25, "inc\\b.h", cursor), tree.Folder(21) + "/b.h");
    cursor = tree.Node(0);
    // Here c.h exists only below inc, so the folder part of the name has to be tried too.
    EXPECT_EQ(searchFilePathFromPathbox(25, "inc/c.h", cursor), tree.Folder(22) + "/inc/c.h");
}

// An empty path in node 2 stops its group of ten, which is why a.c in folder 5 is no longer found
// by the last search.
TEST(FileSearch, FolderWithSeparatorAndEmptyPathEndsTheTen) {
    Tree tree(10);
    tree.Touch(tree.Folder(5) + "/a.c");
    std::string out;
    FindFileInFolder(tree.Folder(5) + "/", "a.c", out);
    EXPECT_EQ(out, tree.Folder(5) + "/a.c");
    // A miss must leave the output string as it was.
    out = "kept";
    FindFileInFolder(tree.Folder(4), "a.c", out);
    EXPECT_EQ(out, "kept");
    tree.Node(2)->folder.clear();
    ZpSourceFolderNode* cursor = tree.Node(0);
    EXPECT_EQ(searchFilePathFromPathbox(10, "a.c", cursor), "");
}

TEST(FileSearch, PathHelpers) {
    const std::pair<std::string, std::string> unc[] = {
        {"\\\\srv\\\\dir\\\\a.c", "\\\\srv\\dir\\a.c"}, {"c:\\\\a", "c:\\a"}, {"//srv//a", "//srv/a"}};
    // A leading double separator survives while later doubled ones shrink to one.
    for (auto [in, want] : unc) {
        std::string p = in;
        NormalizeUncPath(p);
        EXPECT_EQ(p, want) << in;
    }
    const std::tuple<std::string, std::string, std::string> split[] = {
        {"run(a.c@@Build[2])", "run(a.c[2])", "build"}, {"a.c", "a.c", ""}, {"@@x", "@@x", ""},
        {"a.c@@ Main ", "a.c", "main"}};
    // The text after @@ is cut out up to a bracket or the end, then trimmed and lowercased. With
    // nothing before the @@ the path stays whole.
    for (auto [in, base, qual] : split) {
        std::string b, q;
        SplitVersionPath(in, b, q);
        EXPECT_EQ(b, base) << in;
        EXPECT_EQ(q, qual) << in;
    }
    EXPECT_EQ(GetFileNamePart(std::string("c:\\dir/sub\\a.c")), "a.c");
    EXPECT_EQ(GetFileNamePart(std::string("a.c")), "a.c");
    // The cast selects the pointer overload, which hands null back.
    EXPECT_EQ(GetFileNamePart(static_cast<const char*>(nullptr)), nullptr);
}

// The source dialog's last folder survives in the user's history; a path
// with no folder or a folder too long stores nothing and keeps the last one.
TEST(FileSearch, CommonDirRemembersTheLastFolder) {
    char templ[] = "/tmp/ctl_config_XXXXXX";
    const std::string config = mkdtemp(templ);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string because the pointer from getenv may not survive the setenv call.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::string folder;
    EXPECT_EQ(GetCommonDir("FS_MENU_SELECT", folder), 0);
    EXPECT_TRUE(folder.empty());
    // With true the file name is cut off before storing, so the folder read back is /work/src.
    EXPECT_EQ(SetCommonDir("FS_MENU_SELECT", "/work/src/a.c", true), 1);
    EXPECT_EQ(GetCommonDir("FS_MENU_SELECT", folder), 1);
    EXPECT_EQ(folder, "/work/src");
    EXPECT_EQ(SetCommonDir("FS_MENU_SELECT", "c:\\dir\\a.c", true), 1);
    EXPECT_EQ(GetCommonDir("FS_MENU_SELECT", folder), 1);
    EXPECT_EQ(folder, "c:\\dir");
    EXPECT_EQ(SetCommonDir("FS_MENU_SELECT", "a.c", true), 0);
    EXPECT_EQ(SetCommonDir("FS_MENU_SELECT", "/" + std::string(1024, 'x'), false), 0);
    // Another key has its own entry and must not disturb the first.
    EXPECT_EQ(SetCommonDir("OTHER", "/elsewhere", false), 1);
    EXPECT_EQ(GetCommonDir("FS_MENU_SELECT", folder), 1);
    EXPECT_EQ(folder, "c:\\dir");
    // A variable that was not set before is removed again, since an empty value is not the same as
    // none.
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(config);
}

}  // namespace
