// What the analyser calls of the scanner and the statement grammar.
#pragma once

#include <cstdio>

extern int yylineno;

void SetScannerInput(std::FILE* file);
bool IsScannerInputAtEnd();
int ParseStatements();
