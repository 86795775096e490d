/*
 * Parses an INI file into a list of lines, answers lookups from that list and writes edits back by
 * rebuilding the whole text, so comments and blank lines survive. Lookups and edits go through
 * Refresh, which rereads the file only when its stat data changed; an edit works on a copy of the
 * lines and passes it to Save. While a file is held, Save only keeps the lines and Record collects
 * the edits, which Release replays on a fresh read. ReleaseLater moves that replay to one
 * background thread, and Refresh waits for that thread's writes to the same path.
 */
#include "platform/profile.h"

#include "platform/atomic_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>
#include <sstream>

namespace platform {

namespace fs = std::filesystem;
using Line = ProfileFile::Line;

namespace {

std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Names fold ASCII letters only; other bytes (Japanese text) compare as they are.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

// Sorts one line into Header, Value or Other and keeps its text for Save to write back. "Width =
// a=b" gives the key "Width" and the value "a=b", since only the first "=" splits. "=5", "; note"
// and a line with no "=" stay Other, so lookups pass over them.
Line Parse(std::string text) {
    Line l;
    std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '[') {
        // A header without its "]" still names the section up to the line's end.
        t.remove_prefix(1);
        auto close = t.find(']');
        l.kind = Line::Header;
        l.section = std::string(Trim(t.substr(0, close)));
    } else if (!t.empty() && t.front() != ';') {
        auto eq = t.find('=');
        if (eq != std::string_view::npos && !Trim(t.substr(0, eq)).empty()) {
            l.kind = Line::Value;
            l.key = std::string(Trim(t.substr(0, eq)));
            l.value = std::string(Trim(t.substr(eq + 1)));
        }
    }
    // t is a view of text, so the move has to come after its last use; section, key and value are
    // copies by now.
    l.text = std::move(text);
    return l;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Calls f(index) for every line inside a section of that name.
template <typename F>
void ForEachInSection(const std::vector<Line>& lines, std::string_view section, F f) {
    // Starts false, so lines above the first header belong to no section and are never passed on.
    // A later header of the same name turns it on again, so a section split in two acts as one.
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Header)
            inside = SameName(lines[i].section, section);
        else if (inside)
            f(i);
    }
}

// Releases handed-over files on a thread of its own, one at a time in the
// order given; started by the first one, joined at exit once all are written.
class ProfileWriter {
public:
    ProfileWriter() = default;
    ProfileWriter(const ProfileWriter&) = delete;
    ProfileWriter& operator=(const ProfileWriter&) = delete;
    ~ProfileWriter();

    // Counts files handed over and not yet written: reads look at it first,
    // so they take no lock while nothing is in flight.
    static std::atomic<int> pending;
    // Set once the writer has ended: later files are released on the spot.
    static std::atomic<bool> gone;

    void Add(ProfileFile file);
    void Wait(const fs::path* path);

private:
    void Run();
    bool Busy(const fs::path* path) const;

    // Guards queue_, inHand_, stop_ and thread_.
    std::mutex mutex_;
    std::condition_variable wake_, written_;
    std::deque<ProfileFile> queue_;
    // Path of the file that Run has taken off the queue but not finished writing; Busy has to
    // count it too.
    std::optional<fs::path> inHand_;
    bool stop_ = false;
    std::thread thread_;
};

std::atomic<int> ProfileWriter::pending{0};
std::atomic<bool> ProfileWriter::gone{false};
// True on the writer's own thread. Release calls Refresh there, and a wait for the file in hand
// would never end.
thread_local bool t_onWriter = false;

ProfileWriter& Writer() {
    static ProfileWriter writer;
    return writer;
}

// Run empties the queue before it obeys stop_, so join returns only after the last file is
// released. gone is set after that, so a file released on the spot cannot overtake a queued one.
ProfileWriter::~ProfileWriter() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    gone = true;
}

void ProfileWriter::Add(ProfileFile file) {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(file));
    ++pending;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    wake_.notify_all();
}

// A null path asks about every file. Otherwise paths are compared as spelled, so whoever hands a
// file over and whoever waits for it must name it the same way. The caller holds mutex_.
bool ProfileWriter::Busy(const fs::path* path) const {
    if (!path) return inHand_ || !queue_.empty();
    if (inHand_ && *inHand_ == *path) return true;
    for (const ProfileFile& f : queue_)
        if (f.path() == *path) return true;
    return false;
}

