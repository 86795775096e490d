/*
 * Writes a metrics tree as one page of nested HTML lists and has each item's detail page made on
 * the way. MakeTreeHTML walks the tree control in preorder without recursion. For each row that
 * has a record it calls ShowItemDetail first, because that call receives the page path from which
 * MakeTreeItemHTML then builds the link. The number of levels climbed between two rows decides how
 * many lists are closed, so the walk and the markup must change together. All text goes through
 * one writer that converts it to CP932 and remembers any failed write.
 */
#include "views/metrics/metrics_tree_html.h"

#include <QString>
#include <cstdio>
#include <filesystem>

#include "framework/term_strings.h"
#include "platform/codepage.h"
#include "views/kits/reports/report_text.h"
#include "views/metrics/metrics_file_tree_view.h"
#include "views/metrics/metrics_pages.h"
#include "zp_kind.h"
#include "zp_program.h"

using namespace treelist;

namespace {

// The TVGN_PARENT flag of TVM_GETNEXTITEM.
constexpr int kParent = 3;

// A negative count gives an empty string; without the clamp the cast to size_t would ask for a
// huge one.
std::u16string Tabs(int n) { return std::u16string(std::size_t(std::max(n, 0)), u'\t'); }

// Kinds whose rows may get an id of their own. The caller passes the record's raw kind, not the
// folded one that MetricsTreeCssClass switches on.
bool IsNumberedKind(unsigned kind) {
    switch (kind) {
        case 3:
        case 5:
        case 6:
        case 7:
        case 8:
        case 62:
        case 63:
        case 64:
        case 65:
        case 77:
        case 78:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The labels are kinds after FoldSymbolKind, so a kind that folds to another needs no case here.
std::u16string MetricsTreeCssClass(unsigned kind) {
    switch (FoldSymbolKind(kind)) {
        case 2:
            return u"section";
        case 3:
            return u"src_src";
        case 4:
            return u"inc_src";
        case 5:
        case 62:
            return u"namespace";
        case 6:
            return u"class";
        case 7:
            return u"struct";
        case 8:
            return u"union";
        case 10:
            return u"bclass";
        case 14:
            return u"function";
        case 15:
            return u"inline";
        case 16:
        case 25:
            return u"funclabel";
        case 24:
            return u"ufunction";
        case 48:
            return u"clastr";
        case 57:
        case 58:
            return u"sameadrfunc";
        case 63:
            return u"classref";
        case 64:
            return u"interface";
        case 65:
            return u"delegate";
        case 66:
            return u"method";
        case 67:
            return u"smethod";
        case 73:
            return u"umethod";
        case 74:
            return u"usmethod";
        case 77:
            return u"classabs";
        case 78:
            return u"classgen";
        case 79:
            return u"methodabs";
        case 80:
            return u"methodgen";
        case 81:
            return u"smethodgen";
        case 82:
            return u"umethodgen";
        case 83:
            return u"usmethodgen";
        default:
            return u"";
    }
}

// The lowest byte is red and is printed first: 0x00FF8040 becomes "4080FF". The masks keep each
// part to two digits, so six digits and the terminator fit the buffer, and the top byte is
// ignored.
std::u16string MetricsHtmlColour(std::uint32_t c) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", unsigned(c & 0xFF), unsigned((c >> 8) & 0xFF),
                  unsigned((c >> 16) & 0xFF));
    return platform::Utf8ToUtf16(text);
}

std::string ToPageBytes(std::u16string_view text) {
    return platform::FromUtf8(platform::Utf16ToUtf8(text), platform::Encoding::Cp932);
}

// Leaves the <li> open: the caller's suffix, or a later climb, closes it. The id ties the label to
// its checkbox, which starts checked. A null name gives an empty link text.
std::u16string metrics_file_tree_view::MakeTreeItemHTML(HTREEITEM, const tag_TreeDataMetricsFile& r,
                                                        const std::u16string& id,
                                                        const std::u16string& page) const {
    const char16_t* name = CZpProgram::IdToStrW(r.nameId);
    const std::u16string colour = MetricsHtmlColour(ColourOf(r));
    return u"<li><input type=\"checkbox\" id=\"" + id + u"\" checked=\"checked\"/><label for=\"" + id +
           u"\" class=\"" + MetricsTreeCssClass(r.kind) + u"\"><a href=\"./" + MetricsHref(page) +
           u"\" link=\"#" + colour + u"\" vlink=\"#" + colour + u"\" alink=\"#" + colour + u"\">" +
           EscapeHtml(name ? std::u16string_view(name) : std::u16string_view()) + u"</a></label>";
}

// Returns 1 when the whole page was written, and 0 after a stop or a failure.
int metrics_file_tree_view::MakeTreeHTML(const std::u16string& pagesFolder, MetricsReportContext& context) {
    const std::filesystem::path path(platform::Utf16ToUtf8(pagesFolder + GetTreePageName()));
    std::string why;
    std::FILE* f = OpenReportFile(path, why);
    if (!f) {
        context.error = why;
        return 0;
    }
    bool ok = true;
    // The write comes before "&& ok", so later text is still written after a failure, while ok
    // stays false once it is. Empty text counts as written, since 0 equals 0.
    auto put = [&](const std::u16string& text) {
        const std::string bytes = ToPageBytes(text);
        ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && ok;
    };
    for (const char16_t* line :
         {u"<!DOCTYPE html>", u"<html>", u"<head>",
          u"<meta http-equiv=\"Content-type\" content=\"text/html; charset=Shift_JIS\">",
          u"<link rel=\"stylesheet\" href=\"../css/tree_menu.css\" type=\"text/css\">",
          u"<base target=\"main-frame\">", u"<title>_Metrics_class_tree_</title>", u"</head>", u"<body>",
          u"<div class=\"tree-list\">"})
        put(std::u16string(line) + u"\r\n");
    // The root entry is written by hand and stays open until the "</li></ul>" after the loop.
    put(u"<ul><li><input type=\"checkbox\" id=\"item-root\" checked=\"checked\"/><label for=\"item-root\" "
        u"class=\"proj\"><a href=\"./MetricsAll.html\">" +
        EscapeHtml(LoadTermString(236).toStdU16String()) + u"</a></label>\r\n");
    const HTREEITEM first = m_tree.Core() ? HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, 0, 0)) : 0;
    if (first) put(u"<ul>\r\n");
    int result = 1;
    int counter = 0;
    // The loop advances before it writes, so the starting item gets no row of its own; the root
    // entry above stands for the project.
    HTREEITEM cur = m_projectItem ? m_projectItem : first;
    while (cur) {
        if (context.Stopped()) {
            result = 0;
            break;
        }
        // k counts the levels climbed to find the next row. With A holding A1 and A2, followed by
        // B, the step from A2 to B has k = 1.
        int k = 0;
        HTREEITEM next = m_tree.GetChildItem(cur);
        if (!next) next = m_tree.GetNextSiblingItem(cur);
        bool passedTop = false;
        for (HTREEITEM p = cur; !next;) {
            p = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, kParent, LPARAM(p)));
            if (!p) {
                passedTop = true;
                break;
            }
            ++k;
            next = m_tree.GetNextSiblingItem(p);
        }
        if (passedTop) {
            // The walk ran out of parents, so k is the depth of the last row: at depth 2 two lists
            // are closed.
            if (k > 0) {
                put(u"\r\n");
                for (int n = k - 1; n >= 0; --n) put(Tabs(n + 1) + u"</li>\r\n" + Tabs(n) + u"</ul>\r\n");
            }
            break;
        }
        cur = next;
        const tag_TreeDataMetricsFile* r = RecordOf(cur, 0);
        if (!r) continue;
        const int level = r->level;
        // One </li></ul> pair per level climbed, innermost first. With k = 2 and level = 1 the
        // tabs are 4 and 3, then 3 and 2.
        if (k > 0) {
            put(u"\r\n");
            for (int n = k; n >= 1; --n)
                put(Tabs(n + level + 1) + u"</li>\r\n" + Tabs(n + level) + u"</ul>\r\n");
        }
        std::u16string suffix;
        bool open;
        // A parent opens a nested list and a row with a following sibling closes itself. The last
        // leaf of a list gets no suffix, because the pairs written by the next climb begin with
        // its </li>.
        if (m_tree.GetChildItem(cur)) {
            suffix = u"\r\n" + Tabs(level + 1) + u"<ul>\r\n";
            open = true;
        } else if (m_tree.GetNextSiblingItem(cur) || cur == m_lastInserted) {
            suffix = u"</li>\r\n";
            open = false;
        } else {
            open = k > 0;
        }
        const std::u16string id = IsNumberedKind(r->kind) && open
                                      ? u"item-" + platform::Utf8ToUtf16(std::to_string(++counter))
                                      : std::u16string(u"item-end");
        std::u16string page = pagesFolder;
        std::string error;
        // Must run before the row is built, as it is handed the page path. A failure ends the
        // walk, but the footer is still written and the file closed.
        if (!ShowItemDetail(cur, true, &page, &error)) {
            context.error = error;
            result = 0;
            break;
        }
        put(Tabs(level + 1) + MakeTreeItemHTML(cur, *r, id, page) + suffix);
    }
    for (const char16_t* line : {u"</li></ul>", u"</div>", u"</body>", u"</html>"})
        put(std::u16string(line) + u"\r\n");
    std::string closeError;
    if (!CloseReportFile(f, path, closeError)) ok = false;
    // A write or close failure overrides the walk's result, but an error already in the context is
    // kept.
    if (!ok) {
        if (context.error.empty())
            context.error = closeError.empty() ? "cannot write " + path.string() : closeError;
        return 0;
    }
    return result;
}
