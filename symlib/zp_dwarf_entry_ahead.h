// Debugging entries decoded on a second thread ahead of a walk that reads
// them in order. An entry's decoding depends on its offset and unit alone,
// so an entry taken from here is the one the reader would have decoded
// itself; every name, node and record is still made by the reader, in its
// own order. The thread decodes the units one after the other in pieces of
// consecutive entries and keeps only a few pieces ahead of the reader.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "zp_dwarf_unit.h"
#include "zp_mem_mng.h"

class ZpEntryAhead {
public:
    // Decodes the entry at an offset of a unit with the thread's own table,
    // raising as the reader's decoding raises.
    using Decode = std::function<void(die_info&, uint32_t, const ZpEntryUnit&, ZpAbbrevTable&)>;
    static constexpr size_t kPieceEntries = 256;
    static constexpr size_t kPiecesAhead = 16;
    // Entries the reader decoded itself, kept by offset in this many slots:
    // the walk reads the same types and abstract origins again and again.
    static constexpr size_t kKeptSlots = 1024;
    static constexpr uint16_t kKeptAttrs = 8;

    ZpEntryAhead(std::vector<ZpEntryUnit> units, Decode decode);
    // Stops the thread at its next entry.
    ~ZpEntryAhead();
    ZpEntryAhead(const ZpEntryAhead&) = delete;
    ZpEntryAhead& operator=(const ZpEntryAhead&) = delete;

    // The entry at offset of the unit at unitOffset into die, as decoding
    // would fill it, when the thread has decoded it or is decoding it (then
    // it waits), or the reader kept it; false otherwise: the caller decodes
    // it, and an error there is its own. A read past the thread moves the
    // thread on after it.
    bool Take(uint32_t unitOffset, uint32_t offset, die_info& die);
    // Keeps an entry the reader decoded itself for its next read.
    void Keep(const die_info& die);

    // What the reader was given and what it decoded itself.
    size_t taken() const { return m_taken; }
    size_t missed() const { return m_missed; }

private:
    struct Entry {
        uint32_t offset = 0;
        uint32_t next = 0;
        uint32_t tag = 0;
        uint32_t abbrev = 0;  // 0: a null entry
        uint32_t firstAttr = 0;
        uint16_t attrs = 0;
        uint8_t hasChildren = 0;
    };
    struct Piece {
        size_t unit = 0;  // index in m_units
        uint32_t begin = 0, end = 0;  // first entry's offset, the last one's next
        std::vector<Entry> entries;
        std::vector<attribute> attrs;
    };
    struct Kept {
        Entry entry;  // next 0: an empty slot
        attribute attrs[kKeptAttrs];
    };
    void Run();
    // Fills a piece from the unit's offset on; false when the unit ends or
    // an entry fails there (the piece then holds the entries before it).
    bool Fill(Piece& piece, size_t unit, uint32_t from);
    static void Copy(const Entry& e, const attribute* attrs, die_info& die);
    bool FromPieces(size_t unit, uint32_t offset, die_info& die);
    Kept& Slot(uint32_t offset) { return m_kept[(offset * 0x9E3779B1u >> 7) % kKeptSlots]; }

    const std::vector<ZpEntryUnit> m_units;
    const Decode m_decode;
    ZPMemMng m_mem;  // the thread's abbreviation table lives here
    ZpAbbrevTable m_table;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Piece>> m_ready;  // in offset order, under m_lock
    // Where the thread's next piece starts; m_unit == m_units.size(): done.
    size_t m_unit = 0;
    uint32_t m_from = 0;
    // The offset the thread decodes next in the piece it fills (of m_unit).
    std::atomic<uint32_t> m_progress{0};
    std::atomic<uint64_t> m_moves{0};  // each move of the thread by the reader
    bool m_stop = false;
    // The reader's own (the reader is one thread, under its entry lock).
    std::vector<Kept> m_kept;
    size_t m_taken = 0, m_missed = 0;
    size_t m_hint = 0;  // index after the last entry taken from the front piece
    std::thread m_thread;
};
