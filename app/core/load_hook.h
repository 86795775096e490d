// A function that a higher layer puts in place as it loads, for a lower one
// to call without including it. One slot per function type; give a tag where
// two hooks share a type.
#pragma once

template <class Fn, class Tag = Fn>
Fn& LoadHook() {
    static Fn fn;
    return fn;
}
