#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zp_obj_module_format.h"
#include "zp_omf_database.h"

namespace {

ZpSymNode Node(uint64_t id, uint64_t address) {
    ZpSymNode n;
    n.m_Id = id;
    n.kind = static_cast<uint8_t>(id & 0xFF);
    n.flags = 0x0F;
    n.space = -static_cast<int32_t>(id & 0xFFFF);
    n.address = address;
    n.size = ~address;
    n.attrId = id ^ address;
    n.nameId = id * 3;
    n.typeId = id * 5;
    return n;
}

bool Same(const ZpSymNode& a, const ZpSymNode& b) {
    return a.m_Id == b.m_Id && a.kind == b.kind && a.flags == b.flags && a.space == b.space &&
           a.attrId == b.attrId && a.address == b.address && a.size == b.size && a.nameId == b.nameId &&
           a.typeId == b.typeId;
}

// The map as the readers use it, beside a plain std::map: the same nodes in
// the same order, whatever was added, replaced and erased.
void ExpectAsPlain(const ZpNodeMap& pooled, const std::map<uint64_t, ZpSymNode>& plain, const std::string& what) {
    ASSERT_EQ(pooled.size(), plain.size()) << what;
    auto p = plain.begin();
    for (const auto& [id, n] : pooled) {
        EXPECT_EQ(id, p->first) << what;
        EXPECT_TRUE(Same(n, p->second)) << what << " id " << id;
        ++p;
    }
}

TEST(ZpNodeMap, KeepsTheOrderAndNodesOfAnOrderedMap) {
    struct Step {
        char op;  // a: add or replace, e: erase, c: clear
        uint64_t id;
    };
    std::vector<Step> grow;  // past several blocks, the ids out of order
    for (uint64_t i = 0; i < 3000; ++i) grow.push_back({'a', (i * 7919) % 3001 + (i % 3 == 0 ? 2ull << 56 : 0)});
    std::vector<Step> churn = grow;  // erased nodes' room taken again
    for (uint64_t i = 0; i < 3000; i += 2) churn.push_back({'e', (i * 7919) % 3001 + (i % 3 == 0 ? 2ull << 56 : 0)});
    for (uint64_t i = 0; i < 1500; ++i) churn.push_back({'a', 10000 + i});
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"empty", {}},
        {"one, replaced", {{'a', 5}, {'a', 5}}},
        {"erase what is not there", {{'a', 1}, {'e', 2}, {'e', 1}, {'e', 1}}},
        {"cleared and filled again", {{'a', 3}, {'a', 1}, {'c', 0}, {'a', 2}, {'a', 9}}},
        {"many", grow},
        {"erased and added", churn},
    };
    for (const auto& [name, steps] : cases) {
        ZpNodeMap pooled;
        std::map<uint64_t, ZpSymNode> plain;
        uint64_t version = 0;
        for (const Step& s : steps) {
            ++version;
            if (s.op == 'a') {
                pooled[s.id] = Node(s.id, version);
                plain[s.id] = Node(s.id, version);
            } else if (s.op == 'e') {
                EXPECT_EQ(pooled.erase(s.id), plain.erase(s.id)) << name;
            } else {
                pooled.clear();
                plain.clear();
            }
        }
        ExpectAsPlain(pooled, plain, name);
        for (const auto& [id, n] : plain) {
            auto it = pooled.find(id);
            ASSERT_NE(it, pooled.end()) << name;
            EXPECT_TRUE(Same(it->second, n)) << name;
        }
        EXPECT_EQ(pooled.find(~0ull), pooled.end()) << name;

        // A copy has nodes of its own: it outlives the original, and its
        // changes leave the original alone.
        auto original = std::make_unique<ZpNodeMap>(pooled);
        ZpNodeMap copy = *original;
        copy[~1ull] = Node(~1ull, 1);
        ExpectAsPlain(*original, plain, std::string(name) + ": original after the copy's change");
        original.reset();
        ZpNodeMap other;
        for (uint64_t i = 0; i < 200; ++i) other[i] = Node(i, 0xDEAD);  // takes the freed room
        copy.erase(~1ull);
        ExpectAsPlain(copy, plain, std::string(name) + ": copy");

        // Assigned, moved and swapped maps keep their nodes readable.
        ZpNodeMap assigned;
        assigned[77] = Node(77, 77);
        assigned = copy;
        copy.clear();
        ExpectAsPlain(assigned, plain, std::string(name) + ": assigned");
        ZpNodeMap moved = std::move(assigned);
        ExpectAsPlain(moved, plain, std::string(name) + ": moved");
        ZpNodeMap target;
        target[1] = Node(1, 1);
        target = std::move(moved);
        ExpectAsPlain(target, plain, std::string(name) + ": move-assigned");
        ZpNodeMap swapped;
        swapped.swap(target);
        {
            ZpNodeMap gone = std::move(target);
        }
        ExpectAsPlain(swapped, plain, std::string(name) + ": swapped");

        // A database's loaded nodes merged into the reader's: the loaded
        // replace, the reader's others stay, and both maps' nodes outlive
        // the loaded map.
        ZpNodeMap have;
        std::map<uint64_t, ZpSymNode> expected = plain;
        for (uint64_t id : {uint64_t{0}, uint64_t{5}, uint64_t{123456}}) {
            have[id] = Node(id, 0xBEEF);
            expected.emplace(id, Node(id, 0xBEEF));
        }
        {
            ZpNodeMap loaded = swapped;
            zpdb::MergeLoaded(have, loaded);
        }
        ZpNodeMap overwrite;
        for (uint64_t i = 0; i < 300; ++i) overwrite[i] = Node(i, 0xF00D);
        ExpectAsPlain(have, expected, std::string(name) + ": merged");
    }
}

TEST(ZpNodeMap, NodesDoNotMoveAsTheMapGrows) {
    ZpNodeMap m;
    m[500] = Node(500, 1);
    const ZpSymNode* first = &m[500];
    std::vector<const ZpSymNode*> seen;
    for (uint64_t i = 0; i < 2000; ++i) seen.push_back(&(m[i * 3] = Node(i * 3, i)));
    EXPECT_EQ(&m.find(500)->second, first);
    for (uint64_t i = 0; i < 2000; ++i) EXPECT_EQ(&m.find(i * 3)->second, seen[i]) << i;
}

}  // namespace
