// Between the option table and the rows of an options file. Rows of six
// texts (group caption, item caption, value, group, item, sub-item) are
// matched by number; files of earlier versions carry rows of three texts
// (group caption, item caption, value), matched by caption.
#pragma once

#include "project/option_catalogue.h"

#include <QString>

#include <array>
#include <vector>

using OptionRow = std::vector<QString>;
using OptionRows = std::vector<OptionRow>;

// Keys whose values earlier versions kept elsewhere.
struct RetiredOptionKey {
    int oldGroup, oldItem, group, item;
};
const std::array<RetiredOptionKey, 5>& RetiredOptionKeys();

// Every key in catalogue order; with defaults set, no rows of group 132.
// A retired key's three-text row follows the row of its current key.
OptionRows BuildOptionRows(const OptionTable& table, bool defaults);

// Stores the rows' values in the table. The first row's width decides the
// mode; rows of another width and keys outside the table are dropped.
void ApplyOptionRows(OptionTable& table, const OptionRows& rows);

// A three-text row with a retired key's or an old item's captions turned
// into the current ones (an inverted switch inverted back).
OptionRow ConvertLegacyRow(const OptionRow& row);
