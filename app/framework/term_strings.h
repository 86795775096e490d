// Texts of the string table by number, and the product's .NET wording.
#pragma once

class QString;

// The text of a string resource, or an empty text for an unknown id.
QString LoadResString(unsigned id);
bool HasResString(unsigned id);

// Replaces 9019 by 9020, 9021 by 9022 and 9094 by 9095, in that order;
// true when anything was replaced.
bool ApplyTermSwap(QString& text);

// LoadResString followed by ApplyTermSwap.
QString LoadTermString(unsigned id);

// Opens the compiled-in resource tables (string table, menus) once.
void InitQuarrinResources();
