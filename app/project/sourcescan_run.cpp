#include "project/sourcescan_run.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

std::vector<std::string> SplitAtChar(std::string_view text, char delimiter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t at = text.find(delimiter, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    return pieces;
}

std::vector<std::string> SplitAny(std::string_view text, std::string_view delimiters) {
    std::vector<std::string> pieces;
    if (text.find_first_of(delimiters) == std::string_view::npos) return pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t at = text.find_first_of(delimiters, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            break;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
    return pieces;
}

std::int32_t FieldNumber(std::string_view text) {
    const std::string s(text);
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return -1;
    return static_cast<std::int32_t>(v);
}

bool ParseFunctionLines(std::string_view output, std::vector<AnalyzedFunctionRecord>& records) {
    bool result = true;
    for (const std::string& line : SplitAtChar(output, '\n')) {
        if (line.empty() || line[0] != 'F') continue;
        const std::vector<std::string> parts = SplitAtChar(line, '"');
        if (parts.size() < 3) {
            result = false;
            continue;
        }
        AnalyzedFunctionRecord record;
        record.text = parts[1];
        if (parts.size() >= 4) {
            for (const std::string& item : SplitAtChar(parts[3], ',')) {
                const std::vector<std::string> kv = SplitAtChar(item, ':');
                if (kv.size() >= 2) record.macroUses[kv[0]] = FieldNumber(kv[1]);
            }
        }
        const std::vector<std::string> items = SplitAtChar(parts[2], ',');
        if (items.size() < 8) {
            result = false;
            continue;
        }
        record.firstLine = FieldNumber(items[1]);
        record.firstColumn = FieldNumber(items[2]);
        record.middleLine = FieldNumber(items[3]);
        record.middleColumn = FieldNumber(items[4]);
        record.lastLine = FieldNumber(items[5]);
        record.lastColumn = FieldNumber(items[6]);
        // A macro text with arguments ("FOO(a, b)") has commas of its own: it
        // is all after the seventh comma, up to the comma that ends the field.
        std::string_view rest = parts[2];
        for (int i = 0; i < 7; ++i) rest.remove_prefix(rest.find(',') + 1);
        while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
        if (!rest.empty() && rest.back() == ',') rest.remove_suffix(1);
        record.macroName = std::string(rest);
        records.push_back(std::move(record));
    }
    return result;
}

bool ParseCommentLines(std::string_view output, std::list<CommentBlock>& blocks) {
    bool result = true;
    for (const std::string& line : SplitAtChar(output, '\n')) {
        if (line.empty() || line[0] != 'C') continue;
        const std::vector<std::string> items = SplitAtChar(line, ',');
        if (items.size() < 5) {
            result = false;
            continue;
        }
        blocks.push_back({FieldNumber(items[1]), FieldNumber(items[2]), FieldNumber(items[3]), FieldNumber(items[4])});
    }
    return result;
}
