#include "views/call_stack/stack_path_rows.h"

#include "zp_program.h"

#include <algorithm>

QString LibraryNodeName(std::uint64_t id) {
    const char16_t* t = CZpProgram::IdToStrW(id, false);
    return t ? QString::fromUtf16(t) : QString();
}

QString RowNumberText(std::int64_t number) { return QStringLiteral("%1").arg(number, 4); }

QString PathNamesText(const std::vector<std::uint64_t>& ids, const NodeNameLookup& nameOf, int shownNames) {
    QString text;
    const std::size_t limit = shownNames < 0 ? ids.size() : std::size_t(std::max(shownNames, 1));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i >= limit) return text + QStringLiteral("→…");
        if (i) text += QStringLiteral("→");
        text += nameOf ? nameOf(ids[i]) : QString();
    }
    return text;
}
