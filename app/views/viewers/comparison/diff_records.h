// Records of a comparison that the panes draw: comment parts of a row and
// the word-level differences of a line.
#pragma once

struct CommentRange {
    int first = 0;
    int last = 0;  // 0: the end of the row
    bool header = false;
    bool operator==(const CommentRange&) const = default;
};
struct WordRange {
    int line = 0, first = 0, last = 0;  // last inclusive
    bool operator==(const WordRange&) const = default;
};
