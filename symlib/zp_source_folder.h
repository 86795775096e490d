// Folders in which sources are searched by file name. A folder entered as
// "<folder>/*" (or "<folder>\*") brings every folder below it, listed one
// level at a time by worker threads.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct ZpSourceFolderNode {
    std::string folder;
    int32_t flag = 0;  // 0 plain, 1 entered with "*" and expanded, 2 added by an expansion
    ZpSourceFolderNode* next = nullptr;
};

// One folder to list and the full paths of its subfolders.
struct MyNetworkItem {
    std::string folder;
    std::vector<std::string> subfolders;
    bool skip = false;  // already expanded once (a link back into the tree)
    void InsideThread();
};

class ZpSourceFolderList {
public:
    ZpSourceFolderList();
    ZpSourceFolderList(const ZpSourceFolderList&) = delete;
    ZpSourceFolderList& operator=(const ZpSourceFolderList&) = delete;
    ~ZpSourceFolderList();

    bool Add(const std::string& text);
    void Clear();
    int32_t GetCount() const { return m_count; }
    void ExpandSubfolders(ZpSourceFolderNode* first, int32_t count);
    ZpSourceFolderNode* First() const { return m_first; }

    // Test seams: the node cap of the expansion, and a hook each listing runs first.
    static void SetMaxCountForTest(int32_t cap);
    static void SetListingHookForTest(std::function<void(const std::string&)> hook);

private:
    ZpSourceFolderNode* Last() const;
    ZpSourceFolderNode* Append(const std::string& folder, int32_t flag);
    bool MarkExpanded(const std::string& folder);

    int32_t m_count = 0;
    ZpSourceFolderNode* m_first = nullptr;
    ZpSourceFolderNode* m_last = nullptr;
    std::set<std::pair<dev_t, ino_t>> m_expanded;
};

// The process-wide list the source search walks; it starts with the
// program's own folder.
ZpSourceFolderList& ZpSourceFolders();

// Runs each job on its own thread, at most batch at a time, waiting for a
// batch to end before the next starts (a stand-in for the controls' pool).
void ZpRunThreadsInBatches(std::vector<std::function<void()>>& jobs, size_t batch);
