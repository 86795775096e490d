// Guessing and converting the character code of Japanese byte strings.
// Code numbers: 0 none/undetermined, 1 Shift-JIS, 2 JIS, 3 EUC-JP, 4 UTF-8,
// 5 ANSI (CP932 here). Stateless; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum ZepCharCode : int {
    ZEP_CHARCODE_NONE = 0,
    ZEP_CHARCODE_SJIS = 1,
    ZEP_CHARCODE_JIS = 2,
    ZEP_CHARCODE_EUCJP = 3,
    ZEP_CHARCODE_UTF8 = 4,
    ZEP_CHARCODE_ANSI = 5,
};

// 0 to 4; a length of 0 or less gives 0. Never reads byte `length` or beyond.
int DetectCharCode(const unsigned char* bytes, int length);
// Well-formed UTF-8 against errors; above 0 means UTF-8.
void ScoreUtf8(const unsigned char* bytes, int length, int& score);
int ScoreShiftJis(const unsigned char* bytes, int length);
int ScoreJis(const unsigned char* bytes, int length);
int ScoreEucJp(const unsigned char* bytes, int length);

int Utf8LeadLength(const unsigned char* bytes, int length);
int BomLength(const unsigned char* bytes, int length);
// One sequence of 1-3 bytes to a UTF-16 unit, low byte first; 2, or 0 for another count.
int Utf8SequenceToUtf16(const unsigned char* bytes, int count, unsigned char out[2]);

// Code page 65001 is UTF-8, anything else the ANSI page (CP932). Returns the
// UTF-16 units written including the terminator, 0 for an empty text.
int ConvCharCodeToSJIS(std::string_view text, std::u16string& out, unsigned codePage);
// ANSI (CP932) text to UTF-8. Returned rather than written into a caller's
// buffer of unknown size.
std::string SJIStoUTF8(std::string_view text);
// Conversion of a text in one of the numbered codes to UTF-8 and back.
std::string CharCodeToUtf8(std::string_view bytes, int charCode);
std::string Utf8ToCharCode(std::string_view utf8, int charCode);

bool IsJapaneseUi();
