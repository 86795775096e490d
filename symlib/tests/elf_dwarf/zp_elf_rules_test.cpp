// Label-name and veneer rules, the address map and the address queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "support/zp_elf_test_util.h"
#include "zp_name_maps.h"
#include "zp_error.h"

namespace {

// Packs the info byte as ELF does, binding in the upper four bits and type in the lower: bind 1
// with type 2 gives 0x12.
ZpElfSym Sym(uint8_t type, uint16_t shndx = 1, uint8_t bind = 1) {
    ZpElfSym s;
    s.info = static_cast<uint8_t>((bind << 4) | type);
    s.shndx = shndx;
    return s;
}

// prefix is the number of leading characters that form the label name: 7 turns counter.1234 into
// counter. 0 keeps the whole name.
struct NameCase {
    const char* name;
    uint8_t type;
    uint16_t shndx;
    int flags;  // 1 IAR, 2 Green Hills
    bool accepted;
    uint32_t prefix;
};

TEST(ElfLabelNameRule, Table) {
    // Many rows differ in a single input, which shows what decides. The name .Lx is refused with
    // type 0 and accepted with type 2, .text.x is refused only under flag 1, and STACK_TOP in
    // section 0xFFF1 needs a type other than 0.
    const NameCase cases[] = {
        {"", 2, 1, 0, false, 0},           {"|x", 2, 1, 0, false, 0},
        {"!x", 2, 1, 0, false, 0},         {"x$y", 2, 1, 0, false, 0},
        {"$v0a", 2, 1, 0, false, 0},       {"..x", 2, 1, 0, false, 0},
        {"a$$b", 2, 1, 0, false, 0},       {".Lx", 0, 1, 0, false, 0},
        {".Lx", 2, 1, 0, true, 0},         {"$Ven$f", 2, 1, 0, true, 0},
        {"$Ven$$f", 2, 1, 0, true, 0},     {"counter.1234", 1, 1, 0, true, 7},
        {"counter", 1, 1, 0, true, 0},     {".text.x", 2, 1, 1, false, 0},
        {".text.x", 2, 1, 0, true, 0},     {"??x", 2, 1, 1, false, 0},
        {"?_x", 2, 1, 1, false, 0},        {"_?x", 2, 1, 1, false, 0},
        {"??x", 2, 1, 0, true, 0},         {"f..g", 2, 1, 2, true, 1},
        {"f__ghs_eofn_x", 0, 0xFFF1, 2, false, 0},
        {"STACK_TOP", 0, 0xFFF1, 0, false, 0}, {"a.b", 0, 0xFFF1, 0, true, 1},
        {"STACK_TOP", 1, 0xFFF1, 0, true, 0},  {"STACK_TOP", 0, 0xFFF2, 0, false, 0},
    };
    // The file is opened but not analysed, since the rule works from the symbol, the name and the
    // two flags alone.
    ElfUnderTest e(Fixture("arm/thumb-c-O0.elf"));
    for (const auto& c : cases) {
        // Both flags are set in every round, so no row inherits them from the row before.
        e->m_iar = c.flags & 1;
        e->m_ghs = c.flags & 2;
        // Reset for each row, so that a length left from an earlier name cannot pass for this
        // one's.
        uint32_t prefix = 0;
        EXPECT_EQ(e->AcceptLabelName(Sym(c.type, c.shndx), c.name, prefix), c.accepted) << c.name;
        // The prefix has a meaning only for an accepted name, so it is not compared for a refused
        // one.
        if (c.accepted) {
            EXPECT_EQ(prefix, c.prefix) << c.name;
        }
    }
}

TEST(ElfLabelNameRule, NamingKeepsThePrefixAndOneNamePerAddress) {
    ElfUnderTest e(Fixture("arm/thumb-c-O0.elf"));
    ZpSymNode n;
    n.m_Id = kZpLabelIdBase + 32;
    n.address = 0x100;
    // A length of 7 cuts the name behind "counter". The cut form is what gets stored and what
    // later names at this address are compared with.
    ASSERT_TRUE(e->SetLabelName("counter.1234", n, 7));
    EXPECT_STREQ(e.names.IdToStr(n.nameId), "counter");
    ZpSymNode again = n;
    again.m_Id += 16;
    EXPECT_FALSE(e->SetLabelName("counter", again, 0));  // same name at one address: no label
    ZpSymNode other = n;
    other.m_Id += 32;
    // A different name at the same address is a label of its own, but it does not take over the
    // address entry.
    EXPECT_TRUE(e->SetLabelName("alias", other, 0));
    EXPECT_EQ(e->m_labelAddr.at(0x100).labelId, n.m_Id);  // the first keeps the address
    // Without a prefix the analyser's demangled form names the label.
    e->PreAnalysis();
    e->MakeMpuClass();
    // The demangled form comes from this hand-filled table of the test analyser, which exists only
    // after PreAnalysis and MakeMpuClass.
    dynamic_cast<TestMpu*>(e->m_mpu.get())->demangled["_Z1fv"] = "f()";
    ZpSymNode mangled;
    mangled.m_Id = kZpLabelIdBase + 800;
    mangled.address = 0x300;
    ASSERT_TRUE(e->SetLabelName("_Z1fv", mangled, 0));
    EXPECT_STREQ(e.names.IdToStr(mangled.nameId), "f()");
    // A section-like first name gives way.
    ZpSymNode sec;
    sec.m_Id = kZpLabelIdBase + 400;
    sec.address = 0x200;
    ASSERT_TRUE(e->SetLabelName(".text", sec, 0));
    ZpSymNode real = sec;
    real.m_Id += 16;
    // Unlike alias above, this later name does take over the address, because the entry it meets
    // is only a section-like one.
    ASSERT_TRUE(e->SetLabelName("reset", real, 0));
    EXPECT_EQ(e->m_labelAddr.at(0x200).labelId, real.m_Id);
}

TEST(ElfSymbolWalk, ZeroAddressNamesAndWeakSymbolsAtZero) {
    ElfUnderTest probe(Fixture("arm/thumb-c-O0.elf"));
    probe->PreAnalysis();
    std::string bytes = ReadAll(Fixture("arm/thumb-c-O0.elf"));
    // An ELF32 symbol has 16 bytes, so these are the file offsets of symbols 18 and 63. Within an
    // entry the value is at byte 4 and the info byte at 12.
    const size_t clamp = probe->m_symtab.offset + 18 * 16, middle = probe->m_symtab.offset + 63 * 16;
    bytes.replace(clamp + 4, 4, std::string(4, '\0'));   // local function at 0
    bytes.replace(middle + 4, 4, std::string(4, '\0'));  // weak function at 0
    // The new info byte is 0x22: weak binding in the upper half, function type in the lower.
    bytes[middle + 12] = static_cast<char>((2 << 4) | 2);
    TempDir d;
    WriteAll(d / "z.elf", bytes);
    ElfUnderTest e(d / "z.elf");
    e.Analyse();
    // Only the local function is noted as a name at address 0; the weak one, which may simply be
    // undefined, leaves no trace.
    ASSERT_EQ(e->m_zeroAddrNames.size(), 1u);
    EXPECT_STREQ(e.names.IdToStr(e->m_zeroAddrNames[0]), "clamp");
    // A label id is the base plus 16 times the symbol index plus one, so symbol 63 has 64 * 16 and
    // symbol 18 has 19 * 16.
    EXPECT_FALSE(e->LabelNodes().count(kZpLabelIdBase + 64 * 16));
    EXPECT_TRUE(e->LabelNodes().count(kZpLabelIdBase + 19 * 16));
}

// The walk gives up the string table's window once the names are pooled; a
// later walk (as the analysers make) reads every name again.
TEST(ElfSymbolWalk, NamesAreReadAgainAfterTheWalk) {
    const std::string path = Fixture("arm/thumb-c-O0.elf");
    std::vector<std::string> expected;
    for (const std::string& line : Lines(Readelf("-sW", path))) {
        std::istringstream in(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        // Reading seven fields drops blank lines and titles. The column header has enough words to
        // get that far and is dropped by its first word, "Num:".
        if (!(in >> num >> value >> size >> type >> bind >> vis >> ndx) || num == "Num:" || num.back() != ':') continue;
        // readelf names a section symbol after its section.
        std::getline(in >> std::ws, name);
        // A symbol without a name leaves the string empty, because getline then finds nothing to
        // read. Section symbols are blanked here and in the walk below, so that both lists agree.
        expected.push_back(type == "SECTION" ? "" : name);
    }
    // Guards against a readelf run or a parse that yields next to nothing.
    ASSERT_GT(expected.size(), 50u);
    ElfUnderTest e(path);
    e.Analyse();
    // A capacity of 0 shows that the window really was released; otherwise the walk below would
    // not prove that names are read again.
    EXPECT_EQ(e->m_file->Window(3)->capacity, 0u);
    std::vector<std::string> walked;
    // A cursor of 0 starts a fresh walk from the first symbol.
    uint64_t cursor = 0;
    ZpElfSym sym;
    std::string name;
    while (e->GetNextElfSymbol(cursor, sym, &name) == 0) walked.push_back(sym.Type() == 3 ? "" : name);
    EXPECT_EQ(walked, expected);
}

TEST(ElfVeneerRule, TableByMachine) {
    // The ending must close the name, so __f_from_thumb_x fails; the leading underscores are
    // needed, so f_veneer fails; and a name with the ending twice is refused too.
    const std::pair<const char*, bool> names[] = {
        {"__f_from_thumb", true}, {"__f_from_arm", true},       {"__f_veneer", true},
        {"$Ven$f", true},         {"?Veneer_f", true},          {"__f_from_thumb_x", false},
        {"f_veneer", false},      {"__a_veneer_b_veneer", false}, {"__f", false},
    };
    ElfUnderTest e(Fixture("arm/thumb-c-O0.elf"));
    for (uint16_t m : {40, 173, 183, 36}) {
        // Changing the machine in the header is enough, as the rule looks it up on each call.
        // Machine 36 refuses even the names that the other three accept.
        e->m_hdr.machine = m;
        for (const auto& [n, yes] : names) EXPECT_EQ(e->IsVeneerName(n), yes && m != 36) << n << " on " << m;
    }
}

TEST(ElfSymbolWalk, AssemblerObjectWithManySections) {
    // The setting is shared by the whole test program. Without it the object file would be refused
    // with -2134, and the reset at the end keeps that refusal in force for other tests.
    ZpAllowRelocatable() = true;
    for (bool tasking : {false, true}) {
        ElfUnderTest e(Fixture("elf/many-sections.o"));
        // Has to be set before Analyse, because the symbol walk inside it depends on the flag.
        e->m_tasking = tasking;
        e.Analyse();
        bool found = false;
        for (const auto& [id, n] : e->LabelNodes())
            if (std::string(e.names.IdToStr(n.nameId)) == "in_section_300") found = true;
        // The symbol in section 300 becomes a label only with the flag set, while the veneer below
        // is found either way.
        EXPECT_EQ(found, tasking);
        ZpNodeList* veneers = nullptr;
        e->GetNVeneerFunctions(veneers);
        ASSERT_EQ(veneers->GetSize(), 1u);
        EXPECT_STREQ(e.names.IdToStr((*veneers)[0].nameId), "__f_from_thumb");
        EXPECT_EQ((*veneers)[0].address, 0u);  // Thumb bit cleared
        EXPECT_TRUE(e->IsVeneer((*veneers)[0].m_Id));
        EXPECT_TRUE(e->HasVeneerFunctions());
    }
    ZpAllowRelocatable() = false;
}

// Hand-made labels on a real reader: ownership of an address and sizes.
TEST(ElfAddrMap, LowerKindThenLowerIdOwnsAnAddress) {
    ElfUnderTest e(Fixture("arm/thumb-c-O0.elf"));
    e.Analyse();
    // Both stores are emptied, so that the map is built from the five labels below and nothing
    // from the fixture.
    e->m_labels.clear();
    e->LabelNodes().clear();
    // A label has to go into m_labels and LabelNodes alike. The names l16, l48 and so on differ,
    // so none of them counts as a repeat.
    auto add = [&](uint64_t id, uint8_t kind, uint64_t adr, uint64_t size) {
        ZpSymNode n;
        n.m_Id = kZpLabelIdBase + id;
        n.kind = kind;
        n.address = adr;
        n.size = size;
        n.space = 1;
        n.nameId = e.names.GetOrAddId(("l" + std::to_string(id)).c_str());
        e->m_labels.push_back(n);
        e->LabelNodes()[n.m_Id] = n;
    };
    add(16, 17, 0x8000, 4);   // data label
    add(48, 16, 0x8000, 0);   // code label, same address: lower kind wins
    add(32, 18, 0x8010, 0);
    add(64, 18, 0x8010, 0);   // same kind: lower id wins
    add(80, 16, 0x8020, 0);   // last: reaches the section end
    // Must run after all labels are in place, since owners and sizes are worked out from the full
    // set.
    e->MakeAddrSymIdBiMap();
    EXPECT_EQ(e->m_addrSym->left.at(0x8000), kZpLabelIdBase + 48);
    EXPECT_EQ(e->m_addrSym->left.at(0x8010), kZpLabelIdBase + 32);
    const auto& nodes = e->m_search.Nodes();
    // Five labels lie at three addresses, and only the owner of each address becomes a node.
    ASSERT_EQ(nodes.size(), 3u);
    // The size is the gap to the next address, 0x8010 - 0x8000 = 0x10, whatever the label itself
    // gave (0 here, and 4 for the label that lost).
    EXPECT_EQ(nodes[0].size, 0x10u);
    EXPECT_EQ(nodes[1].size, 0x10u);
    EXPECT_EQ(nodes[2].address + nodes[2].size, e->m_secTbl[1].addr + e->m_secTbl[1].size);
    EXPECT_EQ(e->m_variableLabels.GetSize(), 3u);
    ASSERT_TRUE(e->m_secSubTbl[1].labels);
    // The section lists its owners in address order, not in id order: 48, then 32, then 80.
    EXPECT_EQ(*e->m_secSubTbl[1].labels, (ZpLabelList{kZpLabelIdBase + 48, kZpLabelIdBase + 32, kZpLabelIdBase + 80}));
}

// gcc names these definitions through their declarations, so they take the
// name of the symbol at their address; the first starts .bss, where the
// linker's untyped markers come earlier in the symbol table.
TEST(ElfAddrMap, DefinitionAtBssStartIsNamedAfterItsOwnSymbol) {
    const std::string path = Fixture("elf/bss-start.elf");
    std::map<std::string, uint64_t> value;
    std::vector<std::string> order;
    std::map<uint64_t, std::set<std::string>> atAddress;
    for (const auto& l : Lines(Readelf("-sW", path))) {
        std::istringstream row(l);
        std::string num, adr, size, type, bind, vis, ndx, name;
        // The title line passes the colon check with "Num:", so the test for hex digits is what
        // keeps "Value" away from stoull, which would throw.
        if (row >> num >> adr >> size >> type >> bind >> vis >> ndx >> name && num.back() == ':' &&
            adr.find_first_not_of("0123456789abcdef") == std::string::npos) {
            value[name] = std::stoull(adr, nullptr, 16);
            order.push_back(name);
            // Mapping symbols ($d) make no labels.
            if (type != "SECTION" && type != "FILE" && name[0] != '$') atAddress[value[name]].insert(name);
        }
    }
    // Indexing a map with an unknown name yields 0, so the check against 0 also catches a missing
    // symbol.
    const uint64_t at = value["first_zeroed"];
    ASSERT_NE(at, 0u);
    ASSERT_EQ(value["__bss_start__"], at);
    // The marker has to come first in the symbol table. Otherwise simply taking the first name at
    // the address would pass as well.
    ASSERT_LT(std::find(order.begin(), order.end(), "__bss_start__") - order.begin(),
              std::find(order.begin(), order.end(), "first_zeroed") - order.begin());

    ElfUnderTest e(path);
    e->PreAnalysis();
    e->MakeMpuClass();
    e->MakeSecSymNode();
    e->CheckDwarfSections(0);
    // The order of these steps matters: the definitions made by MakeSymbolNodes take their names
    // from the symbols read here, and the address map is built last, over both.
    e->ReadSymtabSection();
    e->MakeSymbolNodes();
    e->MakeAddrSymIdBiMap();
    // Id 0 and an id without text both become an empty string, so a missing name shows up as a
    // failed comparison and not as a crash.
    auto name = [&](uint64_t id) {
        const char* t = id ? e.names.IdToStr(id) : nullptr;
        return std::string(t ? t : "");
    };
    EXPECT_EQ(name(e->m_labelAddr.at(at).nameId), "first_zeroed");
    std::map<std::string, uint64_t> variables;
    for (const auto& v : e->m_lists[ZL_VAR]) variables[name(v.nameId)] = v.address;
    EXPECT_EQ(variables, (std::map<std::string, uint64_t>{{"first_zeroed", at}, {"later", value["later"]}}));
    uint32_t offset = 0;
    // Mode 0 asks for the exact start and mode 1 for the symbol around an address, which is why at
    // + 4 gives the same name with offset 4.
    EXPECT_STREQ(e->GetNSymName(at, offset, 0), "first_zeroed");
    EXPECT_STREQ(e->GetNSymName(at + 4, offset, 1), "first_zeroed");
    EXPECT_EQ(offset, 4u);
    // The markers stay labels of their own, as readelf lists them.
    std::set<std::string> labels;
    for (const auto& [id, n] : e->LabelNodes())
        if (n.address == at) labels.insert(name(n.nameId));
    EXPECT_TRUE(labels.count("__bss_start"));
    // Taking the name of the address must not remove any label there, so the full set is compared
    // with readelf's.
    EXPECT_EQ(labels, atAddress[at]);
}

TEST(ElfAddrMap, WithoutLabelsTheLetteredSectionsAreMapped) {
    TempDir d;
    std::string bytes = ReadAll(Fixture("arm/thumb-c-O0.elf"));
    // Every symbol becomes a section symbol.
    ElfUnderTest probe(Fixture("arm/thumb-c-O0.elf"));
    probe->PreAnalysis();
    // The info byte is at offset 12 of each 16-byte entry. Only its lower half becomes 3, the
    // section type, so 0x12 turns into 0x13 and the binding is kept.
    for (uint64_t at = probe->m_symtab.offset; at + 16 <= probe->m_symtab.offset + probe->m_symtab.size; at += 16)
        bytes[at + 12] = static_cast<char>((static_cast<uint8_t>(bytes[at + 12]) & 0xF0) | 3);
    WriteAll(d / "t.elf", bytes);
    ElfUnderTest e(d / "t.elf");
    e.Analyse();
    EXPECT_TRUE(e->LabelNodes().empty());
    std::set<std::string> mapped, lettered;
    for (const auto& n : e->m_search.Nodes()) mapped.insert(e.names.IdToStr(n.nameId));
    for (const auto& s : e->m_sections) {
        // An attribute id of 0 means the section has no letters, and the empty text then keeps it
        // out of the set.
        const char* l = s.attrId ? e.attrs.IdToStr(s.attrId) : "";
        // The last condition is true when the section's id is in the address map. The set thus
        // holds sections that are mapped and whose letters are all A, W or X.
        if (*l && std::string(l).find_first_not_of("AWX") == std::string::npos &&
            !e->m_addrSym->right.count(s.m_Id) == false)
            lettered.insert(e.names.IdToStr(s.nameId));
    }
    EXPECT_TRUE(mapped.count(".text"));
    EXPECT_TRUE(mapped.count(".data"));
    EXPECT_FALSE(mapped.count(".comment"));  // "MS" letters are none of A, W, X
    // Equal sets mean that nothing else was mapped: a node with other letters would appear on the
    // left side only.
    EXPECT_EQ(mapped, lettered);
}

TEST(ElfAddrQueries, ThumbFixtureTable) {
    ElfUnderTest e(Fixture("arm/thumb-c-O0.elf"));
    e.Analyse();
    e->SetPreferDebugInfo(false);  // labels take part
    // leaf_add: value 0x802d, size 26.
    uint64_t id = 0;
    // The id is looked up by name, so the table below does not depend on the symbol's position in
    // the file.
    for (const auto& [i, n] : e->LabelNodes())
        if (std::string(e.names.IdToStr(n.nameId)) == "leaf_add") id = i;
    ASSERT_NE(id, 0u);
    // The lowest bit of 0x802d only marks Thumb code; the address map works with the cleared, even
    // address.
    const uint64_t start = 0x802c;
    // Mode 0 hits the start alone, and mode 1 hits inside the 26 bytes, up to start + 25. Mode 2
    // hits start and start + 1 but not start + 2, so it ignores the lowest bit.
    struct Q {
        uint64_t address;
        int mode;
        bool hit;
    } table[] = {
        {start, 0, true},      {start + 2, 0, false},     {start + 2, 1, true}, {start + 25, 1, true},
        {start + 2, 2, false}, {start + 1, 2, true},      {start, 2, true},     {0xFFFFFFF0, 1, false},
        {0x10, 0, false},      {0x10, 1, false},
    };
    for (const auto& q : table) {
        EXPECT_EQ(e->GetSymNodeIdByAddr(q.address, q.mode), q.hit ? id : 0) << std::hex << q.address << " " << q.mode;
        // Both lookups must agree for every address and mode.
        EXPECT_EQ(e->GetAddrSymId(q.address, q.mode), q.hit ? id : 0) << std::hex << q.address << " " << q.mode;
        if (q.mode < 2) {
            ZpSymNode n;
            EXPECT_EQ(e->GetNSymbolNode(q.address, n, q.mode), q.hit) << std::hex << q.address;
            if (q.hit) {
                EXPECT_EQ(n.m_Id, id);
            }
            // 99 is larger than any offset inside the function, so an offset that was never
            // written cannot pass.
            uint32_t off = 99;
            const char* name = e->GetNSymName(q.address, off, q.mode);
            EXPECT_EQ(name != nullptr, q.hit);
            if (q.hit) {
                EXPECT_STREQ(name, "leaf_add");
                if (q.mode == 1) {
                    EXPECT_EQ(off, q.address - start);
                }
            }
        }
    }
    std::string text;
    const char* path = nullptr;
    // Six bytes past the start give the suffix +0x6, in hexadecimal.
    e->GetDStrOfLocInFunc(Zp_Addr{start + 6, 0}, text, path);
    EXPECT_EQ(text, "<leaf_add+0x6>");
    // With debugging information preferred and no DWARF variables, labels stay out.
    e->SetPreferDebugInfo(true);
    EXPECT_EQ(e->GetSymNodeIdByAddr(start, 0), 0u);
    EXPECT_EQ(e->GetSymNodeIdByAddr(start + 2, 1), 0u);
}

TEST(ElfQueries, FunctionsOfAProgramWithoutDebugInformation) {
    const std::string path = Fixture("elf/thumb-nodebug.elf");
    ElfUnderTest e(path);
    e.Analyse();
    EXPECT_FALSE(e->m_programInf.DebugInf);
    ZpNodeList* list = nullptr;
    e->GetNFunctions(list, true);
    ASSERT_NE(list, nullptr);
    std::set<std::string> names;
    for (const auto& n : *list) {
        // Without debugging information, functions are labels of kind 16, or of kind 18 when their
        // section is executable. The section check keeps data labels of kind 18 out.
        EXPECT_TRUE(n.kind == 16 || (n.kind == 18 && e->IsExecutableSection(n.space)));
        EXPECT_TRUE(e->m_addrSym->right.count(n.m_Id));
        names.insert(e.names.IdToStr(n.nameId));
    }
    for (const char* f : {"main", "leaf_add", "clamp", "next_id"}) EXPECT_TRUE(names.count(f)) << f;
    ZpNodeList* again = nullptr;
    e->GetNFunctions(again, true);
    // The same pointer shows that the second call returns the kept list instead of building
    // another.
    EXPECT_EQ(again, list);
    EXPECT_EQ(again->GetSize(), list->GetSize());
}

TEST(ElfQueries, ProgramKindAndFormatText) {
    ElfUnderTest e(Fixture("arm/thumb-c-O0.elf"));
    e->PreAnalysis();
    // Several machines share a kind, as 3 and 62 do, and a machine without one gives 0.
    const std::pair<uint16_t, uint16_t> kinds[] = {{3, 7}, {62, 7}, {36, 2}, {40, 1}, {183, 1},
                                                   {42, 5}, {44, 6}, {173, 4}, {197, 3}, {8, 0}};
    const uint16_t saved = e->m_hdr.machine;
    for (auto [m, k] : kinds) {
        e->m_hdr.machine = m;
        EXPECT_EQ(e->GetMpuProgramKind(), k) << m;
    }
    // Puts the real machine back before the reader is used further.
    e->m_hdr.machine = saved;
    std::string t;
    e->MakeFormatText(t);
    EXPECT_EQ(t, "ELF32");
    // Versions given out of order and twice must come out once each and ascending.
    e->m_unitVersions = {3, 2, 3};
    e->MakeFormatText(t);
    EXPECT_EQ(t, "ELF32/DWARF2/DWARF3");

    ElfUnderTest s(Fixture("x86_64/c-O2-stripped.elf"));
    ASSERT_EQ(s->ReadElfHeader(), 0);
    // Reading the sections fails for the stripped file, yet the format text still works afterwards
    // and names the missing tables.
    EXPECT_THROW(s->ReadSectionHeaders(), ZEPSymLibException);
    s->MakeFormatText(t);
    EXPECT_EQ(t, "ELF64/no .symtab|.strtab");
}

TEST(ElfQueries, DynamicSectionsByKindEqualReadelf) {
    const std::string path = Fixture("x86_64/c-O0.elf");
    ElfUnderTest e(path);
    // The header alone is enough here; the sections are found without a PreAnalysis run.
    ASSERT_EQ(e->ReadElfHeader(), 0);
    const std::string sections = Readelf("-SW", path);
    const char* const names[] = {".plt", ".rel.dyn", ".rela.dyn", ".rel.plt", ".rela.plt", ".dynsym", ".got"};
    for (int code = 0; code <= 6; ++code) {
        ZpElfSecHdr h;
        // The blanks on both sides make it a whole-word match, so .plt is not found inside
        // .rela.plt, nor .got inside .got.plt.
        const bool present = sections.find(std::string(" ") + names[code] + " ") != std::string::npos;
        EXPECT_EQ(e->FindSectionHeaderByKind(code, h), present) << names[code];
        if (present) {
            const std::string want = Readelf("-SW", path);
            auto pos = want.find(std::string(" ") + names[code] + " ");
            // Cuts the row from the section name to the end of the line, which leaves out the
            // bracketed number and makes the name the first field.
            std::istringstream row(want.substr(pos, want.find('\n', pos) - pos));
            std::string name, type, addr, off, size;
            row >> name >> type >> addr >> off >> size;
            EXPECT_EQ(h.addr, std::stoull(addr, nullptr, 16)) << name;
            EXPECT_EQ(h.offset, std::stoull(off, nullptr, 16)) << name;
            EXPECT_EQ(h.size, std::stoull(size, nullptr, 16)) << name;
        }
    }
    ZpElfSecHdr h;
    // EXPECT_THROW would check only the type; the catch also lets the message be compared.
    try {
        e->FindSectionHeaderByKind(7, h);
        ADD_FAILURE() << "code 7 accepted";
    } catch (const std::out_of_range& ex) {
        EXPECT_STREQ(ex.what(), "invalid map<K, T> key");
    }
    std::string name;
    // An offset past the name table returns 1 and does not throw, so callers have to look at the
    // result.
    EXPECT_EQ(e->GetSectionNameText(0xFFFFFF, name), 1);
    EXPECT_EQ(e->GetSectionNameText(1, name), 0);
}

}  // namespace

namespace {

// Addresses that share low bits, the ends of the range and 0, past several
// growths of the table.
TEST(ElfLabelAddrMap, EntriesSurviveGrowthAndTheFirstKeepsItsAddress) {
    ZpAddrLabelMap map;
    // 0 and ~0 are ordinary keys here, so the table must not use either of them as a mark for a
    // free slot.
    std::vector<uint64_t> addresses = {0, 1, ~0ull, 0x8000000000000000ull};
    // These keys all have twelve zero bits at the bottom. A table that picked slots from the low
    // bits alone would pile them up in one place.
    for (uint64_t i = 1; i <= 3000; ++i) addresses.push_back(i << 12);
    for (size_t i = 0; i < addresses.size(); ++i) {
        auto [entry, fresh] = map.TryEmplace(addresses[i], ZpAddrLabel{i + 1, i + 100});
        EXPECT_TRUE(fresh) << addresses[i];
        EXPECT_EQ(entry->labelId, i + 1);
    }
    auto [again, fresh] = map.TryEmplace(0x1000, ZpAddrLabel{77, 78});
    EXPECT_FALSE(fresh);
    // 0x1000 was stored at index 4 and so has label 5; the 77 offered now is dropped.
    EXPECT_EQ(again->labelId, 5u);
    EXPECT_EQ(map.size(), addresses.size());
    // Looked up again only after all insertions, so an entry lost or altered when the table grew
    // would show.
    for (size_t i = 0; i < addresses.size(); ++i) {
        auto it = map.find(addresses[i]);
        ASSERT_NE(it, map.end()) << addresses[i];
        EXPECT_EQ(it->first, addresses[i]);
        EXPECT_EQ(it->second.nameId, i + 100);
    }
    // Near misses of stored keys: 0x1001 is next to 0x1000, 3001 << 12 is one step past the last,
    // and ~1 is next to ~0.
    for (uint64_t absent : {2ull, 0x800ull, 0x1001ull, (3001ull << 12), ~1ull}) {
        EXPECT_EQ(map.find(absent), map.end()) << absent;
        EXPECT_THROW(map.at(absent), std::out_of_range);
    }
    std::set<uint64_t> seen;
    // insert reports false for a repeat, so each address must come up once in the walk.
    for (const auto& [address, label] : map) EXPECT_TRUE(seen.insert(address).second);
    EXPECT_EQ(seen, std::set<uint64_t>(addresses.begin(), addresses.end()));
    // Indexing an address that exists gives the stored entry, so changing its name leaves label 6
    // as it was.
    map[0x2000].nameId = 5;
    EXPECT_EQ(map.at(0x2000).nameId, 5u);
    EXPECT_EQ(map.at(0x2000).labelId, 6u);
    ZpAddrLabelMap empty;
    EXPECT_EQ(empty.find(0), empty.end());
    // Reserving makes room without adding entries. Looking for 0 afterwards checks that an unused
    // slot is not taken for that address.
    empty.reserve(1000);
    EXPECT_EQ(empty.find(0), empty.end());
    EXPECT_TRUE(empty.empty());
}

}  // namespace
