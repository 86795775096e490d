// The source scanner's shared values and its character input for the
// read-ahead readers.
#pragma once

#include <cstdint>
#include <string>

struct TokenPosition {
    int32_t first_line = 1;
    int32_t first_column = 1;
    int32_t last_line = 1;
    int32_t last_column = 1;
};

extern int yylineno;
extern std::string token_text;
extern TokenPosition token_location;
extern int32_t directive_lineno;
extern int32_t last_code_lineno;
extern int32_t readahead_column;
extern int32_t readahead_saved_column;
extern int32_t readahead_char_count;
extern int32_t return_statement_lineno;

// Next token code; 0 at the end of the input or when a reader met it.
int ScanToken();

// Next byte (1..255), 0 at the end and for a NUL byte; counts LF into yylineno.
int ScanInput();
void ScanUnput(int c);
// ScanInput/ScanUnput with the read-ahead column accounting.
int ReadChar();
void UnreadChar(int c);
