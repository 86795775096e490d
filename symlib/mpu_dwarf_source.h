// What the code analysers ask of the reader's debugging information beyond
// MpuReader: frame sizes, exact node look-ups and a function's end. The
// ELF/DWARF reader implements it; an analyser given another reader goes on
// without (sizes 0, no node).
#pragma once

#include <cstdint>

#include "mpu_reader.h"

class MpuDwarfSource {
public:
    virtual ~MpuDwarfSource() = default;
    // Largest frame-base offset of the function's location list; 0 unknown.
    virtual int32_t GetStackSizeFromLocList(uint64_t functionId) = 0;
    // Largest CFA offset of the frame description starting at the address.
    virtual int32_t GetFDE(uint64_t address) = 0;
    // The node starting exactly at node.address; function: only functions.
    virtual bool GetFuncOrVarNodeAtAddr(ZpSymNode& node, bool function) = 0;
    // The function's own node in the list and the first node after its code.
    virtual bool GetFollowingSymNode(const ZpLabelList* labels, ZpSymNode& function, ZpSymNode& following) = 0;
};
