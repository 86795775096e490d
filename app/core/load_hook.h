// A function of a higher layer, for a lower one to call without including it:
// the program's registration (RegisterQuarrinParts) puts each in place. One
// slot per function type; give a tag where two hooks share a type. Every slot
// a loaded library names is listed from the moment it loads, so that a
// program can tell one nobody filled.
#pragma once

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

struct LoadHookSlot {
    std::string name;  // the slot's tag type
    std::function<bool()> filled;
};
// The slots of the loaded libraries.
const std::vector<LoadHookSlot>& LoadHookSlots();
bool ListLoadHookSlot(const std::type_info& tag, std::function<bool()> filled);
// The names of the listed slots nobody filled.
std::vector<std::string> EmptyLoadHookSlots();

template <class Fn, class Tag = Fn>
Fn& LoadHook();

template <class Fn, class Tag>
struct LoadHookListing {
    // The slot itself is made as its library loads, before anything the
    // program makes later, so that it is gone only after them at the exit.
    static inline const bool listed =
        (LoadHook<Fn, Tag>(), ListLoadHookSlot(typeid(Tag), [] { return static_cast<bool>(LoadHook<Fn, Tag>()); }));
};

template <class Fn, class Tag>
Fn& LoadHook() {
    (void)LoadHookListing<Fn, Tag>::listed;
    static Fn fn;
    return fn;
}
