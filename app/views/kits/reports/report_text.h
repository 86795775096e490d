// The line writer every HTML report of the views shares: outside texts are
// escaped for HTML, each line goes out as code page 932 (Shift_JIS) ending in
// one CR LF, and every page names that charset first thing in its head.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// "&", double quote, apostrophe, "<", ">", in the order they are tested, and
// what replaces each one.
inline constexpr std::u16string_view kHtmlEscapeSet = u"&\"'<>";
extern const std::u16string_view kHtmlEscapeReplacements[5];

// Replaces each character of `text` found in `set` by the replacement at the
// same index; each character is handled once, so "&amp;" becomes "&amp;amp;".
// Only the text before its first NUL takes part.
void ConvertChars(std::u16string& text, std::u16string_view set, const std::u16string_view* replacements);

// ConvertChars with the HTML table, on a copy.
std::u16string EscapeHtml(std::u16string_view text);

// Writes one line as CP932 and CR LF; a character CP932 cannot hold becomes
// "?" and the line stays. False when the file took fewer bytes than written.
bool ReportOutputW2S(std::FILE* file, std::u16string_view line);

// The report head with the picture style and the page's charset:
// three lines, the charset the first element of the head.
bool WriteReportHead(std::FILE* file);

// One line of the picture grid: the tiles Quarrin_Report_<row>_<c>.png for
// c = 0 .. columns-1, each 100 / columns percent wide, then "<br>".
std::u16string ReportPictureRow(int row, int columns);

// Opens a report file for writing (binary: the line ends are the writer's).
// What is written goes to a temporary file beside `path` (unless `path` is
// something other than a file, a device say, which is written directly). Null on failure,
// with `error` naming the path and the system's reason; a batch is told too.
std::FILE* OpenReportFile(const std::filesystem::path& path, std::string& error);

// Closes a report file and puts it under its name; false, with `error` naming
// the path and the reason of the write that failed (a full disk), when
// something did not reach the file: the name then keeps what it had.
bool CloseReportFile(std::FILE* file, const std::filesystem::path& path, std::string& error);

