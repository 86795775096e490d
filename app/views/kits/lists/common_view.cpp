/*
 * Sorts, colours, compares and names the rows of symbol lists and trees that can show two builds.
 * The sort functions hand the tree control a callback; it turns item data into rows, and the
 * comparators take from a row the node or ids of the build it stands for. The view class reads its
 * options through a replaceable reader, and its diff states follow the switches LoadDiffOptions
 * last stored, so that call has to come before they are asked. The name builders climb from an
 * item through its parents and put object or class names in front.
 */
#include "views/kits/lists/common_view.h"

#include "project/function_diff_manager.h"
#include "controls/treelist/treelist_core.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "project/source_dialogs.h"
#include "core/zep_state_machine.h"
#include "zp_kind.h"
#include "zp_program.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <type_traits>
#include <vector>

namespace {

// The switch looks at the raw kind before folding. The tests after it run from the lowest group to
// the highest, so a kind that passes two of them lands in the lower group; an unrecognised kind
// gets 99 and sorts last.
int GroupOf(unsigned kind) {
    switch (kind) {
        case ZK_BCL: return 0;
        case ZK_FLD: case ZK_SFD: case ZK_UFLD: case ZK_USFD: case ZK_PRP: case ZK_EVT: case ZK_EVTINS: case ZK_EVTREF:
            return 8;
        case ZK_SRC: return 60;
        case ZK_INC: return 61;
        default: break;
    }
    const unsigned folded = FoldSymbolKind(kind);
    if (folded >= ZK_MBN && folded <= ZK_MBE) return 10;
    if (IsFunctionSymbolKind(kind)) return 20;
    if (IsDataSymbolKind(kind)) return 30;
    if (IsScopeSymbolKind(kind)) return 40;
    return 99;
}

constexpr unsigned kKindCount = 86;

// Gives the kinds below kKindCount ranks of their own, 0 to 85, worked out once on first use. The
// stable sort keeps kinds of one group in numeric order.
const std::array<int, kKindCount>& DetailRanks() {
    static const auto ranks = [] {
        std::vector<unsigned> kinds(kKindCount);
        for (unsigned k = 0; k < kKindCount; ++k) kinds[k] = k;
        std::stable_sort(kinds.begin(), kinds.end(), [](unsigned a, unsigned b) { return GroupOf(a) < GroupOf(b); });
        std::array<int, kKindCount> r{};
        // Turns the sorted list round into a lookup by kind: the kind that ended up at position 5
        // gets rank 5.
        for (unsigned i = 0; i < kKindCount; ++i) r[kinds[i]] = int(i);
        return r;
    }();
    return ranks;
}

// Does not report a tie: the larger handle goes last, and the result is 1 or -1.
int HandleOrder(const CommonListRow& a, const CommonListRow& b) { return a.handle > b.handle ? 1 : -1; }

}  // namespace

int KindGroupOrder(unsigned kind) { return kind < kKindCount ? GroupOf(kind) : 99; }
// The range check also guards the table index. 99 lies above the highest rank, 85, so kinds
// outside the table go last.
int KindDetailOrder(unsigned kind) { return kind < kKindCount ? DetailRanks()[kind] : 99; }

// Swaps the outer bytes of an RRGGBB number, since a COLORREF holds red in the lowest byte:
// "FF8000" is read as 0xFF8000 and returned as 0x0080FF. Text after the digits is ignored, and so
// are bits above the lower 24.
std::uint32_t HexToColorRef(const QString& text, std::uint32_t fallback) {
    const QByteArray bytes = text.toLatin1();
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise turn a good value into the fallback.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(bytes.constData(), &end, 16);
    // No number, or one beyond the int range: the option's built-in colour.
    if (end == bytes.constData() || errno == ERANGE || value > 0x7FFFFFFFL || value < -0x80000000L) return fallback;
    const auto v = static_cast<std::uint32_t>(value);
    return (v & 0xFF00) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16);
}

// The range test makes every row type numbered from kListRowAdded to kListRowChangedNew a row of
// the second build, so a new type numbered between them would join it. build1 is set even when the
// node returned is null.
const ZpSymNode* CommonListSortNode(const CommonListRow& r, bool& build1) {
    build1 = !(r.rowType >= kListRowAdded && r.rowType <= kListRowChangedNew);
    return build1 ? r.node1 : r.node2;
}

