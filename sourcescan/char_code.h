// Guesses the Japanese encoding of a source so the readers never take a byte
// inside a double-byte character for a delimiter.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

enum CharCode : int {
    kCharCodeNone = 0,
    kCharCodeShiftJis = 1,
    kCharCodeJis = 2,
    kCharCodeEucJp = 3,
    kCharCodeUtf8 = 4,
};

// Scores of one line: Shift-JIS, JIS, EUC-JP, UTF-8.
using CharCodeScores = std::array<int32_t, 4>;

CharCodeScores ScoreCharCodes(const std::string& line);
int32_t ScoreUtf8Line(const unsigned char* bytes, std::size_t length);
int DecideCharCode(const CharCodeScores& sums);

// Throws MyException 15 with the path when the file cannot be opened.
int DetectFileCharCode(const std::string& path);

// The readers walk 8-bit text: a UTF-16 or UTF-32 source would read as NULs
// and stray bytes, and give no records with no word. Throws MyException 81
// with the path for one that begins with a byte-order mark, or whose first
// 4 KB are a fifth or more zero bytes; a file that cannot be opened is left
// to the readers' own error.
void RefuseWideSource(const std::string& path);
