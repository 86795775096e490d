// The program put together: every slot a layer leaves for a higher one to
// fill (the load hooks, the frame's default services, the view rows) is
// filled here, by plain calls, in one place. main() and the tests' main call
// RegisterQuarrinParts() once, before anything else runs.
#pragma once

#include "core/frame_services.h"

void RegisterQuarrinParts();

// The shell's frame services: its dialogs and the program objects
// (shell/frame_services.cpp).
FrameServices ShellFrameServices();