// A negative result puts r1 first. Missing rows lead in both directions, and rows without a node
// or with the same symbol keep handle order, which a descending sort does not reverse.
int CompareListItemPairs(const CommonListRow* r1, const CommonListRow* r2, const CommonListSortParam& p) {
    if (!r1) return -1;
    if (!r2) return 1;
    bool b1 = true, b2 = true;
    const ZpSymNode* n1 = CommonListSortNode(*r1, b1);
    const ZpSymNode* n2 = CommonListSortNode(*r2, b2);
    if (!n1 || !n2) return HandleOrder(*r1, *r2);
    if (IsSameSymNode(*n1, *n2)) return HandleOrder(*r1, *r2);
    const int d = p.ascending ? 1 : -1;
    // Gives the ascending order; the callers that want it reversed multiply by d. Kinds in the
    // folded range, and functions when listKind is 1, skip the names and keep handle order, judged
    // by the first row's kind.
    auto names = [&]() -> int {
        const unsigned folded = FoldSymbolKind(n1->kind);
        if (folded >= ZK_MBN && folded <= ZK_MBE) return HandleOrder(*r1, *r2);
        if (p.listKind == 1 && IsFunctionSymbolKind(n1->kind)) return HandleOrder(*r1, *r2);
        // Ranks count when both nodes have one of 0 or more: 3 against 7 is settled without
        // building a string. If either is negative, the names themselves are compared.
        std::int64_t rank1 = -1, rank2 = -1;
        if (p.rowRanks) {
            rank1 = r1->nameRank;
            rank2 = r2->nameRank;
        } else if (p.nameRank) {
            rank1 = p.nameRank(*n1, b1);
            if (rank1 >= 0) rank2 = p.nameRank(*n2, b2);
        }
        if (rank1 >= 0 && rank2 >= 0) {
            if (rank1 != rank2) return rank1 < rank2 ? -1 : 1;
        } else if (p.name) {
            const int c = p.name(*n1, b1).compare(p.name(*n2, b2));
            if (c) return c < 0 ? -1 : 1;
        }
        // Under equal names a deleted row comes before an added one, so the two halves of a
        // replaced symbol have a fixed order.
        if (r1->rowType == kListRowDeleted && r2->rowType == kListRowAdded) return -1;
        if (r1->rowType == kListRowAdded && r2->rowType == kListRowDeleted) return 1;
        return HandleOrder(*r1, *r2);
    };
    auto byGroup = [&]() -> int {
        const int r = KindGroupOrder(n1->kind) - KindGroupOrder(n2->kind);
        return r ? d * r : d * names();
    };
    switch (p.key) {
        case 0: return d * names();
        // Keys 1 and 2 group nested rows by kind and differ at depth 0, where key 1 sorts by name
        // and key 2 keeps handle order. The first row's depth decides for both.
        case 1: return r1->depth ? byGroup() : d * names();
        case 2: return r1->depth ? byGroup() : HandleOrder(*r1, *r2);
        case 3: {
            // Flag 0x4 moves a node one rank down: rank 12 counts as 13, level with the next kind,
            // and then the names decide. This key does not use the sort direction.
            const int rank1 = KindDetailOrder(n1->kind) + ((n1->flags & 0x4) ? 1 : 0);
            const int rank2 = KindDetailOrder(n2->kind) + ((n2->flags & 0x4) ? 1 : 0);
            return rank1 != rank2 ? rank1 - rank2 : names();
        }
        case 4:
            // Equal addresses are ordered by id, ascending in both directions.
            if (n1->address != n2->address) return n1->address > n2->address ? d : -d;
            return n1->m_Id > n2->m_Id ? 1 : -1;
        case 5: {
            // Sizes are compared in bits: a size of 4 counts as 32, while a ZK_MBB of size 5
            // counts as 5. The 64-bit type keeps the multiplication from overflowing, and the sign
            // of the difference is returned because the difference itself may not fit an int.
            auto bits = [](const ZpSymNode& n) -> std::int64_t {
                const std::int64_t s = std::uint32_t(n.size);
                return n.kind == ZK_MBB ? s : s * 8;
            };
            const std::int64_t r = bits(*n1) - bits(*n2);
            return r ? (r < 0 ? -d : d) : d * names();
        }
        // When the type texts are equal or there is no source for them, the names decide in
        // ascending order, also in a descending sort. Key 7 ends the same way.
        case 6: {
            if (p.typeText) {
                const int c = p.typeText(*n1, b1).compare(p.typeText(*n2, b2), Qt::CaseInsensitive);
                if (c) return c < 0 ? -d : d;
            }
            return names();
        }
        case 7: {
            // File id 0 stands for no known file. Paths are fetched when both ids are known and
            // differ, so rows of one file go straight to the names.
            const std::uint64_t f1 = p.declFileId ? p.declFileId(*n1, b1) : 0;
            const std::uint64_t f2 = p.declFileId ? p.declFileId(*n2, b2) : 0;
            if (f1 && f2 && f1 != f2 && p.filePath) {
                const int c = p.filePath(f1).compare(p.filePath(f2), Qt::CaseInsensitive);
                if (c) return c < 0 ? -d : d;
            }
            return names();
        }
        default: return 0;
    }
}