void ProfileWriter::Wait(const fs::path* path) {
    // The writer's own reads are the ones waited for.
    if (t_onWriter) return;
    std::unique_lock lock(mutex_);
    written_.wait(lock, [&] { return !Busy(path); });
}

void ProfileWriter::Run() {
    t_onWriter = true;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        // The queue can be empty here only when stopping, so files queued before the stop are
        // still written.
        if (queue_.empty()) return;
        ProfileFile file = std::move(queue_.front());
        queue_.pop_front();
        // Set before the lock is dropped, so there is no moment when the file is in neither place
        // and a waiter would go on too early.
        inHand_ = file.path();
        lock.unlock();
        file.Release();
        lock.lock();
        inHand_.reset();
        // Lowered only after Release has returned: a reader that sees 0 without locking can go
        // straight to the file.
        --pending;
        written_.notify_all();
    }
}

}  // namespace

void WaitForProfileWrites() {
    // With nothing pending Writer() is not called, so a wait does not build the writer just to
    // find it idle.
    if (ProfileWriter::pending > 0) Writer().Wait(nullptr);
}

void WaitForProfileWrites(const fs::path& path) {
    if (ProfileWriter::pending > 0) Writer().Wait(&path);
}

void ProfileFile::ReleaseLater(ProfileFile file) {
    if (ProfileWriter::gone) {
        file.Release();
        return;
    }
    Writer().Add(std::move(file));
}

fs::path ConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return fs::path(xdg) / "Quarrin";
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] ? home : "";
    if (h.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid())) h = pw->pw_dir;
    }
    return fs::path(h) / ".config" / "Quarrin";
}

ProfileFile::ProfileFile(fs::path path) : path_(std::move(path)) {}

void ProfileFile::Refresh() {
    // Held lines are newer than the file.
    if (pending_) return;
    // A write handed to the writer is newer than the file too.
    WaitForProfileWrites(path_);
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) {
        lines_.clear();
        loaded_ = true;
        // A missing file counts as an empty one, so the first write can create it. Any other
        // failure, such as a folder without search permission, makes Save refuse.
        readable_ = errno == ENOENT;
        stamp_ = size_ = -1;
        inode_ = 0;
        return;
    }
    long long stamp = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    // The inode is compared as well because a file replaced by rename, as Save does it, gets
    // another one even when time and size come out the same.
    if (loaded_ && stamp == stamp_ && st.st_size == size_ && st.st_ino == inode_) return;
    std::ifstream in(path_, std::ios::binary);
    std::stringstream ss;
    if (in) ss << in.rdbuf();
    readable_ = in.good() || in.eof();
    if (!readable_) {
        lines_.clear();
        loaded_ = false;
        return;
    }
    std::string all = ss.str();
    // With the byte order mark left in, a header on the first line would not begin with "[" and
    // its section would be lost.
    if (all.compare(0, 3, "\xEF\xBB\xBF") == 0) all.erase(0, 3);
    lines_.clear();
    size_t pos = 0;
    while (pos < all.size()) {
        size_t nl = all.find('\n', pos);
        if (nl == std::string::npos) nl = all.size();
        std::string text = all.substr(pos, nl - pos);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        lines_.push_back(Parse(std::move(text)));
        pos = nl + 1;
    }
    loaded_ = true;
    // This stamp was taken before the read, so a change made in between shows as a different one
    // at the next call.
    stamp_ = stamp;
    size_ = st.st_size;
    inode_ = st.st_ino;
}

// The first matching line wins, also across repeated sections of the name. SetValue changes that
// same line, so a written value is the one read back. The result is a copy, because found points
// into lines_, which the next Refresh may rebuild.
std::string ProfileFile::GetString(std::string_view section, std::string_view key, std::string_view fallback) {
    Refresh();
    const std::string* found = nullptr;
    ForEachInSection(lines_, section, [&](size_t i) {
        if (!found && lines_[i].kind == Line::Value && SameName(lines_[i].key, key)) found = &lines_[i].value;
    });
    return found ? *found : std::string(fallback);
}

int ProfileFile::GetInt(std::string_view section, std::string_view key, int fallback) {
    Refresh();
    const std::string* found = nullptr;
    ForEachInSection(lines_, section, [&](size_t i) {
        if (!found && lines_[i].kind == Line::Value && SameName(lines_[i].key, key)) found = &lines_[i].value;
    });
    if (!found) return fallback;
    const std::string& v = *found;
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    long long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + (v[i] - '0');
        // With the cap at 2147483648, one past INT_MAX, n * 10 + 9 stays well inside long long
        // however many digits follow. Negated, the cap is exactly INT_MIN, so "-99999999999" gives
        // INT_MIN and "99999999999" gives INT_MAX.
        if (n > INT_MAX) n = static_cast<long long>(INT_MAX) + 1;  // saturate, read on
    }
    if (negative) n = -n;
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

