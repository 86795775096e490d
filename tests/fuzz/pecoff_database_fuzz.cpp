// A saved database of the PDB-paired App fixture with one file replaced by
// the input (its first byte picks the file): the reader either loads it or
// analyses afresh, and then answers as the fresh analysis did.
#include "tests/fuzz/pecoff_fuzz_inputs.h"

#include <cstdlib>

#ifndef QUARRIN_FIXTURES
#error "QUARRIN_FIXTURES names the fixture folder"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const pecoff_fuzz::SavedDatabase db(std::string(QUARRIN_FIXTURES) + "/cs/pdb/App.exe",
                                               std::string(QUARRIN_FIXTURES) + "/cs/pdb/App.pdb");
    if (!pecoff_fuzz::RunMutatedDatabase(db, data, size)) std::abort();
    return 0;
}
