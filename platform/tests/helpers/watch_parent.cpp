// "parent": starts "child <our pid>" and prints "child <its pid>", then waits
// to be killed. "child <pid>": watches that parent, prints "watching", waits.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ipc.h"
#include "platform/paths.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "parent") {
        platform::ProcessOptions o;
        o.out = platform::Output::ToInherit();
        o.err = platform::Output::ToDiscard();
        auto child = platform::Process::Start(
            {platform::ProgramPath().string(), "child", std::to_string(getpid())}, o);
        std::printf("child %d\n", static_cast<int>(child.pid()));
        std::fflush(stdout);
        for (;;) pause();
    }
    if (mode == "child" && argc > 2) {
        if (!platform::WatchParent(static_cast<pid_t>(std::atoi(argv[2])), SIGKILL)) return 2;
        std::puts("watching");
        std::fflush(stdout);
        sleep(30);  // the test fails if we get this far
        return 1;
    }
    return 100;
}
