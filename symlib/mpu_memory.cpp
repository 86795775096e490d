#include "mpu_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>

#include <boost/format.hpp>

namespace {

constexpr int kReadError = -2157;
constexpr int kWriteError = -2158;
constexpr uint64_t kMax64 = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kPageSize = 4096;

// All width bytes at address lie in the region; an access that would run
// past 2^64 lies in none.
bool RegionHolds(const MpuMemRegion& region, uint64_t address, uint32_t width) {
    if (!region.image || width == 0 || address < region.address) return false;
    if (width - 1 > kMax64 - address) return false;
    uint64_t offset = address - region.address;
    return offset <= region.size && region.size - offset >= width;
}

uint64_t SaturatedEnd(uint64_t address, uint64_t size) {
    return size > kMax64 - address ? kMax64 : address + size;
}

void Print(const boost::format& text) {
    std::fputs(boost::str(text).c_str(), stdout);
}

}  // namespace

MpuMemory::MpuMemory(MpuReader* reader) : m_reader(reader) {
    if (reader) {
        m_bigEndian = m_codeBigEndian = reader->IsBigEndian();
        m_is64Bit = reader->GetElfClass() != 1;
    }
}

MpuMemory::~MpuMemory() { FreeStackImage(); }

void MpuMemory::FreeStackImage() {
    if (m_stackImage) ::munmap(m_stackImage, m_stackBytes);
    m_stackImage = nullptr;
    m_stackBytes = 0;
}

int MpuMemory::Build(bool codeBigEndian) {
    m_codeBigEndian = codeBigEndian;
    if (m_loaded || !m_reader) return 0;

    int32_t total = 0, exec = 0, writable = 0;
    if (m_reader->CountLoadableSections(&total, &exec, &writable) != 0 || total <= 0 || exec <= 0) return 0;

    m_regions.assign(static_cast<size_t>(total), MpuMemRegion{});
    m_loaded = true;
    if (G_trace & 2)
        Print(boost::format("m_nMemcnt=%d exec_num=%d writeMemcnt=%d\n") % total % exec % writable);

    if (m_reader->LoadSectionImages(m_regions.data(), total) != 0) {
        // A half-loaded image would answer some reads and not others.
        m_regions.clear();
        return 0;
    }
    m_nMemcnt = total;

    const size_t execMax = static_cast<size_t>(exec);
    const size_t dataMax = total > exec ? static_cast<size_t>(total - exec) : 0;
    const size_t writeMax = writable > 0 ? static_cast<size_t>(writable) : 0;
    for (MpuMemRegion& region : m_regions) {
        if (region.flags & 4) {
            if (m_execRegions.size() < execMax) m_execRegions.push_back(&region);
        } else if (m_dataRegions.size() < dataMax) {
            m_dataRegions.push_back(&region);
        }
        if ((region.flags & 1) && m_writeRegions.size() < writeMax) m_writeRegions.push_back(&region);
    }
    exec_num = static_cast<int32_t>(m_execRegions.size());
    m_dataCount = static_cast<int32_t>(m_dataRegions.size());
    writeMemcnt = static_cast<int32_t>(m_writeRegions.size());
    return 0;
}

int MpuMemory::MakeStack(uint64_t& base, uint32_t size, bool holdEntrySp) {
    if (m_regions.empty()) return kReadError;

    std::vector<const MpuMemRegion*> order;
    order.reserve(m_regions.size());
    for (const MpuMemRegion& region : m_regions) order.push_back(&region);
    std::sort(order.begin(), order.end(), [](const MpuMemRegion* a, const MpuMemRegion* b) {
        if (a->address != b->address) return a->address < b->address;
        return a->size > b->size;
    });

    // End of what the stack needs from c on: the stack itself, or up to the
    // entry stack pointer, which lies a quarter of the stack bottom above it.
    auto needEnd = [&](uint64_t c) {
        uint64_t bottom = SaturatedEnd(c, size);
        return holdEntrySp ? SaturatedEnd(bottom, bottom / 4) : bottom;
    };

    uint64_t c = 0;
    bool found = false;
    for (const MpuMemRegion* region : order) {
        if (G_trace & 2)
            Print(boost::format("secidx=%d secadr=0x%llx size=0x%x secadr+size=0x%llx\n") % region->secIndex %
                  region->address % region->size % (region->address + region->size));
        if (c < region->address && region->address - c > needEnd(c) - c) {
            found = true;
            break;
        }
        c = std::max(c, SaturatedEnd(region->address, region->size));
    }
    if ((!found || holdEntrySp) && needEnd(c) > 0xFFFFFFFFull) return kReadError;

    void* image = nullptr;
    if (size > 0) {
        image = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (image == MAP_FAILED) return kReadError;
    }
    FreeStackImage();
    m_stackImage = static_cast<uint8_t*>(image);
    m_stackBytes = size;
    m_stack = std::make_unique<MpuMemRegion>();
    m_stack->secIndex = 0;
    m_stack->flags = 3;
    m_stack->address = c;
    m_stack->size = size;
    m_stack->image = m_stackImage;
    base = c;
    return 0;
}

