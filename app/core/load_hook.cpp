/*
 * Lists the hook slots by readable name, each with a test that runs afresh at every query, so a
 * slot filled later drops out of the empty ones.
 */
#include "core/load_hook.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace {

std::vector<LoadHookSlot>& Slots() {
    // Made on first use, since slots list themselves from static initialisers in other files.
    static std::vector<LoadHookSlot> listed;
    return listed;
}

std::string Demangled(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

}  // namespace

const std::vector<LoadHookSlot>& LoadHookSlots() { return Slots(); }

std::vector<std::string> EmptyLoadHookSlots() {
    std::vector<std::string> empty;
    for (const LoadHookSlot& slot : Slots())
        if (!slot.filled()) empty.push_back(slot.name);
    return empty;
}

bool ListLoadHookSlot(const std::type_info& tag, std::function<bool()> filled) {
    Slots().push_back({Demangled(tag), std::move(filled)});
    // The constant result lets a static initialiser make the call.
    return true;
}
