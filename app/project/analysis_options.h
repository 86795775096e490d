// The comparison switches and display flags the symbol library takes from
// the options, and the file information text that notices a rebuilt object.
#pragma once

class QString;

// Hands options 176/180 and 176/820 with their sub-items to the library's
// disassembly and symbol comparison switches.
void ApplyAnalysisOptions();

// Bit 0: 177/393, bit 1: 177/397, bit 2: 177/398 ("True" each).
int AnalysisDisplayFlags();

// "YYYY/MM/DD hh:mm:ss <size>byte" of the file's modification time in local
// time. Throws std::filesystem::filesystem_error naming the file when it
// cannot be examined.
QString FormatFileStatus(const QString& path);
