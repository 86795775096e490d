// Loading of our demangler library. Only the copy in the program's own
// folder is loaded: a library planted in the working folder or on the
// library search path must never run.
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "platform/paths.h"
#include "zp_obj_module_format.h"

namespace {

using DemangleFn = const char* (*)(const char*, uint32_t);

struct DemanglerState {
    std::once_flag once;
    std::string folder;  // empty: the program's folder
    bool useProgramFolder = true;
    DemangleFn fn = nullptr;
};

DemanglerState& State(bool reset = false) {
    static std::unique_ptr<DemanglerState> state = std::make_unique<DemanglerState>();
    if (reset) state = std::make_unique<DemanglerState>();
    return *state;
}

void Load(DemanglerState& s) {
    const std::filesystem::path folder = s.useProgramFolder ? platform::ProgramFolder() : std::filesystem::path(s.folder);
    if (folder.empty() || !folder.is_absolute()) return;
    const std::filesystem::path file = folder / "libdemangle.so";
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    s.fn = reinterpret_cast<DemangleFn>(dlsym(handle, "fnDemangle"));
}

}  // namespace

void ResetDemanglerForTest(const std::string& folder) {
    DemanglerState& s = State(true);
    s.folder = folder;
    s.useProgramFolder = false;
}

const char* LoadDemangler(const char* name, uint32_t flags) {
    DemanglerState& s = State();
    std::call_once(s.once, Load, std::ref(s));
    return s.fn && name ? s.fn(name, flags) : nullptr;
}

std::string DemangleText(const char* name, uint32_t flags) {
    if (const char* t = LoadDemangler(name, flags)) return t;
    return name ? name : "";
}

ZpDemangled DemangleToString(const char* name, uint32_t flags) {
    ZpDemangled r;
    if (const char* t = LoadDemangler(name, flags)) {
        r.text = t;
        r.demangled = true;
    } else if (name) {
        r.text = name;
    }
    return r;
}
