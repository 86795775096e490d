/*
 * Turns the option table into file rows and file rows back into table values. Building writes a
 * numbered row for each key and, for moved keys, extra caption rows under the old names. Applying
 * looks at the first row only to choose between matching by number and matching by caption. The
 * caption way first renames old rows to the current captions, then compares them with the
 * catalogue's texts, so it depends on the string resources.
 */
#include "project/option_rows.h"

namespace {

// Item captions of earlier versions, matched against a row's item caption.
struct OldCaption {
    const char16_t* caption;
    // Used only when matching by caption; a numbered row already carries its item, so there only
    // the inversion counts.
    int item;
    bool inverted;  // the old switch meant the opposite
};
const OldCaption kOldCaptions[] = {
    {u"逆ASMの比較をしない", 180, true},
    {u"デバッグ情報が存在する際にラベル情報を解析対象にしない", 178, false},
};

// Anything but the exact text "True" counts as off: "False", "true" and an empty value all become
// "True".
QString Inverted(const QString& value) { return value == QLatin1String("True") ? QStringLiteral("False") : QStringLiteral("True"); }

const OldCaption* FindOldCaption(const QString& caption) {
    for (const OldCaption& c : kOldCaptions)
        if (caption == QString::fromUtf16(c.caption)) return &c;
    return nullptr;
}

// Rows are stored in file order, so the last of several rows for one key wins. A row for item 180
// with the first old caption and the value "True" is stored as "False".
void ApplyByNumber(OptionTable& table, const OptionRows& rows) {
    for (const OptionRow& row : rows) {
        if (row.size() != 6) continue;
        const OptionId key{LeadingInt(row[3]), LeadingInt(row[4]), LeadingInt(row[5])};
        QString value = row[2];
        if (const OldCaption* old = FindOldCaption(row[1]); old && old->inverted) value = Inverted(value);
        table.Set(key, value);
        // 820 was once a sub-item; its value now belongs to the item.
        if (key.sub == 820) table.Set({key.group, 820, 0}, value);
    }
}

void ApplyByCaption(OptionTable& table, const OptionRows& rows) {
    OptionRows converted;
    for (const OptionRow& row : rows)
        if (row.size() == 3) converted.push_back(ConvertLegacyRow(row));
    if (converted.empty()) return;
    for (const OptionGroup& group : GetOptionCatalogue().groups) {
        const QString groupCaption = LoadOptionText(unsigned(group.id));
        for (const OptionEntry& entry : group.options) {
            if (entry.key.sub != 0) continue;  // sub-items are never set by caption
            const QString caption = GridCaption(entry);
            for (const OptionRow& row : converted)
                if (row[0] == groupCaption && row[1] == caption) table.Set(entry.key, row[2]);
        }
    }
}

}  // namespace

// Old groups 139, 168 and 212 all lead to 491/175, so BuildOptionRows can write three extra rows
// for that one key.
const std::array<RetiredOptionKey, 5>& RetiredOptionKeys() {
    static const std::array<RetiredOptionKey, 5> keys = {{
        {158, 159, 490, 159},
        {139, 175, 491, 175},
        {168, 175, 491, 175},
        {168, 69, 492, 69},
        {212, 175, 491, 175},
    }};
    return keys;
}

OptionRows BuildOptionRows(const OptionTable& table, bool defaults) {
    OptionRows rows;
    for (const auto& [key, value] : table.Entries()) {
        if (defaults && key.group == 132) continue;
        rows.push_back({LoadOptionText(unsigned(key.group)), LoadOptionText(unsigned(key.item)), value,
                        QString::number(key.group), QString::number(key.item), QString::number(key.sub)});
        // A three-text row has no place for a sub-item number. The numbered row is pushed first,
        // so a file built here starts with six texts and ApplyByNumber skips these extra rows by
        // their width.
        if (key.sub != 0 || value == QLatin1String("Custom")) continue;
        for (const RetiredOptionKey& r : RetiredOptionKeys())
            if (r.group == key.group && r.item == key.item)
                rows.push_back({LoadOptionText(unsigned(r.oldGroup)), LoadOptionText(unsigned(r.oldItem)), value});
    }
    return rows;
}

void ApplyOptionRows(OptionTable& table, const OptionRows& rows) {
    if (rows.empty()) return;
    if (rows.front().size() == 6)
        ApplyByNumber(table, rows);
    else if (rows.front().size() == 3)
        ApplyByCaption(table, rows);
}

// A retired key is tried first and ends the search, so its value is never inverted. Otherwise the
// item caption alone decides, whatever the group. Rows shorter than three texts return unchanged,
// which keeps the indexing below in range.
OptionRow ConvertLegacyRow(const OptionRow& row) {
    OptionRow out = row;
    if (out.size() < 3) return out;
    for (const RetiredOptionKey& r : RetiredOptionKeys()) {
        if (LoadOptionText(unsigned(r.oldGroup)) == out[0] && LoadOptionText(unsigned(r.oldItem)) == out[1]) {
            out[0] = LoadOptionText(unsigned(r.group));
            out[1] = LoadOptionText(unsigned(r.item));
            return out;
        }
    }
    if (const OldCaption* old = FindOldCaption(out[1])) {
        out[1] = LoadOptionText(unsigned(old->item));
        if (old->inverted) out[2] = Inverted(out[2]);
    }
    return out;
}