// Unlike the list comparison this can return 0, for equal names or an unknown key. names() already
// carries the direction, so its callers must not multiply it by d again.
int CompareTreeItems(const CommonTreeRow* r1, const CommonTreeRow* r2, const CommonTreeSortParam& p) {
    // Items without a row go first, in no order among themselves.
    if (!r1 || !r2) return r1 ? 1 : r2 ? -1 : 0;
    const int d = p.ascending ? 1 : -1;
    auto names = [&]() -> int {
        if (!p.name) return 0;
        const int c = p.name(r1->nameId, r1->skipPrefix).compare(p.name(r2->nameId, r2->skipPrefix));
        return c < 0 ? -d : c > 0 ? d : 0;
    };
    switch (p.key) {
        case 0: return names();
        case 1: {
            // The row type names the build to ask; where it gives neither 1 nor 2, secondBuild
            // chooses. Without a kind lookup both rows yield 0, and the names decide.
            auto kindOf = [&](const CommonTreeRow& r) -> unsigned {
                if (!p.kind) return 0;
                const int build = TreeRowKindBuild(r.rowType);
                if (build == 1) return p.kind(r.node1Id, true);
                if (build == 2) return p.kind(r.node2Id, false);
                return p.secondBuild ? p.kind(r.node2Id, false) : p.kind(r.node1Id, true);
            };
            const int r = KindGroupOrder(kindOf(*r1)) - KindGroupOrder(kindOf(*r2));
            return r ? d * r : names();
        }
        default: return 0;
    }
}

namespace {
// Item data holds a row index, not a pointer. Data without an index, or a param without a row
// lookup, gives null, which callers must expect.
template <class Row, class Param>
const Row* RowOfItemData(const Param& param, treelist::LPARAM data) {
    std::size_t row = 0;
    return param.row && ListItemData::Row(data, row) ? param.row(row) : nullptr;
}

// The callback captures nothing and gets param back through the context pointer. Its const is cast
// away for that field and restored in the callback.
template <class Row, class Param, int (*Compare)(const Row*, const Row*, const Param&)>
std::intptr_t SortByRows(treelist::TreeListCore& control, const Param& param) {
    treelist::TVSORTFN sort;
    sort.hParent = treelist::TVI_ROOT;
    sort.context = const_cast<Param*>(&param);
    sort.fn = [](void* context, treelist::TreeListCore*, treelist::HTREEITEM a, treelist::HTREEITEM b,
                 treelist::LPARAM dataA, treelist::LPARAM dataB, std::int64_t) {
        const auto& p = *static_cast<const Param*>(context);
        const Row* rowA = RowOfItemData<Row>(p, dataA);
        const Row* rowB = RowOfItemData<Row>(p, dataB);
        if constexpr (std::is_same_v<Row, CommonListRow>) {
            // Handle order means the items being sorted.
            if (rowA && rowB) {
                // The rows belong to the caller and are const, so the handles of the items being
                // compared go into copies, where the tie-break reads them.
                CommonListRow ca = *rowA, cb = *rowB;
                ca.handle = a;
                cb.handle = b;
                return Compare(&ca, &cb, p);
            }
        }
        return Compare(rowA, rowB, p);
    };
    return control.Send(ZEP_WM_TREELIST_SORT, 1, &sort);
}
}  // namespace

