// Where QUARRIN_HOSTILE_COPIES names a folder, the hostile-file tests leave
// each damaged copy they read there, with what was done to which fixture, so
// that scripts/mutation-run --tables can time every one of them through the
// programs against its clean fixture. Otherwise nothing is written.
#pragma once

#include <string>

namespace hostile {

// bytes: the damaged copy; fixture: its clean file, relative to tests/fixtures.
void KeepCopy(const std::string& bytes, const std::string& fixture, const std::string& what);

}  // namespace hostile
