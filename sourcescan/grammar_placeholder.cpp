// Stands in for the scanner and the statement grammar until they are built:
// it consumes the input and records nothing.
#include "grammar_seam.h"

int yylineno = 1;

namespace {
std::FILE* g_input = nullptr;
}

void SetScannerInput(std::FILE* file) { g_input = file; }

bool IsScannerInputAtEnd() { return !g_input || std::feof(g_input) || std::ferror(g_input); }

int ParseStatements()
{
    if (g_input)
        while (std::fgetc(g_input) != EOF) {
        }
    return 0;
}