std::intptr_t SortTreeItems(treelist::TreeListCore& control, const CommonTreeSortParam& param) {
    return SortByRows<CommonTreeRow, CommonTreeSortParam, CompareTreeItems>(control, param);
}

std::intptr_t SortTreeDiffItems(treelist::TreeListCore& control, const CommonListSortParam& param) {
    return SortByRows<CommonListRow, CommonListSortParam, CompareListItemPairs>(control, param);
}

// Case works the other way round from the rest: its bit is set when case is to be ignored. A
// wildcard search that matches case gives 0x400001.
std::uint32_t FindTreeFlags(const CommonFindRecord& r) {
    std::uint32_t flags = 1;
    if (r.backwards) flags |= 0x4000000;
    if (!r.matchCase) flags |= 0x8000000;
    if (r.wildcard) flags |= 0x400000;
    if (r.wholeTree) flags |= 0x2000000;
    return flags;
}

// Without a reader, options come from the current project. A key needs two parts, a missing third
// counts as 0, and a shorter key reads as empty text.
CCommonView::CCommonView(OptionReader options) : m_options(std::move(options)) {
    if (!m_options)
        m_options = [](const ZepOptionKey& key) {
            if (key.size() < 2) return QString();
            return ProjectManager::Instance().GetOption(key[0], key[1], key.size() > 2 ? key[2] : 0);
        };
    m_diffFlag = [](std::uint64_t id1, std::uint64_t id2) { return FunctionDiffManager::Instance().GetDiffFlag(id1, id2); };
}

bool CCommonView::IsTwoBuildsLoaded() {
    ZPManager& m = ZPManager::Instance();
    return IsTwoBuildsLoaded(m.Analysed(), m.Comparison());
}

bool CCommonView::IsTwoBuildsLoaded(const CZpProgram& build1, const CZpProgram& build2) {
    return !build1.GetObjectPathText(true, false).empty() && !build2.GetObjectPathText(true, false).empty();
}

// Shows what follows the last backslash, so "src\a.cpp" becomes "a.cpp"; forward slashes do not
// count as separators. The text is kept in a local because the insert structure points into it
// until Send returns.
std::uintptr_t CCommonView::InsertFileItem(const QString& path, treelist::TreeListCore& control) {
    const qsizetype cut = path.lastIndexOf(u'\\');
    const std::u16string text = (cut < 0 ? path : path.mid(cut + 1)).toStdU16String();
    treelist::TVINSERTSTRUCTW insert;
    insert.hParent = treelist::TVI_ROOT;
    insert.hInsertAfter = treelist::TVI_LAST;
    insert.item.mask = treelist::TVIF_TEXT | treelist::TVIF_IMAGE | treelist::TVIF_SELECTEDIMAGE;
    insert.item.pszText = const_cast<treelist::WCHAR*>(text.c_str());
    insert.item.iImage = -2;
    insert.item.iSelectedImage = -2;
    return std::uintptr_t(control.Send(treelist::TVM_INSERTITEMW, 0, &insert));
}
CCommonView::~CCommonView() = default;

// Exactly "True" switches a comparison on; other text, or a missing option, leaves it off.
void CCommonView::LoadDiffOptions() {
    auto text = [this](ZepOptionKey key) { return m_options ? m_options(key) : QString(); };
    m_bCompareAsm = text(opt::kCompareDisassembly) == QLatin1String("True");
    m_bCompareSrc = text(opt::kCompareSources) == QLatin1String("True");
    CZpProgram::SetCompareMode(true);
}

std::uint8_t CCommonView::GetAsmDiffState(const ZpSymNode& n1, const ZpSymNode& n2, CZpProgram& program) const {
    return GetAsmDiffStateById(n1.m_Id, n2.m_Id, program);
}

std::uint8_t CCommonView::GetAsmDiffStateById(std::uint64_t id1, std::uint64_t id2, CZpProgram& program) const {
    if (!m_bCompareAsm) return kDiffNotCompared;
    // Code in one build and none in the other (inlined only): there is no code
    // to set against it. The pair stays changed by its size; the column says
    // it was not compared.
    ZpSymNode a, b;
    // id1 belongs to the partner program and id2 to this one. Sizes 0 and 48 give "not compared",
    // whereas 0 and 0, a failed lookup or a missing partner go on to the comparison.
    if (CZpProgram* p1 = program.partner())
        if (p1->GetSymNodeById(id1, a) && program.GetSymNodeById(id2, b) && (a.size == 0) != (b.size == 0)) return kDiffNotCompared;
    return program.CompareDisASM(id1, id2) ? kDiffSame : kDiffDifferent;
}

