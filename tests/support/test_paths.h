#pragma once
// The folders a test program reads. They are compiled into one small file per
// program (<program>_paths.cpp, written by quarrin_test_dir) rather than into
// every compile line: an absolute path in a definition would make each clone of
// the tree compile every test file again, since ccache hashes the definitions.
// Every test file gets this header through -include.

namespace quarrin_test_paths {
const char* Fixtures();    // tests/fixtures of the source tree
const char* TestData();    // the test program's own folder
const char* BinDir();      // the build's bin folder (the programs under test)
const char* TestOutput();  // the build's test-output folder (pictures, reports)
const char* BuildDir();    // the build folder
const char* SourceDir();   // the source tree
}  // namespace quarrin_test_paths

#define QUARRIN_FIXTURES (::quarrin_test_paths::Fixtures())
#define QUARRIN_TEST_DATA (::quarrin_test_paths::TestData())
#define QUARRIN_BIN_DIR (::quarrin_test_paths::BinDir())
#define QUARRIN_TEST_OUTPUT (::quarrin_test_paths::TestOutput())
