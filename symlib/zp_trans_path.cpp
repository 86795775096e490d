/*
 * Maps the source paths an object file recorded to local files and back, using an ordered list of
 * prefix rules. TranslatePath asks a cache of earlier successes first and then TranslateToLocal,
 * where the first rule that yields an existing file wins. A repository rule goes through
 * FetchFromVcs, which puts the file into the fetch folder and hands back the local folder that
 * stands for the recorded prefix. ToRecordedPath goes the opposite way over the same cache and
 * rules, so replacing the rules must also empty the cache.
 */
#include "zp_trans_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "logging/log.h"
#include "platform/process.h"
#include "zp_error.h"
#include "zp_message_box.h"
#include "zp_program.h"

namespace fs = std::filesystem;

namespace {

// Stands for sources recorded without a folder. A rule may use this text or an empty prefix;
// EmptyAsBlank makes the two compare equal.
const std::string kEmptyPrefix = "<empty>";

// Folds ASCII only, whatever the locale, so the bytes of multi-byte UTF-8 characters and the
// length of a text stay as they are.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string s) {
    for (char& c : s) c = Fold(c);
    return s;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Recorded paths: ASCII case folded, "\" and "/" alike.
bool SameChar(char a, char b) { return Fold(a) == Fold(b) || (IsSep(a) && IsSep(b)); }

bool StartsWithCI(const std::string& s, const std::string& prefix) {
    if (prefix.size() > s.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (!SameChar(s[i], prefix[i])) return false;
    return true;
}

bool EqualCI(const std::string& a, const std::string& b) { return a.size() == b.size() && StartsWithCI(a, b); }

std::string Replace(std::string s, char from, char to) {
    std::replace(s.begin(), s.end(), from, to);
    return s;
}
std::string ToBack(const std::string& s) { return Replace(s, '/', '\\'); }
std::string ToFwd(const std::string& s) { return Replace(s, '\\', '/'); }

// A text made only of c ends up empty, which is why callers that need a lone root test for it
// first.
std::string StripTrailing(std::string s, char c) {
    while (!s.empty() && s.back() == c) s.pop_back();
    return s;
}

std::string EmptyAsBlank(const std::string& s) { return s == kEmptyPrefix ? std::string() : s; }

// The error_code overload turns a failed lookup into false where the other would throw; a folder
// gives false too.
bool IsExistingFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

// No separator, or exactly one that is the first character.
bool IsBareName(const std::string& s) {
    size_t n = 0, first = std::string::npos;
    for (size_t i = 0; i < s.size(); ++i)
        if (IsSep(s[i])) {
            ++n;
            if (first == std::string::npos) first = i;
        }
    return n == 0 || (n == 1 && first == 0);
}

std::vector<std::string> SplitBlanks(const std::string& s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
        if (j > i) words.push_back(s.substr(i, j - i));
        i = j;
    }
    return words;
}

std::string Trim(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string FirstWord(const std::string& s) {
    const auto w = SplitBlanks(s);
    return w.empty() ? std::string() : w.front();
}

bool HasDotDot(const std::string& path) {
    size_t i = 0;
    // The bound includes size() so that a last, even empty, component is visited. Only a whole
    // ".." counts; "a..b" passes.
    while (i <= path.size()) {
        size_t j = i;
        while (j < path.size() && !IsSep(path[j])) ++j;
        if (path.compare(i, j - i, "..") == 0 && j - i == 2) return true;
        i = j + 1;
    }
    return false;
}

// Lexically inside base (after normalisation), not base itself.
bool LiesInside(const fs::path& base, const fs::path& p) {
    const fs::path b = base.lexically_normal(), q = p.lexically_normal();
    auto bi = b.begin(), qi = q.begin();
    for (; bi != b.end(); ++bi, ++qi) {
        if (bi->empty()) continue;  // trailing separator of the base
        if (qi == q.end() || *bi != *qi) return false;
    }
    return qi != q.end();
}

}  // namespace

// Rules are tried in the order they were added, so an earlier rule takes precedence over a later
// one.
void ZpTransSourcePath::AddPathPair(const std::string& recorded, const std::string& local, bool makeFull,
                                    bool isRepository) {
    std::string target = local;
    if (makeFull && !local.empty()) {
        std::error_code ec;
        const fs::path full = fs::absolute(local, ec);
        if (!ec) {
            target = full.string();
            // Trailing separators go only when the caller typed none, and a root keeps its single
            // character.
            if (!IsSep(local.back())) {
                while (target.size() > 1 && IsSep(target.back())) target.pop_back();
            }
        }
    }
    if (FindPathPair(recorded, target)) return;
    // The target lands in command for a repository rule and in local for a folder rule; the other
    // field stays empty.
    if (isRepository)
        m_pairs.emplace_back(recorded, std::string(), target, 1);
    else
        m_pairs.emplace_back(recorded, target, std::string(), 0);
}

bool ZpTransSourcePath::FindPathPair(const std::string& recorded, const std::string& local) const {
    const std::string r = EmptyAsBlank(recorded), l = EmptyAsBlank(local);
    for (const auto& p : m_pairs)
        if (EqualCI(EmptyAsBlank(p.recorded), r) && EqualCI(EmptyAsBlank(p.local), l)) return true;
    return false;
}

bool ZpTransSourcePath::GetPathPair(size_t index, std::string& recorded, std::string& target) const {
    if (index >= m_pairs.size()) return false;
    recorded = m_pairs[index].recorded;
    target = m_pairs[index].isRepository ? m_pairs[index].command : m_pairs[index].local;
    return true;
}

// Returns 0 for a usable line, -928 without a semicolon, -933 for an "@" command of another
// client, -934 for a client command lacking its "@", and -929 when no folder starts with the
// prefix. The first semicolon splits the line, so later ones belong to the target.
int ZpTransSourcePath::CheckPathPairLine(const std::string& line, const std::vector<std::string>& folders) {
    const size_t semi = line.find(';');
    if (semi == std::string::npos) return -928;
    std::string r = line.substr(0, semi);
    const std::string x = line.substr(semi + 1);
    if (!x.empty() && x[0] == '@') {
        // Only the two clients run; "hgx" or "svnadmin" are other programs.
        const std::string word = Lower(FirstWord(x.substr(1)));
        if (word != "hg" && word != "svn") return -933;
    } else if (x.rfind("hg ", 0) == 0 || x.rfind("svn ", 0) == 0) {
        return -934;
    }
    // Matches the entry GetSourceFolders adds for sources without a folder; left empty, the prefix
    // would match any folder.
    if (r.empty()) r = kEmptyPrefix;
    for (const auto& f : folders)
        if (StartsWithCI(f, r)) return 0;
    return -929;
}

int ZpTransSourcePath::SetPathPairs(const std::vector<std::string>& lines, const std::vector<std::string>& folders,
                                    int& failingLine) {
    // All lines are checked before anything changes, so a bad line leaves the rules and the cache
    // in place. failingLine is its zero-based index.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (const int code = CheckPathPairLine(lines[i], folders)) {
            failingLine = static_cast<int>(i);
            return code;
        }
    }
    m_pairs.clear();
    // Cached results came from the old rules and may contradict the new ones.
    m_translations.clear();
    for (const auto& line : lines) {
        const size_t semi = line.find(';');
        const std::string r = line.substr(0, semi), x = line.substr(semi + 1);
        if (!x.empty() && x[0] == '@') {
            m_pairs.emplace_back(r, std::string(), x, 1);
        } else if (!FindPathPair(r, x)) {
            m_pairs.emplace_back(r, x, std::string(), 0);
        }
    }
    return 0;
}