MpuMemRegion* MpuMemory::FindRegion(const Zp_Addr& address) {
    for (MpuMemRegion* region : m_execRegions) {
        if (address.space == 0) {
            if (RegionHolds(*region, address.address, 1)) return region;
        } else if (region->secIndex == address.space) {
            return region;
        }
    }
    return nullptr;
}

bool MpuMemory::IsWritableAddr(uint64_t address) const {
    for (const MpuMemRegion* region : m_writeRegions)
        if (RegionHolds(*region, address, 1)) return true;
    return false;
}

const MpuMemRegion* MpuMemory::FindForRead(uint64_t address, uint32_t width, int type) const {
    if (type == MPU_ACCESS_ANY || type == MPU_ACCESS_CODE)
        for (const MpuMemRegion* region : m_execRegions)
            if (RegionHolds(*region, address, width)) return region;
    if (type == MPU_ACCESS_ANY || type == MPU_ACCESS_DATA)
        for (const MpuMemRegion* region : m_dataRegions)
            if (RegionHolds(*region, address, width)) return region;
    return nullptr;
}

int MpuMemory::ReadBytes(uint64_t address, uint32_t width, uint64_t& value, int type) const {
    value = 0;
    if (type != MPU_ACCESS_ANY && type != MPU_ACCESS_CODE && type != MPU_ACCESS_DATA) return kReadError;
    const MpuMemRegion* region = FindForRead(address, width, type);
    if (!region) return kReadError;
    const uint8_t* p = region->image + (address - region->address);
    uint64_t v = 0;
    for (uint32_t i = 0; i < width; ++i) {
        uint32_t at = m_bigEndian ? i : width - 1 - i;
        v = (v << 8) | p[at];
    }
    value = v;
    return 0;
}

int MpuMemory::WriteBytes(uint64_t address, uint32_t width, uint64_t value, int type) {
    if (type != MPU_ACCESS_ANY && type != MPU_ACCESS_CODE && type != MPU_ACCESS_DATA) return kWriteError;
    if (type != MPU_ACCESS_CODE) {
        for (MpuMemRegion* region : m_dataRegions) {
            if (!RegionHolds(*region, address, width)) continue;
            if (m_keeping) KeepPages(*region, address - region->address, width);
            uint8_t* p = region->image + (address - region->address);
            for (uint32_t i = 0; i < width; ++i) {
                uint32_t at = m_bigEndian ? width - 1 - i : i;
                p[at] = static_cast<uint8_t>(value >> (8 * i));
            }
            return 0;
        }
        if (type == MPU_ACCESS_DATA) return kWriteError;
    }
    // Code is never changed, but a store into it is not an error.
    for (const MpuMemRegion* region : m_execRegions)
        if (RegionHolds(*region, address, width)) return 0;
    return kWriteError;
}

void MpuMemory::KeepPages(const MpuMemRegion& region, uint64_t offset, uint32_t width) {
    for (uint64_t page = offset / kPageSize; page <= (offset + width - 1) / kPageSize; ++page) {
        auto [at, fresh] = m_keptPages.try_emplace({&region, page});
        if (!fresh) continue;
        const uint64_t from = page * kPageSize, to = std::min<uint64_t>(from + kPageSize, region.size);
        at->second.assign(region.image + from, region.image + to);
    }
}

void MpuMemory::RewindWrites() {
    for (auto& [key, bytes] : m_keptPages)
        std::copy(bytes.begin(), bytes.end(), key.first->image + key.second * kPageSize);
    m_keptPages.clear();
    m_keeping = true;
}

int MpuMemory::Read8(uint64_t address, uint8_t& value, int type) const {
    uint64_t v;
    int rc = ReadBytes(address, 1, v, type);
    value = static_cast<uint8_t>(v);
    return rc;
}

int MpuMemory::Read16(uint64_t address, uint16_t& value, int type) const {
    uint64_t v;
    int rc = ReadBytes(address, 2, v, type);
    value = static_cast<uint16_t>(v);
    return rc;
}

int MpuMemory::Read32(uint64_t address, uint32_t& value, int type) const {
    uint64_t v;
    int rc = ReadBytes(address & ~uint64_t{3}, 4, v, type);
    value = static_cast<uint32_t>(v);
    return rc;
}

int MpuMemory::Read64(uint64_t address, uint64_t& value, int type) const {
    return ReadBytes(address, 8, value, type);
}

int MpuMemory::Write8(uint64_t address, uint8_t value, int type) { return WriteBytes(address, 1, value, type); }
int MpuMemory::Write16(uint64_t address, uint16_t value, int type) { return WriteBytes(address, 2, value, type); }
int MpuMemory::Write32(uint64_t address, uint32_t value, int type) { return WriteBytes(address, 4, value, type); }
int MpuMemory::Write64(uint64_t address, uint64_t value, int type) { return WriteBytes(address, 8, value, type); }

int MpuMemory::SwapByte(uint64_t address, uint8_t newByte, uint8_t& oldByte) {
    if (Read8(address, oldByte, MPU_ACCESS_ANY) != 0) return kReadError;
    return Write8(address, newByte, MPU_ACCESS_ANY);
}