namespace {

// Refuses text that Parse would take for something else: a key starting with "[" would come back
// as a header, one starting with ";" as a comment. "=" in a value is fine because Parse splits at
// the first one. k.empty() is tested before k.front(), which needs a character.
bool Writable(std::string_view section, std::string_view key, std::string_view value) {
    std::string_view k = Trim(key);
    return !(HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
             section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos || k.empty() ||
             k.front() == '[' || k.front() == ';');
}

// The key's first line in the section takes the value; a new key goes after
// the last value of the first section of the name. False when the line
// was there already as it would be written.
bool SetValue(std::vector<Line>& lines, std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view k = Trim(key);
    bool done = false, changed = false;
    ForEachInSection(lines, section, [&](size_t i) {
        if (!done && lines[i].kind == Line::Value && SameName(lines[i].key, k)) {
            // Keeps the file's spelling of the key but not the blanks: "Width = 5" set to "5"
            // becomes "Width=5" and counts as changed.
            Line next = Parse(lines[i].key + "=" + std::string(value));
            changed = next.text != lines[i].text;
            lines[i] = std::move(next);
            done = true;
        }
    });
    if (done) return changed;
    size_t insertAt = std::string::npos;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Header) {
            if (insertAt != std::string::npos) break;
            if (SameName(lines[i].section, section)) insertAt = i + 1;
        } else if (insertAt != std::string::npos && lines[i].kind == Line::Value) {
            // For the lines "[A]", "x=1", "" and "[B]" insertAt goes from 1 to 2, so the new line
            // lands under "x=1" and the blank line stays before "[B]".
            insertAt = i + 1;
        }
    }
    Line added = Parse(std::string(k) + "=" + std::string(value));
    if (insertAt != std::string::npos) {
        lines.insert(lines.begin() + static_cast<long>(insertAt), std::move(added));
    } else {
        lines.push_back(Parse("[" + std::string(Trim(section)) + "]"));
        lines.push_back(std::move(added));
    }
    return true;
}

// Every line of the key in every section of the name; false when none was there.
bool RemoveValue(std::vector<Line>& lines, std::string_view section, std::string_view key) {
    bool inside = false, removed = false;
    std::vector<Line> kept;
    kept.reserve(lines.size());
    for (Line& l : lines) {
        if (l.kind == Line::Header) inside = SameName(l.section, section);
        if (inside && l.kind == Line::Value && SameName(l.key, Trim(key))) {
            removed = true;
            continue;
        }
        kept.push_back(std::move(l));
    }
    lines = std::move(kept);
    return removed;
}

// Every section of the name, header and lines; false when none was there.
bool RemoveSection(std::vector<Line>& lines, std::string_view section) {
    bool inside = false, removed = false;
    std::vector<Line> kept;
    kept.reserve(lines.size());
    for (Line& l : lines) {
        if (l.kind == Line::Header) inside = SameName(l.section, section);
        // Comments and blank lines below the header go too, up to the next header of another name.
        if (inside) {
            removed = true;
            continue;
        }
        kept.push_back(std::move(l));
    }
    lines = std::move(kept);
    return removed;
}

}  // namespace

bool ProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (!Writable(section, key, value)) return false;
    Refresh();
    std::vector<Line> lines = lines_;
    SetValue(lines, section, key, value);
    // Recorded even when the value is already there, so that Release sets it again over what
    // another program may have written since. The strings are copied because the caller's views
    // may be gone by then.
    Record([s = std::string(section), k = std::string(key), v = std::string(value)](std::vector<Line>& l) {
        SetValue(l, s, k, v);
    });
    return Save(lines);
}

bool ProfileFile::WriteValues(std::string_view section,
                              const std::vector<std::pair<std::string, std::optional<std::string>>>& values) {
    Refresh();
    std::vector<Line> lines = lines_;
    bool ok = true, changed = false;
    for (const auto& [key, value] : values) {
        if (!value) {
            // The call stands left of the ||, so it runs even when changed is already true.
            changed = RemoveValue(lines, section, key) || changed;
        } else if (!Writable(section, key, *value)) {
            ok = false;
        } else {
            changed = SetValue(lines, section, key, *value) || changed;
        }
    }
    if (changed)
        Record([s = std::string(section), values](std::vector<Line>& l) {
            for (const auto& [key, value] : values) {
                if (!value)
                    RemoveValue(l, s, key);
                else if (Writable(s, key, *value))
                    SetValue(l, s, key, *value);
            }
        });
    // Save is tried before ok is looked at, so the accepted pairs are written even when another
    // was refused.
    return (!changed || Save(lines)) && ok;
}

