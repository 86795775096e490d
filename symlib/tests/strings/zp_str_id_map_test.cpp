/*
 * Checks CZpStrIdMap from both sides: in memory, where texts become ids and ids give back UTF-8
 * texts and UTF-16 copies, and on disk, where a pool file and two side files carry the same state.
 * An id is the map's class base plus the text's byte offset in the pool, so the order of adding
 * decides the ids, and equal order must give equal ids and equal files. UTF-16 copies are made on
 * demand, so several tests ask some questions before the first IdToStrW call and again after it.
 * The file tests save a map into a temporary folder, damage or replace files there, and restore
 * into another map. Restoring, taking over and copying are judged by whether the resulting map
 * goes on growing like its source.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "support/temp_dir.h"
#include "zp_program.h"
#include "zp_str_id_map.h"
#include "zp_utf.h"

namespace {

// Turns the library's own exception into its number so that tests can compare codes. 0 means that
// nothing was thrown; an exception of another type passes through and fails the calling test.
int RaisedCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const ZEPSymLibException& e) {
        return ZpErrorCode(e);
    }
    return 0;
}

// The first text starts at offset 9. "main" takes four bytes and a terminator, so "sub" starts at
// 9 + 5 = 14. The base has no bits in common with such offsets, which is why adding and OR-ing
// give the same id.
TEST(ZpStrIdMap, IdsAreBaseOrIndexAndReAddingChangesNothing) {
    CZpStrIdMap m(kZpNameIdBase);
    const uint64_t a = m.GetOrAddId("main");
    EXPECT_EQ(a, kZpNameIdBase + 9);
    const uint64_t b = m.GetOrAddId("sub");
    EXPECT_EQ(b, kZpNameIdBase | 14);
    EXPECT_EQ(m.lastId(), b);
    // Snapshots taken before the repeated add: a known text must return its old id without a new
    // list entry or a new wide copy.
    const auto list = m.idList();
    const size_t wide = m.wideCount();
    EXPECT_EQ(m.GetOrAddId("main"), a);
    EXPECT_EQ(m.idList(), list);
    EXPECT_EQ(m.wideCount(), wide);
    EXPECT_EQ(m.FindId("main"), a);
    EXPECT_EQ(m.FindId("absent"), 0u);
    // Starts at a value other than 0 to show that a failed search overwrites the output with 0
    // instead of leaving it as it was.
    uint64_t out = 5;
    EXPECT_FALSE(m.FindIdOut("absent", out));
    EXPECT_EQ(out, 0u);
    EXPECT_STREQ(m.Intern("sub"), "sub");
    // Compares pointers, not texts: Intern hands out the same pool text that IdToStr finds for the
    // id.
    EXPECT_EQ(m.Intern("sub"), m.IdToStr(b));
    // Interning an unknown text adds it, so it becomes the last id and the third entry of the
    // list.
    const char* fresh = m.Intern("third");
    EXPECT_EQ(m.IdToStr(m.lastId()), fresh);
    EXPECT_EQ(m.idList().size(), 3u);
}

// An id can carry a prefix length, a source number and a static mark in its upper bits. Text
// lookup has to ignore them, alone and all at once with their fields full, and return the very
// same pointers as the plain id.
TEST(ZpStrIdMap, QualifyingBitsFindTheSameTexts) {
    CZpStrIdMap m(kZpNameIdBase);
    const uint64_t id = m.GetOrAddId("ns::f");
    const uint64_t qualified[] = {
        id | (4ull << kZpPrefixLengthShift),
        id | (0x1234ull << kZpSourceNumberShift),
        id | kZpStaticNameBit,
        id | (0x7FFull << kZpPrefixLengthShift) | kZpStaticNameBit | (0xFFFFull << kZpSourceNumberShift),
    };
    for (uint64_t q : qualified) {
        EXPECT_EQ(m.IdToStr(q), m.IdToStr(id));
        ASSERT_NE(m.IdToStrW(q), nullptr);
        EXPECT_EQ(m.IdToStrW(q), m.IdToStrW(id));
    }
    EXPECT_EQ(std::u16string(m.IdToStrW(id)), u"ns::f");
}

// The prefix length is part of the key, while the source number and the static mark are not. A
// value stored for the id with prefix 4 is therefore found with those two added, but the id
// without a prefix still answers 0.
TEST(ZpStrIdMap, WidePrefixMapKeepsThePrefixLengthInItsKey) {
    CZpStrIdMap m(kZpNameIdBase);
    const uint64_t id = m.GetOrAddId("ns::f");
    const uint64_t withPrefix = id | (4ull << kZpPrefixLengthShift);
    // 0 is the answer for a key that has no entry.
    EXPECT_EQ(m.GetWidePrefixLength(withPrefix), 0);
    m.SetWidePrefixLength(withPrefix, 4);
    EXPECT_EQ(m.GetWidePrefixLength(withPrefix | (7ull << kZpSourceNumberShift) | kZpStaticNameBit), 4);
    EXPECT_EQ(m.GetWidePrefixLength(id), 0);
}

TEST(ZpStrIdMap, IdsOutsideTheMapGiveNull) {
    CZpStrIdMap m(kZpTypeIdBase);
    m.GetOrAddId("int");
    // Three ways to miss: zero, an offset one past the start of the last text, and a foreign
    // class. The name id uses offset 9, where "int" does lie in this map, so only the class bits
    // can reject it.
    EXPECT_EQ(m.IdToStr(0), nullptr);
    EXPECT_EQ(m.IdToStr(m.lastId() + 1), nullptr);
    EXPECT_EQ(m.IdToStr(kZpNameIdBase + 9), nullptr);  // another map's class
    EXPECT_EQ(m.IdToStrW(0), nullptr);
}

// Neither byte is valid UTF-8, so both convert to U+FFFD. The byte texts stay distinct with ids of
// their own, but only the first one added owns the wide copy; the second gets null from IdToStrW
// although its UTF-8 text is still there.
TEST(ZpStrIdMap, TextsWithTheSameUtf16FormKeepOneCopy) {
    CZpStrIdMap m(kZpNameIdBase);
    const uint64_t ff = m.GetOrAddId("\xFF");
    const uint64_t fe = m.GetOrAddId("\xFE");
    EXPECT_NE(ff, fe);
    ASSERT_NE(m.IdToStrW(ff), nullptr);
    EXPECT_EQ(std::u16string(m.IdToStrW(ff)), u"\uFFFD");
    EXPECT_EQ(m.IdToStrW(fe), nullptr);
    EXPECT_STREQ(m.IdToStr(fe), "\xFE");
    EXPECT_EQ(m.idList().size(), 2u);
}

// What the UTF-16 copies would say of an id: its text's length, -1 for none.
int CopyLength(const CZpStrIdMap& m, uint64_t id) {
    const char16_t* t = m.IdToStrW(id);
    return t ? static_cast<int>(std::char_traits<char16_t>::length(t)) : -1;
}

// Each id's length asked before any copy is made, then held against the
// copies; "ascii" ids must be answered without them.
void ExpectLengthsAsCopiesSay(const CZpStrIdMap& m, const std::vector<std::pair<uint64_t, bool>>& ids) {
    // All early answers are collected before the second loop, because CopyLength calls IdToStrW
    // and so makes the copies. Asking in one loop would test only the first id in the pending
    // state.
    std::vector<int> early;
    for (const auto& [id, ascii] : ids) early.push_back(m.AsciiWideLength(id));
    for (size_t i = 0; i < ids.size(); ++i) {
        const auto [id, ascii] = ids[i];
        // -2 means that the map can't tell without the copies, while -1 is a definite answer that
        // there is no copy. An "ascii" id must therefore give a length or -1 here, never -2.
        if (ascii)
            EXPECT_EQ(early[i], CopyLength(m, id)) << std::hex << id;
        else
            EXPECT_EQ(early[i], -2) << std::hex << id;
        // Once the copies exist they answer for ASCII texts too.
        const int late = m.AsciiWideLength(id);
        // With the copies made, the map may still decline with -2, but an answer it does give has
        // to agree with the copy.
        EXPECT_TRUE(late == -2 || late == CopyLength(m, id)) << std::hex << id;
    }
}

TEST(ZpStrIdMap, AsciiLengthsAreTheCopiesLengths) {
    CZpStrIdMap m(kZpNameIdBase);
    const uint64_t fn = m.GetOrAddId("main");
    const uint64_t empty = m.GetOrAddId("");
    const uint64_t ff = m.GetOrAddId("\xFF");
    const uint64_t fe = m.GetOrAddId("\xFE");  // the same UTF-16 form as ff: no copy
    const uint64_t kana = m.GetOrAddId("あ");
    const uint64_t replacement = m.GetOrAddId("\xEF\xBF\xBD");
    const uint64_t ns = m.GetOrAddId("ns::f");
    // For example, "main" gives 4, the empty text 0 and "ns::f" 5, with or without a prefix length
    // in the id. The id one past the start of "ns::f" gives -1.
    ExpectLengthsAsCopiesSay(m, {{fn, true},
                                 {empty, true},
                                 {ff, false},
                                 {fe, false},
                                 {kana, false},
                                 {replacement, false},
                                 {ns, true},
                                 {ns | (3ull << kZpPrefixLengthShift), true},  // qualifying bits
                                 {ns + 1, true},            // inside a text: not an id, no copy
                                 {m.lastId() + 1, true},    // past the texts
                                 {kZpNameIdBase - 1, true}});

    // Ids added after the copies were made are pending again.
    const uint64_t later = m.GetOrAddId("later");
    const uint64_t laterKana = m.GetOrAddId("後");
    // The same id can change its answer: "\xFE" was -2 before the copies existed and must now be
    // -1, since it is known to own none. The new kana text is -2 again until its copy is made.
    ExpectLengthsAsCopiesSay(m, {{later, true}, {laterKana, false}, {fn, true}, {fe, true}});
}

// The copies as a map of nodes kept them: in the order the ids were added,
// the first text of each UTF-16 form owns it, every later one has none.
TEST(ZpStrIdMap, CopiesAreTheFirstOfEachUtf16FormAndNeverMove) {
    const std::string longText(40000, 'x');  // longer than a block of copies
    struct Case {
        const char* name;
        std::vector<std::string> first, later;  // texts before and after the first copies
    };
    // 5000 different texts, enough to make the tables grow while the first copies are being made.
    std::vector<std::string> many;
    for (int i = 0; i < 5000; ++i) many.push_back("sym_" + std::to_string(i * 7919));
    const Case cases[] = {
        {"well-formed before ill-formed", {"\xEF\xBF\xBD", "\xFF", "a"}, {"\xFE"}},
        {"ill-formed before well-formed", {"\xFF", "\xEF\xBF\xBD", "\xFE\xFD"}, {"\xEF\xBF\xBD\xEF\xBF\xBD", "b\xFF"}},
        {"long texts and an empty one", {"", longText, "y"}, {longText + "z", std::string(20000, 'q')}},
        {"the tables grow", many, {"\xC3\xA9", "\xC3"}},
        {"nothing first", {}, {"late", "\xFF"}},
    };
    for (const Case& c : cases) {
        CZpStrIdMap m(kZpNameIdBase);
        std::vector<uint64_t> ids;
        // A model of the ownership rule: inserting a UTF-16 form succeeds just the first time, and
        // that result says whether the text owns a copy. In the first case U+FFFD owns one, "\xFF"
        // has the same form and owns none, and "a" owns the next.
        std::set<std::u16string> owned;
        std::vector<std::u16string> expected;  // empty with owner false: no copy
        std::vector<bool> hasCopy;
        auto add = [&](const std::vector<std::string>& texts) {
            for (const std::string& t : texts) {
                ids.push_back(m.GetOrAddId(t.c_str()));
                const std::u16string wide = ZpUtf8ToUtf16(t);
                hasCopy.push_back(owned.insert(wide).second);
                expected.push_back(wide);
            }
        };
        // Walks all ids added so far. The pointers in seen cover only the ids of the first round,
        // so later ones are checked for content but not for a stable address.
        auto check = [&](const std::vector<const char16_t*>& seen) {
            size_t copies = 0;
            for (size_t i = 0; i < ids.size(); ++i) {
                const char16_t* w = m.IdToStrW(ids[i]);
                // A failed assertion leaves only this lambda; the loop over the cases goes on.
                ASSERT_EQ(w != nullptr, bool(hasCopy[i])) << c.name << " #" << i;
                if (!w) continue;
                ++copies;
                EXPECT_EQ(std::u16string(w), expected[i]) << c.name << " #" << i;
                if (i < seen.size()) EXPECT_EQ(w, seen[i]) << c.name << ": a copy moved, #" << i;
            }
            // Only texts that own a copy count, so the total stays below the number of ids when
            // forms repeat.
            EXPECT_EQ(m.wideCount(), copies) << c.name;
        };
        add(c.first);
        // Makes the first copies before the later texts are added; without this step the second
        // round would not test growth over existing copies.
        check({});
        // Raw addresses, null for ids without a copy. They must still hold after the later texts,
        // as callers may keep such pointers while the map grows.
        std::vector<const char16_t*> seen;
        for (uint64_t id : ids) seen.push_back(m.IdToStrW(id));
        add(c.later);
        check(seen);
    }
}

TEST(ZpStrIdMapFiles, AsciiLengthsOfRestoredIdLists) {
    TempDir dir;
    CZpStrIdMap m(kZpNameIdBase);
    const uint64_t a = m.GetOrAddId("alpha");
    const uint64_t b = m.GetOrAddId("beta");
    const uint64_t c = m.GetOrAddId("gamma");
    // Writes the pool and both side files; the id list is then replaced twice while the pool stays
    // the same.
    m.SaveZpStr(dir / "n", true);
    // An id list without beta: beta's text has no copy.
    {
        platform::ArchiveWriter w;
        w.WriteCount(2);
        w.U64(a);
        w.U64(c);
        w.SaveTo(CZpStrIdMap::IdArrayFileName(dir / "n"));
    }
    CZpStrIdMap gap(kZpNameIdBase);
    gap.RestoreZpStr(dir / "n", true);
    // The copies follow the id list, not the pool. "alpha" and "gamma" give 5, but "beta", which
    // lies in the pool and is not listed, gives -1.
    ExpectLengthsAsCopiesSay(gap, {{a, true}, {b, true}, {c, true}});
    // A list out of order is left to the copies.
    {
        platform::ArchiveWriter w;
        w.WriteCount(3);
        w.U64(c);
        w.U64(a);
        w.U64(b);
        w.SaveTo(CZpStrIdMap::IdArrayFileName(dir / "n"));
    }
    CZpStrIdMap unordered(kZpNameIdBase);
    unordered.RestoreZpStr(dir / "n", true);
    // The offsets are 9, 15 and 20, and the list names them as 20, 9, 15. Without ascending order
    // the map answers -2 for each, even though the texts are ASCII.
    ExpectLengthsAsCopiesSay(unordered, {{a, false}, {b, false}, {c, false}});
}

// A child numbers its own texts from the parent's last id. A text the parent knows gets the
// parent's id and pointer and leaves the child's list empty, so one text never has two ids across
// the pair.
TEST(ZpStrIdMap, ParentIsAskedFirst) {
    CZpStrIdMap parent(kZpNameIdBase);
    const uint64_t p = parent.GetOrAddId("shared");
    CZpStrIdMap child(0, &parent);
    EXPECT_EQ(child.baseId(), parent.lastId());
    EXPECT_EQ(child.GetOrAddId("shared"), p);
    EXPECT_EQ(child.IdToStr(p), parent.IdToStr(p));
    EXPECT_TRUE(child.idList().empty());
}

TEST(ZpStrIdMapFiles, SaveAndRestoreIntoAFreshMap) {
    TempDir dir;
    CZpStrIdMap m(kZpPathIdBase);
    std::vector<std::string> texts = {"/src/main.c", "/src/あ.c", "/inc/x.h"};
    std::vector<uint64_t> ids;
    for (const auto& t : texts) ids.push_back(m.GetOrAddId(t.c_str()));
    m.SetWidePrefixLength(ids[0] | (3ull << kZpPrefixLengthShift), 3);
    m.SaveZpStr(dir / "paths", true);

    CZpStrIdMap r(kZpPathIdBase);
    r.SetWidePrefixLength(0x42, 9);  // an entry of its own, kept by the merge
    r.RestoreZpStr(dir / "paths", true);
    EXPECT_EQ(r.idList(), ids);
    for (size_t i = 0; i < texts.size(); ++i) {
        // Searching by text works right after loading, so the lookup chains came back with the
        // texts and not just the bytes.
        EXPECT_EQ(r.FindId(texts[i].c_str()), ids[i]);
        EXPECT_STREQ(r.IdToStr(ids[i]), texts[i].c_str());
        ASSERT_NE(r.IdToStrW(ids[i]), nullptr);
        EXPECT_EQ(std::u16string(r.IdToStrW(ids[i])), std::u16string(m.IdToStrW(ids[i])));
    }
    EXPECT_EQ(r.GetWidePrefixLength(ids[0] | (3ull << kZpPrefixLengthShift)), 3);
    EXPECT_EQ(r.GetWidePrefixLength(0x42), 9);
    // Last id is the text length: past the texts.
    EXPECT_EQ(r.lastId(), kZpPathIdBase + m.pool().memory().UsedBytes());
    EXPECT_EQ(r.IdToStr(r.lastId()), nullptr);
    // New texts go after the restored ones.
    EXPECT_EQ(r.GetOrAddId("/new"), r.lastId());
    EXPECT_GT(r.lastId(), ids.back());
}

TEST(ZpStrIdMapFiles, TakingARestoredMapEqualsRestoringInPlace) {
    TempDir dir;
    CZpStrIdMap saved(kZpNameIdBase);
    std::vector<uint64_t> ids;
    // "niam" has the same letters as "main" and so shares its bucket, which puts a chain of more
    // than one entry through the transfer.
    for (const char* t : {"main", "ゼロ", "init", "niam"}) ids.push_back(saved.GetOrAddId(t));
    saved.SetWidePrefixLength(ids[1] | (1ull << kZpPrefixLengthShift), 1);
    saved.SetWidePrefixLength(0x77, 4);
    saved.SaveZpStr(dir / "saved", true);

    // Two maps in the same state before the load: texts of their own, wide
    // copies already made, prefix entries one of which the file overrides.
    auto prepare = [](CZpStrIdMap& m) {
        m.GetOrAddId("old_only");
        m.IdToStrW(m.GetOrAddId("ゼロ"));
        m.SetWidePrefixLength(0x77, 2);
        m.SetWidePrefixLength(0x99, 5);
    };
    CZpStrIdMap direct(kZpNameIdBase), taker(kZpNameIdBase);
    prepare(direct);
    prepare(taker);
    // Looked up before the transfer, because afterwards this id belongs to the other map.
    const uint64_t oldOnly = taker.FindId("old_only");
    direct.RestoreZpStr(dir / "saved", true);
    CZpStrIdMap restored(kZpNameIdBase);
    restored.RestoreZpStr(dir / "saved", true);
    // Loading into a separate map and then taking it over must leave the same state as restoring
    // directly over the old content.
    taker.TakeRestored(restored);

    EXPECT_EQ(taker.idList(), direct.idList());
    EXPECT_EQ(taker.lastId(), direct.lastId());
    for (uint64_t id : ids) {
        EXPECT_STREQ(taker.IdToStr(id), direct.IdToStr(id));
        EXPECT_EQ(taker.FindId(taker.IdToStr(id)), id);
        ASSERT_NE(taker.IdToStrW(id), nullptr);
        EXPECT_EQ(std::u16string(taker.IdToStrW(id)), std::u16string(direct.IdToStrW(id)));
    }
    EXPECT_EQ(taker.wideCount(), direct.wideCount());
    // 0x77 is in the file with 4 and in the prepared maps with 2, and 0x99 only in the prepared
    // maps, so both overriding and keeping are covered.
    for (uint64_t key : std::vector<uint64_t>{ids[1] | (1ull << kZpPrefixLengthShift), 0x77, 0x99})
        EXPECT_EQ(taker.GetWidePrefixLength(key), direct.GetWidePrefixLength(key)) << key;
    EXPECT_EQ(taker.FindId("old_only"), direct.FindId("old_only"));
    // The chains came along: new texts get the same ids and both save alike.
    for (const char* t : {"added", "mani", "old_only"}) EXPECT_EQ(taker.GetOrAddId(t), direct.GetOrAddId(t)) << t;
    taker.SaveZpStr(dir / "taker", true);
    direct.SaveZpStr(dir / "direct", true);
    // Comparing the files byte for byte also covers inner state that no lookup shows, such as the
    // order within the chains.
    for (const std::string suffix : {"", "_IdArray", "_IdArray_WNameID_PrefixLengthMap"}) {
        std::string a, b;
        ASSERT_TRUE(platform::LoadFileBytes(dir / ("taker" + suffix), a));
        ASSERT_TRUE(platform::LoadFileBytes(dir / ("direct" + suffix), b));
        EXPECT_EQ(a, b) << suffix;
    }
    // The other map now holds the old texts.
    EXPECT_STREQ(restored.IdToStr(oldOnly), "old_only");
}

TEST(ZpStrIdMapFiles, AllThreeFilesAreWrittenAlsoWhenEmpty) {
    TempDir dir;
    CZpStrIdMap m(kZpAttrIdBase);
    m.SaveZpStr(dir / "attrs", true);
    EXPECT_EQ(ReadAll(dir / "attrs_IdArray"), std::string("\0\0", 2));
    EXPECT_EQ(ReadAll(dir / "attrs_IdArray_WNameID_PrefixLengthMap"), std::string("\0\0", 2));
    // A 4-byte length field, a 1016-byte table, no records, and the 9 bytes that come before the
    // first text. Those 9 bytes are why the first id is the base plus 9.
    EXPECT_EQ(ReadAll(dir / "attrs").size(), 4u + 1016 + 9);
}

TEST(ZpStrIdMapFiles, IdListFileLayout) {
    TempDir dir;
    CZpStrIdMap m(kZpNameIdBase);
    m.GetOrAddId("a");
    m.SetWidePrefixLength(kZpNameIdBase | 9, 2);
    m.SaveZpStr(dir / "n", true);
    // A two-byte count and then eight bytes per id, low byte first: 09 at the front is the offset
    // and 20 at the end the class of names. That makes 2 + 8 = 10 bytes; the prefix map adds a
    // four-byte value per entry, hence 14.
    EXPECT_EQ(ReadAll(dir / "n_IdArray"), std::string("\x01\x00" "\x09\0\0\0\0\0\0\x20", 10));
    EXPECT_EQ(ReadAll(dir / "n_IdArray_WNameID_PrefixLengthMap"),
              std::string("\x01\x00" "\x09\0\0\0\0\0\0\x20" "\x02\0\0\0", 14));
}

TEST(ZpStrIdMapFiles, PoolProblemsRaiseTheirCodes) {
    TempDir dir;
    CZpStrIdMap good(kZpNameIdBase);
    good.GetOrAddId("a");
    good.SaveZpStr(dir / "good", true);
    const std::string pool = ReadAll(dir / "good");
    WriteAll(dir / "empty", "");
    // Keeps the original length field but leaves only 100 bytes behind it.
    WriteAll(dir / "long", pool.substr(0, 4) + pool.substr(4, 100));
    WriteAll(dir / "noheader", std::string("\0\0\0\0", 4) + "ZPSTR100");
    // 1032 is the 1016-byte table plus one 16-byte record, so this file stops exactly where the
    // texts would begin.
    WriteAll(dir / "notext", pool.substr(0, 4 + 1032));
    for (const char* name : {"missing", "empty", "long", "noheader", "notext"}) {
        CZpStrIdMap m(kZpNameIdBase);
        m.GetOrAddId("kept");
        const uint64_t last = m.lastId();
        EXPECT_EQ(RaisedCode([&] { m.RestoreZpStr(dir / name, true); }), -2984) << name;
        // A failed load does not bring the old content back: the pool is empty and "kept" is gone,
        // while lastId keeps its former value. Callers can't go on using the map as if nothing had
        // happened.
        EXPECT_EQ(m.pool().memory().UsedBytes(), 0u) << name;
        EXPECT_EQ(m.lastId(), last) << name;
        EXPECT_EQ(m.FindId("kept"), 0u);
    }
    CZpStrIdMap m(kZpNameIdBase);
    // Saving does not create missing folders, and it reports a code different from that of a
    // failed load.
    EXPECT_EQ(RaisedCode([&] { m.SaveZpStr(dir / "no/such/folder", true); }), -2985);
}

TEST(ZpStrIdMapFiles, TruncatedOrFlippedPoolFileRaisesRestoreError) {
    TempDir dir;
    CZpStrIdMap m(kZpNameIdBase);
    for (const char* t : {"main", "ab", "ba", "\xE3\x81\x82"}) m.GetOrAddId(t);
    m.SaveZpStr(dir / "n", false);
    const std::string good = ReadAll(dir / "n");
    // Length field, table and one 16-byte record for each of the four texts: 4 + 1016 + 64 = 1084
    // bytes before the text bytes.
    const size_t header = 4 + 1016 + 16 * 4;
    std::vector<size_t> cuts;
    // Every cut up to the start of the texts is tried, then every third one, and at last the loss
    // of a single final byte. All of them must be refused.
    for (size_t c = 0; c <= header; ++c) cuts.push_back(c);
    for (size_t c = header + 1; c < good.size(); c += 3) cuts.push_back(c);
    cuts.push_back(good.size() - 1);
    for (size_t cut : cuts) {
        WriteAll(dir / "t", good.substr(0, cut));
        CZpStrIdMap r(kZpNameIdBase);
        EXPECT_EQ(RaisedCode([&] { r.RestoreZpStr(dir / "t", false); }), -2984) << cut;
        EXPECT_EQ(r.lastId(), 0u);
    }
    // Flipped bytes of the length field and of the records: refused or loaded, never read outside.
    for (size_t at : {size_t{0}, size_t{1}, size_t{3}, size_t{4 + 8 * 65}, header - 16, header - 4, header - 1}) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0xFF);
        WriteAll(dir / "f", bad);
        CZpStrIdMap r(kZpNameIdBase);
        const int code = RaisedCode([&] { r.RestoreZpStr(dir / "f", false); });
        // Both outcomes are accepted, since a changed byte may still describe a readable pool. An
        // exception of another type would escape RaisedCode and fail the test.
        EXPECT_TRUE(code == 0 || code == -2984) << at;
    }
}

// The pool alone is enough to find texts by id. What the side files held is simply absent: no wide
// copy without the id list, and 0 for the prefix length.
TEST(ZpStrIdMapFiles, MissingSideFilesAreNoError) {
    TempDir dir;
    CZpStrIdMap m(kZpNameIdBase);
    const uint64_t id = m.GetOrAddId("f");
    m.SetWidePrefixLength(id, 1);
    m.SaveZpStr(dir / "n", true);
    std::filesystem::remove(dir / "n_IdArray");
    std::filesystem::remove(dir / "n_IdArray_WNameID_PrefixLengthMap");
    CZpStrIdMap r(kZpNameIdBase);
    r.RestoreZpStr(dir / "n", true);
    EXPECT_STREQ(r.IdToStr(id), "f");
    EXPECT_EQ(r.IdToStrW(id), nullptr);
    EXPECT_EQ(r.GetWidePrefixLength(id), 0);
    EXPECT_TRUE(r.idList().empty());
}

// Unlike a missing side file, a damaged one is an error, and it arrives as the archive's exception
// and not as the pool's code -2984.
TEST(ZpStrIdMapFiles, DamagedSideFilesThrowTheArchiveError) {
    TempDir dir;
    CZpStrIdMap m(kZpNameIdBase);
    for (const char* t : {"a", "bb", "ccc"}) m.SetWidePrefixLength(m.GetOrAddId(t), 1);
    m.SaveZpStr(dir / "n", true);
    const std::string pool = ReadAll(dir / "n");
    for (const char* side : {"n_IdArray", "n_IdArray_WNameID_PrefixLengthMap"}) {
        const std::string good = ReadAll(dir / side);
        std::vector<std::string> damaged;
        // Includes the cut at 0, so an empty side file counts as damaged too, whereas a missing
        // one does not.
        for (size_t cut = 0; cut < good.size(); ++cut) damaged.push_back(good.substr(0, cut));
        // The list really has three entries, so a count of 4 asks for one more than the file
        // holds.
        for (unsigned char c : {0x04, 0xFF}) {  // a count larger than the records, or the escape
            std::string b = good;
            b[0] = static_cast<char>(c);
            damaged.push_back(b);
        }
        std::string huge = good;
        // Fourteen bytes take the place of the two count bytes, giving a count far beyond anything
        // the file can hold.
        huge.replace(0, 2, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F");
        damaged.push_back(huge);
        for (const auto& d : damaged) {
            // All three files are written anew each round, so that just one of them is damaged and
            // the exception can be traced to it.
            WriteAll(dir / "c", pool);
            WriteAll(dir / "c_IdArray", ReadAll(dir / "n_IdArray"));
            WriteAll(dir / "c_IdArray_WNameID_PrefixLengthMap", ReadAll(dir / "n_IdArray_WNameID_PrefixLengthMap"));
            // Skipping the first character of side drops the "n", which turns "n_IdArray" into
            // "c_IdArray".
            WriteAll(dir / (std::string("c") + (side + 1)), d);
            CZpStrIdMap r(kZpNameIdBase);
            EXPECT_THROW(r.RestoreZpStr(dir / "c", true), platform::ArchiveException) << side << " " << d.size();
        }
    }
}

TEST(ZpStrIdMapFiles, IdListWithIdsOutsideThePoolIsHarmless) {
    TempDir dir;
    CZpStrIdMap m(kZpNameIdBase);
    m.GetOrAddId("a");
    m.SaveZpStr(dir / "n", true);
    platform::ArchiveWriter w;
    w.WriteCount(3);
    // Only this id lies in the pool. The other two must not stop the load or cost it its copy; the
    // far one just has none.
    w.U64(kZpNameIdBase | 9);
    w.U64(kZpNameIdBase | 0x7FFFFFFF);
    w.U64(0);
    ASSERT_TRUE(w.SaveTo(dir / "n_IdArray"));
    CZpStrIdMap r(kZpNameIdBase);
    r.RestoreZpStr(dir / "n", true);
    EXPECT_NE(r.IdToStrW(kZpNameIdBase | 9), nullptr);
    EXPECT_EQ(r.IdToStrW(kZpNameIdBase | 0x7FFFFFFF), nullptr);
}

// A copy answers every text under its id and keeps doing so while the map
// grows; maps whose texts cannot be added again under the same ids give none.
TEST(ZpStrIdMapFiles, CopyKeepsEveryIdWhileTheMapGrows) {
    TempDir dir;
    CZpStrIdMap m(kZpNameIdBase);
    // Mixes short texts with one of 20480 and one of 1179648 characters, so the copy has to keep
    // the offsets across very different sizes.
    std::vector<std::string> texts = {"main", "ゼロ", std::string(0x5000, 'x'), "init", std::string(0x120000, 'y'), "z"};
    for (int i = 0; i < 3000; ++i) texts.push_back("f" + std::to_string(i));
    std::vector<uint64_t> ids;
    for (const auto& t : texts) ids.push_back(m.GetOrAddId(t.c_str()));
    m.SetWidePrefixLength(ids[1] | (1ull << kZpPrefixLengthShift), 1);
    // Saved before the copy is taken and before the map grows, as the reference for the copy's own
    // files.
    m.SaveZpStr(dir / "before", true);
    const std::unique_ptr<CZpStrIdMap> copy = m.Copy();
    ASSERT_NE(copy, nullptr);
    // Added after the copy, so the copy must neither know this id nor move its last id.
    const uint64_t grown = m.GetOrAddId("added later");
    EXPECT_EQ(copy->lastId(), ids.back());
    EXPECT_EQ(copy->IdToStr(grown), nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_STREQ(copy->IdToStr(ids[i]), texts[i].c_str()) << i;
        ASSERT_EQ(copy->FindId(texts[i].c_str()), ids[i]) << i;
    }
    EXPECT_EQ(copy->GetWidePrefixLength(ids[1] | (1ull << kZpPrefixLengthShift)), 1);
    copy->SaveZpStr(dir / "copy", true);
    for (const std::string suffix : {"", "_IdArray", "_IdArray_WNameID_PrefixLengthMap"}) {
        std::string a, b;
        ASSERT_TRUE(platform::LoadFileBytes(dir / ("before" + suffix), a));
        ASSERT_TRUE(platform::LoadFileBytes(dir / ("copy" + suffix), b));
        EXPECT_EQ(a, b) << suffix;
    }
    // Restored with its id list, a map copies; without it, or under a parent, not.
    CZpStrIdMap withList(kZpNameIdBase), withoutList(kZpNameIdBase);
    withList.RestoreZpStr(dir / "before", true);
    withoutList.RestoreZpStr(dir / "before", false);
    const std::unique_ptr<CZpStrIdMap> restored = withList.Copy();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->lastId(), withList.lastId());
    EXPECT_EQ(restored->GetOrAddId("next"), withList.GetOrAddId("next"));
    // Without the id list a map can't be copied, and the result is null rather than an incomplete
    // map. Callers have to check for it.
    EXPECT_EQ(withoutList.Copy(), nullptr);
    CZpStrIdMap child(0, &m);
    EXPECT_EQ(child.Copy(), nullptr);
}

// A copy goes on as the map it was taken from: texts added to both after it
// get the same ids, and both write the same files, where the new texts share
// their chains (and their byte sums) with the old ones.
TEST(ZpStrIdMapFiles, CopyGrowsAsTheMapItWasTakenFrom) {
    TempDir dir;
    // Anagrams share a sum and so a bucket; the single letters' sums lie below
    // and the long texts' above those already chained.
    std::vector<std::string> before, after;
    for (int i = 0; i < 2000; ++i) before.push_back("fn" + std::to_string(i));
    before.insert(before.end(), {"ab", "ゼロ", std::string(0x5000, 'x'), std::string(0x120000, 'y'), "zz"});
    // Reversing keeps the letters and so the byte sum: "fn12" becomes "21nf" and joins the same
    // bucket, making the new texts extend existing chains.
    for (int i = 0; i < 2000; ++i) {
        std::string t = "fn" + std::to_string(i);
        std::reverse(t.begin(), t.end());
        after.push_back(t);
    }
    // "fn7" is already in the maps and must return its old id instead of a new one.
    after.insert(after.end(), {"ba", "a", "b", "!", std::string(300, '~'), "fn7", "ロゼ", std::string(0x3000, 'w')});
    // The second map gets the same texts but is never copied or copied from. It shows what plain
    // adding gives, so a change caused by taking a copy would stand out.
    CZpStrIdMap m(kZpTypeIdBase), replayed(kZpTypeIdBase);
    for (const auto& t : before) {
        m.GetOrAddId(t.c_str());
        replayed.GetOrAddId(t.c_str());
    }
    const std::unique_ptr<CZpStrIdMap> copy = m.Copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->idList(), m.idList());
    for (const auto& t : after) {
        const uint64_t id = m.GetOrAddId(t.c_str());
        ASSERT_EQ(copy->GetOrAddId(t.c_str()), id) << t;
        ASSERT_EQ(replayed.GetOrAddId(t.c_str()), id) << t;
    }
    for (const auto& t : before) ASSERT_EQ(copy->FindId(t.c_str()), m.FindId(t.c_str())) << t;
    EXPECT_EQ(copy->lastId(), m.lastId());
    EXPECT_EQ(copy->idList(), m.idList());
    EXPECT_EQ(copy->AsciiWideLength(copy->FindId("fn12")), 4);
    EXPECT_EQ(std::u16string(copy->IdToStrW(copy->FindId("ロゼ"))), u"ロゼ");
    m.SaveZpStr(dir / "map", true);
    copy->SaveZpStr(dir / "copy", true);
    replayed.SaveZpStr(dir / "replayed", true);
    // No prefix lengths are set in this test, so the pool and the id list are the files that carry
    // its content.
    for (const std::string suffix : {"", "_IdArray"}) {
        std::string a, b, c;
        ASSERT_TRUE(platform::LoadFileBytes(dir / ("map" + suffix), a));
        ASSERT_TRUE(platform::LoadFileBytes(dir / ("copy" + suffix), b));
        ASSERT_TRUE(platform::LoadFileBytes(dir / ("replayed" + suffix), c));
        EXPECT_EQ(a, b) << suffix;
        EXPECT_EQ(c, b) << suffix;
    }
    // A copy of the copy, taken after it grew, too.
    const std::unique_ptr<CZpStrIdMap> again = copy->Copy();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetOrAddId("later"), m.GetOrAddId("later"));
    EXPECT_EQ(again->FindId("ba"), m.FindId("ba"));
}

}  // namespace
