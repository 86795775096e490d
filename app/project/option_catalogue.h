// The vocabulary of project options: every key with its kind, default and
// description, in the grid's order, and the table of values the option
// store keeps for exactly those keys. No widgets here.
#pragma once

#include <QString>

#include <compare>
#include <map>
#include <utility>
#include <vector>

struct OptionId {
    int group = 0;
    int item = 0;
    int sub = 0;  // 0: the item itself
    auto operator<=>(const OptionId&) const = default;
};

enum class OptionKind {
    Information,  // read-only, written by the program
    Path,
    Text,
    Number,
    RangeNumber,  // clamped to 0..100
    Switch,
    CheckSwitch,   // a switch drawn as a check box
    ExpandSwitch,  // its sub-items fold away while it is not "True"
    Font,
    Colour,
};

struct OptionEntry {
    OptionId key;
    OptionKind kind = OptionKind::Text;
    QString defaultValue;
    int description = 0;  // string id; 0 for none
    bool plainCaption = false;  // the grid shows the resource text unchanged
    bool drawnAsCheck = false;  // an expanding switch drawn as a check box
    QString captionPrefix;      // tree marks in front of a sub-item
};

struct OptionGroup {
    int id = 0;
    std::vector<OptionEntry> options;  // items, each followed by its sub-items
};

struct OptionSection {
    int caption = 0;
    std::vector<int> groups;
};

struct OptionCatalogue {
    std::vector<OptionGroup> groups;
    std::vector<OptionSection> sections;
    const OptionEntry* Find(const OptionId& key) const;
    const OptionGroup* FindGroup(int id) const;
};

// Read once from the compiled-in table.
const OptionCatalogue& GetOptionCatalogue();

// A string resource as the options show it: the term swap, then the
// options' own renames.
QString LoadOptionText(unsigned id);
// The caption of an option in the grid.
QString GridCaption(const OptionEntry& entry);

// Values of every catalogue key, in catalogue order. Keys are fixed when the
// table is made and filled with the defaults; a key outside the catalogue is
// never added.
class OptionTable {
public:
    OptionTable();

    bool Has(const OptionId& key) const { return m_index.count(key) != 0; }
    // The empty text for a key outside the table.
    QString Get(const OptionId& key) const;
    // False, and nothing changed, for a key outside the table.
    bool Set(const OptionId& key, const QString& value);
    const std::vector<std::pair<OptionId, QString>>& Entries() const { return m_entries; }

    bool operator==(const OptionTable& other) const { return m_entries == other.m_entries; }

private:
    std::vector<std::pair<OptionId, QString>> m_entries;
    std::map<OptionId, std::size_t> m_index;
};

// The leading decimal integer of a text, as the C library reads it (blanks
// skipped, a sign, digits); 0 when there is none, clamped to int.
int LeadingInt(const QString& text);
