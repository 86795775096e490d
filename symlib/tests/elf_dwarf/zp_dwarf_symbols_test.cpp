// The DWARF symbol layer on the C fixture programs of tests/fixtures/dwarfsyms
// (a.c and b.c sharing h.h, c.c without debugging information), with readelf
// as the oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <set>

#include "support/dwarf_test_util.h"
#include "zp_dwarf_symbols_test_util.h"

namespace {

// The first part of the fixture names, covering both byte orders and both pointer sizes.
// CProgram("thumb-be", "O2") gives "dwarfsyms/thumb-be-c-O2.elf".
const char* const kCBuilds[] = {"thumb", "thumb-be", "a64", "x86_64", "sh"};

std::string CProgram(const std::string& arch, const std::string& opt) {
    return "dwarfsyms/" + arch + "-c-" + opt + ".elf";
}

bool EndsWith(const std::string& s, const std::string& p) {
    // The length test comes first because the subtraction is unsigned and would wrap for a suffix
    // longer than s.
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// A name id carries the source number in bits 44 to 59. Bit 43 marks a static name and the low 32
// bits are equal for equal names, as NamesAndSourceNumbers checks.
uint32_t SourceNumber(uint64_t nameId) { return static_cast<uint32_t>((nameId >> 44) & 0xFFFF); }

// Returns the first source whose path ends in tail, or null. The record stays owned by the map of
// t, so it must not be used after t is gone.
ZpSrcInf* SourceEndingWith(DwarfUnderTest& t, const std::string& tail) {
    for (const auto& [id, s] : t->m_srcpMap->ById())
        if (EndsWith(t.Path(s->pathId), tail)) return s.get();
    return nullptr;
}

}  // namespace

// Every function with code in a.c or b.c has one record in state 1 at
// readelf's address and size, parented by its unit's source (twice: h.h).
TEST(DwarfSymbolsC, FunctionRecordsMatchTheSymbolTable) {
    for (const char* arch : kCBuilds)
        for (const char* opt : {"O0", "O2"}) {
            SCOPED_TRACE(CProgram(arch, opt));
            DwarfUnderTest t(CProgram(arch, opt));
            // Comparing five characters takes in "thumb-be" as well.
            const bool thumb = std::strncmp(arch, "thumb", 5) == 0;
            int seen = 0;
            for (const ReadelfSym& s : ReadelfSyms(Fixture(CProgram(arch, opt)))) {
                static const std::set<std::string> kOurs = {"tick", "use_a", "main", "use_b", "twice"};
                // Start-up and library functions in the program are passed over; only the
                // functions of a.c, b.c and h.h are judged.
                if (s.type != "FUNC" || !kOurs.count(s.name)) continue;
                SCOPED_TRACE(s.name);
                // The symbol table sets bit 0 of a Thumb function's address to mark the
                // instruction set, while the records hold the plain address: 0x101 has to be
                // looked up as 0x100.
                const uint64_t start = thumb ? (s.value & ~1ull) : s.value;
                std::vector<ZpFncInf*> hits;
                // A name can have several records, such as the two copies of twice at -O0, so the
                // address picks the one that belongs to this symbol.
                for (ZpFncInf* f : t.Functions(s.name))
                    if (f->state == 1 && f->address == start) hits.push_back(f);
                ASSERT_EQ(hits.size(), 1u);
                EXPECT_EQ(hits[0]->size, s.size);
                ZpSrcInf* parent = t->m_srcpMap->FindById(hits[0]->parentSourceId);
                ASSERT_NE(parent, nullptr);
                const std::string expected = s.name == "twice" ? "h.h" : s.name == "use_b" ? "b.c" : "a.c";
                EXPECT_TRUE(EndsWith(t.Path(parent->pathId), expected)) << t.Path(parent->pathId);
                ++seen;
            }
            // At -O2 twice is only inlined and has no symbol, which leaves tick, use_a, main and
            // use_b. The bound also keeps the test from passing when no symbol was recognised.
            EXPECT_GE(seen, 4);
        }
}

// Little- and big-endian ARM builds give the same records and texts; only the
// bit offsets of bit fields differ, as readelf shows them.
TEST(DwarfSymbolsC, ByteOrdersAgree) {
    for (const char* opt : {"O0", "O2"}) {
        SCOPED_TRACE(opt);
        DwarfUnderTest le(CProgram("thumb", opt)), be(CProgram("thumb-be", opt));
        const auto dieLe = ReadelfDies(Fixture(CProgram("thumb", opt)));
        const auto dieBe = ReadelfDies(Fixture(CProgram("thumb-be", opt)));
        // Gives the attribute text expected for a bit field, "b" followed by readelf's bit offset,
        // or an empty string if no entry has this id.
        auto bitOffset = [](const std::vector<ReadelfDie>& dies, uint64_t id) {
            for (const auto& d : dies)
                if (d.offset == id) return "b" + d.Str("DW_AT_bit_offset");
            return std::string();
        };
        int bitFields = 0;
        for (const auto& [id, n] : le->SymNodes()) {
            if (n.kind == ZK_SEC) continue;  // section nodes follow the ELF layout
            // Nodes are looked up by the same id in both builds, which works because the ids are
            // entry offsets and the two builds lay out their entries alike.
            auto o = be->SymNodes().find(id);
            ASSERT_NE(o, be->SymNodes().end()) << std::hex << id;
            EXPECT_EQ(n.kind, o->second.kind);
            EXPECT_EQ(le.Name(n.nameId), be.Name(o->second.nameId));
            EXPECT_EQ(le.Type(n.typeId), be.Type(o->second.typeId));
            EXPECT_EQ(n.address, o->second.address);
            EXPECT_EQ(n.size, o->second.size);
            if (n.kind == ZK_MBB) {
                ++bitFields;
                // Each build is held against its own readelf output, since the same field gets a
                // different bit offset in each byte order.
                EXPECT_EQ(le.Attr(n.attrId), bitOffset(dieLe, id));
                EXPECT_EQ(be.Attr(o->second.attrId), bitOffset(dieBe, id));
            } else {
                EXPECT_EQ(le.Attr(n.attrId), be.Attr(o->second.attrId)) << std::hex << id;
            }
        }
        // Without this the special case above could go untested if the fixture lost its bit
        // fields.
        EXPECT_GT(bitFields, 0);
        for (const auto& [id, f] : le->m_fncInfMap) {
            // The function records are matched by id as well; name ids are turned into text first,
            // as each program hands out its own.
            ZpFncInf* g = be->FindFncInfBySpec(id);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(le.Name(f->nameId), be.Name(g->nameId));
            EXPECT_EQ(f->state, g->state);
            EXPECT_EQ(f->address, g->address);
            EXPECT_EQ(f->size, g->size);
        }
    }
}

// ext, declared in h.h and defined without debugging information, is a
// function without code whose default parameters are param1 and param2;
// twice at -O0 has two copies, both in the header-only source of h.h.
TEST(DwarfSymbolsC, DeclaredFunctionsAndHeaderCopies) {
    for (const char* arch : kCBuilds) {
        SCOPED_TRACE(arch);
        DwarfUnderTest t(CProgram(arch, "O2"));
        const auto dies = ReadelfDies(Fixture(CProgram(arch, "O2")));
        const ReadelfDie* ext = FindDie(dies, "DW_TAG_subprogram", "ext");
        ASSERT_NE(ext, nullptr);
        // Confirms that the entry in the fixture is a mere declaration, without which the id built
        // below would not be the right one.
        ASSERT_TRUE(ext->attrs.count("DW_AT_declaration"));
        // A function without code has its entry offset with 4 in the top byte as id, and its node
        // lies in m_nodeMaps[4] instead of among the nodes with plain offsets. Entry 0x1a2 becomes
        // 0x04000000000001a2.
        const uint64_t id = ext->offset | 0x0400000000000000ull;
        auto n = t->m_nodeMaps[4]->find(id);
        ASSERT_NE(n, t->m_nodeMaps[4]->end());
        EXPECT_EQ(n->second.kind, ZK_FNC);
        EXPECT_EQ(t.Type(n->second.typeId), "int");
        // The default names are made in a separate step, which has to run before params is read.
        t->MakeDefaultParametersOfFunctions();
        ZpFncInf* f = t->getFncInf(id);
        std::vector<std::string> params;
        for (const auto& [name, offset] : f->params) params.push_back(t.Name(name));
        // Sorting by text makes the comparison independent of the order in which params holds its
        // entries.
        std::sort(params.begin(), params.end());
        EXPECT_EQ(params, (std::vector<std::string>{"param1", "param2"}));

        DwarfUnderTest o0(CProgram(arch, "O0"));
        const auto copies = o0.Functions("twice");
        ASSERT_EQ(copies.size(), 2u);
        // Each of the two units compiled its own copy, so the addresses differ while the parent
        // source is one and the same.
        EXPECT_NE(copies[0]->address, copies[1]->address);
        EXPECT_EQ(copies[0]->parentSourceId, copies[1]->parentSourceId);
        ZpSrcInf* h = o0->m_srcpMap->FindById(copies[0]->parentSourceId);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->headerOnly, 1);
        // The top byte of the id is 2 for this header-only source, and m_incFileNmIdMap leads from
        // the header's path id back to the same record.
        EXPECT_EQ(h->id >> 56, 2u);
        EXPECT_EQ(o0->m_incFileNmIdMap.at(h->pathId), h->id);
        EXPECT_TRUE(EndsWith(o0.Path(h->pathId), "h.h"));
    }
}

