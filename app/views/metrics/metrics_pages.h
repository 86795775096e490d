// The pages of the HTML metrics report: one detail page per item and
// "MetricsAll.html", their titles and file names, and the link text the
// tree pages use for them. The writers read records only (report thread).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct MetricsDetailContent;

// "プロジェクト全体" or the kind's prefix followed by the item name.
std::u16string MetricsPageTitle(const MetricsDetailContent& content);

// The free file name in `folder` for the item page of `content` (steps:
// "_label_" for labels, file-name characters, the length cut with the
// node id, ".html", "\" -> "_" on source and namespace pages, "(k)" until
// the name is free). "MetricsAll.html" for the project.
std::u16string MetricsPageFileName(std::u16string_view folder, const MetricsDetailContent& content);

// The name after the length cut: when folder and name exceed 210
// characters the name keeps 210 minus the folder's length (never fewer
// than none) and gets "(" + hex id + ")".
std::u16string LimitPageNameLength(std::u16string_view folder, std::u16string name, std::uint64_t nodeId);

// Writes the page. On entry `text` is the pages folder ending in "/"; on
// return the page's file name (the project: folder + "MetricsAll.html").
// False with `error` naming the path when it could not be written.
bool WriteMetricsDetailPage(const MetricsDetailContent& content, std::u16string& text, std::string* error);

// A page name as an href value in a Shift_JIS page: "%", "#" and "\"
// percent-escaped, a character CP932 cannot hold as UTF-8 percent escapes,
// then HTML-escaped; other names stay as they are.
std::u16string MetricsHref(std::u16string_view name);

// True when CP932 holds the code point.
bool Cp932Holds(char32_t codePoint);
