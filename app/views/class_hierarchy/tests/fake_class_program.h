// A build described by a table: inheritance rows, members per class and
// node texts, for the cases no compiler gives (cycles, a class its own base,
// a query that throws).
#pragma once

#include "views/class_hierarchy/class_program.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// Answers ClassProgram queries from public in-memory tables that a test fills directly or through
// Classes(), which leaves the inheritance rows to the test. One id keys members, nodes and
// refNameIds separately, so an id may be known to one and absent from another. A missing id yields
// an empty, zero or false answer; only the id in throwingMembersOf raises an error.
struct FakeNode {
    std::string name, shortName, attr, type;
    std::uint8_t kind = 6;
    std::uint64_t nameId = 0;
    std::string declPath;
    int declLine = 0;
};

class FakeClassProgram : public ClassProgram {
public:
    std::vector<ClassRelationRow> rows;
    std::map<std::uint64_t, std::vector<ClassMemberNode>> members;
    std::map<std::uint64_t, FakeNode> nodes;
    std::map<std::uint64_t, std::uint64_t> refNameIds;
    std::uint64_t throwingMembersOf = 0;
    std::uint16_t programKind = 2;

    std::vector<ClassRelationRow> ClassRelations() override { return rows; }
    std::vector<ClassMemberNode> Members(std::uint64_t id) override {
        // Zero switches the throw off. The check precedes the lookup, so the chosen id throws even
        // with no members entry.
        if (id && id == throwingMembersOf) throw std::runtime_error("members unreadable");
        auto it = members.find(id);
        return it == members.end() ? std::vector<ClassMemberNode>{} : it->second;
    }
    std::string Name(std::uint64_t id, bool skip) override {
        auto it = nodes.find(id);
        if (it == nodes.end()) return {};
        // Without a shortName both forms return the full name.
        return skip && !it->second.shortName.empty() ? it->second.shortName : it->second.name;
    }
    // Testing count first matters because nodes[id] would insert a blank node, and Kind() would
    // then return 6 for an unknown id instead of 0.
    std::string AttrText(std::uint64_t id) override { return nodes.count(id) ? nodes[id].attr : ""; }
    std::string TypeText(std::uint64_t id) override { return nodes.count(id) ? nodes[id].type : ""; }
    std::uint64_t NameId(std::uint64_t id) override { return nodes.count(id) ? nodes[id].nameId : 0; }
    std::uint8_t Kind(std::uint64_t id) override { return nodes.count(id) ? nodes[id].kind : 0; }
    bool DeclSource(std::uint64_t id, std::string& path, int& line) override {
        // On false, path and line keep the caller's values.
        if (!nodes.count(id) || nodes[id].declPath.empty()) return false;
        path = nodes[id].declPath;
        line = nodes[id].declLine;
        return true;
    }
    bool RefNodeNameId(std::uint64_t id, std::uint64_t& nameId) override {
        auto it = refNameIds.find(id);
        if (it == refNameIds.end()) return false;
        nameId = it->second;
        return true;
    }
    std::uint16_t ProgramKind() override { return programKind; }

    // Classes 1..n named "C<id>" with one method each, unless listed empty.
    void Classes(std::initializer_list<std::uint64_t> ids, std::initializer_list<std::uint64_t> empty = {}) {
        for (std::uint64_t id : ids) {
            nodes[id].name = "C" + std::to_string(id);
            // Id 3 becomes "C3" with name id 1003 and member 103, which gets no nodes entry here.
            nodes[id].nameId = 1000 + id;
            members[id] = {{100 + id, 66}};
        }
        // Runs last so that an id in both lists keeps its node but loses its member.
        for (std::uint64_t id : empty) members.erase(id);
    }
};
