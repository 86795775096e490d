// Child for the process tests; the first argument picks what it does.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "streams") {
        std::fputs("to stdout\n", stdout);
        std::fputs("to stderr\n", stderr);
        return 3;
    }
    if (mode == "args") {  // each argument after the mode, NUL-terminated
        for (int i = 2; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, stdout);
        return 0;
    }
    if (mode == "env") {
        const char* v = argc > 2 ? std::getenv(argv[2]) : nullptr;
        std::fputs(v ? v : "(unset)", stdout);
        return 0;
    }
    if (mode == "cwd") {
        char buf[4096];
        std::fputs(getcwd(buf, sizeof buf) ? buf : "(error)", stdout);
        return 0;
    }
    if (mode == "big") {  // more than a pipe holds, on both streams in turn
        std::string block(4096, 'o'), eblock(4096, 'e');
        for (int i = 0; i < 256; ++i) {
            std::fwrite(block.data(), 1, block.size(), stdout);
            std::fflush(stdout);
            std::fwrite(eblock.data(), 1, eblock.size(), stderr);
        }
        return 0;
    }
    if (mode == "sleep") {
        sleep(60);
        return 0;
    }
    if (mode == "signal") {
        raise(SIGTERM);
        return 0;
    }
    return 100;
}
