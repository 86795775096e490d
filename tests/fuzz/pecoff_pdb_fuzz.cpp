// The PE reader with a portable PDB beside the assembly: analysis, then the
// source, line, declaration and listing queries. Input: a 32-bit length, the
// assembly, then the PDB; seeds: tests/fixtures/cs/pdb pairs made by
// make-pecoff-pdb-seeds.sh; kept inputs replayed by symlib_tests.
#include "tests/fuzz/pecoff_fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pecoff_fuzz::RunPeWithPdb(data, size);
    return 0;
}
