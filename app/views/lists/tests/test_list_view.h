// A small list derived from the common list view: its own column table and
// symbol source. Real programs give their functions and variables (with
// variable members below); a table of named symbols gives any tree.
#pragma once

#include "views/kits/lists/list_export.h"
#include "views/kits/lists/list_rows.h"

#include <QApplication>
#include <QDir>

#include <deque>
#include <map>
#include <set>
#include <string>

#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "zp_kind.h"
#include "zp_program.h"

namespace listtest {

// Supplies the application object and a concrete list view whose symbols come from opened programs
// or from a table filled by AddSymbol. The common view gets symbols per level from GetSymbolList,
// filters rows through AcceptRow and gets texts from GetRowText and GetNameText; tests steer these
// through public members and read the recorded calls. App has to run before any widget is made. It
// sets the platform variable first, since Qt reads it during construction, and keeps argc and argv
// static because QApplication refers to them for its whole life.
inline QApplication* App() {
    static int argc = 1;
    static char name[] = "app_views_lists_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        InitQuarrinResources();
        ZEPSubject::Instance().AttachGuiThread();
    }
    return static_cast<QApplication*>(qApp);
}

inline QString OutputFolder() {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    // Creates missing parent folders too, and succeeds if the folder is already there.
    QDir().mkpath(out);
    return out;
}

// Columns: name, size (both modes), comparison state (comparison only),
// address (analysis only).
inline const ListColumnTable& TestColumns() {
    // The first number of an entry is the mode: 0 for both, 1 for analysis, 2 for comparison.
    // Either mode therefore shows three columns, and SetCells can write its third text to column 2
    // in both.
    static const ListColumnTable table{1, {{0, 9019, 0, 160}, {0, 240, 0, 70}, {2, 238, 0, 90}, {1, 239, 0, 90}}};
    return table;
}

// One AddSymbol call switches the view from the opened programs to the table for the rest of its
// life. Rows keep pointers to symbols, so table symbols that were handed out must not move while
// the view exists.
class TestListView : public ZEPCListView {
public:
    explicit TestListView(int listKind = 0, QWidget* parent = nullptr)
        : ZEPCListView(33290, 0, QStringLiteral("Test"), listKind, parent) {
        m_columnTable = &TestColumns();
    }
    // Unregisters while the object is still whole; after this destructor, virtual calls would no
    // longer reach the overrides below.
    ~TestListView() override { Unregister(); }

    // A table symbol: build 1 or 2, parent name ("" at the top), name, kind, size.
    void AddSymbol(int build, const std::string& parent, const std::string& name, unsigned kind = ZK_FNC,
                   std::uint64_t size = 4) {
        ZpSymNode n;
        // The first symbol gets 0x101. Symbols of the same name in both builds get different ids
        // and share only the name id.
        n.m_Id = ++m_nextId;
        n.kind = std::uint8_t(kind);
        n.size = size;
        n.nameId = CZpProgram::GetOrAddNameId(name.c_str());
        // Rows of an earlier collection point into a list handed out: like
        // the library's own lists, its symbols stay where they are, and the
        // grown list is a new one. A list not handed out since grows in place
        // (copying it on every symbol made long lists quadratic in memory).
        ZpArray<ZpSymNode>& list = m_table[{build, parent}];
        // erase returns 1 only if the list was handed out since it last grew. Add A and B,
        // collect, then add C: A and B are copied to a new array and the old one is retired.
        // Adding D straight afterwards grows the new array in place. Retiring relies on the move
        // leaving the elements at their addresses.
        if (m_handedOut.erase({build, parent})) {
            ZpArray<ZpSymNode> grown = list;
            m_retired.push_back(std::move(list));
            list = std::move(grown);
        }
        list.Add(n);
        m_useTable = true;
    }

    int optionResult = 0;
    std::vector<ZepOptionKey> optionKeysSeen;
    int collectCount = 0;
    int rebuildCount = 0;
    std::vector<std::pair<int, const ZpSymNode*>> asked;  // level, parent

