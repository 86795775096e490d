// The DWARF entry reader against readelf on the committed fixtures, and on
// written files for the cases no compiler makes.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "logging/log.h"
#include "support/dwarf_test_util.h"
#include "tests/support/hostile_copies.h"
#include "zp_dwarf_die_util.h"

namespace {

// What readelf printed for one unit. The defaults stand for an attribute that was not printed, and
// they are compared with the reader's fields as they are: a unit without a low pc must have lowPc
// 0xFFFFFFFF in the reader too, and a unit without a language must have -1.
struct UnitOfReadelf {
    uint32_t offset = 0, length = 0, abbrev = 0;
    int version = 0, addrSize = 0;
    std::string name, compDir, producer;
    int64_t language = -1, stmt = -1;
    uint64_t low = 0xFFFFFFFF, high = 0xFFFFFFFF;
};

// Cuts the value out of one attribute line. For an indirect string the text starts after "): ",
// since the first ": " on such a line comes before the bracket and would bring the offset note
// along. Other lines are cut at the first ": " and lose their trailing blanks. Numbers keep
// whatever readelf prints after them; stol and stoull stop at the first character that is no
// digit.
std::string ValueText(const std::string& line) {
    // "(indirect string, offset: 0x45): text" or ": text"
    auto p = line.find("): ");
    if (line.find("(indirect") != std::string::npos && p != std::string::npos) return line.substr(p + 3);
    auto c = line.find(": ");
    std::string v = line.substr(c + 2);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return v;
}

// The units and their unit entries as readelf prints them.
std::vector<UnitOfReadelf> ReadelfUnits(const std::string& path) {
    // One pass over the lines, with two pieces of state: the last element of out is the unit being
    // filled, and inUnitDie tells whether attribute lines belong to that unit's own entry or to an
    // entry below it.
    std::vector<UnitOfReadelf> out;
    bool inUnitDie = false;
    for (const std::string& l : Lines(Readelf("--debug-dump=info -wN", path))) {
        std::smatch m;
        if (std::regex_search(l, m, std::regex("Compilation Unit @ offset (0x[0-9a-f]+|0):"))) {
            out.emplace_back();
            // Base 0 lets stoul take both spellings the pattern allows, a plain "0" and "0x1f".
            out.back().offset = static_cast<uint32_t>(std::stoul(m[1], nullptr, 0));
            // The new unit's entry has not been seen yet, so attribute lines count again from its
            // DW_TAG_compile_unit line on.
            inUnitDie = false;
            continue;
        }
        // Lines ahead of the first unit header have no unit to go to, and back() on an empty
        // vector is undefined.
        if (out.empty()) continue;
        UnitOfReadelf& u = out.back();
        // The order of this chain matters near its end. readelf prints the abbreviation number and
        // the tag on one line, so the DW_TAG_compile_unit test must come before the "Abbrev
        // Number" test; the other way round, inUnitDie would never become true and names,
        // producers and addresses would stay at their defaults.
        if (std::regex_search(l, m, std::regex("^\\s+Length:\\s+(0x[0-9a-f]+)")))
            u.length = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
        else if (std::regex_search(l, m, std::regex("^\\s+Version:\\s+(\\d+)"))) u.version = std::stoi(m[1]);
        else if (std::regex_search(l, m, std::regex("^\\s+Abbrev Offset:\\s+(0x[0-9a-f]+|0)")))
            u.abbrev = static_cast<uint32_t>(std::stoul(m[1], nullptr, 0));
        else if (std::regex_search(l, m, std::regex("^\\s+Pointer Size:\\s+(\\d+)"))) u.addrSize = std::stoi(m[1]);
        else if (l.find("DW_TAG_compile_unit") != std::string::npos) inUnitDie = true;
        else if (l.find("Abbrev Number") != std::string::npos) inUnitDie = false;
        else if (inUnitDie) {
            // Reached just for lines of the unit entry itself. Without that guard the DW_AT_name
            // or DW_AT_low_pc of a function further down would overwrite the unit's.
            if (l.find("DW_AT_name") != std::string::npos) u.name = ValueText(l);
            else if (l.find("DW_AT_comp_dir") != std::string::npos) u.compDir = ValueText(l);
            else if (l.find("DW_AT_producer") != std::string::npos) u.producer = ValueText(l);
            else if (l.find("DW_AT_language") != std::string::npos)
                u.language = std::stol(ValueText(l), nullptr, 0);
            else if (l.find("DW_AT_stmt_list") != std::string::npos)
                u.stmt = std::stol(ValueText(l), nullptr, 0);
            else if (l.find("DW_AT_low_pc") != std::string::npos)
                u.low = std::stoull(ValueText(l), nullptr, 0);
            else if (l.find("DW_AT_high_pc") != std::string::npos)
                u.high = std::stoull(ValueText(l), nullptr, 0);
        }
    }
    return out;
}

// The parameter is the fixture's path below the fixture directory, as Fixture() takes it.
class UnitFixtures : public ::testing::TestWithParam<const char*> {};

// Compares the unit table with readelf's output position by position, so a missing unit, an
// additional one or a changed order fails as well as a wrong field.
TEST_P(UnitFixtures, UnitTableEqualsReadelf) {
    const std::string path = Fixture(GetParam());
    ElfUnderTest e(path);
    e.Analyse();
    e->CheckDwarfSections(0);
    std::vector<UnitOfReadelf> want;
    // The reader keeps units of versions 2 to 4 and steps over version 5, so readelf's list is
    // narrowed the same way before the counts are compared.
    for (const UnitOfReadelf& u : ReadelfUnits(path))
        if (u.version >= 2 && u.version <= 4) want.push_back(u);
    // Guards against an empty pass: if readelf printed nothing the patterns know, both lists could
    // be empty and the loop below would check nothing.
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(e->m_units.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const ZpCompUnitInf& got = *e->m_units[i];
        const UnitOfReadelf& w = want[i];
        SCOPED_TRACE(w.name);
        EXPECT_EQ(got.offset, w.offset);
        EXPECT_EQ(got.length, w.length);
        EXPECT_EQ(got.version, w.version);
        EXPECT_EQ(got.abbrevOffset, w.abbrev);
        EXPECT_EQ(got.addrSize, w.addrSize);
        // The reader gives a null pointer where it has no text, while the readelf side has an
        // empty string; both are brought to "" before comparing.
        EXPECT_EQ(std::string(got.name ? got.name : ""), w.name);
        EXPECT_EQ(std::string(got.compDir ? got.compDir : ""), w.compDir);
        EXPECT_EQ(std::string(got.producer ? got.producer : ""), w.producer);
        EXPECT_EQ(got.language, w.language);
        // The two casts turn the reader's 32-bit "no line program" value 0xFFFFFFFF into -1, which
        // is the default on the readelf side; an offset below 0x80000000 passes through unchanged.
        EXPECT_EQ(static_cast<int64_t>(static_cast<int32_t>(got.stmtList)), w.stmt);
        EXPECT_EQ(got.lowPc, w.low);
        // readelf prints a data high pc as the offset it is.
        if (w.low != 0xFFFFFFFF && w.high != 0xFFFFFFFF) EXPECT_EQ(got.highPc, got.version >= 4 ? w.low + w.high : w.high);
    }
    // A version's flag must be set exactly when a unit of that version is in the list, so a flag
    // set without a unit fails too.
    for (int v = 2; v <= 4; ++v) {
        bool any = false;
        for (const UnitOfReadelf& u : want) any |= u.version == v;
        EXPECT_EQ(e->m_dwarfVersion[v], any) << v;
    }
}

// The list covers 32-bit and 64-bit files, a big-endian one, and units of DWARF 2 and 3 beside the
// compilers' usual output, because header sizes, byte order and the meaning of the high pc depend
// on these.
INSTANTIATE_TEST_SUITE_P(Fixtures, UnitFixtures,
                         ::testing::Values("x86_64/c-O0.elf", "x86_64/cpp-O2.elf", "arm/thumb-c-O0.elf",
                                           "arm/thumb-c-O0-dwarf2.elf", "arm/thumb-cpp-O2-dwarf3.elf",
                                           "arm/arm-be-c-O0.elf", "a64/c-O2.elf", "a64/cpp-O0.elf",
                                           "arm/thumb-newlib-c-O2.elf"));

}  // namespace

