// Entries decoded on a second thread ahead of the symbol walks: the reader
// gets exactly the entries it would have decoded itself, in any order of
// reads, so that the strings, nodes and records come out as before; a
// damaged entry still raises where the reader meets it, and logs there only.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/dwarf_test_util.h"
#include "support/log_capture.h"
#include "zp_dwarf_entry_ahead.h"

namespace {

// ---- the helper against a scripted decoding ----

// Entries of 8 bytes from the unit entry on; entry k's attributes say k.
// Offsets listed in failAt raise; with a gate the decoding waits for it.
struct Script {
    std::vector<ZpEntryUnit> units;
    std::vector<uint32_t> failAt;
    // The decoding of the entry at gateAt waits for Open().
    uint32_t gateAt = ~0u;
    std::mutex lock;
    std::condition_variable opened, reached;
    bool atGate = false, open = false, failed = false;
    // Waits (at most 20 s) until the thread met the gate or a failing entry.
    bool Wait(bool Script::*what) {
        std::unique_lock<std::mutex> hold(lock);
        return reached.wait_for(hold, std::chrono::seconds(20), [&] { return this->*what; });
    }

    static void Expected(uint32_t offset, die_info& die) {
        if (offset % 5 == 0) {  // a null entry, cleared as the reader clears it
            std::memset(static_cast<void*>(&die), 0, sizeof die);
            die.offset = offset;
            die.next_offset = offset + 8;
            return;
        }
        die.offset = offset;
        die.next_offset = offset + 8;
        die.abbrev = 1 + offset % 7;
        die.tag = offset * 3;
        die.has_children = offset % 2;
        die.num_attrs = 1 + offset % 4;
        for (uint32_t i = 0; i < die.num_attrs; ++i) {
            die.attrs[i] = attribute{};
            die.attrs[i].name = i + 1;
            die.attrs[i].value = uint64_t{offset} << 8 | i;
            die.attrs[i].offset = offset + i;
        }
    }
    ZpEntryAhead::Decode Decoder() {
        return [this](die_info& die, uint32_t offset, const ZpEntryUnit&, ZpAbbrevTable&) {
            if (offset == gateAt) {
                std::unique_lock<std::mutex> hold(lock);
                atGate = true;
                reached.notify_all();
                opened.wait(hold, [&] { return open; });
            }
            for (uint32_t f : failAt)
                if (offset == f) {
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        failed = true;
                    }
                    reached.notify_all();
                    ZP_SYM_RAISE(-2508);
                }
            Expected(offset, die);
        };
    }
    void Open() {
        {
            std::lock_guard<std::mutex> hold(lock);
            open = true;
        }
        opened.notify_all();
    }
};

std::vector<ZpEntryUnit> Units(std::initializer_list<std::pair<uint32_t, uint32_t>> spans) {
    std::vector<ZpEntryUnit> out;
    for (const auto& [begin, end] : spans) {
        ZpEntryUnit u;
        u.offset = begin;
        u.dieOffset = begin + 11;
        u.end = end;
        out.push_back(u);
    }
    return out;
}

bool SameEntry(const die_info& a, const die_info& b) {
    if (a.offset != b.offset || a.next_offset != b.next_offset || a.abbrev != b.abbrev || a.tag != b.tag ||
        a.has_children != b.has_children || a.num_attrs != b.num_attrs)
        return false;
    for (uint32_t i = 0; i < a.num_attrs; ++i)
        if (a.attrs[i].name != b.attrs[i].name || a.attrs[i].value != b.attrs[i].value ||
            a.attrs[i].offset != b.attrs[i].offset)
            return false;
    return true;
}

// The reader as it reads: a taken entry, else its own decoding, kept.
struct Reader {
    ZpEntryAhead& ahead;
    Script& script;
    size_t own = 0;
    bool Read(uint32_t unitOffset, uint32_t offset, die_info& die) {
        if (ahead.Take(unitOffset, offset, die)) return true;
        ++own;
        Script::Expected(offset, die);
        ahead.Keep(die);
        return false;
    }
};

struct ReadPattern {
    const char* what;
    // unit index, offset pairs, in the reader's order
    std::function<std::vector<std::pair<int, uint32_t>>(const std::vector<ZpEntryUnit>&)> reads;
};