bool ZpTransSourcePath::GetSourceFolders(std::vector<std::string>& out) const {
    out.clear();
    if (!m_program) return true;
    bool bare = false;
    ZpNodeList* sources = m_program->GetDSources(true, 0);
    if (sources) {
        for (const auto& node : *sources) {
            const char* text = nullptr;
            CZpProgram::NameIdToStr(node.nameId, text, false);
            if (!text) continue;
            const std::string path(text);
            const size_t cut = path.find_last_of("\\/");
            if (cut == std::string::npos) {
                bare = true;
                continue;
            }
            // A cut at 0 means a file in the root, such as "\a.c"; its folder text would be empty,
            // so none is listed.
            if (cut > 0) out.push_back(path.substr(0, cut));
        }
    }
    // unique drops only neighbouring duplicates, hence the sort; the marker is added afterwards
    // and so comes last.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    if (bare) out.push_back(kEmptyPrefix);
    return true;
}

// On false, local may still hold the last path tried, which TranslatePath passes on; it is empty
// when no rule produced one.
bool ZpTransSourcePath::TranslateToLocal(const std::string& recorded, std::string& local) {
    local.clear();
    if (recorded.empty() || m_pairs.empty()) return false;
    const std::string s = ToBack(recorded);
    for (const auto& pair : m_pairs) {
        std::string r = EmptyAsBlank(pair.recorded);
        if (!r.empty()) {
            r = ToBack(r);
            // A lone "\" is the root prefix; stripping it would leave nothing to match.
            if (r != "\\") r = StripTrailing(r, '\\');
            if (r.empty() || !StartsWithCI(s, r)) continue;
            std::string l = pair.local;
            // For a repository rule l becomes the fetched counterpart of r; a failed fetch moves
            // on to the next rule.
            if (pair.isRepository && !FetchFromVcs(s, pair, l)) continue;
            const std::string d = StripTrailing(StripTrailing(l, '\\'), '/');
            std::string t = s;
            // A path already inside the local folder is kept. Otherwise the prefix is swapped:
            // with r "C:\proj" and d "/home/p", "C:\proj\src\a.c" loses 7 characters and ends as
            // "/home/p/src/a.c". The root prefix keeps all of s, whose leading separator is needed
            // for the join.
            if (!StartsWithCI(s, ToBack(d) + "\\")) t = d + (r == "\\" ? s : s.substr(r.size()));
            local = ToFwd(t);
            if (IsExistingFile(local)) return true;
        } else {
            // A blank prefix applies only to names without a folder: "a.c" with the local folder
            // "/home/p" gives "/home/p/a.c".
            if (!IsBareName(s)) continue;
            const std::string& l = pair.local;
            if (l.empty()) continue;
            const bool sep = IsSep(s[0]) || IsSep(l.back());
            local = ToFwd(l + (sep ? "" : "/") + s);
            if (IsExistingFile(local)) return true;
        }
    }
    return false;
}