// Static namesakes get the source numbers of their units and the static bit;
// build 1 numbers its paths in byte order; function-static and register
// variables make no node.
TEST(DwarfSymbolsC, NamesAndSourceNumbers) {
    for (const char* arch : kCBuilds)
        for (const char* opt : {"O0", "O2"}) {
            SCOPED_TRACE(CProgram(arch, opt));
            DwarfUnderTest t(CProgram(arch, opt));
            // The slash in the tail keeps a file whose name merely ends in "a.c" from matching.
            ZpSrcInf* a = SourceEndingWith(t, "/a.c");
            ZpSrcInf* b = SourceEndingWith(t, "/b.c");
            ASSERT_TRUE(a && b);
            const auto counters = t.Named("counter");
            ASSERT_EQ(counters.size(), 2u);
            std::set<uint32_t> numbers;
            for (const ZpSymNode& c : counters) {
                EXPECT_EQ(c.kind, ZK_SVR);
                EXPECT_TRUE(c.nameId & (1ull << 43));
                // The two ids share their low 32 bits and so name the same text; only the source
                // number tells the namesakes apart.
                EXPECT_EQ(c.nameId & 0xFFFFFFFFull, counters[0].nameId & 0xFFFFFFFFull);
                numbers.insert(SourceNumber(c.nameId));
            }
            // Comparing sets leaves open which node comes first. With the inequality below it
            // shows that each unit's number is used exactly once.
            EXPECT_EQ(numbers, (std::set<uint32_t>{a->sourceNo, b->sourceNo}));
            EXPECT_NE(a->sourceNo, b->sourceNo);
            const auto shared = t.Named("shared");
            ASSERT_EQ(shared.size(), 1u);
            // An external variable lacks the static bit but still carries the number of the source
            // that defines it.
            EXPECT_FALSE(shared[0].nameId & (1ull << 43));
            EXPECT_EQ(SourceNumber(shared[0].nameId), a->sourceNo);

            const auto& pairs = ZpSourcePairList();
            ASSERT_FALSE(pairs.empty());
            for (size_t i = 0; i < pairs.size(); ++i) {
                // The first pair has no predecessor to compare with. Strictly rising paths also
                // rule out duplicates.
                if (i) {
                    EXPECT_LT(std::strcmp(pairs[i - 1].path1, pairs[i].path1), 0);
                }
                // Numbers start at 1, so the pair at index 0 has number 1.
                EXPECT_EQ(ZpSourceNumberMap().at(pairs[i].path1), i + 1);
            }

            EXPECT_TRUE(t.Named("calls").empty());
            EXPECT_TRUE(t.Named("local").empty());
            // On these targets the address of a function-static variable is recorded with its
            // name; on x86_64 and sh no such record is made.
            const bool armLike = std::strncmp(arch, "thumb", 5) == 0 || std::strcmp(arch, "a64") == 0;
            for (const ReadelfSym& s : ReadelfSyms(Fixture(CProgram(arch, opt))))
                if (s.name.rfind("calls.", 0) == 0) {
                    auto it = t->m_staticVarNames.find(s.value);
                    if (armLike) {
                        ASSERT_NE(it, t->m_staticVarNames.end());
                        EXPECT_EQ(t.Name(it->second), "calls");
                    } else {
                        EXPECT_EQ(it, t->m_staticVarNames.end());
                    }
                }
        }
}

