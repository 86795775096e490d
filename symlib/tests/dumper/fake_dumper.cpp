// Stand-in for an outside dumper. QUARRIN_FAKE_DUMPER_CASE names a case
// folder: its stdout.txt and stderr.txt go to our streams, then we exit with
// the code in its "exit" file or die by the signal in its "signal" file.
// QUARRIN_FAKE_DUMPER_RECORD names a file that receives our arguments, each
// followed by a NUL byte; "<record>.fds" receives where stdout and stderr go.
// QUARRIN_FAKE_DUMPER_CHUNK "N,U" writes stdout in pieces of N bytes with a
// pause of U microseconds after each, as a dumper that is still working.
// Asked for no instruction bytes, we print stdout-nobytes.txt where the case
// has one.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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

void WriteAll(int fd, const std::string& bytes, size_t piece = 0, unsigned pause = 0) {
    if (piece == 0) piece = bytes.size();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, std::min(piece, bytes.size() - done));
        if (n <= 0) return;
        done += static_cast<size_t>(n);
        if (pause) ::usleep(pause);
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
    size_t piece = 0;
    unsigned pause = 0;
    if (const char* chunk = std::getenv("QUARRIN_FAKE_DUMPER_CHUNK")) {
        char* end = nullptr;
        piece = std::strtoul(chunk, &end, 10);
        if (end && *end == ',') pause = static_cast<unsigned>(std::strtoul(end + 1, nullptr, 10));
    }
    std::string out = ReadFile(base + "stdout.txt", found);
    if (std::find_if(argv + 1, argv + argc, [](const char* a) { return std::string(a) == "--no-show-raw-insn"; }) !=
        argv + argc) {
        bool noBytes = false;
        std::string other = ReadFile(base + "stdout-nobytes.txt", noBytes);
        if (noBytes) out = std::move(other);
    }
    WriteAll(1, out, piece, pause);
    WriteAll(2, ReadFile(base + "stderr.txt", found));

    const std::string sig = ReadFile(base + "signal", found);
    if (found) {
        // A sanitizer build catches SIGSEGV itself and exits instead of dying by it.
        ::signal(std::atoi(sig.c_str()), SIG_DFL);
        ::kill(::getpid(), std::atoi(sig.c_str()));
        ::pause();
    }
    const std::string code = ReadFile(base + "exit", found);
    return found ? std::atoi(code.c_str()) : 0;
}