TEST(EntriesDecodedAhead, EveryReadGetsTheEntryTheReaderWouldDecode) {
    const std::vector<ZpEntryUnit> units = Units({{0, 0x40000}, {0x40000, 0x41000}, {0x41000, 0x90000}});
    auto inOrder = [](const std::vector<ZpEntryUnit>& us) {
        std::vector<std::pair<int, uint32_t>> out;
        for (int u = 0; u < static_cast<int>(us.size()); ++u)
            for (uint32_t o = us[u].dieOffset; o < us[u].end; o += 8) out.emplace_back(u, o);
        return out;
    };
    const std::vector<ReadPattern> patterns = {
        {"every entry in order", inOrder},
        {"in order with a look back every third entry",
         [&](const std::vector<ZpEntryUnit>& us) {
             std::vector<std::pair<int, uint32_t>> out;
             for (const auto& [u, o] : inOrder(us)) {
                 out.emplace_back(u, o);
                 if (o % 24 == 3) out.emplace_back(u, us[u].dieOffset + (o * 7919u) % (o - us[u].dieOffset + 1) / 8 * 8);
             }
             return out;
         }},
        {"jumps over subtrees, far and near",
         [&](const std::vector<ZpEntryUnit>& us) {
             std::vector<std::pair<int, uint32_t>> out;
             for (int u = 0; u < static_cast<int>(us.size()); ++u)
                 for (uint32_t o = us[u].dieOffset, k = 0; o < us[u].end; ++k)
                     out.emplace_back(u, o), o += (k % 50 == 49) ? 8 * 20000 : (k % 10 == 9 ? 8 * 30 : 8);
             return out;
         }},
        {"the last unit first, then the first",
         [&](const std::vector<ZpEntryUnit>& us) {
             std::vector<std::pair<int, uint32_t>> out;
             for (int u : {2, 0})
                 for (uint32_t o = us[u].dieOffset; o < us[u].end; o += 8) out.emplace_back(u, o);
             return out;
         }},
        {"inside an entry and outside every unit",
         [&](const std::vector<ZpEntryUnit>& us) {
             std::vector<std::pair<int, uint32_t>> out;
             for (uint32_t o = us[0].dieOffset; o < us[0].dieOffset + 8 * 600; o += 8) {
                 out.emplace_back(0, o);
                 if (o % 64 == 3) out.emplace_back(0, o + 3);
             }
             out.emplace_back(-1, 0x10);
             return out;
         }},
    };
    for (const ReadPattern& p : patterns) {
        SCOPED_TRACE(p.what);
        Script script;
        ZpEntryAhead ahead(units, script.Decoder());
        Reader reader{ahead, script};
        const auto reads = p.reads(units);
        size_t n = 0;
        for (const auto& [u, offset] : reads) {
            die_info got, want;
            std::memset(static_cast<void*>(&got), 0xA5, sizeof got);
            const uint32_t unitOffset = u < 0 ? 7 : units[u].offset;
            reader.Read(unitOffset, offset, got);
            Script::Expected(offset, want);
            ASSERT_TRUE(SameEntry(got, want)) << "read " << n << " at " << std::hex << offset;
            ++n;
        }
        EXPECT_EQ(ahead.taken() + ahead.missed(), reads.size());
    }
}

// A read of an entry in the piece the thread is filling waits for the piece
// and gets the thread's entry, whole; the reads after it get theirs from
// wherever the thread then is.
TEST(EntriesDecodedAhead, AReadInThePieceBeingFilledWaitsForIt) {
    const std::vector<ZpEntryUnit> units = Units({{0, 0x20000}});
    Script script;
    script.gateAt = units[0].dieOffset + 8 * 40;
    ZpEntryAhead ahead(units, script.Decoder());
    ASSERT_TRUE(script.Wait(&Script::atGate));
    std::thread opener([&] { script.Open(); });
    Reader reader{ahead, script};
    die_info got, want;
    EXPECT_TRUE(ahead.Take(0, units[0].dieOffset + 8 * 3, got)) << "decoded before the gate, in the open piece";
    opener.join();
    Script::Expected(units[0].dieOffset + 8 * 3, want);
    EXPECT_TRUE(SameEntry(got, want));
    for (uint32_t o = units[0].dieOffset + 8 * 4; o < units[0].end; o += 8) {
        reader.Read(0, o, got);
        Script::Expected(o, want);
        ASSERT_TRUE(SameEntry(got, want)) << std::hex << o;
    }
}

