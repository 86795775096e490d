// What the compiler says a program's calls are, to check a call graph
// against: gcc's -fcallgraph-info records (.ci; clone names .part, .isra,
// .constprop folded onto their function) and the inline tree readelf prints
// of the DWARF. Used by the graph tests and by bench/call_edges.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace call_oracle {

using NamePair = std::pair<std::string, std::string>;

// "stream.c:check.part.0" and "check.part.0" both name check.
inline std::string FoldName(std::string_view title) {
    if (const auto colon = title.rfind(':'); colon != std::string_view::npos) title.remove_prefix(colon + 1);
    return std::string(title.substr(0, title.find('.')));
}

struct GccCalls {
    std::set<NamePair> calls;               // direct calls, folded
    std::set<std::string> indirectCallers;  // functions with a call through a pointer
    std::set<std::string> functions;        // every function a record names
    std::set<std::string> SelfCallers() const {
        std::set<std::string> out;
        for (const auto& [s, t] : calls)
            if (s == t) out.insert(s);
        return out;
    }
};

namespace detail {
inline bool Quoted(const std::string& line, const char* key, std::string& out) {
    const auto at = line.find(key);
    if (at == std::string::npos) return false;
    const auto begin = at + std::char_traits<char>::length(key);
    const auto end = line.find('"', begin);
    if (end == std::string::npos) return false;
    out = line.substr(begin, end - begin);
    return true;
}
}  // namespace detail

// Every .ci file of the folder.
inline GccCalls ReadGccCalls(const std::filesystem::path& folder) {
    GccCalls g;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".ci") continue;
        std::ifstream in(entry.path());
        std::string from, to;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("node:", 0) == 0 && detail::Quoted(line, "title: \"", from)) {
                if (from != "__indirect_call") g.functions.insert(FoldName(from));
            } else if (line.rfind("edge:", 0) == 0 && detail::Quoted(line, "sourcename: \"", from) &&
                       detail::Quoted(line, "targetname: \"", to)) {
                if (to == "__indirect_call")
                    g.indirectCallers.insert(FoldName(from));
                else
                    g.calls.emplace(FoldName(from), FoldName(to));
            }
        }
    }
    return g;
}

struct InlineTree {
    // (holder, inlined): an inlined instance sits directly in the holder,
    // an out-of-line function or another inlined instance.
    std::set<NamePair> nested;
    // (function, inlined): an instance lies somewhere in the function's
    // out-of-line code.
    std::set<NamePair> inlinedInto;
    std::map<std::string, std::set<std::string>> hosts;  // inlined -> functions holding it
    bool ok = false;
};

