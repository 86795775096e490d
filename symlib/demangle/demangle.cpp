// fnDemangle over the C++ runtime's demangler.
#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// The text stays ours: the caller copies it at once and never frees it.
// Flags are accepted and ignored; the runtime has no options.
extern "C" __attribute__((visibility("default"))) const char* fnDemangle(const char* name, uint32_t /*flags*/) {
    // The runtime also reads type encodings ("i" is "int"), so only
    // mangled symbol names are handed to it.
    if (!name || std::strncmp(name, "_Z", 2) != 0) return nullptr;
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !out) {
        std::free(out);
        return nullptr;
    }
    thread_local std::string buffer;
    buffer.assign(out);
    std::free(out);
    return buffer.c_str();
}
