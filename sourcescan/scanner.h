// The source scanner's shared values and its character input for the
// read-ahead readers.
#pragma once

#include <cstddef>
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

// Bulk ReadChar: offers the bytes ahead that the buffer already holds to
// take(bytes, count, context), which returns how many of them it consumed
// and never consumes a NUL byte (ReadChar's end); those are then taken
// exactly as that many ReadChar calls would take them. Returns the number
// taken; 0 also when nothing was offered, where the caller goes on with
// ReadChar. For a taker that never takes CR or LF, takesLineEnds false
// spares the line accounting.
using InputRunTaker = std::size_t (*)(const char* bytes, std::size_t count, void* context);
std::size_t TakeInputRun(InputRunTaker take, void* context, bool takesLineEnds = true);
