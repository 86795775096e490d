/*
 * Converts review marks between their CP932 text form and ReviewLines, and keeps the marks of each
 * view title in memory until they are saved. In ReviewBook, Open fills a title from its file,
 * Store replaces the lines and marks the title touched, and SaveTouched writes the touched titles
 * back. The project folder must be set before Open reads or SaveTouched writes, since the paths
 * are built from it.
 */
#include "views/call_stack/review_file.h"

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/paths.h"

#include <cstdlib>

namespace {

// The view title whose marks older projects kept under a longer name.
const QString kImpactGraphTitle = QStringLiteral("影響グラフ");
const QString kImpactGraphOldTitle = QStringLiteral("関数_変数 影響グラフ(影響個所のみ)");

// The copy supplies the terminating zero that atoi needs and a view lacks. Text without a leading
// number reads as 0.
int ReadNumber(std::string_view text) { return std::atoi(std::string(text).c_str()); }

void ParseLine(std::string_view line, ReviewLines& out) {
    // Leading commas are skipped, so ",,5,1,x" reads as row 5, checked, memo "x".
    const size_t start = line.find_first_not_of(',');
    if (start == std::string_view::npos) return;
    line.remove_prefix(start);
    const size_t comma1 = line.find(',');
    if (comma1 == std::string_view::npos) return;  // one field only
    const std::string_view first = line.substr(0, comma1);
    std::string_view rest = line.substr(comma1 + 1);
    const size_t comma2 = rest.find(',');
    const bool checked = ReadNumber(rest.substr(0, comma2)) != 0;
    // The memo is everything after the second comma, so its own commas survive without quoting:
    // "5,1,a,b" has the memo "a,b".
    const QString memo = comma2 == std::string_view::npos
                             ? QString()
                             : QString::fromStdString(platform::ToUtf8(rest.substr(comma2 + 1), platform::Encoding::Cp932));
    // A dash in the first field tells the two line forms apart: "12-3" is ancestor 12, offset 3.
    if (const size_t dash = first.find('-'); dash != std::string_view::npos) {
        out.relative.push_back({ReadNumber(first.substr(0, dash)), checked, memo, ReadNumber(first.substr(dash + 1))});
    } else {
        const int row = ReadNumber(first);
        out.plain[row] = {row, checked, memo};
    }
}

std::string Line(const std::string& head, bool checked, const QString& memo) {
    return head + (checked ? ",1," : ",0,") + platform::FromUtf8(memo.toStdString(), platform::Encoding::Cp932) + "\r\n";
}

}  // namespace

ReviewLines ParseReviewText(std::string_view cp932) {
    ReviewLines out;
    while (!cp932.empty()) {
        const size_t end = cp932.find('\n');
        std::string_view line = cp932.substr(0, end);
        // A last line without a line feed is still taken; removing the whole rest then ends the
        // loop.
        cp932.remove_prefix(end == std::string_view::npos ? cp932.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) ParseLine(line, out);
    }
    return out;
}

std::string FormatReviewText(const ReviewLines& lines) {
    std::string out;
    for (const auto& [row, mark] : lines.plain) out += Line(std::to_string(row), mark.checked, mark.memo);
    for (const PendingMark& m : lines.relative)
        out += Line(std::to_string(m.ancestor) + "-" + std::to_string(m.offset), m.checked, m.memo);
    return out;
}

ReviewLines ReadReviewFile(const std::filesystem::path& path) {
    try {
        return ParseReviewText(platform::ReadFileWhole(path));
    } catch (const std::filesystem::filesystem_error&) {
        return {};
    }
}

bool WriteReviewFile(const std::filesystem::path& path, const ReviewLines& lines, std::string& error) {
    try {
        std::filesystem::create_directories(path.parent_path());
        platform::WriteFileAtomic(path, FormatReviewText(lines));
        return true;
    } catch (const std::filesystem::filesystem_error& e) {
        error = path.string() + ": " + e.code().message();
        return false;
    }
}

std::filesystem::path ReviewFilePath(const QString& projectFolder, const QString& viewTitle) {
    return std::filesystem::path(projectFolder.toStdString()) / platform::SafeFileName(viewTitle.toStdString()) /
           kReviewFileName;
}

void ReviewBook::SetProjectFolder(const QString& folder) {
    // Marks belong to their folder. Another folder drops them all, touched ones included, so
    // saving has to come first; setting the same folder again keeps them.
    if (folder != folder_) titles_.clear();
    folder_ = folder;
}

const ReviewLines& ReviewBook::Open(const QString& title, bool readFile) {
    Title& t = titles_[title];
    // Stored marks win over the file: without the touched test, a first read after Store would
    // replace them.
    if (readFile && !t.read && !t.touched) {
        std::filesystem::path path = ReviewFilePath(folder_, title);
        // The old name is used for reading alone. SaveTouched builds its path from the current
        // title, so the marks move there with the next save.
        if (title == kImpactGraphTitle && !std::filesystem::exists(path))
            path = ReviewFilePath(folder_, kImpactGraphOldTitle);
        t.lines = ReadReviewFile(path);
        t.read = true;
    }
    return t.lines;
}

void ReviewBook::Store(const QString& title, ReviewLines lines) {
    Title& t = titles_[title];
    // Storing equal lines leaves the title untouched, so showing a view without changing a mark
    // writes no file.
    if (t.lines == lines && !t.touched) return;
    t.lines = std::move(lines);
    t.touched = true;
}

bool ReviewBook::IsTouched(const QString& title) const {
    auto it = titles_.find(title);
    return it != titles_.end() && it->second.touched;
}

bool ReviewBook::SaveTouched(std::vector<std::string>& errors) {
    bool ok = true;
    for (auto& [title, t] : titles_) {
        if (!t.touched) continue;
        std::string error;
        if (WriteReviewFile(ReviewFilePath(folder_, title), t.lines, error)) {
            t.touched = false;
            // Memory and file now agree, so a later Open need not read the file.
            t.read = true;
        } else {
            errors.push_back(error);
            ok = false;
        }
    }
    return ok;
}

void ReviewBook::Clear() { titles_.clear(); }