// True means that local exists on disk. On false it holds the last candidate, or the recorded path
// unchanged when there was none.
bool ZpTransSourcePath::TranslatePath(const std::string& recorded, std::string& local) {
    const std::string s = ToBack(recorded);
    // A cached file that has since vanished is passed over, and the rules are tried again.
    for (const auto& t : m_translations)
        if (EqualCI(t.recorded, s) && IsExistingFile(t.local)) {
            local = t.local;
            return true;
        }
    std::string candidate;
    const bool ok = TranslateToLocal(s, candidate);
    if (!ok && candidate.empty()) {
        local = recorded;
        return false;
    }
    local = ToFwd(candidate);
    if (ok) m_translations.emplace_back(s, local, std::string(), 0);
    return ok;
}

// Works on the text of the first matching rule; the result is not checked against the program's
// sources.
bool ZpTransSourcePath::TranslateToRecorded(const std::string& localPath, std::string& recorded) {
    recorded.clear();
    if (localPath.empty()) return false;
    const std::string q = ToFwd(localPath);
    for (const auto& pair : m_pairs) {
        std::string l = EmptyAsBlank(pair.local);
        const std::string r = EmptyAsBlank(pair.recorded);
        if (!l.empty()) {
            l = ToFwd(l);
            if (l != "/") l = StripTrailing(l, '/');
            if (!StartsWithCI(q, l)) continue;
            if (pair.isRepository) {
                std::string fetched;
                if (!FetchFromVcs(q, pair, fetched)) continue;
                l = StripTrailing(ToFwd(fetched), '/');
            }
            const std::string b = StripTrailing(StripTrailing(r, '\\'), '/');
            std::string t = q;
            if (Lower(q).rfind(ToFwd(b) + "/", 0) != 0) t = b + (l == "/" ? q : q.substr(l.size()));
            recorded = t;
            return true;
        }
        if (IsBareName(q) && !r.empty()) {
            const bool sep = IsSep(q[0]) || IsSep(r.back());
            recorded = r + (sep ? "" : "\\") + q;
            return true;
        }
    }
    return false;
}