// A failing entry is the reader's: the thread stops its unit there, the
// reader decodes that entry itself (and raises), later units still come.
TEST(EntriesDecodedAhead, AFailingEntryIsLeftToTheReaderAndItsUnitEndsThere) {
    const std::vector<ZpEntryUnit> units = Units({{0, 0x8000}, {0x8000, 0x10000}});
    const uint32_t bad = units[0].dieOffset + 8 * 700;
    Script script;
    script.failAt = {bad};
    TestLog log;
    ZpEntryAhead ahead(units, script.Decoder());
    ASSERT_TRUE(script.Wait(&Script::failed));
    // The entries before it wait in the thread's pieces.
    die_info die, want;
    for (uint32_t o = units[0].dieOffset; o < bad; o += 8) {
        ASSERT_TRUE(ahead.Take(0, o, die)) << std::hex << o;
        Script::Expected(o, want);
        ASSERT_TRUE(SameEntry(die, want)) << std::hex << o;
    }
    EXPECT_FALSE(ahead.Take(0, bad, die));
    EXPECT_FALSE(ahead.Take(0, bad + 8, die)) << "the thread left the rest of the unit";
    Reader reader{ahead, script};
    for (uint32_t o = units[1].dieOffset; o < units[1].end; o += 8) {
        reader.Read(units[1].offset, o, die);
        Script::Expected(o, want);
        ASSERT_TRUE(SameEntry(die, want)) << std::hex << o;
    }
    EXPECT_FALSE(log.Has("-2508")) << "the thread logs no error of its own";
}

// ---- real readers: the symbol step with and without the thread ----

// Everything the symbol step leaves that a project keeps or shows: the
// string maps in id order, the nodes, the function records.
std::string SymbolStep(const std::string& path, bool ahead) {
    const bool was = CZpElfDwarf::EntryAheadEnabled();
    CZpElfDwarf::EntryAheadEnabled() = ahead;
    ElfUnderTest t(path);
    t->PreAnalysis();
    t->StartAnalysis(false);
    CZpElfDwarf::EntryAheadEnabled() = was;
    std::ostringstream out;
    for (CZpStrIdMap* map : {&t.types, &t.names, &t.attrs, &t.paths}) {
        out << "map\n";
        for (uint64_t id : map->idList()) out << std::hex << id << ' ' << (map->IdToStr(id) ? map->IdToStr(id) : "-") << '\n';
    }
    for (const auto& [id, n] : t->SymNodes())
        out << std::hex << id << ' ' << int(n.kind) << ' ' << n.nameId << ' ' << n.typeId << ' ' << n.attrId << ' '
            << n.address << ' ' << n.size << ' ' << n.space << '\n';
    for (const auto& [id, f] : t->m_fncInfMap)
        if (f) out << "f " << std::hex << id << ' ' << f->address << ' ' << f->size << ' ' << f->params.size() << ' '
                   << f->locals.size() << '\n';
    return out.str();
}

TEST(EntriesDecodedAhead, TheSymbolStepMakesTheSameStringsNodesAndRecords) {
    for (const char* rel : {"arm/thumb-c-O2.elf", "arm/thumb-be-cpp-O2.elf", "a64/cpp-O2.elf", "x86_64/c-O2.elf",
                            "inlinecall/thumb/inlinecall.elf", "inlinecopy/inlinecopy.elf",
                            "arm/thumb-c-O0-dwarf2.elf"}) {
        SCOPED_TRACE(rel);
        const std::string path = std::string(QUARRIN_FIXTURES) + "/" + rel;
        const std::string inPlace = SymbolStep(path, false);
        EXPECT_GT(inPlace.size(), 1000u);
        EXPECT_EQ(SymbolStep(path, true), inPlace);
    }
}

// Damaged entries: the same error from the symbol step with the thread as
// without it, and the error logged once, by the reader.
TEST(EntriesDecodedAhead, ADamagedEntryRaisesTheSameErrorOnce) {
    const char* fixture = "arm/thumb-c-O2.elf";
    const std::string original = ReadAll(std::string(QUARRIN_FIXTURES) + "/" + fixture);
    ElfUnderTest probe(std::string(QUARRIN_FIXTURES) + "/" + fixture);
    probe->PreAnalysis();
    const ZpSecLoc info = probe->m_dwarfSections.at(".debug_info");
    int raised = 0;
    for (uint64_t at = 40; at < info.size; at += info.size / 23) {
        SCOPED_TRACE(at);
        std::string bytes = original;
        bytes[info.offset + at] = static_cast<char>(0xFF);
        bytes[info.offset + at + 1] = static_cast<char>(0x7F);
        int codes[2] = {};
        size_t errorLines[2] = {};
        for (int ahead = 0; ahead < 2; ++ahead) {
            WrittenElf w(bytes);
            TestLog log;
            CZpElfDwarf::EntryAheadEnabled() = ahead == 1;
            codes[ahead] = CodeOf([&] {
                w->PreAnalysis();
                w->StartAnalysis(false);
            });
            CZpElfDwarf::EntryAheadEnabled() = true;
            for (const std::string& l : log.lines) errorLines[ahead] += l.find("[SYM] Error") != std::string::npos;
        }
        EXPECT_EQ(codes[1], codes[0]);
        EXPECT_EQ(errorLines[1], errorLines[0]);
        raised += codes[0] != 0;
    }
    EXPECT_GT(raised, 0) << "some damage reaches the entries";
}

}  // namespace
