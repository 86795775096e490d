/*
 * Builds the popup text from one or two lists of metrics items. A first pass looks up the captions
 * and finds the longest; a second pads each caption to that width and appends the values the mode
 * selects. The values go through small formatters that turn negative numbers into dashes, so the
 * mode logic need not test for them.
 */
#include "views/kits/metrics/metrics_popup_text.h"

#include <cinttypes>
#include <cstdio>

namespace {

// The deleted-functions count shows one value in comparison.
constexpr std::int32_t kDeletedFunctions = 119;
const std::u16string kIdeographicSpace = u"\u3000";

// Widens byte by byte, which is right only for ASCII; the callers pass formatted numbers and
// dashes.
std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// "% 8lld", with "-" in the same eight places for a value not available.
std::u16string Padded(std::int64_t v) {
    char buf[32];
    if (v < 0)
        std::snprintf(buf, sizeof buf, "%8s", "-");
    else
        std::snprintf(buf, sizeof buf, "% 8" PRId64, v);
    return Ascii(buf);
}

std::u16string Plain(std::int64_t v) { return v < 0 ? u"-" : Ascii(std::to_string(v)); }

std::u16string Percent(std::int64_t a, std::int64_t b) {
    if (a < 0 || b < 0) return u"(-)";
    double pct = 0;
    // A zero on either side keeps 0.00%, so 5/0 never reaches the division.
    if (a != 0 && b != 0) pct = double(std::uint64_t(a)) / double(std::uint64_t(b)) * 100.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.2f%%)", pct);
    return Ascii(buf);
}

// "% 8lld/%lld(%.2f%%)" or "%lld/%lld(%.2f%%)".
std::u16string Ratio(const MetricsItem& item, bool padded) {
    return (padded ? Padded(item.first) : Plain(item.first)) + u"/" + Plain(item.second) +
           Percent(item.first, item.second);
}

}  // namespace

std::u16string BuildMetricsPopupText(const std::vector<MetricsItem>* first, const std::vector<MetricsItem>* second,
                                     int mode, const CaptionLookup& caption) {
    const std::vector<MetricsItem>* captions = first ? first : second;
    if (!captions) return {};
    std::vector<std::u16string> texts;
    std::size_t widest = 0;
    for (const MetricsItem& item : *captions) {
        texts.push_back(caption ? caption(item.caption) : std::u16string());
        widest = std::max(widest, texts.back().size());
    }
    // Two spaces a unit: the captions are mostly double-width characters.
    auto lead = [&](std::size_t i) { return texts[i] + std::u16string(2 * (widest - texts[i].size()), u' '); };
    // Used where the value list is shorter than the captions; its zeros print as 0, not as a dash.
    const MetricsItem none;
    std::u16string text;
    for (std::size_t i = 0; i < captions->size(); ++i) {
        text += lead(i);
        if (mode == 0 || mode == 1) {
            // In mode 1 without a second list, the first list's second values are shown.
            const std::vector<MetricsItem>* values = mode == 1 && second ? second : captions;
            const MetricsItem& v = i < values->size() ? (*values)[i] : none;
            if (v.ratio)
                text += Ratio(v, true);
            else
                text += Padded(mode == 1 ? v.second : v.first);
        } else {
            // Without a first list, captions is the second list, so both builds show the same
            // value, such as 6 and [6].
            const MetricsItem& b1 = (*captions)[i];
            const MetricsItem& b2 = second && i < second->size() ? (*second)[i] : none;
            if (b1.ratio) {
                text += Ratio(b2, true);
                if (b1.caption != kDeletedFunctions) text += kIdeographicSpace + u"[" + Ratio(b1, false) + u"]";
            } else if (b1.caption == kDeletedFunctions) {
                text += Padded(b1.first);
            } else {
                text += Padded(b2.first) + kIdeographicSpace + u"[" + Plain(b1.first) + u"]";
            }
        }
        text += u'\n';
    }
    // A final newline would give the popup one more, empty line when it splits the text.
    if (!text.empty() && text.back() == u'\n') text.pop_back();
    return text;
}
