#include "zp_source_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

#include "logging/log.h"
#include "zp_message_box.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kMaxNodes = 0x7FFFF;
int32_t g_maxNodes = kMaxNodes;
std::function<void(const std::string&)> g_listingHook;

bool EndsWithStar(const std::string& s) {
    return s.size() >= 2 && s.back() == '*' && (s[s.size() - 2] == '\\' || s[s.size() - 2] == '/');
}

}  // namespace

void ZpRunThreadsInBatches(std::vector<std::function<void()>>& jobs, size_t batch) {
    if (batch == 0) batch = 1;
    for (size_t start = 0; start < jobs.size(); start += batch) {
        std::vector<std::thread> running;
        const size_t end = std::min(jobs.size(), start + batch);
        for (size_t i = start; i < end; ++i) {
            try {
                running.emplace_back(jobs[i]);
            } catch (const std::bad_alloc&) {
                WriteLog("CMemoryException at func[ThreadMngr()]");
            } catch (const std::system_error&) {
                jobs[i]();  // no thread to be had: run it here
            }
        }
        for (auto& t : running) t.join();
    }
}

void MyNetworkItem::InsideThread() {
    subfolders.clear();
    if (skip) return;
    try {
        if (g_listingHook) g_listingHook(folder);
        std::error_code ec;
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code e2;
            if (!it->is_directory(e2)) continue;
            const std::string name = it->path().filename().string();
            if (name == "." || name == "..") continue;
            subfolders.push_back(it->path().string());
        }
    } catch (const std::bad_alloc&) {
        WriteLog("CMemoryException at func[MyNetworkItem::InsideThread()]");
    }
}

ZpSourceFolderList& ZpSourceFolders() {
    static ZpSourceFolderList list;
    return list;
}

ZpSourceFolderList::ZpSourceFolderList() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) Add(exe.parent_path().string());
}

ZpSourceFolderList::~ZpSourceFolderList() { Clear(); }

void ZpSourceFolderList::Clear() {
    for (ZpSourceFolderNode* n = m_first; n;) {
        ZpSourceFolderNode* next = n->next;
        delete n;
        n = next;
    }
    m_first = nullptr;
    m_last = nullptr;
    m_count = 0;
    m_expanded.clear();
}

ZpSourceFolderNode* ZpSourceFolderList::Last() const { return m_last; }

ZpSourceFolderNode* ZpSourceFolderList::Append(const std::string& folder, int32_t flag) {
    auto* node = new ZpSourceFolderNode{folder, flag, nullptr};
    if (m_last)
        m_last->next = node;
    else
        m_first = node;
    m_last = node;
    ++m_count;
    return node;
}

bool ZpSourceFolderList::Add(const std::string& text) {
    for (ZpSourceFolderNode* n = m_first; n; n = n->next) {
        if (n->flag == 1 && (n->folder + "\\*" == text || n->folder + "/*" == text)) return false;
        if (n->flag == 0 && n->folder == text) return false;
    }
    if (EndsWithStar(text)) {
        ZpSourceFolderNode* node = Append(text.substr(0, text.size() - 2), 1);
        ExpandSubfolders(node, 1);
    } else {
        Append(text, 0);
    }
    return true;
}

// False when this folder (by device and inode) was expanded before.
bool ZpSourceFolderList::MarkExpanded(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return true;
    return m_expanded.insert({st.st_dev, st.st_ino}).second;
}

void ZpSourceFolderList::ExpandSubfolders(ZpSourceFolderNode* first, int32_t count) {
    // One level per round; a loop rather than the recursion, so that deep
    // trees do not grow the stack.
    while (count > 0 && first) {
        const int32_t before = m_count;
        ZpSourceFolderNode* last = Last();

        std::vector<MyNetworkItem> items;
        try {
            items.resize(static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            WriteLog("CMemoryException at func[ThreadMngr()]");
            return;
        }
        ZpSourceFolderNode* n = first;
        for (int32_t i = 0; i < count && n; ++i, n = n->next) {
            const size_t lt = n->folder.find('<');
            items[i].folder = lt == std::string::npos ? n->folder : n->folder.substr(lt + 1);
            // A symlink back up the tree would otherwise be listed forever.
            items[i].skip = !MarkExpanded(items[i].folder);
        }
        std::vector<std::function<void()>> jobs;
        jobs.reserve(items.size());
        for (auto& item : items) jobs.emplace_back([&item] { item.InsideThread(); });
        ZpRunThreadsInBatches(jobs, 500);

        for (auto& item : items) {
            std::sort(item.subfolders.begin(), item.subfolders.end());
            for (auto& sub : item.subfolders) Append(sub, 2);
        }
        items.clear();

        if (m_count > g_maxNodes) {
            ZpMessageBox("WARN_TRANSPATH_MAXOVER");
            return;
        }
        first = last ? last->next : m_first;
        count = m_count - before;
    }
}

void ZpSourceFolderList::SetMaxCountForTest(int32_t cap) { g_maxNodes = cap > 0 ? cap : kMaxNodes; }
void ZpSourceFolderList::SetListingHookForTest(std::function<void(const std::string&)> hook) {
    g_listingHook = std::move(hook);
}
