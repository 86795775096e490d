// What the list, tree-report, relation, metrics and search views share:
// comparison switches, colours, missing-source texts, kind ranks, the list
// comparator and the tree-list find request.
#pragma once

#include "core/zep_subject.h"
#include "views/kits/lists/list_row_type.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

struct ZpSymNode;
class QObject;
class CZpProgram;
namespace treelist {
class TreeListCore;
}

// Rank of a kind for sorting by groups (base classes 0, fields, properties
// and events 8, members 10, code 20, data 30, scopes 40, sources 60,
// include files 61, the rest 99), and one by one (by group rank, then code).
// Every kind 0-85 has both; any other kind ranks 99.
int KindGroupOrder(unsigned kind);
int KindDetailOrder(unsigned kind);

// "RRGGBB" (optional blanks, sign and 0x) into the 0xBBGGRR colour order;
// a text without a hexadecimal number gives the fallback.
std::uint32_t HexToColorRef(const QString& text, std::uint32_t fallback = 0);

// What a list or tree report item holds as its data: the place of its row in
// the view's row store, counted from 1, so that 0 stays the item that stands
// for no row (a file-name item, an item inserted without data).
struct ListItemData {
    static constexpr std::int64_t kNoRow = 0;
    static constexpr std::int64_t OfRow(std::size_t row) { return std::int64_t(row) + 1; }
    // The row an item's data stands for; false for kNoRow.
    static constexpr bool Row(std::int64_t data, std::size_t& row) {
        if (data <= 0) return false;
        row = std::size_t(data - 1);
        return true;
    }
};

// One row of a symbol list.
struct CommonListRow {
    const ZpSymNode* node1 = nullptr;
    const ZpSymNode* node2 = nullptr;
    std::uint8_t depth = 0;
    std::uint8_t rowType = kListRowOneBuild;
    // The place of the sorted node's name among the names being sorted, read
    // when the sort's rowRanks is set.
    std::int32_t nameRank = -1;
    std::uintptr_t handle = 0;  // the tree-list item
};

// The node a list sort reads of a row; build1 tells which build holds it.
const ZpSymNode* CommonListSortNode(const CommonListRow& row, bool& build1);

struct CommonListSortParam {
    int key = 0;
    bool ascending = true;
    int listKind = 0;
    // Name text of a node; build1 tells which program object holds it.
    std::function<QString(const ZpSymNode&, bool build1)> name;
    // Optional: the place of a node's name among all names being sorted,
    // equal for equal names (-1 when unknown, then the texts are compared).
    std::function<std::int64_t(const ZpSymNode&, bool build1)> nameRank;
    // The rows carry the places of their names (CommonListRow::nameRank).
    bool rowRanks = false;
    // Type text of a node (key 6) and file id / file path of its declaration (key 7).
    std::function<QString(const ZpSymNode&, bool build1)> typeText;
    std::function<std::uint64_t(const ZpSymNode&, bool build1)> declFileId;
    std::function<QString(std::uint64_t fileId)> filePath;
    // The row store the items' data count in (ListItemData); null past its end.
    std::function<const CommonListRow*(std::size_t row)> row;
};

int CompareListItemPairs(const CommonListRow* row1, const CommonListRow* row2, const CommonListSortParam& param);

// One row of a tree report view.
struct CommonTreeRow {
    std::uint64_t nameId = 0;
    TreeRowType rowType = kTreeRowOwn0;
    std::uint64_t node2Id = 0;
    std::uint64_t node1Id = 0;
    bool skipPrefix = false;
};

struct CommonTreeSortParam {
    int key = 0;  // 0 name, 1 kind
    bool ascending = true;
    bool secondBuild = false;
    // Name text of a name id; empty for an id without text.
    std::function<QString(std::uint64_t nameId, bool skipPrefix)> name;
    // Kind of a node in build 1 or build 2.
    std::function<unsigned(std::uint64_t nodeId, bool build1)> kind;
    // The row store the items' data count in (ListItemData); null past its end.
    std::function<const CommonTreeRow*(std::size_t row)> row;
};

int CompareTreeItems(const CommonTreeRow* row1, const CommonTreeRow* row2, const CommonTreeSortParam& param);

// Sort the root's children, recursively, through the control's sort request;
// item data are rows of the param's store. The control's answer.
std::intptr_t SortTreeItems(treelist::TreeListCore& control, const CommonTreeSortParam& param);
std::intptr_t SortTreeDiffItems(treelist::TreeListCore& control, const CommonListSortParam& param);

