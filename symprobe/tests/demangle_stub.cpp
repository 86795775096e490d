// A stand-in demangler for the self-test: right for every name but two.
#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" __attribute__((visibility("default"))) const char* fnDemangle(const char* name, uint32_t) {
    if (std::strcmp(name, "_Z1fv") == 0) return "wrong()";
    if (std::strcmp(name, "_ZTI7a_class") == 0) return nullptr;
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    thread_local std::string buffer;
    buffer = out ? out : "";
    std::free(out);
    return buffer.c_str();
}