// Declarations: the unit's file list entry of DW_AT_decl_file and the line
// readelf shows; functions with code take the line table's position.
TEST(DwarfSymbolsC, Declarations) {
    for (const char* prog : {"x86_64-c-O0", "thumb-c-O2"}) {
        SCOPED_TRACE(prog);
        const std::string rel = std::string("dwarfsyms/") + prog + ".elf";
        DwarfUnderTest t(rel);
        const auto dies = ReadelfDies(Fixture(rel));
        int checked = 0;
        int withoutLine = 0;
        for (const ReadelfDie& d : dies) {
            auto n = t->SymNodes().find(d.offset);
            // Variables that got no node, such as local ones, have no declaration to check.
            if (d.tag != "DW_TAG_variable" || n == t->SymNodes().end()) continue;
            SCOPED_TRACE(t.Name(n->second.nameId));
            Zp_Decl decl;
            t->GetDDECL(d.offset, decl);
            // Without a file the declaration comes through DW_AT_specification.
            const ReadelfDie* from = &d;
            if (!d.attrs.count("DW_AT_decl_file"))
                for (const ReadelfDie& s : dies)
                    if (s.offset == d.Num("DW_AT_specification")) from = &s;
            const uint64_t file = from->Num("DW_AT_decl_file");
            if (!from->attrs.count("DW_AT_decl_line")) {
                // A file without a line is no declaration.
                EXPECT_EQ(decl.fileId, 0u);
                ++withoutLine;
                continue;
            }
            // File numbers count within one unit's list, so the unit must be that of the entry
            // which gave the number.
            ZpCompUnitInf* unit = t->FindUnitOfOffset(from->offset);
            ASSERT_NE(unit, nullptr);
            ASSERT_GE(file, 1u);
            // File numbers start at 1 and the list at 0: file 3 is fileIds[2]. The check that file
            // is at least 1 keeps the subtraction from wrapping.
            EXPECT_EQ(decl.fileId, unit->fileIds.at(file - 1));
            EXPECT_EQ(static_cast<uint64_t>(decl.line), from->Num("DW_AT_decl_line"));
            ++checked;
        }
        // Both branches of the loop must have been taken, or the fixture no longer covers them.
        EXPECT_GT(checked, 5);
        EXPECT_GT(withoutLine, 0);

        const ReadelfDie* ext = FindDie(dies, "DW_TAG_subprogram", "ext");
        ASSERT_NE(ext, nullptr);
        Zp_Decl e;
        // ext has no code, so its id needs the same 4 in the top byte as in
        // DeclaredFunctionsAndHeaderCopies. Its position comes from the declaration in h.h.
        t->GetDDECL(ext->offset | 0x0400000000000000ull, e);
        EXPECT_TRUE(EndsWith(t.Path(e.fileId), "h.h")) << t.Path(e.fileId);
        EXPECT_EQ(static_cast<uint64_t>(e.line), ext->Num("DW_AT_decl_line"));

        const ReadelfDie* use = FindDie(dies, "DW_TAG_subprogram", "use_a");
        ASSERT_NE(use, nullptr);
        Zp_Decl u;
        t->GetDDECL(use->offset, u);
        EXPECT_TRUE(EndsWith(t.Path(u.fileId), "a.c"));
        // The expected line is the one the line table gives for the start address, not
        // DW_AT_decl_line, which may name a different line.
        EXPECT_EQ(u.line, ReadelfLineAt(Fixture(rel), t.Functions("use_a").at(0)->address));

        Zp_Decl untouched;
        untouched.line = 77;
        // This id is one below 1 << 60 and belongs to no entry: the call raises no error and
        // leaves the output as it was. The ids 0 and 1 << 60 are refused with -2987.
        EXPECT_EQ(CodeOf([&] { t->GetDDECL(0x0FFFFFFFFFFFFFFFull, untouched); }), 0);
        EXPECT_EQ(untouched.line, 77);
        EXPECT_EQ(untouched.fileId, 0u);
        EXPECT_EQ(CodeOf([&] { t->GetDDECL(0, untouched); }), -2987);
        EXPECT_EQ(CodeOf([&] { t->GetDDECL(1ull << 60, untouched); }), -2987);
    }
}

