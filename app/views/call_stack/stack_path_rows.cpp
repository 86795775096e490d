/*
 * Fills a tree list with path rows that store an index instead of text, so cell text is supplied
 * only when the control asks for it. For such a request, RequestedColumn tells the column and
 * AnswerCellText copies the text into the control's buffer; RowNumberText and PathNamesText format
 * values for display.
 */
#include "views/call_stack/stack_path_rows.h"

#include "controls/treelist/ctreelistctrl.h"
#include "zp_program.h"

#include <algorithm>

QString LibraryNodeName(std::uint64_t id) {
    const char16_t* t = CZpProgram::IdToStrW(id, false);
    return t ? QString::fromUtf16(t) : QString();
}

QString RowNumberText(std::int64_t number) { return QStringLiteral("%1").arg(number, 4); }

QString PathNamesText(const std::vector<std::uint64_t>& ids, const NodeNameLookup& nameOf, int shownNames) {
    QString text;
    // A negative count shows every name, and 0 still shows one. With 2 and five ids the text ends
    // in an ellipsis after the second name; with exactly two ids there is none.
    const std::size_t limit = shownNames < 0 ? ids.size() : std::size_t(std::max(shownNames, 1));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i >= limit) return text + QStringLiteral("→…");
        if (i) text += QStringLiteral("→");
        text += nameOf ? nameOf(ids[i]) : QString();
    }
    return text;
}

bool InsertPathRows(treelist::CTreeListCtrl& tree, std::size_t count,
                    const std::function<void(std::size_t, std::uint32_t)>& inserted) {
    using namespace treelist;
    if (!tree.ResetItemStorage(static_cast<std::uint32_t>(count))) return false;
    for (std::size_t i = 0; i < count; ++i) {
        TVINSERTSTRUCTW insert;
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = LPSTR_TEXTCALLBACKW;
        insert.item.cchTextMax = 261;
        insert.item.lParam = static_cast<LPARAM>(i);
        const HTREEITEM item = tree.InsertItemLocked(insert);
        if (!item) return false;
        // The insert set column 0 only, so columns 1 to 3 get their callback marker here.
        for (int c = 1; c < 4; ++c) tree.SetItem(item, c, TVIF_TEXT, LPSTR_TEXTCALLBACKW, 0, 0, 0, 0, 0);
        if (inserted) inserted(i, static_cast<std::uint32_t>(item));
    }
    return true;
}

void AnswerCellText(treelist::NMTVDISPINFOW& info, const QString& text) {
    const std::u16string u = text.toStdU16String();
    // One unit is kept for the terminator: with cchTextMax 10, at most 9 are copied.
    const std::size_t n = std::min<std::size_t>(u.size(), std::size_t(std::max(info.item.cchTextMax - 1, 0)));
    std::copy_n(u.data(), n, info.item.pszText);
    info.item.pszText[n] = 0;
}

int RequestedColumn(const treelist::NMTVDISPINFOW& info) {
    return (info.item.mask & treelist::TVIF_SUBITEM) ? info.item.cChildren : 0;
}
