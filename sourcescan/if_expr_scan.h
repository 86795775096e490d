// Between the evaluator's parser and its scanner.
#pragma once

#include <string>

int ScanIfToken();
// Keeps an identifier's text for the parser's value stack; the number is its index.
int IfExprKeepName(const char* text);
// Runs the parser over the text with a fresh scanner state.
int IfExprScanText(const std::string& text, int (*parse)());