// Type texts and sizes of the C variables, by byte order, pointer size and the
// plain-char option.
TEST(DwarfSymbolsC, TypeTexts) {
    struct Row {
        const char* var;
        // The setting of the plain-char option under which the row applies. With it p reads "char
        // const*" on both targets; without it the target's own sign is spelled out, signed on
        // x86_64 and unsigned on ARM.
        bool signedChar;
        const char* x86;
        const char* arm;
        // ap, an array of three pointers, takes 24 bytes on x86_64 and 12 on thumb. A fixed size
        // is used where no pointer is involved, as for m2 with 2 * 3 * 4 = 24.
        int pointers;  // size in pointers; 0: fixed
        uint64_t fixed;
    };
    const Row rows[] = {
        {"p", true, "char const*", "char const*", 1, 0},
        {"cp", true, "char* const", "char* const", 1, 0},
        {"p", false, "signed char const*", "unsigned char const*", 1, 0},
        {"fp", false, "int(*)[8]", "int(*)[8]", 1, 0},
        {"ap", false, "int*[3]", "int*[3]", 3, 0},
        {"q", false, "u32*", "u32*", 1, 0},
        {"n", false, "size_t", "size_t", 1, 0},
        {"m2", false, "int[2][3]", "int[2][3]", 0, 24},
        {"fn", false, "int(*)()", "int(*)()", 1, 0},
        {"anon", false, "struct {int a;int b:3;}", "struct {int a;int b:3;}", 0, 8},
        {"data", false, "int", "int", 0, 4},
    };
    for (const char* arch : {"x86_64", "thumb"})
        for (bool signedChar : {false, true}) {
            DwarfUnderTest t(CProgram(arch, "O0"), signedChar);
            const uint64_t ptr = std::strcmp(arch, "x86_64") == 0 ? 8 : 4;
            for (const Row& row : rows) {
                // Each row is checked under one setting only, so the expected texts need no second
                // column for the other.
                if (row.signedChar != signedChar) continue;
                SCOPED_TRACE(std::string(arch) + " " + row.var);
                const auto nodes = t.Named(row.var);
                ASSERT_EQ(nodes.size(), 1u);
                EXPECT_EQ(t.Type(nodes[0].typeId), std::strcmp(arch, "x86_64") == 0 ? row.x86 : row.arm);
                EXPECT_EQ(nodes[0].size, row.pointers ? row.pointers * ptr : row.fixed);
            }
            const auto m2 = t.Named("m2");
            ASSERT_EQ(m2.size(), 1u);
            // The dimensions are kept apart from the node, under its id, with the outermost first.
            EXPECT_EQ(t->m_dsym.arrayDims.at(m2[0].m_Id), (std::vector<uint32_t>{2, 3}));
            EXPECT_TRUE(m2[0].flags & kZpFlagArray);
        }
}