bool ProfileFile::WriteInt(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool ProfileFile::DeleteKey(std::string_view section, std::string_view key) {
    Refresh();
    std::vector<Line> lines = lines_;
    if (!RemoveValue(lines, section, key)) return true;
    Record([s = std::string(section), k = std::string(key)](std::vector<Line>& l) { RemoveValue(l, s, k); });
    return Save(lines);
}

bool ProfileFile::DeleteSection(std::string_view section) {
    Refresh();
    std::vector<Line> lines = lines_;
    if (!RemoveSection(lines, section)) return true;
    Record([s = std::string(section)](std::vector<Line>& l) { RemoveSection(l, s); });
    return Save(lines);
}

void ProfileFile::Record(std::function<void(std::vector<Line>&)> edit) {
    if (held_) edits_.push_back(std::move(edit));
}

std::vector<std::string> ProfileFile::Sections() {
    Refresh();
    std::vector<std::string> out;
    for (const Line& l : lines_) {
        if (l.kind != Line::Header) continue;
        bool seen = false;
        for (const auto& s : out) seen = seen || SameName(s, l.section);
        if (!seen) out.push_back(l.section);
    }
    return out;
}

std::vector<std::string> ProfileFile::Keys(std::string_view section) {
    Refresh();
    std::vector<std::string> out;
    ForEachInSection(lines_, section, [&](size_t i) {
        if (lines_[i].kind != Line::Value) return;
        bool seen = false;
        for (const auto& k : out) seen = seen || SameName(k, lines_[i].key);
        if (!seen) out.push_back(lines_[i].key);
    });
    return out;
}

// A reader never sees a half-written file: write beside it, then rename.
bool ProfileFile::Save(const std::vector<Line>& lines) {
    // readable_ is the finding of the last Refresh, so each caller runs that first.
    if (!readable_) return false;
    if (held_) {
        // The disk is not touched here; pending_ makes Refresh keep these lines instead of reading
        // the file.
        lines_ = lines;
        pending_ = true;
        return true;
    }
    std::error_code ec;
    // A linked settings file stays a link: the file it names is replaced.
    fs::path target = fs::is_symlink(path_, ec) ? fs::weakly_canonical(path_, ec) : path_;
    if (ec || target.empty()) target = path_;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    std::string all;
    for (const Line& l : lines) {
        all += l.text;
        all += '\n';
    }
    // A file that already holds these lines is not written again.
    if (FileHoldsBytes(target, all)) {
        lines_ = lines;
        return true;
    }
    // Beside the target, because rename cannot cross file systems. mkostemp fills in the six X in
    // place.
    std::string tmp = target.string() + ".XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    struct stat old;
    // mkostemp gives mode 0600, so an existing file's permissions are copied over; a new file
    // stays private to the user.
    if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 0777);
    bool ok = true;
    for (size_t off = 0; ok && off < all.size();) {
        ssize_t n = ::write(fd, all.data() + off, all.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            off += static_cast<size_t>(n);
    }
    // The data has to be on disk before the rename, or a crash could leave the real name on an
    // empty or partial file.
    ok = ok && ::fsync(fd) == 0;
    // close stands first, so the descriptor is closed even after a failed write.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    loaded_ = false;  // the next call reads the file back with its new stamp
    lines_ = lines;
    Refresh();
    return true;
}

bool ProfileFile::Release() {
    // Cleared first, so that the Save below writes to the disk instead of holding again.
    held_ = false;
    std::vector<std::function<void(std::vector<Line>&)>> edits = std::move(edits_);
    edits_.clear();
    if (!pending_) return true;
    // Has to be cleared before Refresh, which returns at once while it is set.
    pending_ = false;
    // The held edits once more, in order, on the file as it is now: what
    // another writer wrote meanwhile stays, as with one write per edit.
    loaded_ = false;
    Refresh();
    std::vector<Line> lines = lines_;
    // If "a=1" was held while another program added "b=2" to the file, the result has both.
    for (const auto& edit : edits) edit(lines);
    return Save(lines);
}

}  // namespace platform
