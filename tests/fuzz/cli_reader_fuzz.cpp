// The CLI reader from a whole PE file: frame, image, heaps, tables, type
// model, member nodes, the IL pass, every blob through the decoders and the
// text of every row. Seeds: tests/fixtures/cs/*.exe and *.dll; kept inputs
// in cli_reader_corpus/, replayed by symlib_tests.
#include "symlib/tests/support/cli_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cli_test::RunPeFile(data, size);
    return 0;
}