namespace {

using dw::Abbrev;

constexpr uint64_t kCompileUnitTag = 0x11;

// Forms read from an entry below a unit entry of a unit at 0x100.
struct FormFile {
    // Owns the written file, so the reader obtained from it lives as long as this struct does. The
    // struct can be moved out of MakeFormFile but not copied.
    std::unique_ptr<WrittenElf> w;
    // Offset of the entry in .debug_info, counted from the section's start and not from its unit.
    uint32_t child = 0;
};

// Builds two units: a filler, and one with a child entry that has an attribute for each form of
// interest. The second unit lies away from offset 0 so that a unit-relative reference and a
// section offset give different numbers.
FormFile MakeFormFile(uint16_t version, bool is64, const std::string& producer) {
    const uint8_t as = is64 ? 8 : 4;
    std::string abbrev = dw::AbbrevTable({
        {1, kCompileUnitTag, false, {{0x03, 0x08}}},
        {2, kCompileUnitTag, true, {{0x25, 0x08}}},
        {3, 0x34, false,
         {{0x49, 0x13}, {0x31, 0x10}, {0x47, 0x20}, {0x03, 0x08}, {0x3f, 0x19}, {0x1c, 0x08}, {0x02, 0x0d}}},
    });
    // A filler unit that ends exactly at 0x100.
    dw::Unit first(false, version, 0, as);
    // The header takes 11 bytes (length 4, version 2, abbreviation offset 4, address size 1), the
    // code 1 and the closing NUL 1, so 243 letters bring the unit to 256 bytes, which is 0x100.
    first.body.U8(1).Str(std::string(0x100 - 11 - 1 - 1, 'n'));
    std::string info = first.Finish();
    dw::Unit second(false, version, 0, as);
    second.body.U8(2).Str(producer);
    // body already counts the 11 header bytes, so adding the unit's start gives the section offset
    // directly.
    const uint32_t child = 0x100 + static_cast<uint32_t>(second.body.size());
    // A ref4 value counts from the start of its unit: 0x40 here must come out as 0x140.
    second.body.U8(3).U32(0x40);
    // DW_FORM_ref_addr is as wide as an address in version 2 and as wide as an offset from version
    // 3 on; a producer with "GHS " in it writes 4 bytes in version 2 as well. The width used here
    // must match the one the reader picks, or the values after it shift.
    second.body.UN(0x77, (version == 2 && producer.find("GHS ") == std::string::npos) ? as : 4);
    // These follow the order of the specs: ref_sig8, the empty name, then flag_present, which has
    // no bytes in the entry and so no call here, then "x" and the signed number.
    second.body.U64(0x1122334455667788ull).Str("").Str("x").Sleb(-3);
    // A zero code ends the children of the unit entry; the test reads it as an entry of its own.
    second.body.U8(0);
    info += second.Finish();
    FormFile f;
    f.w = std::make_unique<WrittenElf>(DwarfElf(is64, false, abbrev, info));
    f.child = child;
    return f;
}

// The three version 2 and 3 cases are 64-bit files, where a reference of address size (8) and one
// of offset size (4) differ. A wrong choice shows not just in attribute 0x31 but in the strings
// and the number read after it.
TEST(DwarfForms, ReferencesFlagsAndStringsOfAChildEntry) {
    struct Case {
        uint16_t version;
        bool is64;
        const char* producer;
    } cases[] = {
        {2, true, "GNU C 4.9"},    // ref_addr is 8 bytes
        {2, true, "GHS C 2017"},   // 4 with a Green Hills producer
        {3, true, "GNU C 4.9"},    // 4 in version 3
        {4, false, "GNU C 4.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + c.producer);
        FormFile f = MakeFormFile(c.version, c.is64, c.producer);
        ASSERT_EQ(Scan(*f.w), 0);
        ASSERT_EQ(f.w->r().m_units.size(), 2u);
        EXPECT_EQ(f.w->r().m_units[1]->offset, 0x100u);
        die_info die;
        // read_full_die returns the offset behind the entry it read, which here is the null entry
        // that closes the unit.
        const uint32_t next = f.w->r().read_full_die(die, f.child);
        EXPECT_EQ(die.tag, 0x34u);
        EXPECT_EQ(dwarf_attr(die, 0x49)->value, 0x140u);  // ref4 0x40 in the unit at 0x100
        EXPECT_EQ(dwarf_attr(die, 0x31)->value, 0x77u);   // ref_addr kept
        // The eight written bytes are no offset, so the low 32 bits, which a caller would follow
        // as a reference, must be 0 and not 0x55667788.
        EXPECT_EQ(static_cast<uint32_t>(dwarf_attr(die, 0x47)->value), 0u);  // ref_sig8: no reference
        EXPECT_EQ(dwarf_attr(die, 0x03)->str, nullptr);   // empty string
        EXPECT_EQ(dwarf_attr(die, 0x3f)->value, 1u);      // flag_present
        EXPECT_STREQ(dwarf_attr(die, 0x1c)->str, "x");    // read after the ref_addr of its size
        // The one LEB128 byte 0x7d has its sign bit set and must be extended to 64 bits, giving -3
        // and not 125.
        EXPECT_EQ(static_cast<int64_t>(dwarf_attr(die, 0x02)->value), -3);
        // The null entry closing the unit.
        die_info null;
        // A null entry is its one code byte, so the next offset is one further on. The entry still
        // carries its own offset, with tag and attribute count 0.
        EXPECT_EQ(f.w->r().read_full_die(null, next), next + 1);
        EXPECT_EQ(null.tag, 0u);
        EXPECT_EQ(null.num_attrs, 0u);
        EXPECT_EQ(null.offset, next);
        // No unit holds this offset.
        EXPECT_EQ(CodeOf([&] { f.w->r().read_full_die(null, 0x5000); }), -2997);
    }
}

// A step that holds the entry lock reads without taking it per entry; a
// read on any other thread still takes it, so it waits for the step's end,
// and a step that raises gives the lock back.
TEST(DwarfEntries, AStepsHoldKeepsOtherThreadsReadsOut) {
    FormFile f = MakeFormFile(4, false, "GNU C 4.9");
    ASSERT_EQ(Scan(*f.w), 0);
    CZpElfDwarf& r = f.w->r();
    // Runs the question on a fresh thread and joins it before returning, so the answer is written
    // before it is read and the captured references outlive the thread.
    auto elsewhere = [&](auto&& ask) {
        bool answer = false;
        std::thread([&] { answer = ask(); }).join();
        return answer;
    };
    // The lock has to be tried from another thread: asked by the thread that holds it, a recursive
    // mutex would say yes and a plain one is undefined. A lock that was obtained is given back at
    // once, so the probe leaves no trace.
    auto otherTakesLock = [&] {
        return elsewhere([&] {
            if (!r.EntryLock().try_lock()) return false;
            r.EntryLock().unlock();
            return true;
        });
    };
    EXPECT_FALSE(r.EntryHeldHere());
    {
        // Lives for the block only; the checks behind the closing brace rely on its destructor
        // having released the lock.
        const CZpElfDwarf::EntryStepHold hold(r);
        EXPECT_TRUE(r.EntryHeldHere());
        // Whether the lock is held is answered per thread. Were it a plain shared flag, another
        // thread would take it for its own and read without the lock.
        EXPECT_FALSE(elsewhere([&] { return r.EntryHeldHere(); }));
        EXPECT_FALSE(otherTakesLock());
        die_info die;
        // A read on the holding thread must go through without waiting for the lock that the same
        // thread already has.
        EXPECT_EQ(r.read_full_die(die, f.child), die.next_offset);
        EXPECT_EQ(dwarf_attr(die, 0x49)->value, 0x140u);
        {
            // Steps may nest. The inner hold's end must neither release the lock nor clear the
            // thread's mark, as both still belong to the outer one.
            const CZpElfDwarf::EntryStepHold inner(r);
            EXPECT_TRUE(r.EntryHeldHere());
        }
        EXPECT_TRUE(r.EntryHeldHere());  // the outer step still holds it
        EXPECT_FALSE(otherTakesLock());
    }
    EXPECT_FALSE(r.EntryHeldHere());
    EXPECT_TRUE(otherTakesLock());
    // A read that raises inside a step.
    EXPECT_THROW(
        {
            const CZpElfDwarf::EntryStepHold hold(r);
            die_info die;
            r.read_full_die(die, 0x5000);
        },
        std::exception);
    // Unwinding ran the hold's destructor, so neither the mark nor the lock is left behind; a lock
    // left behind would block the other thread's read further down for good.
    EXPECT_FALSE(r.EntryHeldHere());
    EXPECT_TRUE(otherTakesLock());
    // Once the step is over, another thread reads as before.
    EXPECT_TRUE(elsewhere([&] {
        die_info die;
        return r.read_full_die(die, f.child) == die.next_offset && die.tag == 0x34u;
    }));
}

// During the symbol step the name id of an entry's text is kept by where
// the text lies; every id, and the order ids are given in, stays what the
// name map itself gives, for texts repeated at other places, texts outside
// the sections (a buffer reused with other contents) and enough texts to
// grow the kept table.
TEST(DwarfEntries, KeptNameIdsAreThePoolsOwnInItsOrder) {
    // Feeds the same long list of texts to the reader and to a plain map and demands equal ids in
    // equal order. The list is built so that texts share an offset, share their contents or share
    // an address, which are the three ways a table kept by place could mix them up.
    FormFile f = MakeFormFile(4, false, "GNU C 4.9");
    ASSERT_EQ(Scan(*f.w), 0);
    CZpElfDwarf& r = f.w->r();
    const uint8_t* inInfo = nullptr;  // the entry's "x" (DW_FORM_string)
    // Searches from the child entry onward, so the filler unit and the producer text are out of
    // the range.
    for (uint32_t i = f.child; i < r.m_infoSize; ++i)
        if (r.m_infoData[i] == 'x' && r.m_infoData[i + 1] == 0) inInfo = r.m_infoData + i;
    ASSERT_NE(inInfo, nullptr);
    // A text of .debug_str starts at the offset of the entry's text too.
    const size_t infoOffset = static_cast<size_t>(inInfo - r.m_infoData);
    // Padding of infoOffset - 1 letters plus the NUL makes the next text start at infoOffset. The
    // first text of this section and the entry's "x" in .debug_info then have the same offset, and
    // a table that went by offset alone would give one the other's id.
    std::string str(infoOffset - 1, 'c');
    str += '\0';
    std::vector<size_t> at{0};
    // Repeats come in two sorts: "dup" at i = 3, 10, 17 and so on, and numbers that start over
    // after 2000, so that "name2" is written at i = 2 and again at i = 2002. Equal texts at
    // different places must share one id.
    for (int i = 0; i < 3000; ++i) {
        at.push_back(str.size());
        str += (i % 7 == 3 ? "dup" : "name" + std::to_string(i % 2000));
        str += '\0';
    }
    ASSERT_EQ(at[1], infoOffset);
    r.dwarf_str_at(0);  // the file's own section first, then ours in its place
    // Remembered so that the end of the test can put them back; the reader must not be left
    // pointing into the local string.
    const uint8_t* const ownData = r.m_dstrData;
    const uint32_t ownSize = r.m_dstrSize, ownEnd = r.m_dstrTextEnd;
    // From here on the reader points into str, so str must not grow any more: a reallocation would
    // leave this pointer and those in texts dangling.
    r.m_dstrData = reinterpret_cast<const uint8_t*>(str.data());
    r.m_dstrSize = r.m_dstrTextEnd = static_cast<uint32_t>(str.size());
    char buffer[16];
    std::vector<const char*> texts;
    // The first round goes through the texts forward and the second backward, so the second asks
    // for known texts in an order unlike the one in which their ids were given.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < at.size(); ++i) {
            texts.push_back(str.data() + at[round ? at.size() - 1 - i : i]);
            if (i % 500 == 0) texts.push_back(reinterpret_cast<const char*>(inInfo));
            // The same pointer is listed several times; its contents are changed during the loop
            // below, right before each use.
            if (i % 700 == 0) texts.push_back(buffer);
        }
    }
    // Both settings of keepTypeTexts must give the same ids; the kept table may save work but not
    // change an answer.
    for (bool step : {true, false}) {
        SCOPED_TRACE(step ? "in the step" : "outside it");
        // names is the map the reader works on and plain is the yardstick. They start from the
        // same base and are asked for the same texts in the same order, so their ids can be
        // compared directly.
        CZpStrIdMap names(kZpNameIdBase), plain(kZpNameIdBase);
        CZpStrIdMap* const before = r.m_nameMap;
        r.m_nameMap = &names;
        r.m_dsym.keepTypeTexts = step;
        // Kept ids belong to the map they came from, so the table is emptied whenever m_nameMap is
        // changed; ids of the earlier map would otherwise be handed out for this one.
        r.m_dsym.strNameIds = {};
        int reuse = 0;
        for (const char* t : texts) {
            // Cycles through "buf0", "buf1" and "buf2" at one address. An id kept by address for
            // this text, which lies outside both sections, would be stale at the next use.
            if (t == buffer) std::snprintf(buffer, sizeof buffer, "buf%d", reuse++ % 3);
            // The reader is asked before names itself is, so a text that is new gets its id
            // through the reader's path and not through the check two lines down.
            const uint64_t id = r.NameIdOfEntryText(t);
            ASSERT_EQ(id, plain.GetOrAddId(t)) << t;
            ASSERT_EQ(id, names.GetOrAddId(t)) << t;
        }
        // Equal lists show that the reader's path added no text twice, left none out and kept the
        // order.
        EXPECT_EQ(names.idList(), plain.idList());
        // A map with a parent answers for itself.
        CZpStrIdMap parent(kZpNameIdBase), child(kZpNameIdBase, &parent);
        r.m_nameMap = &child;
        r.m_dsym.strNameIds = {};
        const char* first = str.data() + at[0];
        EXPECT_EQ(r.NameIdOfEntryText(first), child.GetOrAddId(first));
        const uint64_t inParent = parent.GetOrAddId(first);
        EXPECT_EQ(r.NameIdOfEntryText(first), inParent);
        // The maps are local to this pass, so the reader gets its own map back before they are
        // destroyed.
        r.m_nameMap = before;
    }
    r.m_dsym.keepTypeTexts = false;
    r.m_dsym.strNameIds = {};
    // Pointer, size and text end are put back together, as they describe one section and str goes
    // away at the end of the test.
    r.m_dstrData = ownData;
    r.m_dstrSize = ownSize;
    r.m_dstrTextEnd = ownEnd;
}

