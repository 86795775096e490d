/*
 * Names and writes the HTML page of one metrics item, and turns page names into link text.
 * WriteMetricsDetailPage drives the work: it takes the folder from its text argument, has a free
 * file name chosen there, and puts the page name back into that argument before the file is
 * opened. The name of an item page depends on what the folder holds at that moment, so asking
 * again once the page is written gives another one. Output goes line by line, and one flag gathers
 * the outcome of the writes and the close.
 */
#include "views/metrics/metrics_pages.h"

#include <QString>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "controls/treelist/memmapped_array.h"
#include "framework/term_strings.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "core/zep_state_machine.h"
#include "views/kits/reports/report_text.h"
#include "views/metrics/metrics_detail_list_view.h"

namespace {

std::u16string ClassPrefix(int kind) {
    switch (kind) {
        case 5:
            return MetricsCaption(9069);
        case 7:
            return MetricsCaption(9070);
        case 8:
            return MetricsCaption(9071);
        case 64:
            return MetricsCaption(9067);
        case 65:
            return MetricsCaption(9068);
        default:
            return MetricsCaption(303);
    }
}

std::filesystem::path PathOf(std::u16string_view text) {
    return std::filesystem::path(platform::Utf16ToUtf8(text));
}

// The error_code form does not throw: a path that cannot be queried counts as absent, so the name
// loop ends and the trouble is left to the opening of the file.
bool Exists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

}  // namespace

std::u16string MetricsPageTitle(const MetricsDetailContent& c) {
    switch (c.kind) {
        case kDetailProject:
            return MetricsCaption(236);
        case kDetailSource:
            return MetricsCaption(296) + c.name;
        case kDetailSection:
            return MetricsCaption(302) + c.name;
        case kDetailClass:
            return ClassPrefix(c.image) + c.name;
        case kDetailFunction:
        case kDetailFunctionLabel:
            return MetricsCaption(304) + c.name;
        case kDetailNamespace:
            return MetricsCaption(9069) + c.name;
        default:
            return c.name;
    }
}

std::u16string LimitPageNameLength(std::u16string_view folder, std::u16string name, std::uint64_t nodeId) {
    // Without a node id nothing could tell apart two names cut to the same start, so such a name
    // stays whole however long it is.
    if (folder.size() + name.size() <= 210 || nodeId == 0) return name;
    // A long folder would make the cut negative: the id alone then names it.
    const std::size_t keep = folder.size() >= 210 ? 0 : 210 - folder.size();
    // With a folder of 200 characters and a name of 30, keep is 10. The id is added after the cut,
    // so "(1f)" brings the total to 214.
    name.resize(std::min(keep, name.size()));
    char id[24];
    std::snprintf(id, sizeof id, "(%llx)", (unsigned long long)nodeId);
    return name + platform::Utf8ToUtf16(id);
}

std::u16string MetricsPageFileName(std::u16string_view folder, const MetricsDetailContent& c) {
    if (c.kind == kDetailProject) return u"MetricsAll.html";
    std::u16string name = c.kind == kDetailFunctionLabel ? u"_label_" + c.name : c.name;
    treelist::ReplaceInvalidFileNameChars(name);
    name = LimitPageNameLength(folder, std::move(name), c.nodeId);
    if (c.kind == kDetailSource || c.kind == kDetailNamespace)
        for (char16_t& ch : name)
            if (ch == u'\\') ch = u'_';
    // One path component: what the file system cannot take, and its length.
    name = platform::Utf8ToUtf16(platform::SafeFileName(platform::Utf16ToUtf8(name), ".html"));
    // The 5 is the length of ".html", which the name must end in here. If "f(int).html" is taken,
    // the first pass tries "f(int)(1).html" and the second "f(int)(2).html": from k = 2 on the
    // last bracket is the count added before and is cut off, while on the first pass it belongs to
    // the name.
    for (int k = 1; Exists(PathOf(std::u16string(folder) + name)); ++k) {
        std::u16string stem = name.substr(0, name.size() - 5);
        if (k >= 2) {
            const std::size_t open = stem.rfind(u'(');
            if (open != std::u16string::npos) stem.resize(open);
        }
        // The count is kept whole: a stem of full length gives way to it.
        const std::string tail = "(" + std::to_string(k) + ").html";
        name = platform::Utf8ToUtf16(
            std::string(platform::CutToBytes(platform::Utf16ToUtf8(stem), platform::kFileNameMax - tail.size())) + tail);
    }
    return name;
}

