/*
 * Cuts comments out of one line in a fixed order: a line comment ahead of block comments, the tail
 * of an earlier comment, whole block comments, and last a remaining line comment.
 */
#include "remove_comment.h"

void RemoveComment(std::string& text)
{
    const std::size_t lineComment = text.find("//");
    const std::size_t firstOpen = text.find("/*");
    if (lineComment != std::string::npos && (firstOpen == std::string::npos || firstOpen > lineComment)) {
        text.erase(lineComment);
        return;
    }
    // The end of a comment that began on an earlier line.
    const std::size_t firstClose = text.find("*/");
    if (firstClose != std::string::npos && (firstOpen == std::string::npos || firstClose < firstOpen))
        text.erase(0, firstClose + 2);
    while (true) {
        const std::size_t open = text.find("/*");
        const std::size_t close = text.find("*/");
        if (open == std::string::npos)
            break;
        if (close == std::string::npos) {
            text.erase(open);
            return;
        }
        if (open < close) {
            text.erase(open, close + 2 - open);
            continue;
        }
        break;
    }
    const std::size_t rest = text.find("//");
    if (rest != std::string::npos)
        text.erase(rest);
}