// Attribute texts: member positions by target, static storage, inline kinds,
// and one text per entry however often it is read.
TEST(DwarfSymbolsC, AttributeTexts) {
    for (const char* arch : {"x86_64", "thumb"}) {
        SCOPED_TRACE(arch);
        DwarfUnderTest t(CProgram(arch, "O0"));
        const auto b = t.Named("b");
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(b[0].kind, ZK_MBB);
        // The size of a bit field node is in bits: b is declared as int b:3.
        EXPECT_EQ(b[0].size, 3u);
        // DW_AT_bit_offset counts from the most significant bit of the storage unit. The 3 bits at
        // the low end of a 4-byte int therefore begin at 32 - 3 = 29. Only the x86_64 text adds
        // the byte position, 4 because int a comes first, and the storage size.
        EXPECT_EQ(t.Attr(b[0].attrId), std::strcmp(arch, "x86_64") == 0 ? "+4,b29(4 byte)" : "b29");
        const auto counters = t.Named("counter");
        ASSERT_FALSE(counters.empty());
        EXPECT_EQ(t.Attr(counters[0].attrId), "static");
        EXPECT_TRUE(counters[0].flags & kZpFlagStatic);

        // A second reading takes the cached text and sets no flag.
        die_info die;
        // A variable's node id is its plain entry offset, so it can be narrowed to read the entry
        // again.
        ASSERT_TRUE(t->ReadDie(die, static_cast<uint32_t>(counters[0].m_Id)));
        ZpSymNode again;
        ZpClassInf other;
        // A fresh node is used so that any flag found on it could come only from this second
        // reading.
        t->SetNodeTypeInfo(die, again, false, &other);
        EXPECT_EQ(again.attrId, counters[0].attrId);
        EXPECT_FALSE(again.flags & kZpFlagStatic);

        // twice at -O2 is only inlined: its record comes from the first
        // inline instance and its kind from the abstract instance.
        DwarfUnderTest o2(CProgram(arch, "O2"));
        const auto dies = ReadelfDies(Fixture(CProgram(arch, "O2")));
        const ReadelfDie* abstract = FindDie(dies, "DW_TAG_subprogram", "twice");
        ASSERT_NE(abstract, nullptr);
        // 3 is DWARF's code for a function that was declared inline and has been inlined, which
        // the attribute text spells as "declared-inlined".
        EXPECT_EQ(abstract->Num("DW_AT_inline"), 3u);
        const auto twice = o2.Functions("twice");
        ASSERT_FALSE(twice.empty());
        for (ZpFncInf* f : twice) {
            EXPECT_EQ(f->inlineKind, 3u);
            ZpSymNode node;
            // Records in state 1 or 3 have their node under the record's own id; for the others
            // the node is under the id with 4 in the top byte.
            ASSERT_TRUE(o2->GetSymNodeById(f->state == 1 || f->state == 3 ? f->id : f->id | 0x0400000000000000ull, node));
            // Only the end is compared, since other attributes may stand before the inline kind.
            EXPECT_TRUE(EndsWith(o2.Attr(node.attrId), "declared-inlined")) << o2.Attr(node.attrId);
        }
    }
}

