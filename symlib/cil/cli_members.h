// Member building of the CLI model (members of CSharp::CLI, cli_image.h).
#pragma once

#include "cil/cli_texts.h"

namespace CSharp {

// The platform's debug-output call: one text per generic class instance.
// Normal builds have no sink; tests may set one.
extern void (*g_DebugOutput)(const char* text);
void DebugOutput(const char* text);

}  // namespace CSharp
