// Pre-analysis, the analyser choice and the error codes of damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/zp_elf_test_util.h"
#include "tests/support/hostile_copies.h"
#include "zp_error.h"

namespace {

// The library code of whatever the call throws; 0 when it returns.
template <class F>
int ErrorsCodeOf(F&& f) {
    // Only exceptions derived from boost::exception become a code. Any other type passes through
    // and ends the calling test, so a plain std::out_of_range cannot be mistaken for a library
    // error.
    try {
        f();
    } catch (const boost::exception& e) {
        return ZpErrorCode(e);
    }
    return 0;
}

// The patch edits the whole file image in memory, so it can reach any header or section by file
// offset. The default name is reused: a second call overwrites the first copy, so a reader on it
// must be gone by then, or the caller passes a name of its own.
std::string Copy(const TempDir& d, const std::string& fixture, const std::function<void(std::string&)>& patch,
                 const std::string& what, const std::string& name = "p.elf") {
    std::string bytes = ReadAll(Fixture(fixture));
    patch(bytes);
    WriteAll(d / name, bytes);
    hostile::KeepCopy(bytes, fixture, what);
    return d / name;
}

// Stores v in the byte order of the target file: 0x1234 becomes 34 12 when be is false and 12 34
// when it is true. There is no bounds check, so at + 1 must lie inside b.
void Put16(std::string& b, size_t at, uint16_t v, bool be) {
    b[at + (be ? 1 : 0)] = static_cast<char>(v & 0xFF);
    b[at + (be ? 0 : 1)] = static_cast<char>(v >> 8);
}

TEST(ElfPreAnalysis, ErrorsOfNonElfAndRelocatableFiles) {
    TempDir d;
    // The magic is right, but 20 bytes are fewer than the 52 of an ELF32 header. The literal is
    // split because "\x7fE" would be read as one longer hex escape.
    WriteAll(d / "short.elf", std::string("\x7f" "ELF", 4) + std::string(16, '\1'));
    EXPECT_EQ(ErrorsCodeOf([&] { ElfUnderTest(d / "short.elf")->PreAnalysis(); }), -2101);
    // 100 bytes would hold either ELF header, so here the wrong magic is the reason for the code,
    // not the length.
    WriteAll(d / "text.elf", std::string(100, 'x'));
    EXPECT_EQ(ErrorsCodeOf([&] { ElfUnderTest(d / "text.elf")->PreAnalysis(); }), -2101);
    // Relocatable objects have a code of their own. This holds only while ZpAllowRelocatable() is
    // false, which is why a test that sets it must set it back.
    EXPECT_EQ(ErrorsCodeOf([&] { ElfUnderTest(Fixture("arm/thumb-calls-O0.o"))->PreAnalysis(); }), -2134);
    // No PreAnalysis call is needed: opening the missing file already throws in the constructor.
    EXPECT_EQ(ErrorsCodeOf([&] { ElfUnderTest(d / "missing.elf"); }), -2999);
}

TEST(ElfPreAnalysis, LongPathOpens) {
    TempDir d;
    std::string dir = d.path;
    while (dir.size() < 600) dir += "/" + std::string(50, 'd');
    // The length comes from many components of 50 characters, as common file systems limit a
    // single name to 255. Each round adds 51, so a start of 20 characters ends at 632 after 12
    // rounds.
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(Fixture("arm/thumb-c-O0.elf"), dir + "/t.elf");
    ASSERT_GT((dir + "/t.elf").size(), 600u);
    EXPECT_EQ(ErrorsCodeOf([&] { ElfUnderTest(dir + "/t.elf")->PreAnalysis(); }), 0);
}

TEST(ElfPreAnalysis, MachinesPickTheirAnalysers) {
    TempDir d;
    // Only e_machine (offset 18) differs between these copies; the rest stays a 32-bit
    // little-endian ARM program. Each copy has its own file name.
    for (uint16_t m : {3, 62, 36, 40, 44, 173, 183, 197, 8}) {
        const std::string path = Copy(d, "arm/thumb-c-O0.elf", [&](std::string& b) { Put16(b, 18, m, false); },
                                      "e_machine " + std::to_string(m), "m" + std::to_string(m) + ".elf");
        ElfUnderTest e(path);
        ASSERT_EQ(ErrorsCodeOf([&] { e->PreAnalysis(); }), 0) << m;
        EXPECT_EQ(e->HasVeneerFunctions(), m == 40 || m == 173 || m == 183) << m;
        // Both setters have to run before MakeMpuClass. Called later, they would only show that an
        // existing analyser takes options.
        e->SetMpuParam(2);
        e->SetMpuOption(0x1000);
        // An unsupported machine still passes PreAnalysis; it is refused only when the analyser is
        // chosen.
        if (m == 8) {
            EXPECT_EQ(ErrorsCodeOf([&] { e->MakeMpuClass(); }), -2102);
            continue;
        }
        ASSERT_EQ(ErrorsCodeOf([&] { e->MakeMpuClass(); }), 0) << m;
        // m_mpu is held through a base type, so the cast yields null for any other analyser, and
        // the assertion stops the test before the pointer is used.
        auto* mpu = dynamic_cast<TestMpu*>(e->m_mpu.get());
        ASSERT_NE(mpu, nullptr);
        EXPECT_EQ(mpu->GetMachine(), m);
        // The path is widened character by character, which equals its UTF-16 form as long as the
        // path is ASCII.
        EXPECT_EQ(mpu->preparedPath, std::u16string(path.begin(), path.end()));
        // Options given before the analyser existed reach it.
        EXPECT_EQ(mpu->style, 2);
        EXPECT_EQ(mpu->option, 0x1000);
    }
    // A real SH program (the big-endian header was patched above only for ARM).
    ElfUnderTest sh(Fixture("sh/c-O0.elf"));
    sh->PreAnalysis();
    sh->MakeMpuClass();
    EXPECT_EQ(sh->m_mpu->GetMachine(), 42u);
    EXPECT_FALSE(sh->HasVeneerFunctions());
}

TEST(ElfPreAnalysis, DamagedSectionTablesGiveTheirCodes) {
    TempDir d;
    // thumb-c-O0.elf: little-endian ELF32.
    ElfUnderTest probe(Fixture("arm/thumb-c-O0.elf"));
    probe->PreAnalysis();
    const ZpElfHeader h = probe->m_hdr;
    auto secAt = [&](const char* name) {
        for (uint32_t i = 0; i < h.shnum; ++i) {
            std::string n;
            // An ELF32 section header has 40 bytes, so section 3 has its header at h.shoff + 120.
            if (probe->GetSectionNameText(probe->m_secTbl[i].name, n) == 0 && n == name) return h.shoff + i * 40ull;
        }
        // The suffix matters: a lambda without a declared return type needs the same type from
        // both returns.
        return 0ull;
    };
    // The patches use ELF32 header offsets: e_shoff at 32, e_shentsize at 46, e_shnum at 48 and
    // e_shstrndx at 50. The text in what labels both the kept copy and a failed check.
    struct Case {
        const char* what;
        std::function<void(std::string&)> patch;
        int code;
    } cases[] = {
        {"e_shoff 0", [](std::string& b) { b.replace(32, 4, std::string(4, '\0')); }, -2104},
        {"e_shnum 0", [](std::string& b) { Put16(b, 48, 0, false); }, -2104},
        {"e_shentsize below the header size", [](std::string& b) { Put16(b, 46, 20, false); }, -2104},
        {"no .strtab",
         [&](std::string& b) {
             // Rename .strtab to .strtaX in .shstrtab.
             size_t at = probe->m_shstrtab.offset + probe->m_secTbl[0].name;
             // The explicit length 8 makes the closing zero byte part of the search text. The
             // entry .shstrtab cannot match, since its "strtab" follows an h and not a dot.
             size_t p = b.find(std::string(".strtab\0", 8), probe->m_shstrtab.offset);
             (void)at;
             b[p + 6] = 'X';
         },
         -2107},
        {".symtab entry size 0", [&](std::string& b) { b.replace(secAt(".symtab") + 36, 4, std::string(4, '\0')); },
         -2106},
        {"no executable section",
         [&](std::string& b) {
             // sh_flags starts at byte 8 of a section header, and in a little-endian file its
             // lowest byte comes first. Bit 4 there marks executable code.
             for (uint32_t i = 0; i < h.shnum; ++i) b[h.shoff + i * 40 + 8] &= ~4;
         },
         -2108},
        {"unreadable .shstrtab", [&](std::string& b) { Put16(b, 50, 0, false); }, -2106},
    };
    for (const auto& c : cases) {
        const std::string path = Copy(d, "arm/thumb-c-O0.elf", c.patch, c.what);
        // The reader is a temporary and is gone before the next round overwrites the same p.elf.
        EXPECT_EQ(ErrorsCodeOf([&] { ElfUnderTest(path)->PreAnalysis(); }), c.code) << c.what;
    }
    EXPECT_EQ(ErrorsCodeOf([&] { ElfUnderTest(Fixture("x86_64/c-O2-stripped.elf"))->PreAnalysis(); }), -2106);
    EXPECT_EQ(ErrorsCodeOf([&] { ElfUnderTest(Fixture("arm/thumb-data-only.elf"))->PreAnalysis(); }), -2108);
    ZpElfSecHdr s;
    // h.shnum is one past the last valid index, so this checks the bound exactly.
    EXPECT_EQ(probe->GetSectionHeader(h.shnum, s), -2120);
    EXPECT_EQ(probe->GetSectionHeader(1, s), 0);
    // Index 1 was valid a line earlier, so the new code can only come from the closed file.
    probe->CloseFile();
    EXPECT_EQ(probe->GetSectionHeader(1, s), -2119);
}

TEST(ElfPreAnalysis, SectionEntryWalkStopsOnZeroEntrySize) {
    ElfUnderTest e(Fixture("x86_64/c-O0.elf"));
    e->PreAnalysis();
    ZpElfSecHdr plt;
    ASSERT_TRUE(e->FindSectionHeaderByKind(5, plt));  // .dynsym
    // The caller carries the position: each call moves the cursor on, and setting it to 0 starts a
    // new walk.
    uint64_t cursor = 0;
    const uint8_t* entry = nullptr;
    int entries = 0;
    while (e->GetNextSectionEntry(plt, cursor, entry, 19) == 0) ++entries;
    EXPECT_EQ(static_cast<uint64_t>(entries), plt.size / plt.entsize);
    // Only this copy of the header is changed. With an entry size of 0 the cursor could never
    // advance, so the call must report the end at once and leave no entry pointer behind.
    ZpElfSecHdr zero = plt;
    zero.entsize = 0;
    cursor = 0;
    EXPECT_EQ(e->GetNextSectionEntry(zero, cursor, entry, 19), 1);
    EXPECT_EQ(entry, nullptr);
}

// Header fields that point far past the file are refused with the reader's
// code and text, not read as far as the file goes.
TEST(ElfHostileFiles, FieldsPointingPastTheFileGiveTheirCodes) {
    TempDir d;
    ElfUnderTest probe(Fixture("arm/thumb-c-O0.elf"));  // little-endian ELF32
    probe->PreAnalysis();
    const ZpElfHeader h = probe->m_hdr;
    // The exact file length lets the patches overshoot by a chosen number of bytes.
    const uint64_t size = ReadAll(Fixture("arm/thumb-c-O0.elf")).size();
    auto secAt = [&](const char* name) {
        for (uint32_t i = 0; i < h.shnum; ++i) {
            std::string n;
            if (probe->GetSectionNameText(probe->m_secTbl[i].name, n) == 0 && n == name) return h.shoff + i * 40ull;
        }
        // ADD_FAILURE does not leave the lambda, so a value must still be returned; the test is
        // already marked as failed by then.
        ADD_FAILURE() << name;
        return 0ull;
    };
    // Little-endian only, which fits this fixture: 0x8c80476c is stored as 6c 47 80 8c.
    auto put32 = [](std::string& b, uint64_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    };
    struct Case {
        const char* what;
        std::function<void(std::string&)> patch;
        int code;
    } cases[] = {
        {".strtab size 0x8c80476c", [&](std::string& b) { put32(b, secAt(".strtab") + 20, 0x8c80476c); }, -2121},
        {".strtab offset past the end", [&](std::string& b) { put32(b, secAt(".strtab") + 16, uint32_t(size + 16)); },
         -2121},
        {".symtab size one past the end",
         [&](std::string& b) {
             const uint64_t at = secAt(".symtab");
             uint32_t offset = 0;
             // The cast to uint8_t comes first because a plain char may be signed, and a byte such
             // as 0x80 would then fill the upper bits with ones.
             for (int i = 0; i < 4; ++i) offset |= uint32_t(uint8_t(b[at + 16 + i])) << (8 * i);
             // For a file of 1000 bytes and a table at 900 this gives size 101, so the table ends
             // at 1001. A bounds check that is off by one would let it through.
             put32(b, at + 20, uint32_t(size - offset + 1));
         },
         -2121},
        {"e_shnum 65535 with no such table", [](std::string& b) { Put16(b, 48, 0xFFFF, false); }, -2104},
        {"e_shoff past the end", [&](std::string& b) { put32(b, 32, uint32_t(size + 40)); }, -2104},
        {"e_shentsize making the table longer than the file", [](std::string& b) { Put16(b, 46, 0x7FFF, false); },
         -2104},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Copy(d, "arm/thumb-c-O0.elf", c.patch, c.what);
        // Built outside ErrorsCodeOf, since opening a damaged file must still work; only
        // PreAnalysis may give the code.
        ElfUnderTest e(path);
        EXPECT_EQ(ErrorsCodeOf([&] { e->PreAnalysis(); }), c.code);
    }
    EXPECT_EQ(std::u16string(ZpSymErrorText(-2121)), u"セクションのデータが取得できません");
    EXPECT_EQ(std::u16string(ZpSymErrorText(-2104)), u"セクションヘッダが正しくありません");
}

// Cut and flipped copies: an error code of the reader or a normal result.
TEST(ElfHostileFiles, CutsAndFlipsGiveCodesNotCrashes) {
    // 0 stands for a normal result. -2102 is not in the set, because no flip below touches
    // e_machine.
    const std::set<int> allowed = {0, -2101, -2104, -2106, -2107, -2108, -2119, -2120, -2121, -2134, -2998};
    TempDir d;
    // One big-endian ELF32 and one little-endian ELF64 file cover both classes and both byte
    // orders.
    for (const char* fixture : {"arm/thumb-be-c-O0.elf", "x86_64/c-O0.elf"}) {
        const std::string original = ReadAll(Fixture(fixture));
        ElfUnderTest probe(Fixture(fixture));
        probe->PreAnalysis();
        const bool is32 = probe->m_hdr.ident[4] == 1, be = probe->m_hdr.ident[5] == 2;
        std::vector<size_t> cuts;
        // Sixteen even steps from an empty file up to 15/16 of its length; 1600 bytes would give
        // 0, 100 and so on to 1500.
        for (int i = 0; i < 16; ++i) cuts.push_back(original.size() * i / 16);
        for (const auto& s : probe->m_secTbl) {
            cuts.push_back(s.offset);
            cuts.push_back(s.offset + s.size);
        }
        auto run = [&](const std::string& bytes, const std::string& what) {
            WriteAll(d / "h.elf", bytes);
            hostile::KeepCopy(bytes, fixture, what);
            int code = ErrorsCodeOf([&] {
                ElfUnderTest e(d / "h.elf");
                // The queries run as well, because damage that Analyse accepts may only show when
                // the tables are used. Their results are not checked, only that nothing but an
                // allowed code comes out.
                e.Analyse();
                e->GetSymNodeIdByAddr(0x8000, 1);
                uint32_t off;
                e->GetNSymName(0x401000, off, 1);
                ZpNodeList* f;
                e->GetNFunctions(f, true);
            });
            EXPECT_TRUE(allowed.count(code)) << code;
        };
        // A section without bytes in the file, such as .bss, can end past it. Such cuts are
        // dropped, as substr would just return the whole file.
        for (size_t c : cuts)
            if (c <= original.size()) run(original.substr(0, c), "cut at " + std::to_string(c));
        // Header fields, then the fields of every section header.
        std::vector<std::pair<size_t, size_t>> fields = {
            {is32 ? 32u : 40u, is32 ? 4u : 8u}, {is32 ? 48u : 60u, 2}, {is32 ? 46u : 58u, 2}, {is32 ? 50u : 62u, 2}};
        for (size_t i = 0; i < probe->m_secTbl.size(); ++i) {
            size_t at = probe->m_hdr.shoff + i * probe->m_hdr.shentsize;
            fields.push_back({at, 4});                                  // sh_name
            fields.push_back({at + (is32 ? 16 : 24), is32 ? 4u : 8u});  // sh_offset
            fields.push_back({at + (is32 ? 20 : 32), is32 ? 4u : 8u});  // sh_size
            fields.push_back({at + (is32 ? 36 : 56), is32 ? 4u : 8u});  // sh_entsize
        }
        for (auto [at, len] : fields) {
            for (uint8_t flip : {0xFF, 0x80, 0x01}) {
                std::string bytes = original;
                // Flip the most significant byte: the big jumps find the bounds faults.
                size_t pos = be ? at : at + len - 1;
                bytes[pos] = static_cast<char>(bytes[pos] ^ flip);
                run(bytes, "byte " + std::to_string(pos) + " ^ " + std::to_string(flip));
                // Starting again from the original keeps each copy down to one damaged byte.
                bytes = original;
                // In the little-endian file this is the least significant byte, so the value is
                // only slightly wrong: 0x40 ^ 0x01 gives 0x41.
                bytes[at] = static_cast<char>(bytes[at] ^ flip);
                run(bytes, "byte " + std::to_string(at) + " ^ " + std::to_string(flip));
            }
        }
    }
}

}  // namespace
