// Stand-in for an outside dumper. QUARRIN_FAKE_DUMPER_CASE names a case
// folder: its stdout.txt and stderr.txt go to our streams, then we exit with
// the code in its "exit" file or die by the signal in its "signal" file.
// QUARRIN_FAKE_DUMPER_RECORD names a file that receives our arguments, each
// followed by a NUL byte; "<record>.fds" receives where stdout and stderr go.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string ReadFile(const std::string& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string Where(int fd) {
    char buf[4096];
    ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* record = std::getenv("QUARRIN_FAKE_DUMPER_RECORD")) {
        std::ofstream out(record, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < argc; ++i) {
            out << argv[i];
            out.put('\0');
        }
        std::ofstream fds(std::string(record) + ".fds", std::ios::binary | std::ios::trunc);
        fds << Where(1) << '\n' << Where(2) << '\n';
    }
    const char* folder = std::getenv("QUARRIN_FAKE_DUMPER_CASE");
    if (!folder) return 125;
    const std::string base = std::string(folder) + "/";
    bool found = false;
    WriteAll(1, ReadFile(base + "stdout.txt", found));
    WriteAll(2, ReadFile(base + "stderr.txt", found));

    const std::string sig = ReadFile(base + "signal", found);
    if (found) {
        ::kill(::getpid(), std::atoi(sig.c_str()));
        ::pause();
    }
    const std::string code = ReadFile(base + "exit", found);
    return found ? std::atoi(code.c_str()) : 0;
}