bool WriteMetricsDetailPage(const MetricsDetailContent& c, std::u16string& text, std::string* error) {
    // Copied first, because text is both the folder coming in and the page name going out.
    const std::u16string folder = text;
    const std::u16string name = MetricsPageFileName(folder, c);
    text = c.kind == kDetailProject ? folder + name : name;
    const std::filesystem::path path = PathOf(folder + name);
    std::string why;
    std::FILE* f = OpenReportFile(path, why);
    if (!f) {
        if (error) *error = why;
        return false;
    }
    const bool compare = ProjectMode.load() == ZEP_MODE_COMPARE;
    bool ok = true;
    // The write stands left of && so that it still runs after an earlier line has failed; the
    // failure stays in ok.
    auto line = [&](std::u16string_view l) { ok = ReportOutputW2S(f, l) && ok; };
    line(u"<!DOCTYPE html>");
    line(u"<html>");
    line(u"<head>");
    line(u"<meta http-equiv=\"Content-type\" content=\"text/html; charset=Shift_JIS\">");
    line(u"<link rel=\"stylesheet\" href=\"../css/detail_table.css\" type=\"text/css\">");
    line(u"<title>_Metrics_table_</title>");
    line(u"</head>");
    line(u"<body>");
    line(u"<span class=\"title_span\"><div class=\"title_div\">" + EscapeHtml(MetricsPageTitle(c)) +
         u"</div></span>");
    line(u"<table border=\"1\" width=\"100%\" style=\"table-layout: auto;\" align=\"center\">");
    line(compare ? u"<tr><th>メトリクス項目</th><th>分析ファイル1</th><th>分析ファイル2</th></tr>"
                 : u"<tr><th>メトリクス項目</th><th>値</th></tr>");
    for (const tag_TreeDataMetricsDetail& r : c.rows) {
        const MetricsDetailRowText t = FormatDetailRow(r, compare);
        // The last cell stays open so that compare mode can add its third column before the row is
        // closed.
        std::u16string row =
            u"<tr><td>" + EscapeHtml(t.caption) + u"</td><td align=\"right\">" + EscapeHtml(t.value1);
        if (compare) row += u"</td><td align=\"right\">" + EscapeHtml(t.value2);
        line(row + u"</td></tr>");
    }
    line(u"</table>");
    line(u"</body>");
    line(u"</html>");
    std::string closeError;
    if (!CloseReportFile(f, path, closeError)) ok = false;
    // The message from closing wins; a line that failed before a good close gets the general one
    // with the path.
    if (!ok && error) *error = closeError.empty() ? "cannot write " + path.string() : closeError;
    return ok;
}

bool Cp932Holds(char32_t cp) {
    // ASCII is answered here, which also keeps a real "?" from being taken for the replacement
    // tested below.
    if (cp < 0x80) return true;
    std::u32string one(1, cp);
    std::u16string u16;
    if (cp >= 0x10000) {
        // U+1F600 less 0x10000 is 0xF600: the upper ten bits give D83D, the lower ten DE00.
        u16 += char16_t(0xD800 + ((cp - 0x10000) >> 10));
        u16 += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
        u16 += char16_t(cp);
    }
    const std::string bytes = platform::FromUtf8(platform::Utf16ToUtf8(u16), platform::Encoding::Cp932);
    return !bytes.empty() && bytes != "?";
}

std::u16string MetricsHref(std::u16string_view name) {
    std::u16string out;
    static const char hex[] = "0123456789ABCDEF";
    auto escapeBytes = [&](std::u16string_view part) {
        for (unsigned char b : platform::Utf16ToUtf8(part)) {
            out += u'%';
            out += char16_t(hex[b >> 4]);
            out += char16_t(hex[b & 15]);
        }
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        std::size_t n = 1;
        char32_t cp = c;
        // A pair is judged and escaped as one code point: D83D DE00 gives 0x1F600 and, if CP932
        // lacks it, %F0%9F%98%80.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size()) {
            cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(name[i + 1]) - 0xDC00);
            n = 2;
        }
        if (c == u'%' || c == u'#' || c == u'\\' || !Cp932Holds(cp))
            escapeBytes(name.substr(i, n));
        else
            out += name.substr(i, n);
        i += n - 1;
    }
    // HTML escaping comes last, so that a "#" or "%" in an entity is not percent-escaped in turn.
    return EscapeHtml(out);
}