// The inline tree of every unit readelf reads.
inline InlineTree ReadInlineTree(const std::string& elf) {
    InlineTree tree;
    const std::string command = "readelf --debug-dump=info --wide '" + elf + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return tree;
    struct Die {
        int kind = 0;  // 1 subprogram, 2 inlined subroutine, 0 other
        std::string name;
        unsigned long origin = 0;
        bool code = false;
    };
    std::map<unsigned long, Die> dies;
    std::map<unsigned long, std::pair<unsigned long, unsigned long>> parentOf;  // die -> (holder, function)
    std::vector<unsigned long> stack;                                           // open dies by depth
    unsigned long current = 0;
    bool any = false;
    std::vector<char> buffer(1 << 16);
    std::string line;
    auto attribute = [&](std::string_view l) {
        // "    <8417>   DW_AT_abstract_origin: <0x7a9f>"
        const auto at = l.find("DW_AT_");
        if (at == std::string_view::npos || !current) return;
        const auto colon = l.find(':', at);
        if (colon == std::string_view::npos) return;
        std::string_view name = l.substr(at, colon - at);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        std::string_view value = l.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        Die& d = dies[current];
        if (name == "DW_AT_name") {
            // "(strp) (offset: 0x51): name", "(indirect string, offset: 0x9): name", "(string) name"
            while (!value.empty() && value.front() == '(') {
                const auto close = value.find(')');
                if (close == std::string_view::npos) break;
                value.remove_prefix(close + 1);
                if (!value.empty() && value.front() == ':') value.remove_prefix(1);
                while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            }
            d.name = std::string(value);
        } else if (name == "DW_AT_abstract_origin" || name == "DW_AT_specification") {
            const auto hex = value.find("<0x");
            if (hex != std::string_view::npos && !d.origin)
                d.origin = std::strtoul(std::string(value.substr(hex + 3)).c_str(), nullptr, 16);
        } else if (name == "DW_AT_low_pc" || name == "DW_AT_ranges") {
            d.code = true;
        }
    };
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe)) {
        line = buffer.data();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        std::string_view l(line);
        const auto lt = l.find('<');
        if (lt != std::string_view::npos &&
            l.substr(0, lt).find_first_not_of(' ') == std::string_view::npos &&
            l.find("Abbrev Number:") != std::string_view::npos && l.find(">: ") != std::string_view::npos &&
            l.find("><") != std::string_view::npos) {
            // " <2><844c>: Abbrev Number: 46 (DW_TAG_inlined_subroutine)"
            any = true;
            const int depth = std::atoi(std::string(l.substr(lt + 1)).c_str());
            const auto second = l.find("><");
            const unsigned long offset = std::strtoul(std::string(l.substr(second + 2)).c_str(), nullptr, 16);
            if (l.find("Abbrev Number: 0") != std::string_view::npos &&
                l.find("(DW_TAG") == std::string_view::npos) {
                current = 0;
                continue;
            }
            Die d;
            if (l.find("(DW_TAG_subprogram)") != std::string_view::npos) d.kind = 1;
            if (l.find("(DW_TAG_inlined_subroutine)") != std::string_view::npos) d.kind = 2;
            if (depth < 0) continue;
            stack.resize(static_cast<std::size_t>(depth));
            unsigned long holder = 0, function = 0;
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                const Die& up = dies[*it];
                if (!holder && up.kind) holder = *it;
                if (up.kind == 1) function = *it;
            }
            stack.push_back(offset);
            dies[offset] = d;
            if (d.kind == 2) parentOf[offset] = {holder, function};
            current = offset;
            continue;
        }
        attribute(l);
    }
    pclose(pipe);
    auto nameOf = [&](unsigned long offset) {
        for (int hops = 0; offset && hops < 16; ++hops) {
            auto it = dies.find(offset);
            if (it == dies.end()) break;
            if (!it->second.name.empty()) return FoldName(it->second.name);
            offset = it->second.origin;
        }
        return std::string();
    };
    for (const auto& [offset, up] : parentOf) {
        const std::string inlined = nameOf(offset), holder = nameOf(up.first), function = nameOf(up.second);
        if (inlined.empty()) continue;
        if (!holder.empty()) tree.nested.emplace(holder, inlined);
        if (!function.empty() && dies[up.second].code) {
            tree.inlinedInto.emplace(function, inlined);
            tree.hosts[inlined].insert(function);
        }
    }
    tree.ok = any;
    return tree;
}

// Why the code has the call source -> target: "" when nothing explains it.
// kinds are the graph edge's relation bits (CALX 8: through a pointer).
inline std::string Explain(const GccCalls& gcc, const InlineTree& tree, const std::string& sourceName,
                           const std::string& targetName, bool pointerOnly) {
    // The graph names a clone as the symbol table does (check.part.0); gcc's
    // records are folded onto the function, and so are these names.
    auto fold = [](const std::string& name) {
        const auto dot = name.find('.');
        if (dot == std::string::npos) return name;
        const std::string_view tail = std::string_view(name).substr(dot + 1);
        for (std::string_view c : {"part", "isra", "constprop", "cold", "lto_priv"})
            if (tail.substr(0, c.size()) == c) return name.substr(0, dot);
        return name;
    };
    const std::string source = fold(sourceName), target = fold(targetName);
    // A copy of a function in itself is no call: only gcc's self-edge
    // makes a recursion.
    if (source == target) return gcc.calls.count({source, target}) ? "gcc records the self-call" : "";
    if (!pointerOnly && gcc.calls.count({source, target})) return "gcc records the call";
    if (tree.nested.count({source, target})) return "the DWARF nests the inlined instance";
    // A call made by code of source inlined into a function that gcc says
    // makes the call.
    std::set<std::string> holders{source};
    if (auto it = tree.hosts.find(source); it != tree.hosts.end())
        holders.insert(it->second.begin(), it->second.end());
    for (const std::string& h : holders) {
        if (h == source) continue;
        if (!pointerOnly && gcc.calls.count({h, target}))
            return "gcc records the call of " + h + " (holding " + source + ")";
    }
    if (pointerOnly)
        for (const std::string& h : holders)
            if (gcc.indirectCallers.count(h)) return "a call through a pointer gcc records in " + h;
    return {};
}

}  // namespace call_oracle
