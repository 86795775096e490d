/*
 * Supplies the names, menu and report texts for the views of one class pair. Source-file wording
 * is turned into class wording by plain text replacement on loaded strings. The menu is loaded,
 * reworded and then cut down by the row under the pointer; entries are only removed or disabled
 * along the way, never enabled again, so the rules add up.
 */
#include "views/class_relation/class_pair_texts.h"

#include "callgraph/graph_model.h"
#include "controls/treelist/memmapped_array.h"
#include "framework/term_strings.h"
#include "platform/paths.h"
#include "views/kits/menus/graph_menu_helpers.h"
#include "framework/zep_commands.h"

namespace {

// A backslash anywhere wins over a slash, so "a/b\C" gives "C"; a text with neither comes back
// whole, and one ending in its separator gives an empty string.
QString LastPart(const QString& text) {
    qsizetype cut = text.lastIndexOf(u'\\');
    if (cut < 0) cut = text.lastIndexOf(u'/');
    return cut < 0 ? text : text.mid(cut + 1);
}

QString ClassWording(unsigned id) { return LoadTermString(id).replace(QStringLiteral("ソース"), QStringLiteral("クラス")); }

}  // namespace

QString ClassPairFileName(const QString& class1, const QString& class2, const QString& extension) {
    // Each class name is cleaned on its own as UTF-16, in place, before the fixed prefix and the
    // "-" are joined on.
    std::u16string a = LastPart(class1).toStdU16String(), b = LastPart(class2).toStdU16String();
    treelist::ReplaceInvalidFileNameChars(a);
    treelist::ReplaceInvalidFileNameChars(b);
    const QString stem = QStringLiteral("クラス関連_") + QString::fromStdU16String(a) + u'-' + QString::fromStdU16String(b);
    // Templates and CJK names pass a file name's 255 bytes; the cut is marked.
    return QString::fromStdString(platform::SafeFileName(stem.toStdString(), extension.toStdString()));
}

std::vector<MenuEntry> PrepareClassPairMenu(const ClassPairMenuInput& in) {
    // The menu table's texts come through the term swap already; the group
    // jump is made from the item's own wording.
    std::vector<MenuEntry> m = LoadMenuEntries(501);
    ApplyTermSwapToMenu(m);
    // Replacement does not rescan what it inserted, so the 関数 inside the new text stays: the
    // result is "ジャンプ（同アドレス関数グループリスト）".
    const QString groupJump = QStringLiteral("ジャンプ（関数リスト）")
                                  .replace(QStringLiteral("関数"), QStringLiteral("同アドレス関数グループ"));
    const auto remove = [&](std::initializer_list<unsigned> ids) {
        for (unsigned id : ids) RemoveMenuEntry(m, id);
    };
    const auto disable = [&](std::initializer_list<unsigned> ids) {
        for (unsigned id : ids) EnableMenuItem(m, id, false);
    };
    remove({ZEP_ID_JUMP_SOURCE_LIST});
    for (unsigned id : {ZEP_ID_PROGRAM_VIEW_1_SOURCE_1, ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2})
        if (MenuEntry* e = FindMenuEntry(m, id)) e->text.replace(QStringLiteral("ソース"), QStringLiteral("クラス"));
    // Without a comparison there is no second build to open, so its two view items go.
    if (!in.comparison) remove({ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2});
    if (const CGraphNode* row = in.row) {
        const bool group = HasKind5SymbolId(*row);
        // True when several rows of the column are selected but the pointer is on another one: 3
        // selected and this row not among them. The items that act on a single row are then
        // disabled.
        const bool others = in.selectedInColumn >= 2 && !in.rowSelected;
        if (in.rowColumn == 0) {
            // Column 0 holds class 1's members, so the items for class 2 do not apply; the else
            // branch mirrors this.
            disable({ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2});
            if (others) disable({ZEP_ID_PROGRAM_VIEW_1_SOURCE_1, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST});
        } else {
            disable({ZEP_ID_PROGRAM_VIEW_1_SOURCE_1, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1});
            if (others) disable({ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST});
        }
        if (row->IsVariableKind()) disable({ZEP_ID_JUMP_FUNCTION_LIST});
        if (row->IsFunctionKind() || group) disable({ZEP_ID_NODE_JUMP_VARIABLE_LIST});
        // A group row keeps the function list command but under the group wording, and loses the
        // source and class jumps.
        if (group) {
            if (MenuEntry* e = FindMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST)) e->text = groupJump;
            disable({ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST});
        }
        // Checked apart from the row's own kind: a variable-kind row with symbol kind 70 ends up
        // with neither the function nor the variable list jump.
        if (in.symbolKind == 70) disable({ZEP_ID_NODE_JUMP_VARIABLE_LIST});
    } else {
        // With no row these items are removed rather than greyed, together with the submenu that
        // holds the level command.
        remove({ZEP_ID_PROGRAM_VIEW_1_SOURCE_1, ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST});
        RemoveSubMenuContaining(m, ZEP_ID_IMPACT_OWN_VIEW_LEVEL);
    }
    if (!in.movedRows) disable({ZEP_ID_PAIR_RESTORE_MOVED_NODES});
    return m;
}

PairReportTexts ClassPairReportTexts() {
    PairReportTexts t;
    t.heading = ClassWording(61454);
    t.firstHeader = ClassWording(61457);
    t.secondHeader = ClassWording(61458);
    // The two member headers are ready-made HTML cells; their colspans, 2 and 3, have to match the
    // columns of the tables they head.
    t.namePairHeader = QStringLiteral("<th width = \"48%\" colspan=\"2\">フィールド名／メソッド名</th>");
    t.nameListHeader = QStringLiteral("<th width = \"50%\" colspan=\"3\">フィールド名／メソッド名</th>");
    t.picturePrefix = QStringLiteral("ClassGraph");
    return t;
}
