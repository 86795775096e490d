// Program memory image: the loadable sections at their link addresses, read
// and written by the analysers and simulators, and the simulated stack.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "mpu.h"
#include "mpu_reader.h"

// One loadable section, filled by the reader.
struct MpuMemRegion {
    int32_t secIndex = 0;  // 0 for the stack
    uint32_t flags = 0;    // 1 writable, 2 allocated, 4 executable
    const ZpLabelList* labels = nullptr;
    const ZpMappingSymList* mappingSyms = nullptr;
    uint8_t* image = nullptr;
    uint32_t size = 0;
    uint64_t address = 0;
};

// Access types of the reads and writes.
enum MpuAccess : int {
    MPU_ACCESS_ANY = 0,   // executable images first, then data images
    MPU_ACCESS_CODE = 1,  // executable images only
    MPU_ACCESS_DATA = 2,  // data images only
};

class MpuMemory {
public:
    explicit MpuMemory(MpuReader* reader);
    ~MpuMemory();
    MpuMemory(const MpuMemory&) = delete;
    MpuMemory& operator=(const MpuMemory&) = delete;

    // Loads the sections once; later calls only change the code byte order.
    int Build(bool codeBigEndian);
    // Places the stack in the first gap strictly larger than the stack (or
    // above the last section). With holdEntrySp the gap must strictly hold
    // everything up to the entry stack pointer, (base + size) * 5 / 4, which
    // must not pass 0xFFFFFFFF. 0 or -2157.
    int MakeStack(uint64_t& base, uint32_t size, bool holdEntrySp = false);

    MpuMemRegion* FindRegion(const Zp_Addr& address);
    bool IsWritableAddr(uint64_t address) const;

    int Read8(uint64_t address, uint8_t& value, int type) const;
    int Read16(uint64_t address, uint16_t& value, int type) const;
    // Reads the aligned word holding the address.
    int Read32(uint64_t address, uint32_t& value, int type) const;
    int Read64(uint64_t address, uint64_t& value, int type) const;
    int Write8(uint64_t address, uint8_t value, int type);
    int Write16(uint64_t address, uint16_t value, int type);
    int Write32(uint64_t address, uint32_t value, int type);
    int Write64(uint64_t address, uint64_t value, int type);
    int SwapByte(uint64_t address, uint8_t newByte, uint8_t& oldByte);

    // Puts back every page of the data images written since the last call,
    // so that each caller starts from the image as the first call found it.
    // Costs the pages written, never the size of an image.
    void RewindWrites();

    MpuReader* m_reader = nullptr;
    bool m_is64Bit = false;
    bool m_bigEndian = false;
    bool m_codeBigEndian = false;
    std::vector<MpuMemRegion> m_regions;
    int32_t m_nMemcnt = 0;
    std::vector<MpuMemRegion*> m_execRegions;
    int32_t exec_num = 0;
    std::vector<MpuMemRegion*> m_dataRegions;
    int32_t m_dataCount = 0;
    std::unique_ptr<MpuMemRegion> m_stack;
    std::vector<MpuMemRegion*> m_writeRegions;
    int32_t writeMemcnt = 0;

private:
    const MpuMemRegion* FindForRead(uint64_t address, uint32_t width, int type) const;
    int ReadBytes(uint64_t address, uint32_t width, uint64_t& value, int type) const;
    int WriteBytes(uint64_t address, uint32_t width, uint64_t value, int type);

    void KeepPages(const MpuMemRegion& region, uint64_t offset, uint32_t width);

    bool m_loaded = false;
    void FreeStackImage();
    // Mapped, not allocated: its pages are zero until written, and a
    // simulation writes only the few at the stack pointer.
    uint8_t* m_stackImage = nullptr;
    size_t m_stackBytes = 0;
    // Bytes of each page (region, page number) before its first write since
    // the last rewind; kept only once a rewind was asked for.
    bool m_keeping = false;
    std::map<std::pair<const MpuMemRegion*, uint64_t>, std::vector<uint8_t>> m_keptPages;
};