    std::deque<int> optionResults;  // one per key list, before optionResult
    // Uses up optionResults from the front, then falls back to optionResult: with {1, 2} queued
    // and optionResult 0, four calls give 1, 2, 0, 0.
    int OnOptionUpdate(const ZepOptionKey& key) override {
        optionKeysSeen.push_back(key);
        if (optionResults.empty()) return optionResult;
        const int r = optionResults.front();
        optionResults.pop_front();
        return r;
    }
    void CollectItems() override {
        ++collectCount;
        ZEPCListView::CollectItems();
    }
    bool OnListNotify(ZEPNotifyID, std::any&) override { return false; }
    const ZpArray<ZpSymNode>* GetSymbolList(CZpProgram& program, int level, const ZpSymNode* parent) override {
        asked.emplace_back(level, parent);
        // The build is told by the program's address: Analysed() is build 1, any other program is
        // build 2.
        const int build = &program == &ZPManager::Instance().Analysed() ? 1 : 2;
        if (m_useTable) {
            // Children are found by the parent's name, not its id, so parents of the same name
            // within a build share them. No parent gives "", the key AddSymbol uses for the top
            // level.
            const std::string key = parent ? std::string(CZpProgram::IdToStr(parent->nameId)) : std::string();
            auto it = m_table.find({build, key});
            if (it == m_table.end()) return nullptr;
            // Tells AddSymbol that rows may now point into this list.
            m_handedOut.insert(it->first);
            return &it->second;
        }
        if (level == 0) {
            // One array per build, so the answer for build 2 leaves that of build 1 alone. It is
            // refilled on each top-level request, functions before variables.
            ZpArray<ZpSymNode>& top = m_top[build];
            top.RemoveAll();
            if (ZpNodeList* f = program.GetNFunctionsNameIdUnique(0))
                for (const ZpSymNode& n : *f) top.Add(n);
            if (ZpNodeList* v = program.GetNVariablesNameIdUnique(0))
                for (const ZpSymNode& n : *v) top.Add(n);
            return &top;
        }
        // Without the table, only data symbols have a level below them; nullptr stands for no
        // children.
        if (parent && IsDataSymbolKind(parent->kind)) return program.GetDVariableMembers(parent->m_Id, false);
        return nullptr;
    }
    bool IsPairChanged(const SymbolPair& pair, tag_TreeDataCommon&) override { return pair.IsDifferent(); }
    void CollectSummaryCounts(std::map<unsigned, std::pair<std::int64_t, std::int64_t>>& counts) override {
        for (const auto& [kind, c] : KindCounters()) {
            // All kinds that are not functions share one slot: data kinds counted (1, 1) and (4,
            // 5) give (5, 6) under 9021. A new slot starts at zero.
            auto& slot = counts[IsFunctionSymbolKind(kind) ? 9019u : 9021u];
            slot.first += std::int64_t(c.first);
            slot.second += std::int64_t(c.second);
        }
    }
    static QString Name(const ZpSymNode* s) {
        const char* t = s ? CZpProgram::IdToStr(s->nameId) : nullptr;
        return t ? QString::fromUtf8(t) : QString();
    }
    // In text mode the row comes back as one line of list fields in text. Otherwise the cells are
    // written straight into the pane and text is left untouched.
    void GetRowText(treelist::CTreeListCtrl& pane, treelist::HTREEITEM item, const tag_TreeDataCommon& row,
                    CZpProgram& program, QString& text, bool rightPane, bool textMode, bool noTreePrefix) override {
        const bool build1 = &program == &ZPManager::Instance().Analysed();
        const ZpSymNode* s = row.GetSymbol(build1);
        QString name = Name(s);
        if (textMode) {
            if (s && s->kind == ZK_GRP) {
                text = QStringLiteral("xox");
                return;
            }
            // The prefix becomes part of the name before the fields are joined, so it ends up
            // inside the name field. Top-level rows get none.
            if (!noTreePrefix && row.depth > 0) AppendTreePrefix(pane, item, 0, name);
            std::vector<ListCsvField> fields{{name, true}, {s ? QString::number(s->size) : QString()}};
            if (IsComparison()) fields.push_back({StateText(row)});
            else fields.push_back({extraText.count(name) ? extraText.at(name) : QString()});
            text = JoinListFields(fields);
            return;
        }
        // In a comparison the left pane gets just the name; the other columns are written when the
        // right pane asks.
        SetCells(pane, item, row, s, rightPane || !IsComparison());
    }
    void GetNameText(treelist::HTREEITEM item, const tag_TreeDataCommon& row, CZpProgram& program, QString& text,
                     bool textMode, bool noTreePrefix) override {
        const bool build1 = &program == &ZPManager::Instance().Analysed();
        const ZpSymNode* s = row.GetSymbol(build1);
        QString name = Name(s);
        if (textMode) {
            // Names in nameLeftOut are marked only here, so GetRowText still gives their full
            // line.
            if ((s && s->kind == ZK_GRP) || nameLeftOut.count(name)) {
                text = QStringLiteral("xox");
                return;
            }
            if (!noTreePrefix && row.depth > 0) AppendTreePrefix(LeftPane(), item, 0, name);
            text = JoinListFields({{name, true}});
            return;
        }
        SetCells(LeftPane(), item, row, s, false);
    }
    // Refuses a row without a parent item, then equal pairs while only changes are shown, then the
    // names in refused. A row without a symbol passes the last check.
    bool AcceptRow(const treelist::HTREEITEM* parentItem, const tag_TreeDataCommon& row) override {
        if (!parentItem) return false;
        if (m_changedOnly && row.rowType == kListRowEqualPair) return false;
        const ZpSymNode* s = row.GetSymbol();
        return !(s && refused.count(Name(s)));
    }