// The cache comes first because it holds the recorded path that really led to this file. Without
// any match the path itself is returned with false.
bool ZpTransSourcePath::ToRecordedPath(const std::string& localPath, std::string& recorded) {
    for (const auto& t : m_translations)
        if (EqualCI(t.local, localPath)) {
            recorded = t.recorded;
            return true;
        }
    std::string text;
    if (TranslateToRecorded(ToFwd(localPath), text)) {
        recorded = ToFwd(text);
        return true;
    }
    recorded = localPath;
    return false;
}

// Splits "@hg cat -R /repo ./src" into the root "/repo", the suffix "\src" and the text "hg cat -R
// /repo ". If a part is missing, kind stays 0 and FetchFromVcs refuses the rule.
ZpVcsCommand ZpTransSourcePath::ParseVcsCommand(const std::string& command) {
    ZpVcsCommand none;
    if (command.empty()) return none;
    std::string text = Trim(command.substr(1));
    const std::string word = Lower(FirstWord(text));
    ZpVcsCommand out;
    if (word == "hg") {
        const size_t at = text.find("-R");
        if (at == std::string::npos) return none;
        out.root = FirstWord(text.substr(at + 2));
        if (out.root.empty()) return none;
        out.kind = 1;
    } else if (word == "svn") {
        // Lower keeps the length, so a position found in the folded copy also fits the original.
        const size_t at = Lower(text).find("file:");
        if (at == std::string::npos) return none;
        size_t end = text.find_first_of(" \t", at);
        if (end == std::string::npos) end = text.size();
        out.root = text.substr(at, end - at);
        // The address leaves the words because FetchFromVcs appends it again, joined with the
        // file's path; the hg words keep their -R option.
        text.erase(at, end - at);
        out.kind = 2;
    } else {
        return none;
    }
    size_t marker = text.rfind('.');
    if (marker == std::string::npos) marker = text.rfind('/');
    if (marker == std::string::npos) marker = text.rfind('\\');
    if (marker == std::string::npos) return none;
    // A blank behind the marker means that the last word has no marker, so no suffix can be read.
    const size_t blank = text.find_last_of(" \t");
    if (blank != std::string::npos && blank > marker) return none;
    out.suffix = ToBack(text.substr(marker + 1));
    // A closing "./" names the repository root itself, so nothing is cut from the prefix later.
    if (out.suffix == "\\") out.suffix.clear();
    out.text = text.substr(0, marker);
    return out;
}

// Falls back to the stored name when there is no original spelling; a library exception counts as
// not found.
bool ZpTransSourcePath::FindOriginalSourcePath(const std::string& recorded, std::string& original) const {
    if (!m_program) return false;
    try {
        const char* name = nullptr;
        if (!m_program->GetDSrcNameFromFileName(ToFwd(recorded).c_str(), name) || !name) return false;
        const char* org = m_program->FileIdToOrgStr(CZpProgram::FindPathId(name));
        original = org ? org : name;
        return true;
    } catch (const ZEPException&) {
        return false;
    }
}

