// The ELF reader's symbol database: the saved tables of an unchanged file.
#include "zp_elf_dwarf.h"

bool CZpElfDwarf::LoadSavedDatabase() { return false; }
