// Child for the heap tests: a static object the end may leave to the
// system; "leave" says the end has come before main returns.
#include <cstdio>
#include <string>

#include "platform/heap.h"

namespace {

struct Owner {
    ~Owner() { std::fputs("freed", stdout); }
};

}  // namespace

int main(int argc, char** argv) {
    static const platform::LeftToExit<Owner> owner;
    (void)*owner;
    if (argc > 1 && std::string(argv[1]) == "leave") platform::LeaveHeapToExit();
    return 0;
}
