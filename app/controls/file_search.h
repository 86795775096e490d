// Search for a source file below the folders of the source folder list, and
// the path helpers its callers use around it.
#pragma once

#include "zp_source_folder.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct MyFileSearchItem {
    std::string fileName;
    ZpSourceFolderNode* cursor = nullptr;
    std::vector<std::string> found;
};

namespace Thread {

// One worker: started by the manager, confirms its start through a latch.
class TThread {
public:
    TThread(void** slot, std::function<void(void**)> work);
    virtual ~TThread();
    void Start();
    void Join();
    bool NeedsStart() const { return m_needsStart; }
    bool Running() const { return m_running; }
    int priority = 0;

private:
    void** m_slot;
    std::function<void(void**)> m_work;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_started = false;
    bool m_needsStart = true;
    bool m_suspended = true;
    bool m_running = false;
};

}  // namespace Thread

void FileSearchWorker(void** slot);

class ThreadMngr {
public:
    // Workers for file-search items.
    explicit ThreadMngr(int count);
    ~ThreadMngr();
    ThreadMngr(const ThreadMngr&) = delete;
    ThreadMngr& operator=(const ThreadMngr&) = delete;
    int Count() const { return m_count; }
    void SetItem(int slot, void* item) { m_items[slot] = item; }
    // Batches of `batch` workers (all at once for 0 or less); returns when all ended.
    void Run(int batch);

private:
    int m_count;
    std::unique_ptr<void*[]> m_items;
    std::vector<std::unique_ptr<Thread::TThread>> m_workers;
};

// The worker count a search of `folders` folders uses.
int FileSearchWorkerCount(int folders);
std::string searchFilePathFromPathbox(int folders, const std::string& fileName, ZpSourceFolderNode*& cursor);
void FindFileInFolder(const std::string& folder, const std::string& fileName, std::string& out);

void NormalizeUncPath(std::string& path);
const char* GetFileNamePart(const char* path);
std::string GetFileNamePart(const std::string& path);
void SplitVersionPath(const std::string& text, std::string& base, std::string& qualifier);
// The last folder of a file dialog, kept in the user's history under the key:
// 1 with the folder when one is stored.
int GetCommonDir(const std::string& key, std::string& folder);
// Stores the folder of the path (its folder part when isFile); 0 when there
// is none or it is longer than 1024 characters.
int SetCommonDir(const std::string& key, const std::string& path, bool isFile);
void SortStringArray(std::vector<std::string>& strings);