// What the name qualifier reads of a tree-list control and the builds.
struct CommonTreeAccess {
    std::function<std::uintptr_t(std::uintptr_t item)> parent;      // 0 at the root
    std::function<const CommonListRow*(std::uintptr_t item)> row;  // null without one
    std::function<QString(const ZpSymNode&, bool build1)> name;
    // Name of the class node of the parent's type; empty when the lookup fails.
    std::function<QString(const ZpSymNode& parent, bool build1)> classOfType;
};
// Prefixes the row's name with its ancestors' names ("s.m", "Class::m");
// false when the name is not to be qualified further (base classes, class members).
bool QualifyListItemName(QString& text, const CommonTreeAccess& tree, std::uintptr_t item, const CommonListRow& row);

// What the report-name qualifier reads of the builds.
struct CommonReportAccess {
    // Stored node of an id in build 1 or build 2; false when there is none.
    std::function<bool(std::uint64_t nodeId, bool build1, ZpSymNode& out)> node;
    std::function<QString(std::uint64_t nameId)> name;
    // Name of the class node of a node's type; empty when the lookup fails.
    std::function<QString(std::uint64_t nodeId, bool build1)> classOfType;
    // The row store the items' data count in (ListItemData); null past its end.
    std::function<const CommonTreeRow*(std::size_t row)> row;
};
// The same for a tree report row; the items' data are rows of builds.row.
bool GetQualifiedItemName(QString& text, treelist::TreeListCore& control, std::uintptr_t item,
                          const CommonTreeRow& row, const CommonReportAccess& builds);

struct CommonFindRecord {
    QString text;
    bool matchCase = false;
    bool backwards = false;
    bool wildcard = false;
    bool wholeTree = false;
};

// The block of the tree-list find request (message 4450).
struct CommonFindBlock {
    std::uint32_t flags = 0;
    int column = 0;
    std::uint32_t reserved1 = 0, reserved2 = 0;
    QString text;
};
std::uint32_t FindTreeFlags(const CommonFindRecord& record);

class CCommonView {
public:
    // Option text of a key (group, item); empty when unset.
    using OptionReader = std::function<QString(const ZepOptionKey&)>;
    explicit CCommonView(OptionReader options = {});
    virtual ~CCommonView();

    void LoadDiffOptions();
    bool CompareDisassembly() const { return m_bCompareAsm; }
    bool CompareSources() const { return m_bCompareSrc; }

    // Flag of a function pair in the function-difference table: 0 same
    // source, 1 different, anything else not in the table.
    using DiffFlagReader = std::function<int(std::uint64_t id1, std::uint64_t id2)>;
    void SetDiffFlagReader(DiffFlagReader reader) { m_diffFlag = std::move(reader); }

    // A DiffState.
    std::uint8_t GetAsmDiffState(const ZpSymNode& node1, const ZpSymNode& node2, CZpProgram& program) const;
    std::uint8_t GetAsmDiffStateById(std::uint64_t id1, std::uint64_t id2, CZpProgram& program) const;
    // A SourceDiffState (also for an unknown pair: not compared).
    std::uint8_t GetSourceDiffState(const ZpSymNode& node1, const ZpSymNode& node2, CZpProgram& program) const;
    std::uint8_t GetSourceDiffStateById(std::uint64_t id1, std::uint64_t id2, CZpProgram& program) const;

    // List row colours: normal, changed, added, deleted (+ the fixed fifth).
    void GetCompareColors(std::uint32_t& normal, std::uint32_t& changed, std::uint32_t& added,
                          std::uint32_t& deleted, std::uint32_t& fifth) const;
    void GetCompareColorOptions(std::uint32_t& normal, std::uint32_t& changed, std::uint32_t& added,
                                std::uint32_t& deleted) const;
    void GetGraphColorOption(std::uint32_t& focus) const;

    // build: 0 build 1, 1 build 2, 2 both.
    QString GetMissingSourceText(int build) const;
    // 1 without asking up to 2000 rows; above, the user's answer.
    static int ConfirmManyItems(int count);
    // Both builds have an object file.
    static bool IsTwoBuildsLoaded();
    static bool IsTwoBuildsLoaded(const CZpProgram& build1, const CZpProgram& build2);
    // A new last root item named after the path's last "\\" part, no image.
    static std::uintptr_t InsertFileItem(const QString& path, treelist::TreeListCore& control);
    // Sends the find request to the tree-list control; the found item or 0.
    static std::intptr_t FindTreeItem(const CommonFindRecord& record, QObject* control, std::uintptr_t start, int column);

private:
    OptionReader m_options;
    bool m_bCompareAsm = false;
    bool m_bCompareSrc = false;
    DiffFlagReader m_diffFlag;
};
