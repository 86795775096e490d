// The text of the metrics popup of the graph views: one aligned line per
// metrics item. No Qt here; the captions come from the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct MetricsItem {
    std::int32_t caption = 0;  // string id
    std::int32_t ratio = 0;    // non-zero: first / second (percentage)
    std::int64_t first = 0;
    std::int64_t second = 0;   // the denominator of a ratio line
};

// The caption of a string id as shown (term swap applied).
using CaptionLookup = std::function<std::u16string(std::int32_t id)>;

// Mode 0: the first list's first values; 1: the second list's second
// values; 2: build 2 (second list) with build 1 (first list) in brackets.
// A null first list takes the second's captions; both null give nothing.
// A negative value is shown as "-", and a ratio with one as "(-)".
std::u16string BuildMetricsPopupText(const std::vector<MetricsItem>* first, const std::vector<MetricsItem>* second,
                                     int mode, const CaptionLookup& caption);
