// Call and use relations of the ELF/DWARF reader, variable elements, stack
// sizes from the frame information and the analysers' section images.
#include "zp_elf_dwarf.h"

void CZpElfDwarf::GetNCallInf(ZpArray<Zp_CallInf>*& out, bool) { out = nullptr; }

void CZpElfDwarf::MakeInlinedCallInf(ZpArray<Zp_CallInf>*, const ZpSymNode*) {}

bool CZpElfDwarf::GetFuncOrVarNodeAtAddr(ZpSymNode&, bool) { return false; }

bool CZpElfDwarf::GetFollowingSymNode(const ZpLabelList*, ZpSymNode&, ZpSymNode& following) {
    following.m_Id = 0;
    return false;
}

int32_t CZpElfDwarf::GetStackSizeFromLocList(uint64_t) { return 0; }

int32_t CZpElfDwarf::GetFDE(uint64_t) { return 0; }

int CZpElfDwarf::CountLoadableSections(int32_t*, int32_t*, int32_t*) { return -2121; }

int CZpElfDwarf::LoadSectionImages(MpuMemRegion*, int32_t) { return -2121; }

void CZpElfDwarf::MakeVarAccessMap() {}
