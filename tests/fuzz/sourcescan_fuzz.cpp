// SourceScan through the entry its main calls: a source text and, after the
// first NUL byte, a macro file (without one, no macro file is given). It
// must end in its error message and exit status or in its records. Seeds:
// the C and C++ fixture sources with the macro files beside them (made by
// make-sourcescan-seeds.sh); kept inputs in sourcescan_corpus/.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "grammar_state.h"
#include "sourcescan_main.h"

namespace {

const std::string& Folder() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/sourcescan_fuzzXXXXXX";
        const char* dir = mkdtemp(tmpl);
        if (!dir) std::abort();
        return std::string(dir);
    }();
    return path;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The records go to standard output; only the fuzzer's own lines matter.
    static const bool quiet = [] {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1);
        return true;
    }();
    (void)quiet;
    const void* nul = size ? std::memchr(data, 0, size) : nullptr;
    const size_t source = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : size;
    const std::string sourcePath = Folder() + "/in.c";
    const std::string macroPath = Folder() + "/in.macro";
    if (!WriteFile(sourcePath, data, source)) return 0;
    std::vector<const char*> argv{"sourcescan", sourcePath.c_str()};
    if (nul) {
        if (!WriteFile(macroPath, data + source + 1, size - source - 1)) return 0;
        argv.push_back("-macro");
        argv.push_back(macroPath.c_str());
    }
    ResetGrammarStateForTest();
    SourceScanMain(static_cast<int>(argv.size()), argv.data());
    std::fflush(stdout);
    return 0;
}