    // The three changed row types share one text; equal pairs and all other types give an empty
    // one.
    static QString StateText(const tag_TreeDataCommon& row) {
        switch (row.rowType) {
            case kListRowDeleted: return QStringLiteral("deleted");
            case kListRowAdded: return QStringLiteral("added");
            case kListRowChangedPair: case kListRowChangedOld: case kListRowChangedNew: return QStringLiteral("changed");
            default: return QString();
        }
    }
    // Groups the row types as StateText does, so the colour and the state text of a row always
    // agree.
    std::uint32_t RowColour(const tag_TreeDataCommon& row) const {
        switch (row.rowType) {
            case kListRowDeleted: return ListColours()[3];
            case kListRowAdded: return ListColours()[2];
            case kListRowChangedPair: case kListRowChangedOld: case kListRowChangedNew: return ListColours()[1];
            default: return ListColours()[0];
        }
    }

    std::set<QString> refused;
    std::set<QString> nameLeftOut;  // names whose name-pane text is "xox"
    // Changes the displayed cell only; the text line still carries the symbol's real size.
    std::map<QString, QString> sizeCell;  // display text of column 1, by name
    std::map<QString, QString> extraText;  // third CSV cell in analysis mode, by name

private:
    // A null symbol, the empty side of a pair, gives empty texts and image 0. The strings are held
    // in locals so that the pointers passed to the pane stay valid during the calls.
    void SetCells(treelist::CTreeListCtrl& pane, treelist::HTREEITEM item, const tag_TreeDataCommon& row,
                  const ZpSymNode* s, bool allColumns) {
        const std::u16string name = Name(s).toStdU16String();
        pane.SetItem(item, 0, treelist::TVIF_TEXT | treelist::TVIF_IMAGE | treelist::TVIF_SELECTEDIMAGE,
                     name.c_str(), s ? s->kind : 0, s ? s->kind : 0, 0, 0, 0);
        const bool left = &pane == &LeftPane();
        // An item for which HasIdInSide holds on this side keeps the colour it has.
        if (!HasIdInSide(item, left)) pane.SetItemTextColor(item, 0, RowColour(row));
        if (!allColumns) return;
        const QString sizeText = !s ? QString() : sizeCell.count(Name(s)) ? sizeCell.at(Name(s)) : QString::number(s->size);
        const std::u16string size = sizeText.toStdU16String();
        pane.SetItemText(item, size.c_str(), 1);
        const std::u16string third = IsComparison() ? StateText(row).toStdU16String()
                                                    : (s ? QStringLiteral("0x%1").arg(s->address, 0, 16).toStdU16String()
                                                         : std::u16string());
        pane.SetItemText(item, third.c_str(), 2);
    }

    // Keyed by build and parent name. Map entries stay in place when others are added, so a list
    // returned by GetSymbolList keeps its address.
    std::map<std::pair<int, std::string>, ZpArray<ZpSymNode>> m_table;
    // Keeps replaced arrays until the view is destroyed, because rows of earlier collections may
    // still point into them. A deque does not move its elements when one is added at the end.
    std::deque<ZpArray<ZpSymNode>> m_retired;
    // Lists returned since they last grew; AddSymbol clears the entry when it replaces the array.
    std::set<std::pair<int, std::string>> m_handedOut;
    std::map<int, ZpArray<ZpSymNode>> m_top;
    std::uint64_t m_nextId = 0x100;
    bool m_useTable = false;
};

}  // namespace listtest
