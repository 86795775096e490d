#include "tests/support/hostile_copies.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

namespace hostile {

void KeepCopy(const std::string& bytes, const std::string& fixture, const std::string& what) {
    const char* folder = std::getenv("QUARRIN_HOSTILE_COPIES");
    if (!folder || !*folder) return;
    static std::atomic<int> next{0};
    // Two test programs may write into one folder: the process id keeps the names apart.
    const std::string name = std::to_string(getpid()) + "-" + std::to_string(next++) + ".copy";
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << bytes;
    std::string line = name + "\t" + fixture + "\t" + what;
    for (char& c : line)
        if (c == '\n') c = ' ';
    line += '\n';
    // One appended write per line, so that lines of two programs never mix.
    const int fd = open((std::string(folder) + "/copies.tsv").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t n = write(fd, line.data(), line.size());
    close(fd);
}

}  // namespace hostile
