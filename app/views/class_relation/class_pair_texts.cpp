#include "views/class_relation/class_pair_texts.h"

#include "callgraph/graph_model.h"
#include "controls/treelist/memmapped_array.h"
#include "framework/term_strings.h"
#include "platform/paths.h"
#include "views/kits/menus/graph_menu_helpers.h"

namespace {

QString LastPart(const QString& text) {
    qsizetype cut = text.lastIndexOf(u'\\');
    if (cut < 0) cut = text.lastIndexOf(u'/');
    return cut < 0 ? text : text.mid(cut + 1);
}

QString ClassWording(unsigned id) { return LoadTermString(id).replace(QStringLiteral("ソース"), QStringLiteral("クラス")); }

}  // namespace

QString ClassPairFileName(const QString& class1, const QString& class2, const QString& extension) {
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
    const QString groupJump = QStringLiteral("ジャンプ（関数リスト）")
                                  .replace(QStringLiteral("関数"), QStringLiteral("同アドレス関数グループ"));
    const auto remove = [&](std::initializer_list<unsigned> ids) {
        for (unsigned id : ids) RemoveMenuEntry(m, id);
    };
    const auto disable = [&](std::initializer_list<unsigned> ids) {
        for (unsigned id : ids) EnableMenuItem(m, id, false);
    };
    remove({33039});
    for (unsigned id : {61463u, 61464u, 61465u, 61466u})
        if (MenuEntry* e = FindMenuEntry(m, id)) e->text.replace(QStringLiteral("ソース"), QStringLiteral("クラス"));
    if (!in.comparison) remove({61465, 61466});
    if (const CGraphNode* row = in.row) {
        const bool group = HasKind5SymbolId(*row);
        const bool others = in.selectedInColumn >= 2 && !in.rowSelected;
        if (in.rowColumn == 0) {
            disable({61464, 61466});
            if (others) disable({61463, 61465, 33039, 33133, 32991, 33038});
        } else {
            disable({61463, 61465});
            if (others) disable({61464, 61466, 33039, 33133, 32991, 33038});
        }
        if (row->IsVariableKind()) disable({32991});
        if (row->IsFunctionKind() || group) disable({33038});
        if (group) {
            if (MenuEntry* e = FindMenuEntry(m, 32991)) e->text = groupJump;
            disable({33039, 33133});
        }
        if (in.symbolKind == 70) disable({33038});
    } else {
        remove({61463, 61464, 61465, 61466, 33029, 33039, 33133, 32991, 33038});
        RemoveSubMenuContaining(m, 32946);
    }
    if (!in.movedRows) disable({33060});
    return m;
}

PairReportTexts ClassPairReportTexts() {
    PairReportTexts t;
    t.heading = ClassWording(61454);
    t.firstHeader = ClassWording(61457);
    t.secondHeader = ClassWording(61458);
    t.namePairHeader = QStringLiteral("<th width = \"48%\" colspan=\"2\">フィールド名／メソッド名</th>");
    t.nameListHeader = QStringLiteral("<th width = \"50%\" colspan=\"3\">フィールド名／メソッド名</th>");
    t.picturePrefix = QStringLiteral("ClassGraph");
    return t;
}
