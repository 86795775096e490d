// Review marks (a check and a memo per row) and their file
// "ReviewSupport_Partial.csv": CP932, CR LF, one line per mark in row order,
// no header, no quoting. A plain line is "row,checked,memo"; a line for a row
// that exists only after its variable row was expanded names that ancestor
// and the row's offset below it: "ancestor-offset,checked,memo".
// No widgets here: the view turns its rows into these lines and back.
#pragma once

#include <QString>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct ReviewMark {
    int row = 0;  // item handle minus one
    bool checked = false;
    QString memo;
    bool operator==(const ReviewMark&) const = default;
};

// A mark waiting for its row: `offset` counts from the ancestor's first child.
struct PendingMark {
    int ancestor = 0;
    bool checked = false;
    QString memo;
    int offset = 0;
    bool operator==(const PendingMark&) const = default;
};

// The marks of one pane as the file holds them.
struct ReviewLines {
    std::map<int, ReviewMark> plain;
    std::vector<PendingMark> relative;
    bool empty() const { return plain.empty() && relative.empty(); }
    bool operator==(const ReviewLines&) const = default;
};

inline constexpr char kReviewFileName[] = "ReviewSupport_Partial.csv";

// The file's bytes to marks. Empty lines and lines of fewer than two fields
// are skipped; numbers read like atoi; a later plain line of a row replaces
// an earlier one.
ReviewLines ParseReviewText(std::string_view cp932);
// Marks to the file's bytes: plain lines in row order, then the relative ones.
// A character CP932 cannot hold becomes "?".
std::string FormatReviewText(const ReviewLines& lines);

// A missing or unreadable file reads as no marks.
ReviewLines ReadReviewFile(const std::filesystem::path& path);
// Written whole or not at all (the folder is made when missing); false with
// `error` naming the path and the system's reason, the old file kept.
bool WriteReviewFile(const std::filesystem::path& path, const ReviewLines& lines, std::string& error);

// The review file of a view title below the project folder; the title names
// a folder, so it goes through SafeFileName.
std::filesystem::path ReviewFilePath(const QString& projectFolder, const QString& viewTitle);

// The marks of every view title met since the project opened, kept in the
// line form so that member rows survive a refill and a selection of another
// title loses nothing. A title's file is read the first time it is shown
// with review enabled; every title touched since is written on save.
class ReviewBook {
public:
    void SetProjectFolder(const QString& folder);
    const QString& projectFolder() const { return folder_; }

    // The marks of `title`, read from its file when first asked with `readFile`.
    const ReviewLines& Open(const QString& title, bool readFile);
    // Replaces the marks of `title` and marks it for the next save.
    void Store(const QString& title, ReviewLines lines);
    bool IsTouched(const QString& title) const;

    // Writes every touched title; false when one failed (each failure is in
    // `errors`, its old file kept, the title stays touched).
    bool SaveTouched(std::vector<std::string>& errors);

    void Clear();

private:
    struct Title {
        ReviewLines lines;
        bool read = false;
        bool touched = false;
    };
    QString folder_;
    std::map<QString, Title> titles_;
};