std::uint8_t CCommonView::GetSourceDiffState(const ZpSymNode& n1, const ZpSymNode& n2, CZpProgram& program) const {
    return GetSourceDiffStateById(n1.m_Id, n2.m_Id, program);
}

// Values other than 0 and 1 from the diff lookup mean there is no verdict yet to show, so they
// read as not compared.
std::uint8_t CCommonView::GetSourceDiffStateById(std::uint64_t id1, std::uint64_t id2, CZpProgram&) const {
    if (!m_bCompareSrc || !m_diffFlag) return kSourceNotCompared;
    switch (m_diffFlag(id1, id2)) {
        case 0: return kSourceSame;
        case 1: return kSourceDifferent;
        default: return kSourceNotCompared;
    }
}

void CCommonView::GetCompareColorOptions(std::uint32_t& normal, std::uint32_t& changed, std::uint32_t& added,
                                         std::uint32_t& deleted) const {
    auto colour = [this](ZepOptionKey key) { return HexToColorRef(m_options ? m_options(key) : QString()); };
    normal = colour(opt::kListColourNormal);
    changed = colour(opt::kListColourChanged);
    added = colour(opt::kListColourAdded);
    deleted = colour(opt::kListColourDeleted);
}

void CCommonView::GetCompareColors(std::uint32_t& normal, std::uint32_t& changed, std::uint32_t& added,
                                   std::uint32_t& deleted, std::uint32_t& fifth) const {
    GetCompareColorOptions(normal, changed, added, deleted);
    // The fifth colour is fixed; no option changes it.
    fifth = 3978097;
}

void CCommonView::GetGraphColorOption(std::uint32_t& focus) const {
    focus = HexToColorRef(m_options ? m_options(opt::kGraphFocusColour) : QString());
}

// Picks text 9104 when the source root counts as set and 9105 otherwise. An option with empty text
// counts as unset, and outside project mode 2 the first root decides whatever the build.
QString CCommonView::GetMissingSourceText(int build) const {
    auto set = [this](ZepOptionKey key) { return m_options && !m_options(key).isEmpty(); };
    const bool root1 = set(opt::kSourceRoot1);
    const bool root2 = set(opt::kSourceRoot2);
    bool known = root1;
    if (ProjectMode.load() == 2) {
        if (build == 2) known = root1 && root2;
        else if (build == 1) known = root2;
    }
    return LoadTermString(known ? 9104 : 9105);
}

// 2000 items pass without a question; from 2001 on the user's answer is returned, so callers
// compare with ZEP_IDOK.
int CCommonView::ConfirmManyItems(int count) {
    if (count <= 2000) return ZEP_IDOK;
    return ZepMessageBox(LoadTermString(61295).replace(QLatin1String("%d"), QString::number(count)), ZEP_MB_OKCANCEL);
}

std::intptr_t CCommonView::FindTreeItem(const CommonFindRecord& record, QObject* control, std::uintptr_t start,
                                        int column) {
    CommonFindBlock block;
    block.flags = FindTreeFlags(record);
    block.column = column;
    block.text = record.text;
    return SendZepMessage(control, ZEP_WM_TREELIST_FIND, start, reinterpret_cast<std::intptr_t>(&block));
}

namespace {
// Row types not listed here fall to the second build, while CommonListSortNode sends those outside
// its range to the first.
const ZpSymNode* QualifierNode(const CommonListRow& r, bool& build1) {
    build1 = r.rowType == kListRowOneBuild || r.rowType == kListRowDeleted || r.rowType == kListRowChangedOld;
    return build1 ? r.node1 : r.node2;
}
}  // namespace

