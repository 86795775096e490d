// The normaliser that compares AArch64 lines with objdump's: the decoder
// writes upper-case mnemonics, padded columns and its own number forms.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>

namespace a64text {

inline std::string Number(const std::string& tok) {
    std::string t = tok;
    bool neg = false;
    if (!t.empty() && t[0] == '-') {
        neg = true;
        t.erase(0, 1);
    }
    char buf[64];
    if (t.find('.') != std::string::npos) {
        std::snprintf(buf, sizeof(buf), "%.10g", (neg ? -1 : 1) * std::stod(t));
        return buf;
    }
    uint64_t v = 0;
    if (t[0] == '&') v = std::stoull(t.substr(1), nullptr, 16);
    else if (t.size() > 1 && t[1] == 'x') v = std::stoull(t, nullptr, 16);
    else v = std::stoull(t);
    if (neg) v = 0 - v;  // negatives as two's complement
    std::snprintf(buf, sizeof(buf), "%llu", static_cast<unsigned long long>(v));
    return buf;
}

inline std::string ExpandLists(const std::string& s) {
    static const std::regex list(R"(\{v(\d+)(\.\w+)-v(\d+)\.\w+\})");
    std::string out;
    auto begin = std::sregex_iterator(s.begin(), s.end(), list);
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        out += s.substr(last, static_cast<size_t>(it->position()) - last);
        int a = std::stoi((*it)[1]), b = std::stoi((*it)[3]);
        out += "{";
        for (int i = a;; i = (i + 1) % 32) {
            if (i != a) out += ",";
            out += "v" + std::to_string(i) + (*it)[2].str();
            if (i == b) break;
        }
        out += "}";
        last = static_cast<size_t>(it->position() + it->length());
    }
    return out + s.substr(last);
}

// Lower case, no blanks, comments and symbol texts gone, lists expanded,
// numbers by value, a zero offset in brackets dropped, hs/lo read as cs/cc.
inline std::string Normalise(std::string s, bool objdump) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (objdump) s = std::regex_replace(s, std::regex(R"((^|, | |\t)([0-9a-f]+) <)"), "$010x$2 <");
    s = std::regex_replace(s, std::regex(R"(//.*)"), "");
    s = std::regex_replace(s, std::regex(R"(\t; <.*)"), "");
    s = std::regex_replace(s, std::regex(R"(<[^>]*>)"), "");
    s = std::regex_replace(s, std::regex(R"([ \t])"), "");
    s = ExpandLists(s);
    static const std::regex num(R"((^|[^a-z0-9_.])#?(-?(&[0-9a-f]+|0x[0-9a-f]+|\d+\.\d+e[-+]\d+|\d+\.\d+|\d+))\b)");
    std::string out;
    size_t last = 0;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), num); it != std::sregex_iterator(); ++it) {
        out += s.substr(last, static_cast<size_t>(it->position()) - last);
        out += (*it)[1].str() + "#" + Number((*it)[2]);
        last = static_cast<size_t>(it->position() + it->length());
    }
    s = out + s.substr(last);
    s = std::regex_replace(s, std::regex(R"(,?#0(\.0)?\])"), "]");
    s = std::regex_replace(s, std::regex("#"), "");
    s = std::regex_replace(s, std::regex(R"(^b\.hs)"), "b.cs");
    s = std::regex_replace(s, std::regex(R"(^b\.lo)"), "b.cc");
    s = std::regex_replace(s, std::regex(R"(,hs$)"), ",cs");
    s = std::regex_replace(s, std::regex(R"(,lo$)"), ",cc");
    return s;
}

}  // namespace a64text
