// The one field joiner of every list line (CSV file and clipboard).
#pragma once

#include <QString>

#include <vector>

struct ListCsvField {
    QString text;
    bool quoted = false;  // a name cell: always in double quotes
};

// Fields joined by the separator. A quoted field doubles its inner quotes;
// a bare field is quoted only when it holds the separator, a double quote or
// a line break, so that ordinary lines stay as they are.
QString JoinListFields(const std::vector<ListCsvField>& fields, QChar separator = u',');

// "\n" line ends to CR LF and the text to the 8-bit code page of the files
// (CP932); a character the code page cannot hold becomes "?".
std::string ListTextToFileBytes(const QString& text);

// A function list's address cell of a program whose addresses carry a space
// prefix ("T:0x1234"): the text from its first "0" on, when that is not the
// first character.
QString CutToAddress(const QString& cell);