// A type text's id kept with the text is the text's own id: a text made
// again under other rules, or another text for the entry, gets its own.
TEST(DwarfEntries, KeptTypeIdsFollowTheTextTheyAreOf) {
    // Plays a series of steps on the entry at 0x40. In each, the text kept for the entry and the
    // text just made are chosen separately, and the id must follow the text just made.
    FormFile f = MakeFormFile(4, false, "GNU C 4.9");
    ASSERT_EQ(Scan(*f.w), 0);
    CZpElfDwarf& r = f.w->r();
    CZpStrIdMap types(kZpTypeIdBase);
    CZpStrIdMap* const before = r.m_typeMap;
    // A map of the test's own, so ids are given by these steps alone; the reader's map returns at
    // the end.
    r.m_typeMap = &types;
    r.m_dsym.keepTypeTexts = true;
    struct Step {
        // Null appears just in the first step, where nothing has been kept for the entry yet.
        const char* kept;   // the kept text of the entry at 0x40 (null: none)
        const char* given;  // the text just made
    } steps[] = {
        {nullptr, "int"}, {"int", "int"}, {"int", "int"}, {"char", "char"},
        {"char", "int"},  {"int", "int"}, {"long", "long"}, {"long", "int"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.kept ? s.kept : "-") + " / " + s.given);
        if (s.kept) {
            auto it = r.m_dsym.typeTexts.find(0x40);
            // The kept record is replaced only if its text differs. In the third step "int" is
            // already there, so the record goes into the call as the second step left it, which is
            // the case where an id kept with it can be used. Replacing it each time would never
            // reach that case.
            if (it == r.m_dsym.typeTexts.end() || it->second.text != s.kept)
                r.m_dsym.typeTexts.insert_or_assign(0x40u, ZpDwarfSymState::TypeText{s.kept, "", 4, 0});
        }
        // In the step with "char" kept and "int" given, the result must be the id of "int"; an id
        // kept with "char" must not be returned just because the entry is the same.
        const uint64_t id = r.TypeIdOfTypeText(0x40, s.given);
        EXPECT_EQ(id, types.GetOrAddId(s.given));
        EXPECT_STREQ(types.IdToStr(id), s.given);
    }
    // The records made here describe no real entry, so they are removed before the reader's own
    // type map is put back.
    r.m_dsym.typeTexts.clear();
    r.m_dsym.keepTypeTexts = false;
    r.m_typeMap = before;
}

// A copied entry is the entry: the header and every set attribute, for
// entries with none, one, some and the most attributes an entry may have,
// into a fresh entry and over one that held more.
TEST(DwarfEntries, ACopyCarriesTheHeaderAndEverySetAttribute) {
    // Makes an entry in which the fields differ from slot to slot, so a copy that skips, repeats
    // or shifts a slot is noticed. The values have bits above 32 set, which a copy through a
    // 32-bit field would lose.
    auto entry = [](uint32_t count) {
        die_info d;
        d.tag = 0x2e;
        d.has_children = 1;
        d.abbrev = 7 + count;
        d.offset = 0x100 + count;
        d.num_attrs = count;
        for (uint32_t i = 0; i < count; ++i) {
            d.attrs[i] = attribute{};
            d.attrs[i].name = 0x03 + i;
            d.attrs[i].form = 0x0e;
            d.attrs[i].real_form = i;
            d.attrs[i].value = 0x1111111100000000ull + i;
            // Adding to the literal moves the pointer, not the text: slot 1 points at "ext". The
            // pointers differ between neighbouring slots and can be compared without reading the
            // text.
            d.attrs[i].str = "text" + (i % 4);
            d.attrs[i].block = reinterpret_cast<const uint8_t*>("block") + (i % 5);
            d.attrs[i].offset = 0x200 + i;
        }
        d.next_offset = 0x300 + count;
        return d;
    };
    // Compares str and block as pointers, since a copied entry points at the same bytes as its
    // source. Slots from num_attrs on are left out; their contents mean nothing.
    auto same = [](const die_info& a, const die_info& b) {
        bool ok = a.tag == b.tag && a.has_children == b.has_children && a.abbrev == b.abbrev && a.offset == b.offset &&
                  a.num_attrs == b.num_attrs && a.next_offset == b.next_offset;
        for (uint32_t i = 0; ok && i < a.num_attrs; ++i)
            ok = a.attrs[i].name == b.attrs[i].name && a.attrs[i].form == b.attrs[i].form &&
                 a.attrs[i].real_form == b.attrs[i].real_form && a.attrs[i].value == b.attrs[i].value &&
                 a.attrs[i].str == b.attrs[i].str && a.attrs[i].block == b.attrs[i].block &&
                 a.attrs[i].offset == b.attrs[i].offset;
        return ok;
    };
    // The ends of the range matter most: a count of 0 must copy no slot, and the full count must
    // reach the last one.
    for (uint32_t count : {0u, 1u, 5u, static_cast<uint32_t>(kZpMaxDieAttrs) - 1, static_cast<uint32_t>(kZpMaxDieAttrs)}) {
        SCOPED_TRACE(count);
        const die_info original = entry(count);
        const die_info constructed(original);
        EXPECT_TRUE(same(constructed, original));
        // The target starts with the most attributes possible, so old slots remain behind the
        // copied ones when original has fewer.
        die_info assigned = entry(kZpMaxDieAttrs);
        assigned = original;
        EXPECT_TRUE(same(assigned, original));
        // Asks for the name in the very last slot. With 5 attributes copied over a full entry that
        // name must not be found, whatever the old slot holds; it is found just when original is
        // full itself.
        EXPECT_EQ(dwarf_attr(assigned, 0x03 + kZpMaxDieAttrs - 1) != nullptr, count == kZpMaxDieAttrs)
            << "a slot past the copied ones is not an attribute of the copy";
        die_info& self = assigned;
        // Assigning an entry to itself must leave the header and the attributes as they were.
        assigned = self;
        EXPECT_TRUE(same(assigned, original));
    }
}

