/*
 * Turns report lines into bytes and puts finished reports under their names. A caller opens a
 * stream with OpenReportFile, sends its lines through ReportOutputW2S and must end with
 * CloseReportFile, since only that call commits the temporary file. For a regular or new path the
 * stream's writes land in CookieWrite, which passes them to an AtomicFile and remembers the first
 * error. The cookies wait in g_cookies under their stream, guarded by g_cookieLock; a stream
 * without one was opened directly.
 */
#include "views/kits/reports/report_text.h"

#include "framework/zep_memory.h"
#include "logging/log.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "core/frame_services.h"
#include "framework/message_box.h"

#include <QString>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>

const std::u16string_view kHtmlEscapeReplacements[5] = {u"&amp;", u"&quot;", u"&apos;", u"&lt;", u"&gt;"};

// Builds the result in a second string and moves it into `text` at the end, so running out of
// memory leaves `text` as it was. `replacements` needs one entry for each character of `set`, as
// the position found in `set` is the index: "<" is at 3 and becomes "&lt;".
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
    ok = ReportOutputW2S(file, u"    img { max-width:100%; height:auto; }") && ok;
    return ReportOutputW2S(file, u"</style></head>") && ok;
}

std::u16string ReportPictureRow(int row, int columns) {
    std::string line;
    // Whole percent, rounded down: three columns give 33 each, so the row never exceeds 100. The
    // test keeps a count of 0 from dividing; the row is then just "<br>".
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

namespace {

// A report is written beside its final name and renamed there only when
// complete, so a killed or failed run leaves no cut page or list under it.
// The stream writes through this, which keeps the error of the write that
// failed (later calls would replace errno).
struct ReportCookie {
    std::unique_ptr<platform::AtomicFile> file;
    int error = 0;
};

ssize_t CookieWrite(void* c, const char* data, size_t size) {
    auto* cookie = static_cast<ReportCookie*>(c);
    // The first error sticks: after it no more bytes reach the file, so a later write that would
    // succeed cannot leave a gap in the middle.
    if (cookie->error) {
        errno = cookie->error;
        return -1;
    }
    try {
        cookie->file->Write(data, size);
        return ssize_t(size);
    } catch (const std::filesystem::filesystem_error& e) {
        cookie->error = e.code().value() ? e.code().value() : EIO;
        errno = cookie->error;
        return -1;
    }
}

// Closing the stream does not settle the file's fate; CloseReportFile still owns the cookie then
// and decides between Commit and dropping it.
int CookieClose(void*) { return 0; }

std::mutex g_cookieLock;
std::map<std::FILE*, std::unique_ptr<ReportCookie>> g_cookies;

std::unique_ptr<ReportCookie> TakeCookie(std::FILE* file) {
    std::lock_guard<std::mutex> hold(g_cookieLock);
    auto it = g_cookies.find(file);
    if (it == g_cookies.end()) return nullptr;
    std::unique_ptr<ReportCookie> cookie = std::move(it->second);
    g_cookies.erase(it);
    return cookie;
}

// An error code of 0 is told as EIO, so the text never gives success as the reason.
void ReportNotWritten(const std::filesystem::path& path, int error, std::string& text) {
    text = path.string() + ": " + std::strerror(error ? error : EIO);
    if (IsUnattended())
        RefuseBatchReport(QStringLiteral("batch: report %1 not written: %2")
                              .arg(QString::fromStdString(path.string()), QString::fromLocal8Bit(std::strerror(error ? error : EIO))));
}

}  // namespace

std::FILE* OpenReportFile(const std::filesystem::path& path, std::string& error) {
    // Only a file is replaced; a device or a pipe is written into.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) ReportNotWritten(path, errno, error);
        return file;
    }
    auto cookie = std::make_unique<ReportCookie>();
    try {
        cookie->file = std::make_unique<platform::AtomicFile>(path);
    } catch (const std::filesystem::filesystem_error& e) {
        ReportNotWritten(path, e.code().value(), error);
        return nullptr;
    }
    // The stream keeps the bare cookie pointer. Moving the unique_ptr into g_cookies leaves the
    // object at its address, so the pointer stays valid until CloseReportFile lets the cookie go.
    std::FILE* file = fopencookie(cookie.get(), "wb", {nullptr, CookieWrite, nullptr, CookieClose});
    if (!file) {
        ReportNotWritten(path, errno, error);
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(g_cookieLock);
    g_cookies[file] = std::move(cookie);
    return file;
}

bool CloseReportFile(std::FILE* file, const std::filesystem::path& path, std::string& error) {
    // Taken before the close: another stream may get this address after it.
    std::unique_ptr<ReportCookie> cookie = TakeCookie(file);
    // Cleared so that flushError holds what the flush itself set and not an older code.
    errno = 0;
    bool flushed = std::fflush(file) == 0 && std::ferror(file) == 0;
    const int flushError = errno;
    flushed = std::fclose(file) == 0 && flushed;
    if (!cookie) {
        // Written directly: the loss shows at the flush.
        if (flushed) return true;
        ReportNotWritten(path, flushError ? flushError : EIO, error);
        return false;
    }
    // The cookie's own error is preferred, since errno may have changed since the failed write,
    // which can lie many lines back. Returning here skips Commit.
    if (!flushed || cookie->error) {
        ReportNotWritten(path, cookie->error ? cookie->error : flushError, error);
        return false;
    }
    try {
        cookie->file->Commit();
    } catch (const std::filesystem::filesystem_error& e) {
        ReportNotWritten(path, e.code().value(), error);
        return false;
    }
    return true;
}

