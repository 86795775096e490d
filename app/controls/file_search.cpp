#include "controls/file_search.h"

#include "controls/history.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace Thread {

TThread::TThread(void** slot, std::function<void(void**)> work) : m_slot(slot), m_work(std::move(work)) {}

TThread::~TThread() { Join(); }

void TThread::Start() {
    m_started = false;
    try {
        m_thread = std::thread([this] {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_running = true;
                m_started = true;
            }
            m_cv.notify_all();
            m_work(m_slot);
        });
    } catch (const std::system_error&) {
        // Not created: not waited for; its item finds nothing.
        return;
    }
    m_needsStart = false;
    m_suspended = false;
    std::unique_lock<std::mutex> lock(m_lock);
    m_cv.wait(lock, [this] { return m_started; });
}

void TThread::Join() {
    if (m_thread.joinable()) m_thread.join();
    m_running = false;
    m_needsStart = true;
}

}  // namespace Thread

void FileSearchWorker(void** slot) {
    auto* item = static_cast<MyFileSearchItem*>(*slot);
    if (!item) return;
    for (int k = 0; k < 10; ++k) {
        ZpSourceFolderNode* node = item->cursor;
        if (!node || node->folder.empty()) break;
        std::string found;
        FindFileInFolder(node->folder, item->fileName, found);
        if (!found.empty()) item->found.push_back(found);
        item->cursor = node->next;
    }
}

ThreadMngr::ThreadMngr(int count) : m_count(count < 0 ? 0 : count), m_items(new void*[m_count ? m_count : 1]()) {
    for (int i = 0; i < m_count; ++i)
        m_workers.push_back(std::make_unique<Thread::TThread>(&m_items[i], FileSearchWorker));
}

ThreadMngr::~ThreadMngr() { m_workers.clear(); }

void ThreadMngr::Run(int batch) {
    const int n = int(m_workers.size());
    const int b = batch <= 0 ? n : batch;
    for (int first = 0; first < n; first += b) {
        const int last = std::min(n, first + b);
        for (int i = first; i < last; ++i) m_workers[i]->Start();
        for (int i = first; i < last; ++i) m_workers[i]->Join();
    }
}

int FileSearchWorkerCount(int folders) {
    if (folders <= 0) return 0;
    return std::min((folders + 9) / 10, 25);
}

std::string searchFilePathFromPathbox(int folders, const std::string& fileName, ZpSourceFolderNode*& cursor) {
    const int count = FileSearchWorkerCount(folders);
    ThreadMngr manager(count);
    std::vector<MyFileSearchItem> items(count);
    for (int i = 0; i < count; ++i) {
        items[i].fileName = fileName;
        items[i].cursor = cursor;
        manager.SetItem(i, &items[i]);
        for (int k = 0; k < 10 && cursor; ++k) cursor = cursor->next;
    }
    manager.Run(500);
    for (const MyFileSearchItem& item : items)
        if (!item.found.empty()) return item.found.front();
    return {};
}

namespace {

bool EndsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }

std::string Join(const std::string& folder, const std::string& name) {
    return EndsWithSeparator(folder) ? folder + name : folder + "/" + name;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::path(path), ec);
}

}  // namespace

void FindFileInFolder(const std::string& folder, const std::string& fileName, std::string& out) {
    std::string joined = Join(folder, fileName);
    if (!Exists(joined)) {
        // The name with folders may be stored either way round: also try the bare name.
        std::string name = fileName;
        std::replace(name.begin(), name.end(), '\\', '/');
        const auto slash = name.rfind('/');
        if (slash == std::string::npos || slash < 1 || slash + 1 >= name.size()) return;
        joined = Join(folder, name.substr(slash + 1));
        if (!Exists(joined)) return;
    }
    std::error_code ec;
    const fs::path full = fs::absolute(fs::path(joined), ec).lexically_normal();
    out = ec || full.native().size() >= 4096 ? joined : full.string();
}

namespace {

void CollapsePairs(std::string& s, char c) {
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        r += s[i];
        if (s[i] == c && i + 1 < s.size() && s[i + 1] == c) ++i;
    }
    s = std::move(r);
}

}  // namespace

void NormalizeUncPath(std::string& path) {
    const bool unc = path.rfind("\\\\", 0) == 0;
    const bool slashes = path.rfind("//", 0) == 0;
    CollapsePairs(path, '/');
    CollapsePairs(path, '\\');
    if (unc) path = "\\" + path;
    if (slashes) path = "/" + path;
}

const char* GetFileNamePart(const char* path) {
    if (!path) return nullptr;
    const char* p = path;
    if (const char* b = std::strrchr(p, '\\')) p = b + 1;
    if (const char* s = std::strrchr(p, '/')) p = s + 1;
    return p;
}

std::string GetFileNamePart(const std::string& path) { return GetFileNamePart(path.c_str()); }

void SplitVersionPath(const std::string& text, std::string& base, std::string& qualifier) {
    const auto k = text.rfind("@@");
    if (k == std::string::npos || k < 1) {
        base = text;
        qualifier.clear();
        return;
    }
    base = text.substr(0, k);
    qualifier = text.substr(k + 2);
    const auto closing = std::count(qualifier.begin(), qualifier.end(), ')');
    qualifier.erase(std::remove(qualifier.begin(), qualifier.end(), ')'), qualifier.end());
    const auto bracket = qualifier.rfind('[');
    if (bracket != std::string::npos) {
        base += qualifier.substr(bracket);
        qualifier.erase(bracket);
    }
    base.append(size_t(closing), ')');
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!qualifier.empty() && isSpace(qualifier.back())) qualifier.pop_back();
    size_t lead = 0;
    while (lead < qualifier.size() && isSpace(qualifier[lead])) ++lead;
    qualifier.erase(0, lead);
    for (char& c : qualifier) c = char(std::tolower(static_cast<unsigned char>(c)));
}

int GetCommonDir(const std::string& key, std::string& folder) {
    const QString stored = zep_history::LoadHistoryString(QString::fromStdString(key));
    if (stored.isEmpty()) return 0;
    folder = stored.toStdString();
    return 1;
}

int SetCommonDir(const std::string& key, const std::string& path, bool isFile) {
    std::string folder = path;
    if (isFile) {
        const auto b = path.find_last_of("\\/");
        if (b == std::string::npos) return 0;
        folder = path.substr(0, b);
    }
    if (folder.empty() || folder.size() > 1024) return 0;
    zep_history::SaveHistoryString(QString::fromStdString(key), QString::fromStdString(folder));
    return 1;
}

void SortStringArray(std::vector<std::string>& strings) { std::sort(strings.begin(), strings.end()); }