// A chain of references ends at its first repeat, wherever it comes: in the
// links kept without allocation or in the ones after them.
TEST(DwarfEntries, AReferenceChainEndsAtItsFirstRepeat) {
    // The chain lengths place the repeat early and late. In {5, 5} the second link is refused,
    // index 1; in the chain of 1 to 11 followed by 9, the repeated link came ninth and is refused
    // at index 11. The chain of 17 different links must pass whole, so length alone is no reason
    // to refuse.
    struct Case {
        std::vector<uint32_t> chain;
        size_t endsAt;  // the index of the first refused link; chain.size() when none
    } cases[] = {
        {{1, 2, 3}, 3},
        {{5, 5}, 1},
        {{1, 2, 3, 4, 5, 6, 7, 8, 1}, 8},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 9}, 11},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 2}, 12},
        {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170}, 17},
    };
    for (const Case& c : cases) {
        zpdw::ChainGuard guard;
        // Starts at the chain's length, the value that stands for "none refused" in endsAt.
        size_t refused = c.chain.size();
        for (size_t i = 0; i < c.chain.size(); ++i)
            if (!guard.Enter(c.chain[i])) {
                refused = i;
                break;
            }
        EXPECT_EQ(refused, c.endsAt) << "chain of " << c.chain.size();
    }
}

// A unit entry of code 1 with the given specs; payload writes the values.
std::string OneUnitFile(const std::vector<std::pair<uint64_t, uint64_t>>& specs,
                        const std::function<void(dw::Bytes&)>& values, uint16_t version = 4, bool is64 = true,
                        uint8_t addrSize = 8, const std::string& before = "", const std::string& after = "",
                        uint32_t abbrevOffset = 0, int64_t lengthExtra = 0) {
    // The unit has one entry without children. before and after are raw bytes around the unit in
    // .debug_info, and lengthExtra makes the header's length differ from the bytes written.
    const std::string abbrev = dw::AbbrevTable({{1, kCompileUnitTag, false, specs}});
    dw::Unit u(false, version, abbrevOffset, addrSize);
    u.body.U8(1);
    values(u.body);
    return DwarfElf(is64, false, abbrev, before + u.Finish(lengthExtra) + after);
}

// A unit whose entry code runs into the unit's end.
std::string CutCodeFile() {
    dw::Unit u(false, 4, 0, 8);
    // The top bit of 0x81 announces a further LEB128 byte, but the unit ends here, so the code
    // itself cannot be read to its end.
    u.body.U8(0x81);
    return DwarfElf(true, false, dw::AbbrevTable({{1, kCompileUnitTag, false, {}}}), u.Finish());
}