// Record lookups and class lists before any analysis and for unknown ids.
TEST(DwarfSymbolsC, LookupErrors) {
    RegisterTestAnalysers();
    // This program is opened without building the symbol layer, so the lookups fail with -3000.
    // After the analysis an unknown id gives -2982 instead, which lets a caller tell the two
    // situations apart.
    ElfUnderTest fresh(Fixture(CProgram("x86_64", "O0")));
    EXPECT_EQ(CodeOf([&] { fresh->getFncInf(0x10); }), -3000);
    EXPECT_EQ(CodeOf([&] { fresh->getSrcInf(0x10); }), -3000);
    ZpNodeList* list = nullptr;
    EXPECT_EQ(CodeOf([&] { fresh->GetDClasses(list, true); }), -3000);

    DwarfUnderTest t(CProgram("x86_64", "O0"));
    EXPECT_EQ(CodeOf([&] { t->getFncInf(0x7); }), -2982);
    EXPECT_EQ(CodeOf([&] { t->getSrcInf(0x7); }), -2982);
    // Once the analysis has run, asking for the classes is no error even for a program written in
    // C.
    EXPECT_EQ(CodeOf([&] { t->GetDClasses(list, true); }), 0);
}

// A C name of the second build takes the first build's number only when each
// build holds it in one file and a unit of the same file name compiles it in
// both; the units are numbered apart in each build.
TEST(DwarfSymbolsC, SecondBuildTakesTheFirstBuildsNumber) {
    // One place where a build holds the name: the number of the file and the name of the unit that
    // compiled it.
    struct Home {
        uint32_t number;
        const char* unit;
    };
    struct Case {
        const char* what;
        std::vector<Home> first, second;
        uint32_t expected;  // 0: none
    };
    // The file number decides what counts as one file: three units with number 5 are a single
    // home, while 7 and 8 are two. In the last case only z.c occurs in both builds, and that is
    // enough to take over 5.
    const Case cases[] = {
        {"same unit, other number", {{7, "a.c"}}, {{3, "a.c"}}, 7},
        {"units of other names", {{7, "a.c"}}, {{3, "b.c"}}, 0},
        {"several files in the first", {{7, "a.c"}, {8, "b.c"}}, {{3, "a.c"}}, 0},
        {"several files in the second", {{7, "a.c"}}, {{3, "a.c"}, {4, "b.c"}}, 0},
        {"absent from the first", {}, {{3, "a.c"}}, 0},
        {"header copy in many units", {{5, "x.c"}, {5, "y.c"}, {5, "z.c"}}, {{2, "w.c"}, {2, "z.c"}, {2, "z.c"}}, 5},
    };
    const uint64_t name = 0x42, other = 0x43;
    for (const Case& c : cases) {
        ZpCFunctionHomes first, second;
        // Other names around it, with units numbered before its own.
        first.Add(other, 1, "q.c");
        second.Add(other, 1, "r.c");
        // With these additions a.c is the second unit added in the first build but the third in
        // the second, so comparing unit numbers without translation would give wrong matches.
        second.Add(other + 1, 1, "s.c");
        for (const Home& h : c.first) first.Add(name, h.number, h.unit);
        for (const Home& h : c.second) second.Add(name, h.number, h.unit);
        // Both sides are sealed after the last Add and before the first lookup.
        first.Seal();
        second.Seal();
        uint32_t number = 0;
        // UnitsIn relates the second build's units to those of the first by file name, and
        // FirstNumber needs this relation to find a common unit.
        const bool found = second.FirstNumber(name, first, second.UnitsIn(first), number);
        EXPECT_EQ(found, c.expected != 0) << c.what;
        // The number has a meaning only when the lookup succeeded.
        if (found) EXPECT_EQ(number, c.expected) << c.what;
        // The surrounding name is compiled by q.c in one build and r.c in the other, so it must
        // find no number whatever the case holds.
        EXPECT_FALSE(second.FirstNumber(other, first, second.UnitsIn(first), number)) << c.what;
    }
}
