// The runs of the program and its entry after the start-up steps.
#pragma once

#include "zp_error.h"

int RunSingleFile();
int RunTwoFileCompare();
// "ZpError %d: %s \n" with the code and the library's text for it.
void PrintLibraryError(const ZEPSymLibException& e);
// Parse and dispatch; the result is the exit code (-1 for a library error).
int ProbeMain(int argc, char** argv);