TEST(DwarfUnits, WrittenHeadersAndAbbreviations) {
    auto name = [](dw::Bytes& b) { b.Str("u.c"); };
    const std::vector<std::pair<uint64_t, uint64_t>> nameSpec = {{0x03, 0x08}};
    std::vector<std::pair<uint64_t, uint64_t>> many;
    // Flags of the form that takes no bytes in the entry, so 51 of them need no values and the
    // count is the one unusual thing about that file.
    for (int i = 0; i < 51; ++i) many.push_back({0x3f, 0x19});
    // Neighbouring cases sit on either side of a limit: seven zero bytes before a unit are stepped
    // over and eight are not, and one more byte after the unit turns success into an error. A form
    // the reader does not take has a code of its own when it is named by DW_FORM_indirect: 0x14
    // gives -2507 that way and -2508 straight from the abbreviation.
    struct Case {
        const char* what;
        std::string file;
        int code;
        // Where the unit must be found once the filler is skipped; compared only when code is 0,
        // since a refused file has no unit to look at.
        uint32_t firstOffset;
    } cases[] = {
        {"one filler byte", OneUnitFile(nameSpec, name, 4, true, 8, std::string(1, '\0')), 0, 1},
        {"seven filler bytes", OneUnitFile(nameSpec, name, 4, true, 8, std::string(7, '\0')), 0, 7},
        {"eight filler bytes", OneUnitFile(nameSpec, name, 4, true, 8, std::string(8, '\0')), -2997, 0},
        {"address size 4 in ELF64", OneUnitFile(nameSpec, name, 4, true, 4), -2997, 0},
        {"address size 4 in ELF32", OneUnitFile(nameSpec, name, 4, false, 4), 0, 0},
        {"32 bytes left after a unit", OneUnitFile(nameSpec, name, 4, true, 8, "", ""), 0, 0},
        {"33 bytes left after a unit", OneUnitFile(nameSpec, name, 4, true, 8, "", std::string(1, '\0')), -2997, 0},
        {"51 attributes", OneUnitFile(many, [](dw::Bytes&) {}), -2505, 0},
        {"abbreviation offset past the table", OneUnitFile(nameSpec, name, 4, true, 8, "", "", 0x400), -2502, 0},
        {"indirect real form 0x14", OneUnitFile({{0x03, 0x16}}, [](dw::Bytes& b) { b.Uleb(0x14).U64(0); }), -2507, 0},
        {"indirect real form 0x02", OneUnitFile({{0x03, 0x16}}, [](dw::Bytes& b) { b.Uleb(0x02); }), -2507, 0},
        {"form 0x14", OneUnitFile({{0x03, 0x14}}, [](dw::Bytes& b) { b.U64(0); }), -2508, 0},
        {"form 0x1a", OneUnitFile({{0x03, 0x1a}}, [](dw::Bytes& b) { b.U64(0); }), -2508, 0},
        {"form 0x21", OneUnitFile({{0x03, 0x21}}, [](dw::Bytes& b) { b.U64(0); }), -2508, 0},
        {"unit longer than its section", OneUnitFile(nameSpec, name, 4, true, 8, "", "", 0, 0x100), -2998, 0},
        {"string running out of the unit", OneUnitFile(nameSpec, [](dw::Bytes& b) { b.Raw("abc"); }), -2997, 0},
        {"block past the unit", OneUnitFile({{0x02, 0x0a}}, [](dw::Bytes& b) { b.U8(200).Raw("ab"); }), -2997, 0},
        // Values cut by the unit's end (the section goes on behind it).
        {"address cut", OneUnitFile({{0x11, 0x01}}, [](dw::Bytes& b) { b.U32(0x1000); }), -2997, 0},
        {"data4 cut", OneUnitFile({{0x13, 0x06}}, [](dw::Bytes& b) { b.U8(1).U8(0); }), -2997, 0},
        {"udata cut", OneUnitFile({{0x13, 0x0f}}, [](dw::Bytes& b) { b.U8(0x80).U8(0x80); }), -2997, 0},
        {"sdata cut", OneUnitFile({{0x13, 0x0d}}, [](dw::Bytes& b) { b.U8(0xff); }), -2997, 0},
        {"block4 length cut", OneUnitFile({{0x02, 0x04}}, [](dw::Bytes& b) { b.U8(1).U8(0); }), -2997, 0},
        {"indirect form cut", OneUnitFile({{0x03, 0x16}}, [](dw::Bytes& b) { b.U8(0x80); }), -2997, 0},
        {"entry code cut", CutCodeFile(), -2997, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WrittenElf w(c.file);
        EXPECT_EQ(Scan(w), c.code);
        if (c.code == 0) {
            ASSERT_EQ(w->m_units.size(), 1u);
            EXPECT_EQ(w->m_units[0]->offset, c.firstOffset);
        }
    }
}

// Checks where one abbreviation table ends when its end mark is missing: the entry of code 2 is
// readable, the entry of code 3 is not, though a definition of 3 does lie further on in the
// section.
TEST(DwarfUnits, UnknownCodeAndUnterminatedTable) {
    // Table 0 has codes 1 and 2 and no end mark; table 1 follows with 1 and 3.
    std::string abbrev = dw::AbbrevTable({{1, kCompileUnitTag, true, {{0x03, 0x08}}}, {2, 0x34, false, {{0x03, 0x08}}}}, false);
    const uint32_t second = static_cast<uint32_t>(abbrev.size());
    // Code 1 comes a second time here, and a repeated code closes the table being read. Code 3
    // behind it therefore stays unknown to the unit that uses table 0, and its entry gives -2504.
    abbrev += dw::AbbrevTable({{1, kCompileUnitTag, true, {}}, {3, 0x24, false, {}}});
    dw::Unit u(false, 4, 0, 8);
    u.body.U8(1).Str("u.c");
    // The two 11s cancel out, as body counts the header already: the offset is simply the size so
    // far.
    const uint32_t two = 11 + static_cast<uint32_t>(u.body.size()) - 11;
    u.body.U8(2).Str("v");
    const uint32_t three = static_cast<uint32_t>(u.body.size());
    u.body.U8(3).U8(9).U8(0);
    (void)second;
    WrittenElf w(DwarfElf(true, false, abbrev, u.Finish()));
    ASSERT_EQ(Scan(w), 0);
    die_info die;
    w->read_full_die(die, two);
    EXPECT_STREQ(dwarf_attr(die, 0x03)->str, "v");
    EXPECT_EQ(CodeOf([&] { w->read_full_die(die, three); }), -2504);
}

TEST(DwarfUnits, CutAbbreviationTableAndStringSection) {
    // The abbreviation's specs run into the end of .debug_abbrev.
    dw::Bytes ab;
    // Code, tag, children byte and an attribute name, and then nothing: the form that has to
    // follow the name is past the section's end.
    ab.Uleb(1).Uleb(kCompileUnitTag).U8(0).Uleb(0x03);
    {
        dw::Unit u(false, 4, 0, 8);
        u.body.U8(1).Str("x");
        WrittenElf w(DwarfElf(true, false, ab.str(), u.Finish()));
        EXPECT_EQ(Scan(w), -2503);
    }
    // A .debug_str text without NUL, and an offset past it: no text.
    {
        const std::string abbrev = dw::AbbrevTable({{1, kCompileUnitTag, false, {{0x03, 0x0e}, {0x25, 0x0e}}}});
        dw::Unit u(false, 4, 0, 8);
        // Offset 0 points at "cut", which reaches the section's end without a NUL, and 0x99 lies
        // beyond its three bytes. Both give a null text, and the scan still succeeds, so a bad
        // string offset costs the text and not the unit.
        u.body.U8(1).U32(0).U32(0x99);
        WrittenElf w(DwarfElf(true, false, abbrev, u.Finish(), std::string(1, '\0'), 62,
                              {{".debug_str", std::string("cut")}}));
        ASSERT_EQ(Scan(w), 0);
        EXPECT_EQ(w->m_units[0]->name, nullptr);
        EXPECT_EQ(w->m_units[0]->producer, nullptr);
    }
}

TEST(DwarfUnits, VersionFlagsAndHighPc) {
    // data4 high pc is an offset from low pc; addr stays as read.
    const std::string abbrev =
        dw::AbbrevTable({{1, kCompileUnitTag, false, {{0x11, 0x01}, {0x12, 0x06}}}, {2, kCompileUnitTag, false, {{0x11, 0x01}, {0x12, 0x01}}}});
    std::string info;
    for (uint16_t v : {2, 3, 4}) {
        dw::Unit u(false, v, 0, 4);
        // The version 4 unit gives 0x20 as data, so the high pc is 0x1000 + 0x20 = 0x1020. Units 2
        // and 3 give the address 0x1080, and adding the low pc to that would make 0x2080.
        if (v == 4) u.body.U8(1).U32(0x1000).U32(0x20);
        else u.body.U8(2).U32(0x1000).U32(0x1080);
        info += u.Finish();
    }
        WrittenElf w(DwarfElf(false, false, abbrev, info));
    ASSERT_EQ(Scan(w), 0);
    ASSERT_EQ(w->m_units.size(), 3u);
    EXPECT_EQ(w->m_units[0]->highPc, 0x1080u);
    EXPECT_EQ(w->m_units[2]->highPc, 0x1020u);
    EXPECT_TRUE(w->m_dwarfVersion[2] && w->m_dwarfVersion[3] && w->m_dwarfVersion[4]);
    std::string format;
    w->MakeFormatText(format);
    // The text names the file class and then the versions present in rising order, as recorded in
    // m_dwarfVersion during the scan.
    EXPECT_EQ(format, "ELF32/DWARF2/DWARF3/DWARF4");
}

// The sibling attribute is a shortcut past an entry's children. When it points outside the unit,
// skip_die_subtree has to find the end by walking the children instead.
TEST(DwarfUnits, SiblingOutsideItsUnitIsNotFollowed) {
    const std::string abbrev = dw::AbbrevTable({{1, kCompileUnitTag, true, {}}, {2, 0x2e, true, {{0x01, 0x13}}}, {3, 0x34, false, {}}});
    dw::Unit u(false, 4, 0, 8);
    u.body.U8(1);
    const uint32_t sub = static_cast<uint32_t>(u.body.size());
    // The entry takes 5 bytes, its code and the ref4, and is followed by two one-byte children and
    // the null that ends them. With the entry at 12 the walk must end at 20, not at 0x5000.
    u.body.U8(2).U32(0x5000).U8(3).U8(3).U8(0);
    const uint32_t after = static_cast<uint32_t>(u.body.size());
    // An entry behind the subtree, so after is the offset of a real entry and not the unit's end.
    u.body.U8(3).U8(0);
    WrittenElf w(DwarfElf(true, false, abbrev, u.Finish()));
    ASSERT_EQ(Scan(w), 0);
    die_info die;
    w->read_full_die(die, sub);
    EXPECT_EQ(w->skip_die_subtree(die), after);
}

TEST(DwarfUnits, LengthNearTheTopDoesNotWrap) {
    // Unit length 0xFFFFFFF8 at offset 4: offset + length + 4 wraps in 32 bits.
    const std::string abbrev = dw::AbbrevTable({{1, kCompileUnitTag, false, {}}});
    dw::Unit u(false, 4, 0, 8);
    u.body.U8(1);
    std::string info = u.Finish();
    WrittenElf w(DwarfElf(true, false, abbrev, info));
    // The unchanged file must scan without error first, so that the result for w2 can be put down
    // to the length alone.
    ASSERT_EQ(Scan(w), 0);
    dw::Bytes len;
    len.U32(0xFFFFFFF8u);
    std::string bad = info;
    // Overwrites just the first four bytes, the unit's length field. The end computed from a value
    // so near 2^32 must be checked without wrapping to a small offset that would seem to lie
    // inside the section.
    bad.replace(0, 4, len.str());
    WrittenElf w2(DwarfElf(true, false, abbrev, bad));
    EXPECT_EQ(Scan(w2), -2998);
}

TEST(DwarfUnits, VersionFiveUnitsAreSteppedOver) {
    const std::string abbrev = dw::AbbrevTable({{1, kCompileUnitTag, false, {{0x25, 0x08}}}});
    // The version 5 unit comes first, so the reader has to use its length to reach the version 4
    // unit behind it; giving up at the first unit would lose both.
    dw::Unit five(false, 5, 0, 4, 1);
    five.body.U8(1).Str("GNU C17 12.2.1 -g");
    dw::Unit four(false, 4, 0, 4);
    four.body.U8(1).Str("GNU C17 12.2.1 -gdwarf-4");
    std::vector<std::string> logs;
    // The sink writes into the local vector, so it is reset before logs goes out of scope.
    qlog::SetTestSink([&](int, std::string_view m) { logs.emplace_back(m); });
    WrittenElf w(DwarfElf(false, false, abbrev, five.Finish() + four.Finish(), std::string(1, '\0'), 40));
    EXPECT_EQ(Scan(w), 0);
    qlog::ResetForTest();
    // The unit that was stepped over leaves no entry in m_units, not even an empty one.
    ASSERT_EQ(w->m_units.size(), 1u);
    EXPECT_EQ(w->m_units[0]->version, 4);
    EXPECT_EQ(w->GetProgramKind(), 3);
    EXPECT_TRUE(w->HasDebugInfo());
    bool logged = false;
    for (const auto& l : logs) logged |= l.find("[SYM] skip DWARF5 unit uOft 00000000 uEndOft") != std::string::npos;
    EXPECT_TRUE(logged);
    // Only version-5 units: opened without error, analysed as without DWARF.
    WrittenElf only(DwarfElf(false, false, abbrev, five.Finish()));
    EXPECT_EQ(Scan(only), 0);
    EXPECT_TRUE(only->m_units.empty());
    EXPECT_FALSE(only->HasDebugInfo());
}

TEST(DwarfUnits, GccDefaultDwarf5BuildOpensAsWithoutDwarf) {
    ElfUnderTest e(Fixture("dwarf/dwarf5.elf"));
    e.Analyse();
    e->CheckDwarfSections(0);
    EXPECT_TRUE(e->m_units.empty());
    EXPECT_FALSE(e->HasDebugInfo());
}

TEST(DwarfUnits, NewlibImageReadsItsVersion4UnitsOnly) {
    // An image that mixes units of different versions. The format text and the unit list must show
    // version 4 alone.
    ElfUnderTest e(Fixture("arm/thumb-newlib-c-O2.elf"));
    e.Analyse();
    // Pre-analysis takes the first version-4 unit's producer.
    EXPECT_EQ(e->GetProgramKind(), 3);
    e->CheckDwarfSections(0);
    std::string format;
    e->MakeFormatText(format);
    EXPECT_EQ(format, "ELF32/DWARF4");
    for (const auto& u : e->m_units) EXPECT_EQ(u->version, 4);
    ZpProgamInf inf;
    e->GetNProgramInf(inf);
    EXPECT_EQ(inf.COMPILER, "GNU C17 12.2.1 20221205");
}

// The same bytes are decoded both ways. For 0x81 0x7f the unsigned value is 1 + (127 << 7) =
// 16257, or 0x3f81. Read as signed, bit 6 of the last byte is set, so 2^14 is taken off: 16257 -
// 16384 = -127. The ten-byte case fills all 64 bits.
TEST(DwarfDecoders, Leb128) {
    struct Case {
        std::string bytes;
        uint64_t u;
        int64_t s;
        uint32_t n;
    } cases[] = {
        {"\x02", 2, 2, 1},
        {"\x7f", 127, -1, 1},
        {"\x80\x01", 128, 128, 2},
        {"\x81\x7f", 0x3f81, -127, 2},
        {"\x80\x7f", 0x3f80, -128, 2},
        {"\xe5\x8e\x26", 624485, 624485, 3},
        {"\xc0\xbb\x78", 0x1e1dc0, -123456, 3},
        {std::string("\xff\xff\xff\xff\x0f", 5), 0xFFFFFFFFu, 0xFFFFFFFF, 5},
        {std::string("\xff\xff\xff\xff\xff\xff\xff\xff\xff\x01", 10), ~0ull, -1, 10},
    };
    for (const Case& c : cases) {
        const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
        uint32_t n = 0;
        ZpDwarfCursor u(p, c.bytes.size(), false);
        // n must be the number of bytes used. Together with AtEnd it shows that the decoder
        // stopped right behind the last byte, neither short of it nor past it.
        EXPECT_EQ(read_uleb128(u, &n), c.u) << c.u;
        EXPECT_EQ(n, c.n);
        EXPECT_TRUE(u.AtEnd() && u.ok());
        ZpDwarfCursor s(p, c.bytes.size(), false);
        EXPECT_EQ(read_sleb128(s, &n), c.s) << c.s;
        EXPECT_EQ(n, c.n);
        // One byte fewer: the number runs into the end.
        ZpDwarfCursor cut(p, c.bytes.size() - 1, false);
        read_uleb128(cut);
        EXPECT_FALSE(cut.ok());
        ZpDwarfCursor scut(p, c.bytes.size() - 1, false);
        read_sleb128(scut);
        EXPECT_FALSE(scut.ok());
    }
}

TEST(DwarfDecoders, LocationExpressions) {
    // Some traces: 0x91 0x78 is an offset from the frame base, and 0x78 as signed LEB128 is 120 -
    // 128 = -8. 0x7d is base register 0x7d - 0x70 = 13 with offset 4. 0x35 0x33 0x1c pushes 5 and
    // 3 and subtracts, giving 2. 0x10 0xe4 0x00 0x23 0x02 pushes 100 and adds 2.
    struct Case {
        std::string expr;
        uint64_t value;
        int isAddr, isBaseReg, isFbreg, baseReg, unsupported, frameCfa;
    } cases[] = {
        {std::string("\x03\x00\x20\x00\x00", 5), 0x2000, 1, 0, 0, -1, 0, 0},
        {"\x91\x78", static_cast<uint64_t>(-8), 0, 1, 1, -1, 0, 0},
        {"\x7d\x04", 4, 0, 1, 0, 13, 0, 0},
        {"", 0, 0, 0, 0, -1, 1, 0},
        {"\x35\x33\x1c", 2, 0, 0, 0, -1, 0, 0},
        {"\x9c", 0, 0, 0, 0, -1, 0, 156},
        {"\x22", 0, 0, 0, 0, -1, 1, 0},            // plus with one value
        {"\x03\x00\x20", 0, 0, 0, 0, -1, 1, 0},    // address cut by the block end
        {"\x35\xe0", 5, 0, 0, 0, -1, 1, 0},        // unknown operation
        {std::string("\x10\xe4\x00\x23\x02", 5), 102, 0, 0, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        location_result r;
        // The last argument is the address size: operation 0x03 takes four bytes here, so 00 20 00
        // 00 gives 0x2000.
        const uint64_t v = eval_location_expr(c.expr.size(), reinterpret_cast<const uint8_t*>(c.expr.data()), &r, 4);
        SCOPED_TRACE(testing::PrintToString(c.expr));
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(r.isAddr, c.isAddr);
        EXPECT_EQ(r.isBaseReg, c.isBaseReg);
        EXPECT_EQ(r.isFbreg, c.isFbreg);
        EXPECT_EQ(r.baseReg, c.baseReg);
        EXPECT_EQ(r.unsupported, c.unsupported);
        EXPECT_EQ(r.frameCfa, c.frameCfa);
    }
    // 65 pushes fit; the 66th is unsupported and stops.
    std::string fit(65, '\x31'), over(66, '\x31');
    location_result r;
    EXPECT_EQ(eval_location_expr(fit.size(), reinterpret_cast<const uint8_t*>(fit.data()), &r), 1u);
    EXPECT_EQ(r.unsupported, 0);
    eval_location_expr(over.size(), reinterpret_cast<const uint8_t*>(over.data()), &r);
    EXPECT_EQ(r.unsupported, 1);
}

// The names are compared letter by letter, unusual spellings included, so a corrected spelling in
// dwarf_tag_name fails here. Tags without a name of their own share one text, both in a gap (0x06,
// 0x14) and just past the last standard one listed (0x44 after 0x43).
TEST(DwarfDecoders, TagNames) {
    struct Case {
        uint32_t tag;
        const char* name;
    } cases[] = {
        {0x3e, "DW_TAG_imported_unitmutable"}, {0, "DW_TAG_padding"},       {0x06, "DW_TAG_UNKOWN!!"},
        {0x14, "DW_TAG_UNKOWN!!"},             {0x4109, "DW_TAG_GNU_call_site"}, {0x8004, "DW_TAG_ghs_namespace"},
        {0x2f, "DW_TAG_template_type_param"},  {0x43, "DW_TAG_template_alias"}, {0x44, "DW_TAG_UNKOWN!!"},
        {0x11, "DW_TAG_compile_unit"},
    };
    for (const Case& c : cases) EXPECT_STREQ(dwarf_tag_name(c.tag), c.name) << c.tag;
}

TEST(DwarfUnits, MissingSectionsAreLoggedNotRaised) {
    std::vector<std::string> logs;
    qlog::SetTestSink([&](int, std::string_view m) { logs.emplace_back(m); });
    dw::Elf e(true, false);
    e.Text(0x1000, 16);
    // There is a .debug_info but no .debug_abbrev, and without abbreviations no entry can be
    // decoded. The scan must say so in the log and return 0, leaving the file usable without debug
    // information.
    e.Add(".debug_info", std::string(40, '\0')).Add(".debug_line", std::string(4, '\0'));
    WrittenElf w(e.Build());
    EXPECT_EQ(Scan(w), 0);
    qlog::ResetForTest();
    EXPECT_FALSE(w->HasDebugInfo());
    ASSERT_FALSE(logs.empty());
    bool seen = false;
    for (const auto& l : logs) seen |= l.find("[SYM] .debug_* does not exist") != std::string::npos;
    EXPECT_TRUE(seen);
}

}  // namespace

namespace {

// Sizes shrunk to end inside a section's first records, and bytes flipped
// there: the reader answers or raises its DWARF codes, never more.
// The entry sections are mapped, not read: a file cut short after they were
// mapped is a damaged file to the reader, not a crash.
TEST(DwarfHostile, AFileCutShortUnderTheMappedSectionsIsADamagedFile) {
    // The codes a damaged file may end with, 0 included, because damage in a place that is not
    // read does no harm. Another code, or a crash, fails the test.
    const std::set<int> allowed = {0, -2502, -2503, -2504, -2505, -2507, -2508, -2997, -2998};
    for (const char* fixture : {"arm/thumb-c-O0-dwarf2.elf", "x86_64/c-O2.elf", "arm/thumb-be-cpp-O2.elf"}) {
        // 0 leaves no byte of the file behind the mapping; 4096 keeps its beginning, so reads may
        // succeed for a while before they reach the missing part.
        for (const off_t keep : {off_t{0}, off_t{4096}}) {
            SCOPED_TRACE(std::string(fixture) + " cut to " + std::to_string(keep));
            // Works on a written copy of the fixture, as the file itself is cut below.
            WrittenElf w(ReadAll(Fixture(fixture)));
            w.elf->Analyse();
            // The sections must be mapped before the file is cut. Cut first, the file would merely
            // be refused on opening, and the case of mapped pages losing their backing, which the
            // system reports by a signal and not by a failed read, would not be reached.
            ASSERT_TRUE(w->OpenDwarfSections());
            ASSERT_EQ(truncate((w.dir / "w.elf").c_str(), keep), 0);
            const int code = CodeOf([&] { WalkAllDwarf(w.r()); });
            EXPECT_TRUE(allowed.count(code)) << code;
        }
    }
}

TEST(DwarfHostile, CutsAndFlipsInUnitsAbbreviationsAndLinePrograms) {
    const std::set<int> allowed = {0, -2502, -2503, -2504, -2505, -2507, -2508, -2997, -2998};
    for (const char* fixture : {"arm/thumb-c-O0-dwarf2.elf", "x86_64/c-O2.elf", "arm/thumb-be-cpp-O2.elf"}) {
        const std::string original = ReadAll(Fixture(fixture));
        ElfUnderTest probe(Fixture(fixture));
        // The probe reads the header and section table of the undamaged file, to learn where the
        // bytes to change are.
        probe->PreAnalysis();
        // In the ELF identification, byte 4 is the class, with 2 for 64-bit, and byte 5 the data
        // encoding, with 2 for big-endian.
        const bool is64 = probe->m_hdr.ident[4] == 2, be = probe->m_hdr.ident[5] == 2;
        for (const char* section : {".debug_info", ".debug_abbrev", ".debug_line"}) {
            // Section 0 of an ELF file is the reserved null section, so index 0 can stand for "not
            // found".
            uint32_t index = 0;
            std::string name;
            for (uint32_t i = 0; i < probe->m_secTbl.size(); ++i)
                if (probe->GetSectionNameText(probe->m_secTbl[i].name, name) == 0 && name == section) index = i;
            ASSERT_NE(index, 0u) << section;
            const ZpElfSecHdr& h = probe->m_secTbl[index];
            // File offset of this section's size field: the size stands 32 bytes into a 64-bit
            // section header and 20 bytes into a 32-bit one.
            const size_t sizeField = probe->m_hdr.shoff + index * probe->m_hdr.shentsize + (is64 ? 32 : 20);
            // Each number is used twice, as the section's new size and as the position of a
            // changed byte. Small values fall inside the first header or abbreviation, larger ones
            // inside the first entries.
            for (uint64_t at : {1ull, 3ull, 6ull, 9ull, 12ull, 17ull, 26ull, 40ull, 61ull}) {
                // At or past the size, the "cut" would not shorten the section and the flip would
                // hit bytes outside it.
                if (at >= h.size) continue;
                SCOPED_TRACE(std::string(fixture) + " " + section + " at " + std::to_string(at));
                std::string cut = original;
                // The size is written in the file's own byte order and field width, so replace()
                // keeps the file's length and the later offsets.
                dw::Bytes size(be);
                size.UN(at, is64 ? 8 : 4);
                cut.replace(sizeField, size.size(), size.str());
                std::string flipped = original;
                flipped[h.offset + at] = static_cast<char>(~flipped[h.offset + at]);
                // A second change nearer the start: for at = 9, byte 9 is inverted and byte 4 has
                // its top bit turned. In a LEB128 number that bit decides whether the number goes
                // on.
                flipped[h.offset + at / 2] = static_cast<char>(flipped[h.offset + at / 2] ^ 0x80);
                for (const std::string* bytes : {&cut, &flipped}) {
                    hostile::KeepCopy(*bytes, fixture,
                                      std::string(section) + (bytes == &cut ? " cut to " : " flipped at ") +
                                          std::to_string(at));
                    WrittenElf w(*bytes);
                    const int code = CodeOf([&] {
                        // Analyse runs inside CodeOf, since the damage may be noticed there
                        // already and not only in the walk.
                        w.elf->Analyse();
                        WalkAllDwarf(w.r());
                    });
                    EXPECT_TRUE(allowed.count(code)) << code;
                }
            }
        }
    }
}

}  // namespace

namespace {

// One attribute of the all-forms entry: its form, how its value is
// written, and what the reader must give.
struct FormCase {
    uint64_t name;
    uint64_t form;
    std::function<void(dw::Bytes&, uint8_t addrSize)> write;
    // For strings in .debug_str this is the offset and for blocks the length; for inline strings
    // it is 0.
    uint64_t value;
    const char* str;      // expected text, null for none
    int64_t blockLength;  // -1: no block
    // Set for DW_FORM_indirect alone, where the form to use is written in the entry; with the
    // other forms the reader must leave it 0.
    uint64_t realForm = 0;
};

// Each attribute name appears once, so a lookup by name leads to exactly one case. The last case
// must take at least one byte: the cut test shortens the unit by one byte and expects an error,
// which a form without bytes, like 0x19, would not give at the end.
std::vector<FormCase> AllForms(uint8_t as) {
    // With 4-byte addresses the expected value fills 32 bits and nothing above them.
    const uint64_t addr = as == 8 ? 0x1122334455667788ull : 0x12345678u;
    return {
        {0x40, 0x01, [](dw::Bytes& b, uint8_t n) { b.UN(n == 8 ? 0x1122334455667788ull : 0x12345678u, n); }, addr,
         nullptr, -1},
        {0x41, 0x0b, [](dw::Bytes& b, uint8_t) { b.U8(0xAB); }, 0xAB, nullptr, -1},
        {0x42, 0x05, [](dw::Bytes& b, uint8_t) { b.U16(0xBEEF); }, 0xBEEF, nullptr, -1},
        {0x43, 0x06, [](dw::Bytes& b, uint8_t) { b.U32(0xDEADBEEF); }, 0xDEADBEEF, nullptr, -1},
        {0x44, 0x07, [](dw::Bytes& b, uint8_t) { b.U64(0x0102030405060708ull); }, 0x0102030405060708ull, nullptr, -1},
        {0x45, 0x0c, [](dw::Bytes& b, uint8_t) { b.U8(1); }, 1, nullptr, -1},
        {0x46, 0x0d, [](dw::Bytes& b, uint8_t) { b.Sleb(-300); }, static_cast<uint64_t>(int64_t{-300}), nullptr, -1},
        {0x48, 0x0f, [](dw::Bytes& b, uint8_t) { b.Uleb(624485); }, 624485, nullptr, -1},
        {0x4a, 0x08, [](dw::Bytes& b, uint8_t) { b.Str("txt"); }, 0, "txt", -1},
        {0x4b, 0x08, [](dw::Bytes& b, uint8_t) { b.Str(""); }, 0, nullptr, -1},
        {0x4c, 0x0e, [](dw::Bytes& b, uint8_t) { b.U32(2); }, 2, "abc", -1},
        {0x4d, 0x0e, [](dw::Bytes& b, uint8_t) { b.U32(6); }, 6, nullptr, -1},   // runs into the section's end
        {0x4e, 0x0e, [](dw::Bytes& b, uint8_t) { b.U32(99); }, 99, nullptr, -1},  // past it
        {0x49, 0x13, [](dw::Bytes& b, uint8_t) { b.U32(0x20); }, 0x20, nullptr, -1},
        {0x01, 0x11, [](dw::Bytes& b, uint8_t) { b.U8(0x21); }, 0x21, nullptr, -1},
        {0x31, 0x12, [](dw::Bytes& b, uint8_t) { b.U16(0x22); }, 0x22, nullptr, -1},
        {0x47, 0x15, [](dw::Bytes& b, uint8_t) { b.Uleb(0x223); }, 0x223, nullptr, -1},
        {0x50, 0x10, [](dw::Bytes& b, uint8_t) { b.U32(0x77); }, 0x77, nullptr, -1},
        {0x51, 0x17, [](dw::Bytes& b, uint8_t) { b.U32(0x1234); }, 0x1234, nullptr, -1},
        {0x02, 0x18, [](dw::Bytes& b, uint8_t) { b.Uleb(3).U8(0x91).U8(0x7c).U8(0x06); }, 3, nullptr, 3},
        {0x52, 0x18, [](dw::Bytes& b, uint8_t) { b.Uleb(0); }, 0, nullptr, 0},
        {0x53, 0x0a, [](dw::Bytes& b, uint8_t) { b.U8(2).U8(0x30).U8(0x31); }, 2, nullptr, 2},
        {0x54, 0x03, [](dw::Bytes& b, uint8_t) { b.U16(1).U8(0x32); }, 1, nullptr, 1},
        {0x55, 0x09, [](dw::Bytes& b, uint8_t) { b.Uleb(2).U8(0x33).U8(0x34); }, 2, nullptr, 2},
        {0x56, 0x19, [](dw::Bytes&, uint8_t) {}, 1, nullptr, -1},
        {0x57, 0x20, [](dw::Bytes& b, uint8_t) { b.U64(0x8877665544332211ull); }, 0x8877665544332211ull, nullptr, -1},
        {0x58, 0x16, [](dw::Bytes& b, uint8_t) { b.Uleb(0x05).U16(0x4321); }, 0x4321, nullptr, -1, 0x05},
        {0x2007, 0x08, [](dw::Bytes& b, uint8_t) { b.Str("_Zlink"); }, 0, "_Zlink", -1},
        {0x59, 0x0b, [](dw::Bytes& b, uint8_t) { b.U8(0x5A); }, 0x5A, nullptr, -1},  // the entry's last byte
    };
}

// A version-4 unit at 0 with a unit entry and one entry of every form; cut
// (when below the entry's end) ends the unit there.
struct AllFormsFile {
    std::unique_ptr<WrittenElf> w;
    // Offsets of the entry and of the first byte behind it; cuts between the two fall inside the
    // entry.
    uint32_t child = 0, end = 0;
    // Where each value starts, counting a block's length or an indirect form number as part of the
    // value. The reader's attribute offset must match this.
    std::vector<uint32_t> valueAt;
};

// A cut at or past the entry's end leaves the unit whole, so 0xFFFFFFFF asks for the uncut file.
AllFormsFile MakeAllForms(bool be, uint8_t as, const std::vector<FormCase>& forms, uint32_t cut) {
    std::vector<std::pair<uint64_t, uint64_t>> specs;
    for (const FormCase& f : forms) specs.emplace_back(f.name, f.form);
    const std::string abbrev = dw::AbbrevTable({{1, kCompileUnitTag, true, {{0x03, 0x08}}}, {2, 0x34, false, specs}});
    dw::Unit u(be, 4, 0, as);
    u.body.U8(1).Str("u.c");
    AllFormsFile f;
    f.child = static_cast<uint32_t>(u.body.size());
    u.body.U8(2);
    for (const FormCase& c : forms) {
        f.valueAt.push_back(static_cast<uint32_t>(u.body.size()));
        c.write(u.body, as);
    }
    f.end = static_cast<uint32_t>(u.body.size());
    u.body.U8(0);
    std::string info = u.Finish();
    if (cut < f.end) {
        info.resize(cut);
        dw::Bytes length(be);
        // The length field does not count its own four bytes: a unit cut to 20 bytes has length
        // 16. With the length corrected, the header is consistent and the entry alone is damaged.
        length.U32(cut - 4);
        info.replace(0, 4, length.str());
    }
    // The string section is "x", "abc" and "end", the last without a NUL. Offset 2 gives "abc",
    // offset 6 runs off the end and offset 99 lies past it; the last two must give no text while
    // the value keeps the offset.
    f.w = std::make_unique<WrittenElf>(
        DwarfElf(as == 8, be, abbrev, info, std::string(1, '\0'), as == 8 ? 62 : 40,
                 {{".debug_str", std::string("x\0abc\0end", 9)}}));
    return f;
}

}  // namespace

// Every form the reader decodes, in both byte orders and address sizes: the
// value, text, block and offset of each attribute as written, the entry's
// end, and a unit cut at any byte inside the entry gives the reading error.
TEST(DwarfForms, EveryFormAsWrittenAndCutAnywhereIsTheReadingError) {
    for (bool be : {false, true})
        for (uint8_t as : {uint8_t{4}, uint8_t{8}}) {
            SCOPED_TRACE(std::string(be ? "big" : "little") + " endian, address size " + std::to_string(as));
            const std::vector<FormCase> forms = AllForms(as);
            AllFormsFile f = MakeAllForms(be, as, forms, 0xFFFFFFFFu);
            ASSERT_EQ(Scan(*f.w), 0);
            die_info die;
            // The returned offset is behind the last value, so a form read with the wrong width
            // shows here even if its own value looks right.
            EXPECT_EQ(f.w->r().read_full_die(die, f.child), f.end);
            EXPECT_EQ(die.tag, 0x34u);
            ASSERT_EQ(die.num_attrs, forms.size());
            for (size_t i = 0; i < forms.size(); ++i) {
                const FormCase& c = forms[i];
                SCOPED_TRACE("form " + std::to_string(c.form) + " name " + std::to_string(c.name));
                const attribute* a = dwarf_attr(die, static_cast<uint32_t>(c.name));
                ASSERT_NE(a, nullptr);
                // Attributes are stored in the order of the abbreviation, so the lookup must lead
                // to the slot with the same index.
                EXPECT_EQ(a, &die.attrs[i]);
                EXPECT_EQ(a->form, c.form);
                EXPECT_EQ(a->real_form, c.realForm);
                EXPECT_EQ(a->value, c.value);
                if (c.str) EXPECT_STREQ(a->str, c.str);
                else EXPECT_EQ(a->str, nullptr);
                EXPECT_EQ(a->offset, f.valueAt[i]);
                if (c.blockLength < 0) {
                    EXPECT_EQ(a->block, nullptr);
                } else {
                    ASSERT_NE(a->block, nullptr);
                    // Form 0x03 has a two-byte length. The other block forms here have either a
                    // one-byte length or a LEB128 number small enough for one byte.
                    const size_t lengthBytes = c.form == 0x03 ? 2 : 1;
                    // The block is a pointer into the section data just behind its length, not a
                    // copy, so it is usable only as long as that data is.
                    EXPECT_EQ(a->block, f.w->r().m_infoData + f.valueAt[i] + lengthBytes);
                }
            }
            // Names absent from the abbreviation, below and above 128.
            for (uint32_t absent : {0x03u, 0x3fu, 0x7fu, 0x80u, 0x2116u}) EXPECT_EQ(dwarf_attr(die, absent), nullptr) << absent;
            // Starts one past the entry's code, so the code can be read and the error comes from a
            // value. The scan itself still returns 0, as the unit entry ahead of the cut is whole;
            // the error appears when the child is read.
            for (uint32_t cut = f.child + 1; cut < f.end; ++cut) {
                SCOPED_TRACE("cut at " + std::to_string(cut));
                AllFormsFile short_ = MakeAllForms(be, as, forms, cut);
                ASSERT_EQ(Scan(*short_.w), 0);
                die_info d;
                EXPECT_EQ(CodeOf([&] { short_.w->r().read_full_die(d, short_.child); }), -2997);
            }
        }
}

// Abbreviation codes by index and beyond it: each defined code gives its
// tag, codes never defined, and a code past 32 bits, are unknown; a
// repeated code ends the table; two units with tables of their own read
// alternately each get their own.
TEST(DwarfUnits, AbbreviationCodesSmallLargeRepeatedAndTwoTables) {
    // Values around 127/128, where LEB128 goes from one byte to two, and around 4095/4096, then a
    // large one. The last needs more than 32 bits.
    const uint64_t codes[] = {1, 2, 127, 128, 4095, 4096, 70000, 1ull << 33};
    std::vector<Abbrev> table{{1, kCompileUnitTag, true, {}}};
    // The tag and the value both follow from the index, so an entry decoded with another code's
    // abbreviation is noticed: code 4096 has index 5 and must give tag 0x29 and value 5.
    for (size_t i = 1; i < std::size(codes); ++i) table.push_back({codes[i], 0x24 + i, false, {{0x0b, 0x0b}}});
    table.push_back({2, 0x77, false, {}});   // a repeat: the table ends here
    table.push_back({9, 0x78, false, {}});   // so this one is unknown
    std::string abbrev = dw::AbbrevTable(table);
    const uint32_t second = static_cast<uint32_t>(abbrev.size());
    // Codes 2 and 4096 are defined here again with other tags, so using the wrong unit's table
    // gives a wrong tag rather than an error.
    abbrev += dw::AbbrevTable({{1, kCompileUnitTag, true, {}}, {2, 0x99, false, {}}, {4096, 0x98, false, {}}});
    dw::Unit u(false, 4, 0, 8);
    u.body.U8(1);
    std::vector<uint32_t> at;
    for (size_t i = 1; i < std::size(codes); ++i) {
        at.push_back(static_cast<uint32_t>(u.body.size()));
        u.body.Uleb(codes[i]).U8(static_cast<uint8_t>(i));
    }
    const uint32_t unknown9 = static_cast<uint32_t>(u.body.size());
    u.body.Uleb(9);
    const uint32_t unknown5000 = static_cast<uint32_t>(u.body.size());
    u.body.Uleb(5000).U8(0);
    std::string info = u.Finish();
    const uint32_t unit2 = static_cast<uint32_t>(info.size());
    dw::Unit v(false, 4, second, 8);
    v.body.U8(1);
    // v.body counts from its own unit's start, so the place of that unit in the section is added.
    const uint32_t v2 = unit2 + static_cast<uint32_t>(v.body.size());
    v.body.U8(2);
    const uint32_t v4096 = unit2 + static_cast<uint32_t>(v.body.size());
    v.body.Uleb(4096).U8(0);
    info += v.Finish();
    WrittenElf w(DwarfElf(true, false, abbrev, info));
    ASSERT_EQ(Scan(w), 0);
    ASSERT_EQ(w->m_units.size(), 2u);
    die_info die;
    // The second round returns to the first unit after entries of the other one were read. A table
    // remembered from the last read must be changed back, or code 2 would give 0x99 and not 0x25.
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 1; i < std::size(codes); ++i) {
            SCOPED_TRACE(codes[i]);
            // 1 << 33 is defined in the table and still must be unknown. Reduced to 32 bits it
            // would be 0, and the entry would pass for a null entry instead of raising.
            if (codes[i] >> 32) {
                EXPECT_EQ(CodeOf([&] { w->read_full_die(die, at[i - 1]); }), -2504);
                continue;
            }
            w->read_full_die(die, at[i - 1]);
            EXPECT_EQ(die.tag, 0x24 + i);
            EXPECT_EQ(die.abbrev, codes[i]);
            ASSERT_NE(dwarf_attr(die, 0x0b), nullptr);
            EXPECT_EQ(dwarf_attr(die, 0x0b)->value, i);
        }
        EXPECT_EQ(CodeOf([&] { w->read_full_die(die, unknown9); }), -2504);
        // 5000 lies between the defined codes 4096 and 70000, so being below the largest code is
        // not enough to be known.
        EXPECT_EQ(CodeOf([&] { w->read_full_die(die, unknown5000); }), -2504);
        w->read_full_die(die, v2);
        EXPECT_EQ(die.tag, 0x99u);
        w->read_full_die(die, v4096);
        EXPECT_EQ(die.tag, 0x98u);
    }
}
