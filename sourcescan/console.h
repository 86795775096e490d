// Whole texts to standard output and standard error, each with write(2) and
// no stream in between: the program starts without iostream and locale
// set-up, and a text reaches the OS before the call returns.
#pragma once

#include <string_view>

void WriteStdout(std::string_view text);
void WriteStderr(std::string_view text);
