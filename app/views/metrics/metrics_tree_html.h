// The navigation page of a metrics tree in the HTML report: a nested list
// mirroring the tree, each entry linking the item's detail page.
#pragma once

#include <cstdint>
#include <string>

// The CSS class of a (folded) symbol kind; empty for other kinds.
std::u16string MetricsTreeCssClass(unsigned kind);
// "RRGGBB" of a colour reference (0x00BBGGRR).
std::u16string MetricsHtmlColour(std::uint32_t colorref);
// Text in the page's code page (CP932, "?" for what it cannot hold).
std::string ToPageBytes(std::u16string_view text);