// Makes sure one file is in the fetch folder and sets localFolder to the counterpart of the rule's
// prefix. localFolder may have changed even when the result is false.
bool ZpTransSourcePath::FetchFromVcs(const std::string& recorded, const ZpPathPair& pair, std::string& localFolder) {
    const ZpVcsCommand cmd = ParseVcsCommand(pair.command);
    if (cmd.kind == 0) return false;
    std::string o;
    if (!FindOriginalSourcePath(recorded, o)) return false;
    o = ToBack(o);
    if (o != "\\") o = StripTrailing(o, '\\');

    std::string r = ToBack(EmptyAsBlank(pair.recorded));
    if (r != "\\") r = StripTrailing(r, '\\');
    // Keeps the subtraction below from wrapping around.
    if (cmd.suffix.size() > r.size()) return false;
    // Cutting the suffix off the prefix by length leaves the folder that matches the repository
    // root. Prefix "C:\work\src" with suffix "\src" gives p "C:\work", and the source
    // "C:\work\src\a.c" then gives f "\src\a.c".
    const std::string p = r.substr(0, r.size() - cmd.suffix.size());
    if (!StartsWithCI(o, p) || o.size() <= p.size()) return false;
    const std::string f = o.substr(p.size());

    // Nothing may be written outside the fetch folder.
    if (m_fetchFolder.empty() || HasDotDot(f)) return false;
    const std::string base = m_fetchSubFolder.empty() ? m_fetchFolder : m_fetchFolder + "/" + m_fetchSubFolder;
    const std::string t = ToFwd(base + f);
    if (!LiesInside(fs::path(m_fetchFolder), fs::path(t))) return false;
    // t and o both end in f, so the part behind the prefix is equally long in both: 14 + 11 - 15 =
    // 10 cuts "/fetch/src/a.c" to "/fetch/src".
    const long keep = static_cast<long>(t.size()) + static_cast<long>(r.size()) -
                      static_cast<long>(o.size());
    localFolder = keep > 0 ? t.substr(0, std::min<size_t>(t.size(), static_cast<size_t>(keep))) : std::string();

    // A file fetched earlier is used again without running the client.
    if (IsExistingFile(t)) return true;

    std::error_code ec;
    fs::create_directories(fs::path(t).parent_path(), ec);
    if (ec || !fs::is_directory(fs::path(t).parent_path())) {
        char buf[4096];
        std::snprintf(buf, sizeof buf, "Failed MakeSureDirectoryPathExists : %s", t.c_str());
        ZpMessageBox(buf);
        return false;
    }

    // The path is added after the split, so blanks in it do not break it into several arguments.
    std::vector<std::string> argv = SplitBlanks(cmd.text);
    const std::string g = ToFwd(cmd.root + f);
    // "--": a repository path beginning with "-" stays a path for both clients.
    argv.push_back("--");
    argv.push_back(g);
    std::string shown;
    for (const auto& w : argv) shown += (shown.empty() ? "" : " ") + w;

    // The client writes a private file beside T; only a clean exit makes it T.
    std::string tmp = t + ".fetch-XXXXXX";
    // mkstemp writes the unique name into tmp and creates the file; only the name is needed, so
    // the descriptor is closed at once.
    const int fd = mkstemp(tmp.data());
    bool ok = false;
    if (fd >= 0) {
        close(fd);
        try {
            platform::ProcessOptions options;
            options.out = platform::Output::ToFile(tmp);
            options.err = platform::Output::ToDiscard();
            platform::Process child = platform::Process::Start(argv, options);
            ok = child.Communicate().Succeeded();
        } catch (const std::exception& e) {
            WriteLog("[SYM] %s", e.what());
            ok = false;
        }
        // Renaming within one folder makes t appear complete or not at all, so the existence test
        // above does not meet a half-written file.
        if (ok && std::rename(tmp.c_str(), t.c_str()) != 0) ok = false;
        if (!ok) unlink(tmp.c_str());
    }
    if (!ok) {
        std::string text = "Failed system exec : " + shown;
        ZpMessageBox(text);
        return false;
    }
    return true;
}