// Builds the name in place while climbing: c under b under a becomes "b.c", then "a.b.c", unless b
// is a data symbol, where the climb ends. False means that the item is itself a ZK_BCL or that a
// class name was put in front with "::"; other endings return true with the text built so far.
bool QualifyListItemName(QString& text, const CommonTreeAccess& tree, std::uintptr_t item, const CommonListRow& row) {
    if (text.isEmpty()) return true;
    bool build1 = true;
    const ZpSymNode* current = QualifierNode(row, build1);
    if (!current) return true;
    if (current->kind == ZK_BCL) return false;
    for (int level = 0; level < row.depth; ++level) {
        item = tree.parent ? tree.parent(item) : 0;
        const CommonListRow* parentRow = item && tree.row ? tree.row(item) : nullptr;
        if (!parentRow) return true;
        bool parentBuild1 = true;
        const ZpSymNode* parent = QualifierNode(*parentRow, parentBuild1);
        if (!parent) return true;
        // A ZK_BCL level adds nothing to the name, and current stays the member below it, so that
        // member is joined to whatever holds the base.
        if (parent->kind == ZK_BCL) continue;
        if (IsScopeSymbolKind(parent->kind)) return true;
        // A node with flag 0x8 and an address is named after the parent's class instead of the
        // parent object, and outer levels are left out.
        if ((current->flags & 0x8) && current->address != 0) {
            const QString cls = tree.classOfType ? tree.classOfType(*parent, parentBuild1) : QString();
            text = cls + QStringLiteral("::") + text;
            return false;
        }
        text = (tree.name ? tree.name(*parent, parentBuild1) : QString()) + u'.' + text;
        if (IsDataSymbolKind(parent->kind)) return true;
        current = parent;
    }
    return true;
}

namespace {
constexpr treelist::WPARAM kNextParent = 3;

// The first build wins when the row has ids in both; id 0 means the row has no node there.
bool ReportNode(const CommonTreeRow& r, const CommonReportAccess& b, ZpSymNode& out) {
    if (!b.node) return false;
    return r.node1Id ? b.node(r.node1Id, true, out) : b.node(r.node2Id, false, out);
}

// Expects the raw kind, whereas IsReportDataKind expects the result of FoldSymbolKind; mixing them
// up would end the climb at the wrong level.
bool IsReportScopeKind(unsigned k) {
    return (k >= 5 && k <= 9) || k == 48 || (k >= 62 && k <= 65) || k == 77 || k == 78;
}

bool IsReportDataKind(unsigned folded) {
    switch (folded) {
        case 17: case 19: case 20: case 21: case 26: case 28: case 29: case 30: case 68: case 69: case 75: case 76:
            return true;
        default: return false;
    }
}
}  // namespace

// Follows the same naming rules as QualifyListItemName, but asks the control for parents and has
// no depth to count, so the climb ends at the latest when no parent item is left.
bool GetQualifiedItemName(QString& text, treelist::TreeListCore& control, std::uintptr_t item,
                          const CommonTreeRow& row, const CommonReportAccess& builds) {
    if (text.isEmpty()) return true;
    ZpSymNode current;
    if (!ReportNode(row, builds, current)) return true;
    if (current.kind == ZK_BCL) return false;
    for (;;) {
        item = std::uintptr_t(control.Send(treelist::TVM_GETNEXTITEM, kNextParent, treelist::LPARAM(item)));
        if (!item) break;
        treelist::TVITEMW tv;
        tv.mask = treelist::TVIF_PARAM;
        tv.hItem = item;
        if (!control.Send(treelist::TVM_GETITEMW, 0, &tv)) break;
        const CommonTreeRow* parentRowOf = RowOfItemData<CommonTreeRow>(builds, tv.lParam);
        if (!parentRowOf) break;
        const CommonTreeRow& parentRow = *parentRowOf;
        ZpSymNode parent;
        if (!ReportNode(parentRow, builds, parent)) break;
        if (parent.kind == ZK_BCL) continue;
        if (IsReportScopeKind(parent.kind)) return true;
        if ((current.flags & 0x8) && current.address != 0) {
            // The id and its build must come from the same side of the parent row, matching the
            // choice ReportNode made for the node.
            const bool build1 = parentRow.node1Id != 0;
            const std::uint64_t id = build1 ? parentRow.node1Id : parentRow.node2Id;
            const QString cls = builds.classOfType ? builds.classOfType(id, build1) : QString();
            text = cls + QStringLiteral("::") + text;
            return false;
        }
        text = (builds.name ? builds.name(parent.nameId) : QString()) + u'.' + text;
        if (IsReportDataKind(FoldSymbolKind(parent.kind))) return true;
        current = parent;
    }
    return true;
}
