/*
 * Turns UTF-16 text into the lines of an HTML report. EscapeHtml prepares text, ReportOutputW2S
 * converts a line to code page 932 and ends it with CR LF, and OpenReportFile and CloseReportFile
 * bracket the writing. A failed write shows up as a false result and again on closing, through the
 * stream's error flag.
 */
#include "views/common/report_text.h"

#include "framework/zep_memory.h"
#include "logging/log.h"
#include "platform/codepage.h"

#include <cerrno>
#include <cstring>
#include <new>

// The order must follow kHtmlEscapeSet, because the index of a character there selects the entry
// here.
const std::u16string_view kHtmlEscapeReplacements[5] = {u"&amp;", u"&quot;", u"&apos;", u"&lt;", u"&gt;"};

// Works in a single pass, so an ampersand brought in by one replacement is not escaped again. The
// text ends at the first NUL, and running out of memory leaves it unchanged, as the result is
// moved in last.
void ConvertChars(std::u16string& text, std::u16string_view set, const std::u16string_view* replacements) {
    try {
        std::u16string_view in(text);
        if (const size_t nul = in.find(u'\0'); nul != std::u16string_view::npos) in = in.substr(0, nul);
        std::u16string out;
        out.reserve(in.size() + in.size() / 4 + 1);
        for (char16_t c : in) {
            const size_t k = set.find(c);
            if (k == std::u16string_view::npos)
                out += c;
            else
                out += replacements[k];
        }
        text = std::move(out);
    } catch (const std::bad_alloc&) {
        ReportMemoryExceptionBox();
        WriteLog("CMemoryException at func[ConvertChars()1]");
    }
}

std::u16string EscapeHtml(std::u16string_view text) {
    std::u16string out(text);
    ConvertChars(out, kHtmlEscapeSet, kHtmlEscapeReplacements);
    return out;
}

bool ReportOutputW2S(std::FILE* file, std::u16string_view line) {
    std::string bytes;
    try {
        if (const size_t nul = line.find(u'\0'); nul != std::u16string_view::npos) line = line.substr(0, nul);
        bytes = platform::FromUtf8(platform::Utf16ToUtf8(line), platform::Encoding::Cp932);
        bytes += "\r\n";
    } catch (const std::bad_alloc&) {
        ReportMemoryException("ReportOutputW2S", 31);
        return false;
    }
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

bool WriteReportHead(std::FILE* file) {
    // A page that names no charset is shown in the browser's default one,
    // and the Japanese texts then come out garbled.
    bool ok = ReportOutputW2S(file, u"<html><head><meta charset=\"Shift_JIS\"><style type=\"text/css\">");
    // The call stands before the test of ok, so the later lines are attempted even after a
    // failure.
    ok = ReportOutputW2S(file, u"    img { max-width:100%; height:auto; }") && ok;
    return ReportOutputW2S(file, u"</style></head>") && ok;
}

std::u16string ReportPictureRow(int row, int columns) {
    std::string line;
    // Integer division: three columns give 33 percent each. With no columns the row is just the
    // line break.
    const int width = columns > 0 ? 100 / columns : 100;
    char cell[200];
    for (int c = 0; c < columns; ++c) {
        std::snprintf(cell, sizeof cell,
                      "<a href=\"Quarrin_Report_%d_%d.png\"><img border=\"0\" src=\"Quarrin_Report_%d_%d.png\" "
                      "width=\"%d%%\"></a>",
                      row, c, row, c, width);
        line += cell;
    }
    line += "<br>";
    return platform::Utf8ToUtf16(line);
}

std::FILE* OpenReportFile(const std::filesystem::path& path, std::string& error) {
    // Binary mode keeps the CR LF pairs as they were written.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) error = path.string() + ": " + std::strerror(errno);
    return file;
}

bool CloseReportFile(std::FILE* file, const std::filesystem::path& path, std::string& error) {
    // The error flag has to be read before fclose, which ends the stream's life.
    const bool failedBefore = std::ferror(file) != 0;
    // Cleared so that an old error is not reported as this one; if no new code is set, the message
    // falls back to EIO.
    errno = 0;
    const int closed = std::fclose(file);
    if (closed == 0 && !failedBefore) return true;
    error = path.string() + ": " + std::strerror(errno ? errno : EIO);
    return false;
}
