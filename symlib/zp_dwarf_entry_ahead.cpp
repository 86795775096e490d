/*
 * Runs one worker thread that decodes debugging entries in pieces of up to 256 and hands them to a
 * single reading thread. Run fills a piece through Fill without the lock, then queues it in
 * m_ready; Take looks there through FromPieces, waits for a piece in progress, or moves the worker
 * forward. m_lock guards m_ready, m_unit, m_from and m_stop, while m_moves and m_progress are
 * atomics because Fill touches them unlocked. Entries the reader decodes itself go through Keep
 * into slots that Take tries last.
 */
#include "zp_dwarf_entry_ahead.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "zp_error.h"

ZpEntryAhead::ZpEntryAhead(std::vector<ZpEntryUnit> units, Decode decode)
    : m_units(std::move(units)), m_decode(std::move(decode)) {
    m_table.mem = &m_mem;
    if (m_units.empty() || !m_decode) return;
    m_from = m_units[0].dieOffset;
    m_progress.store(m_from, std::memory_order_relaxed);
    m_kept.resize(kKeptSlots);
    try {
        // Started last, as Run reads m_units, m_from and m_table at once. Without a running thread
        // Take returns false at its joinable test.
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {  // no thread: the reader decodes everything
    }
}

ZpEntryAhead::~ZpEntryAhead() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Set under the lock so that Run cannot test its wait condition, miss the stop and then
        // sleep through the notify.
        m_stop = true;
        m_moves.fetch_add(1, std::memory_order_relaxed);  // ends the piece being filled
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void ZpEntryAhead::Run() {
    // An error is the reader's to raise and log when it reads the entry.
    const ZpQuietRaises quiet;
    std::unique_lock<std::mutex> hold(m_lock);
    while (true) {
        m_changed.wait(hold, [&] { return m_stop || (m_unit < m_units.size() && m_ready.size() < kPiecesAhead); });
        if (m_stop) return;
        const size_t unit = m_unit;
        const uint32_t from = m_from;
        const uint64_t moves = m_moves.load(std::memory_order_relaxed);
        m_progress.store(from, std::memory_order_relaxed);
        hold.unlock();
        auto piece = std::make_unique<Piece>();
        const bool more = Fill(*piece, unit, from);
        hold.lock();
        if (m_stop) return;
        // The count was taken under the lock, so a move made at any time during Fill shows here.
        // The piece is dropped and the next one starts at the m_unit and m_from the reader set.
        if (m_moves.load(std::memory_order_relaxed) != moves) continue;  // the reader moved it meanwhile
        const uint32_t end = piece->end;
        if (!piece->entries.empty()) m_ready.push_back(std::move(piece));
        // A full piece is followed by one that starts at its end. Otherwise the thread goes to the
        // next unit, also after a failed entry, and the reader decodes the rest of that unit.
        if (more) m_from = end;
        else if (++m_unit < m_units.size()) m_from = m_units[m_unit].dieOffset;
        m_progress.store(m_from, std::memory_order_relaxed);
        m_changed.notify_all();
    }
}

bool ZpEntryAhead::Fill(Piece& piece, size_t unit, uint32_t from) {
    const ZpEntryUnit& u = m_units[unit];
    const uint64_t moves = m_moves.load(std::memory_order_relaxed);
    piece.unit = unit;
    piece.begin = piece.end = from;
    piece.entries.reserve(kPieceEntries);
    piece.attrs.reserve(kPieceEntries * 4);
    die_info die;
    uint32_t off = from;
    while (piece.entries.size() < kPieceEntries) {
        if (off >= u.end || m_moves.load(std::memory_order_relaxed) != moves) return false;
        try {
            m_decode(die, off, u, m_table);
        } catch (...) {
            return false;  // left to the reader, which meets the same error there
        }
        // An entry that does not advance would be decoded again forever.
        if (die.next_offset <= off) return false;
        Entry e;
        e.offset = off;
        e.next = die.next_offset;
        e.tag = die.tag;
        e.abbrev = die.abbrev;
        // An index, not a pointer, since attrs may move as it grows: entries with 3 and 2
        // attributes get firstAttr 0 and 3, and the next one 5.
        e.firstAttr = static_cast<uint32_t>(piece.attrs.size());
        e.attrs = static_cast<uint16_t>(die.num_attrs);
        e.hasChildren = static_cast<uint8_t>(die.has_children);
        piece.entries.push_back(e);
        piece.attrs.insert(piece.attrs.end(), die.attrs, die.attrs + die.num_attrs);
        off = die.next_offset;
        piece.end = off;
        // Take waits for an offset below this value instead of moving the thread. Relaxed order is
        // enough, as the entries themselves reach the reader through m_ready under m_lock.
        m_progress.store(off, std::memory_order_relaxed);
    }
    return true;
}

void ZpEntryAhead::Copy(const Entry& e, const attribute* attrs, die_info& die) {
    if (e.abbrev == 0) {
        std::memset(static_cast<void*>(&die), 0, sizeof die);
        die.offset = e.offset;
        die.next_offset = e.next;
        return;
    }
    die.tag = e.tag;
    die.has_children = e.hasChildren;
    die.abbrev = e.abbrev;
    die.offset = e.offset;
    die.num_attrs = e.attrs;
    std::copy_n(attrs, e.attrs, die.attrs);
    die.next_offset = e.next;
}

void ZpEntryAhead::Keep(const die_info& die) {
    // A next of 0 marks an empty slot, so an entry that does not advance is not stored; one with
    // more than 8 attributes would overrun Kept::attrs.
    if (m_kept.empty() || die.num_attrs > kKeptAttrs || die.next_offset <= die.offset) return;
    Kept& k = Slot(die.offset);
    k.entry.offset = die.offset;
    k.entry.next = die.next_offset;
    k.entry.tag = die.tag;
    k.entry.abbrev = die.abbrev;
    k.entry.attrs = static_cast<uint16_t>(die.abbrev ? die.num_attrs : 0);
    k.entry.hasChildren = static_cast<uint8_t>(die.has_children);
    std::copy_n(die.attrs, k.entry.attrs, k.attrs);
}

bool ZpEntryAhead::FromPieces(size_t unit, uint32_t offset, die_info& die) {
    for (size_t i = 0; i < m_ready.size(); ++i) {
        const Piece& p = *m_ready[i];
        if (p.unit != unit || offset < p.begin || offset >= p.end) continue;
        // A walk in order hits the hint at once: after entry 5 it is 6. Past the last entry, the
        // next read finds the following piece by binary search and drops this one.
        size_t at = i == 0 ? m_hint : p.entries.size();
        if (at >= p.entries.size() || p.entries[at].offset != offset) {
            const auto e = std::lower_bound(p.entries.begin(), p.entries.end(), offset,
                                            [](const Entry& x, uint32_t o) { return x.offset < o; });
            if (e == p.entries.end() || e->offset != offset) return false;  // inside an entry
            at = static_cast<size_t>(e - p.entries.begin());
        }
        const Entry& e = p.entries[at];
        Copy(e, p.attrs.data() + e.firstAttr, die);
        // The walk has gone past the pieces before this one.
        if (i > 0) {
            m_ready.erase(m_ready.begin(), m_ready.begin() + static_cast<std::ptrdiff_t>(i));
            m_changed.notify_all();
        }
        m_hint = at + 1;
        return true;
    }
    return false;
}

bool ZpEntryAhead::Take(uint32_t unitOffset, uint32_t offset, die_info& die) {
    if (!m_thread.joinable()) return false;
    const auto found = std::lower_bound(m_units.begin(), m_units.end(), unitOffset,
                                        [](const ZpEntryUnit& u, uint32_t o) { return u.offset < o; });
    if (found == m_units.end() || found->offset != unitOffset) {
        ++m_missed;
        return false;
    }
    const size_t unit = static_cast<size_t>(found - m_units.begin());
    std::unique_lock<std::mutex> hold(m_lock);
    while (true) {
        if (FromPieces(unit, offset, die)) {
            ++m_taken;
            return true;
        }
        if (m_stop || m_unit >= m_units.size() || unit < m_unit || (unit == m_unit && offset < m_from)) break;
        if (unit == m_unit && offset < m_progress.load(std::memory_order_relaxed)) {
            // In the piece being filled: every piece made is behind the read.
            if (!m_ready.empty()) {
                m_ready.clear();
                m_changed.notify_all();
            }
            const uint32_t f = m_from;
            const uint64_t moves = m_moves.load(std::memory_order_relaxed);
            m_changed.wait(hold, [&] {
                return m_stop || m_unit != unit || m_from != f || m_moves.load(std::memory_order_relaxed) != moves;
            });
            m_hint = 0;
            continue;
        }
        // Past the thread (a jump over a subtree, a later unit): the thread
        // goes on from there, the reader decodes this one.
        m_ready.clear();
        m_unit = unit;
        // The thread decodes this entry too, since only its decoding tells where the next one
        // starts.
        m_from = offset;
        m_moves.fetch_add(1, std::memory_order_relaxed);
        m_hint = 0;
        m_changed.notify_all();
        break;
    }
    hold.unlock();
    const Kept& k = Slot(offset);
    if (k.entry.next != 0 && k.entry.offset == offset) {
        Copy(k.entry, k.attrs, die);
        ++m_taken;
        return true;
    }
    ++m_missed;
    return false;
}
