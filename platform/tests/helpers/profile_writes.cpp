// Child for the profile tests: hands COUNT held writes of FILE to the
// writer thread and ends at once, by returning from main ("return") or by
// a straight exit after waiting for them ("straight").
#include <cstdlib>
#include <string>

#include "platform/profile.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string how = argv[1], file = argv[2];
    const int count = std::atoi(argv[3]);
    // Large enough that the last write is still on its way when main ends.
    const std::string padding(1 << 20, 'x');
    for (int i = 0; i < count; ++i) {
        platform::ProfileFile p(file);
        p.Hold();
        p.WriteString("s", "pad", padding);
        p.WriteInt("s", "n", i);
        platform::ProfileFile::ReleaseLater(std::move(p));
    }
    if (how == "straight") {
        platform::WaitForProfileWrites();
        std::_Exit(0);
    }
    return 0;
}
