/*
 * Turns metrics records into rows and shows them in the detail list. MakeDetailContent and its
 * siblings collect names and raw values into a MetricsDetailContent without touching a widget, so
 * the list, the CSV text and the HTML pages draw on the same rows. Fill hands that content to the
 * tree control as callback items; the control asks for text through Notify, which formats the row
 * on demand. m_content and m_itemRows must therefore match the items on display. OnZEPNotify2 sets
 * up the columns and clears the rows when the parent view passes a notification on.
 */
#include "views/metrics/metrics_detail_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>
#include <cstdio>

#include "controls/progress_ctrl_x.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "logging/log.h"
#include "platform/codepage.h"
#include "project/analyze_file_select_dlg.h"
#include "views/kits/lists/common_view.h"
#include "core/zep_state_machine.h"
#include "views/kits/lists/stack_path_rows.h"
#include "views/kits/menus/menu.h"
#include "views/metrics/metrics_pages.h"
#include "views/metrics/text_filter.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "core/view_ids/metrics_ids.h"
#include "core/zep_payload.h"
#include "framework/zep_commands.h"

using namespace treelist;

namespace {

// Each caption array follows the order of its values, which are paired with it by index alone;
// moving an entry puts a wrong caption on a number.
constexpr unsigned kProjectCaptions[27] = {108,  253,  9031, 9032, 269,  271,  712, 716, 9046,
                                           722,  9044, 714,  9047, 719,  9048, 725, 713, 717,
                                           9051, 723,  9045, 9033, 9034, 261,  262, 245, 246};
constexpr unsigned kFileCaptions[14] = {9027, 9028, 9029, 9030, 247, 9052, 9033,
                                        9034, 245,  246,  108,  269, 271,  253};
constexpr unsigned kClassCaptions[13] = {9027, 9028, 9029, 9030, 247, 9052, 9033,
                                         9034, 245,  246,  259,  260, 263};
constexpr unsigned kFunctionCaptions[6] = {247, 245, 246, 250, 251, 252};
constexpr unsigned kNamespaceCaptions[13] = {9027, 9028, 9029, 9030, 247, 9052, 9033,
                                             9034, 245,  246,  269,  271, 253};
constexpr unsigned kTreeProjectCaptions[17] = {241, 108,  269,  271,  253, 9027, 9028, 9029, 9030,
                                               247, 9052, 9033, 9034, 245, 246,  9102, 9103};
constexpr unsigned kSameAddressCaption = 571;
constexpr int kNextSelected = 11;
constexpr int kChild = 4;
constexpr int kNextSibling = 1;

bool Compare() { return ProjectMode.load() == ZEP_MODE_COMPARE; }
CZpProgram& Build(int b) { return ZPManager::Instance().Program(b); }

std::u16string U16(const char* text) { return text ? platform::Utf8ToUtf16(text) : std::u16string(); }

tag_TreeDataMetricsDetail MetricRow(unsigned caption, std::int64_t v1, std::int64_t v2) {
    // format, parent and the max flags keep their defaults; callers set them where needed.
    tag_TreeDataMetricsDetail r;
    r.caption = std::int32_t(caption);
    r.value1 = v1;
    r.value2 = v2;
    return r;
}

// Value 1 from the build-1 record's side, value 2 only in comparison mode
// with a build-2 record; -1 where the side is missing.
template <std::size_t N>
void AppendRecordRows(MetricsDetailContent& c, const unsigned (&captions)[N], const MetricsRecord<N>& rec,
                      bool has1, bool has2, bool maxFlags) {
    // N is deduced from both captions and record, so a length mismatch does not compile.
    for (std::size_t i = 0; i < N; ++i) {
        // -1 marks a missing side and is shown as "-" by ValueText.
        tag_TreeDataMetricsDetail r =
            MetricRow(captions[i], has1 ? rec[i].value[0] : -1, has2 ? rec[i].value[1] : -1);
        // Flags are copied for functions only, where they add "(Max)" to the number.
        if (maxFlags) {
            r.max1 = has1 ? rec[i].flags[0] : 0;
            r.max2 = has2 ? rec[i].flags[1] : 0;
        }
        c.rows.push_back(r);
    }
}

std::u16string NameOfRecords(const tag_TreeDataMetricsFile* r1, const tag_TreeDataMetricsFile* r2,
                             const char16_t* fallback, bool cut) {
    // Build 1's record wins when both exist. If its id has no text, the fallback is used and r2 is
    // not asked.
    const char16_t* text = nullptr;
    if (r1)
        text = CZpProgram::IdToStrW(r1->nameId);
    else if (r2)
        text = CZpProgram::IdToStrW(r2->nameId);
    std::u16string name = (r1 || r2) && text ? std::u16string(text) : std::u16string(fallback);
    return cut ? MetricsFileNamePart(name) : name;
}

void StartContent(MetricsDetailContent& c, int kind, const tag_TreeDataMetricsFile* r1,
                  const tag_TreeDataMetricsFile* r2, const char16_t* fallback, int fallbackImage, bool cut) {
    c.kind = kind;
    c.name = NameOfRecords(r1, r2, fallback, cut);
    // Symbol kinds serve as image numbers here, so the fallback is a kind too.
    c.image = r1 ? r1->kind : r2 ? r2->kind : fallbackImage;
    c.nodeId = r1 ? r1->nodeId : r2 ? r2->nodeId : 0;
}

// The same-address group of a function node in its source, or null.
const ZpNodeList* SameAddressGroup(CZpProgram& program, const ZpSymNode& node) {
    std::uint64_t source = 0;
    program.GetDSrcId(node.m_Id, source, false);
    auto* groups = program.GetNSameAdrFunctionsInSrc(node);
    if (!groups) return nullptr;
    // The groups are keyed by source id; a group under this node's own source is taken first.
    const auto it = groups->find(source);
    if (it != groups->end() && it->second) return it->second->members.get();
    // The library knows no source of a group's own node: the group whose
    // node it is.
    for (const auto& [id, group] : *groups)
        if (group && group->group.m_Id == node.m_Id) return group->members.get();
    return nullptr;
}

void AppendSameAddressRows(MetricsDetailContent& c, const ZpSymNode* n1, const ZpSymNode* n2) {
    // Rows are added if at least one build's node is of these two kinds and at least one build has
    // a group.
    auto grouped = [](const ZpSymNode* n) { return n && (n->kind == ZK_AFN || n->kind == ZK_UAFN); };
    if (!grouped(n1) && !grouped(n2)) return;
    const ZpNodeList* g1 = n1 ? SameAddressGroup(Build(0), *n1) : nullptr;
    const ZpNodeList* g2 = n2 ? SameAddressGroup(Build(1), *n2) : nullptr;
    if (!g1 && !g2) return;
    // Taken before the push, so it is the heading's own index. After the six function rows head is
    // 6, and each member row gets parent 6, which Fill uses to nest them.
    const auto head = std::int32_t(c.rows.size());
    c.rows.push_back(MetricRow(kSameAddressCaption, g1 ? g1->GetSize() : -1, g2 ? g2->GetSize() : -1));
    auto member = [&](const ZpSymNode* a, const ZpSymNode* b) {
        tag_TreeDataMetricsDetail r;
        r.format = kValueName;
        // 0 means no member on this side; ValueText shows it as "-".
        r.value1 = a ? std::int64_t(a->nameId) : 0;
        r.value2 = b ? std::int64_t(b->nameId) : 0;
        r.parent = head;
        c.rows.push_back(r);
    };
    if (g1 && g2) {
        // MergeNodes pairs the members of both builds; a member without a partner leaves left or
        // right null.
        ZpDiffList pairs;
        ZpDiffList::MergeNodes(*g1, *g2, pairs);
        for (const auto& p : pairs.pairs)
            member(static_cast<const ZpSymNode*>(p.left), static_cast<const ZpSymNode*>(p.right));
    } else {
        const ZpNodeList& g = g1 ? *g1 : *g2;
        // With one group its members go to that build's column, and the other column shows dashes.
        for (std::int64_t i = 0; i < g.GetSize(); ++i) member(g1 ? &g[i] : nullptr, g1 ? nullptr : &g[i]);
    }
}

const ZpSymNode* NodeOf(int build, const tag_TreeDataMetricsFile* r) {
    const ZpSymNode* node = nullptr;
    // A failed lookup sets the pointer back to null, whatever the call left in it.
    if (r && !Build(build).GetSymNodePtrById(r->nodeId, node)) node = nullptr;
    return node;
}

std::u16string FormatAddress(std::uint64_t address) {
    ZpProgamInf info;
    Build(0).GetNProgramInf(info);
    char text[101];
    // For 0x1000 this gives 0x00001000, or 0x0000000000001000 when build 1 is a 64-bit program.
    std::snprintf(text, sizeof text, info.Is64Addr ? "0x%016llx" : "0x%08llx", (unsigned long long)address);
    return U16(text);
}

std::u16string ValueText(const tag_TreeDataMetricsDetail& row, std::int64_t value, std::uint8_t max) {
    // Tested before the format, so -1 is a dash for each kind of value.
    if (value == -1) return u"-";
    switch (row.format) {
        case kValueType: {
            std::u16string t = U16(CZpProgram::TypeIdToStr(std::uint64_t(value)));
            return t.empty() ? u"-" : t;
        }
        case kValueAttribute: {
            std::u16string t = U16(CZpProgram::AttrIdToStr(std::uint64_t(value)));
            return t.empty() ? u"-" : t;
        }
        case kValueAddress:
            return FormatAddress(std::uint64_t(value));
        case kValueName: {
            // Zero means no name here, whereas a plain number 0 is printed as "0".
            if (value == 0) return u"-";
            const char16_t* t = CZpProgram::IdToStrW(std::uint64_t(value));
            return t ? std::u16string(t) : std::u16string(u"-");
        }
        default: {
            std::u16string t = U16(std::to_string(value).c_str());
            // 12 with the flag set becomes "12(Max)".
            if (max) t += u"(Max)";
            return t;
        }
    }
}

}  // namespace

std::u16string MetricsCaption(unsigned id) {
    QString text = LoadTermString(id);
    // Asks build 1 only, also in comparison mode; each occurrence in the caption is replaced.
    if (Build(0).GetProgramKind() == 7)
        text.replace(QStringLiteral("クラス"), QStringLiteral("クラス or 構造体 "));
    return text.toStdU16String();
}

std::u16string MetricsFileNamePart(std::u16string_view name) {
    // C:\src\a.cpp gives a.cpp. The slash is looked for only when there is no backslash, and a
    // name without either comes back whole.
    std::size_t cut = name.rfind(u'\\');
    if (cut == std::u16string_view::npos) cut = name.rfind(u'/');
    return std::u16string(cut == std::u16string_view::npos ? name : name.substr(cut + 1));
}

void DropUnusedRecords(const tag_TreeDataMetricsFile*& r1, const tag_TreeDataMetricsFile*& r2) {
    // r1 may hold the record of an item found only in build 2; then it is dropped and r2 kept.
    // State 2 is the reverse case and drops r2. The references change the caller's pointers, so
    // call this before taking metrics from either record.
    if (r1 && r1->onlyInBuild2)
        r1 = nullptr;
    else if (r1 && r1->compareState == 2)
        r2 = nullptr;
}

MetricsDetailContent MakeDetailContent(int kind, const tag_TreeDataMetricsFile* r1,
                                       const tag_TreeDataMetricsFile* r2, bool fileNameOnly) {
    MetricsDetailContent c;
    c.kind = kind;
    const bool compare = Compare();
    if (kind == kDetailProject) {
        c.name = MetricsCaption(236);
        const ProjectMetrics* data = MetricsManager::get_instance().GetAllDataP(2);
        // Without project data the heading is shown with no rows below it.
        if (!data) return c;
        for (int i = 0; i < 27; ++i)
            c.rows.push_back(
                MetricRow(kProjectCaptions[i], (*data)[i].value[0], compare ? (*data)[i].value[1] : -1));
        return c;
    }
    // A kind outside the range returns content without name or rows.
    if (kind < kDetailSource || kind > kDetailFunctionLabel) return c;
    DropUnusedRecords(r1, r2);
    // In analysis mode r2 is ignored even if given, so the second value stays -1.
    const bool has2 = compare && r2;
    MetricsManager& m = MetricsManager::get_instance();
    switch (kind) {
        case kDetailSource: {
            StartContent(c, kind, r1, r2, u"file", 3, fileNameOnly);
            FileMetricsValues rec;
            // Each call fills one side of rec; the side of a missing record is not read by
            // AppendRecordRows, which puts -1 there.
            if (r1) m.CalcFileMetrics(r1->nodeId, r1->nameId, rec, 0);
            if (has2) m.CalcFileMetrics(r2->nodeId, r2->nameId, rec, 1);
            AppendRecordRows(c, kFileCaptions, rec, r1, has2, false);
            break;
        }
        case kDetailClass: {
            StartContent(c, kind, r1, r2, u"class", 6, false);
            ClassMetricsValues rec;
            if (r1) m.CalcClassMetrics(r1->nodeId, rec, 0, r1->sourceNodeId);
            if (has2) m.CalcClassMetrics(r2->nodeId, rec, 1, r2->sourceNodeId);
            AppendRecordRows(c, kClassCaptions, rec, r1, has2, false);
            break;
        }
        case kDetailFunction:
        case kDetailFunctionLabel: {
            StartContent(c, kind, r1, r2, u"function", 14, false);
            FunctionMetricsValues rec;
            if (r1) m.CalcFunctionMetrics(r1->nodeId, rec, 0);
            if (has2) m.CalcFunctionMetrics(r2->nodeId, rec, 1);
            AppendRecordRows(c, kFunctionCaptions, rec, r1, has2, true);
            AppendSameAddressRows(c, NodeOf(0, r1), has2 ? NodeOf(1, r2) : nullptr);
            break;
        }
        case kDetailSection: {
            StartContent(c, kind, r1, r2, u"section", 2, fileNameOnly);
            ZpSymNode n1, n2;
            const bool ok1 = r1 && Build(0).GetSymNodeById(r1->nodeId, n1);
            const bool ok2 = has2 && Build(1).GetSymNodeById(r2->nodeId, n2);
            auto row = [&](unsigned caption, int format, std::int64_t a, std::int64_t b) {
                // A node that could not be fetched shows -1 in its column, whatever its fields
                // hold.
                tag_TreeDataMetricsDetail r = MetricRow(caption, ok1 ? a : -1, ok2 ? b : -1);
                r.format = format;
                c.rows.push_back(r);
            };
            row(61365, kValueType, std::int64_t(n1.typeId), std::int64_t(n2.typeId));
            row(61359, kValueAttribute, std::int64_t(n1.attrId), std::int64_t(n2.attrId));
            row(144, kValueAddress, std::int64_t(n1.address), std::int64_t(n2.address));
            row(145, kValueNumber, std::int64_t(n1.size), std::int64_t(n2.size));
            break;
        }
        default:
            break;
    }
    return c;
}

MetricsDetailContent MakeNamespaceContent(const tag_TreeDataMetricsFile* r1,
                                          const tag_TreeDataMetricsFile* r2, const ClassMetricsValues& values,
                                          bool fileNameOnly) {
    MetricsDetailContent c;
    // The values come computed from the caller; unlike the other kinds, nothing is asked of
    // MetricsManager here.
    StartContent(c, kDetailNamespace, r1, r2, u"namespace", 5, fileNameOnly);
    const bool has2 = Compare() && r2;
    AppendRecordRows(c, kNamespaceCaptions, values, r1, has2, false);
    return c;
}

MetricsDetailContent MakeTreeProjectContent(const TreeProjectTotals& totals) {
    MetricsDetailContent c;
    c.kind = kDetailProject;
    c.name = MetricsCaption(236);
    // Totals belong to no record, so the build 1 side is passed as present outright.
    AppendRecordRows(c, kTreeProjectCaptions, totals, true, Compare(), false);
    return c;
}

MetricsDetailRowText FormatDetailRow(const tag_TreeDataMetricsDetail& row, bool compare) {
    MetricsDetailRowText t;
    // Caption 0 leaves the first cell empty.
    if (row.caption != 0)
        t.caption = row.caption == std::int32_t(kSameAddressCaption)
                        ? LoadResString(kSameAddressCaption).toStdU16String()
                        : MetricsCaption(unsigned(row.caption));
    t.value1 = ValueText(row, row.value1, row.max1);
    if (compare) t.value2 = ValueText(row, row.value2, row.max2);
    return t;
}

std::u16string DetailRowLine(const MetricsDetailRowText& text, bool compare, bool tab) {
    const char16_t sep = tab ? u'\t' : u',';
    // Only the caption is quoted: a row reads "caption",12,15 in comparison and "caption",12 in
    // analysis.
    std::u16string line = u"\"" + text.caption + u"\"";
    line += sep;
    line += text.value1;
    if (compare) {
        line += sep;
        line += text.value2;
    }
    return line;
}

std::u16string DetailContentText(const MetricsDetailContent& content, bool compare, bool tab) {
    std::u16string out;
    for (const tag_TreeDataMetricsDetail& r : content.rows)
        out += DetailRowLine(FormatDetailRow(r, compare), compare, tab) + u"\n";
    return out;
}

// ---- the view ----

metrics_detail_list_view::metrics_detail_list_view(QWidget* parent)
    : ZEPCView(0, metrics_ids::kDetailListObserver, metrics_ids::kDetailListIcon, ZepDockSettings{}, parent) {
    AddOptionKey(opt::kListColours);
    // Without m_common the list still works; ReadColours tests for it and leaves m_colours alone.
    try {
        m_common = std::make_unique<CCommonView>();
    } catch (const std::bad_alloc&) {
        ReportMemoryException("metrics_detail_list_view::metrics_detail_list_view", 59);
    }
}

// Unregisters while the control and content members still exist, as they go only after this body.
metrics_detail_list_view::~metrics_detail_list_view() { Unregister(); }

void metrics_detail_list_view::ReadColours() {
    if (m_common) m_common->GetCompareColorOptions(m_colours[0], m_colours[1], m_colours[2], m_colours[3]);
}

void metrics_detail_list_view::OnInitialUpdate() {
    // Two flags guard this: the control is made once, and not after the columns have been set up.
    if (m_columnsBuilt || m_initialised) return;
    m_fileNameOnly = true;
    ReadColours();
    m_tree.Create(0x200, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0, 0, width(), height(), this, this,
                  123);
    m_tree.Send(TVM_SETEXTENDEDSTYLE, 0, LPARAM(0xF0006));
    m_tree.Send(TLM_SETUSERDATASIZE, 0, 0);
    if (m_tree.Widget()) {
        // Mouse events of a scroll area arrive at its viewport, so the filter for the right-click
        // menu sits there.
        m_tree.Widget()->viewport()->installEventFilter(this);
        m_tree.Widget()->show();
    }
    m_initialised = true;
}

void metrics_detail_list_view::resizeEvent(QResizeEvent* event) {
    ZEPCView::resizeEvent(event);
    if (m_tree.Widget()) m_tree.Widget()->setGeometry(0, 0, width(), height());
}

void metrics_detail_list_view::SetupColumns() {
    // Saved before the early return, so each metrics notification renews the content that
    // ClearList(false) brings back.
    m_saved = m_content;
    if (!m_tree.Core() || m_tree.Send(TLM_GETCOLUMNCOUNT, 0, 0) > 1) return;
    const bool compare = Compare();
    struct Column {
        int shownIn;  // 0 both, 1 analysis, 2 comparison
        unsigned caption;
        int width;
    };
    // A width of -1 stands for the rest: at a view width of 600 that is 600 - 90 - 4 = 506 in
    // analysis and 600 - 180 - 4 = 416 in comparison, and never less than 120.
    static const Column table[4] = {{0, 237, -1}, {1, 240, 90}, {2, 238, 90}, {2, 239, 90}};
    int index = 0;
    for (const Column& c : table) {
        if (c.shownIn == 1 && compare) continue;
        if (c.shownIn == 2 && !compare) continue;
        const std::u16string text = LoadTermString(c.caption).toStdU16String();
        // The first column takes what the value columns leave.
        const int w = c.width < 0 ? std::max(120, width() - (compare ? 180 : 90) - 4) : c.width;
        // index counts only the columns that are shown, so skipped entries leave no gap and
        // CellText can take 1 and 2 as the value columns.
        m_tree.SetColumnInfo(index++, text.c_str(), 0, w);
    }
    m_tree.Send(TLM_LINKPANE, 0, LPARAM((12 << 16) | (compare ? 1 : 0)));
}

void metrics_detail_list_view::Fill(MetricsDetailContent content) {
    m_content = std::move(content);
    // keep must be true: with false ClearList would put m_saved over the content just moved in.
    ClearList(true);
    m_content.rows.shrink_to_fit();
    if (!m_tree.Core()) return;
    TreeListFill fill(m_tree.Core());
    m_root = CCommonView::InsertFileItem(QString::fromStdU16String(m_content.name), *m_tree.Core());
    // Project content keeps the icon from InsertFileItem; other kinds get their symbol image.
    if (m_content.kind != kDetailProject && m_content.image >= 0)
        m_tree.SetItem(m_root, 0, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, m_content.image, m_content.image,
                       0, 0, 0);
    std::vector<HTREEITEM> items(m_content.rows.size(), 0);
    const int columns = Compare() ? 3 : 2;
    for (std::size_t i = 0; i < m_content.rows.size(); ++i) {
        const std::int32_t parent = m_content.rows[i].parent;
        // A parent has to come before its children. Row 7 with parent 6 goes under items[6]; a
        // negative parent or an index not yet reached goes under the root.
        const HTREEITEM above = parent >= 0 && std::size_t(parent) < i ? items[std::size_t(parent)] : m_root;
        // The row index also goes into lParam, because the control may ask for text before
        // m_itemRows has the item.
        const HTREEITEM item = InsertCallbackItem(m_tree, above, LPARAM(i));
        items[i] = item;
        if (!item) continue;
        // Only a callback marker is stored; Notify reads the text from m_content.
        for (int c = 1; c < columns; ++c)
            m_tree.SetItem(item, c, TVIF_TEXT, LPSTR_TEXTCALLBACKW, 0, 0, 0, 0, 0);
        for (int c = 0; c < columns; ++c) m_tree.SetItemTextColor(item, c, m_colours[0]);
        m_itemRows[item] = std::int64_t(i);
    }
    // Expanded after the rows are in, since an item without children has nothing to expand.
    m_tree.Send(TVM_EXPAND, TVE_EXPAND | 0x80000000u, LPARAM(m_root));
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] && m_content.rows[i].caption == std::int32_t(kSameAddressCaption))
            m_tree.Send(TVM_EXPAND, TVE_EXPAND | 0x80000000u, LPARAM(items[i]));
}

void metrics_detail_list_view::ShowItemMetrics(int kind, const tag_TreeDataMetricsFile* r1,
                                               const tag_TreeDataMetricsFile* r2) {
    try {
        Fill(MakeDetailContent(kind, r1, r2, m_fileNameOnly));
    } catch (const std::bad_alloc&) {
        ReportMemoryException("metrics_detail_list_view::ShowItemMetrics", 615);
    }
}

void metrics_detail_list_view::MakeNamespaceList(const tag_TreeDataMetricsFile* r1,
                                                 const tag_TreeDataMetricsFile* r2,
                                                 std::unique_ptr<ClassMetricsValues> values) {
    // Without values the list keeps showing what it had.
    if (!values) return;
    Fill(MakeNamespaceContent(r1, r2, *values, m_fileNameOnly));
}

void metrics_detail_list_view::MakeTreeProjectList(const tag_TreeDataMetricsFile*,
                                                   const tag_TreeDataMetricsFile*,
                                                   const TreeProjectTotals& totals) {
    Fill(MakeTreeProjectContent(totals));
}

void metrics_detail_list_view::ClearList(bool keep) {
    // With keep the content stays and the item map is set aside; without it the content last saved
    // by SetupColumns and the map set aside come back. The items are deleted either way, so Fill
    // has to insert new ones.
    if (keep) {
        m_setAsideRows.swap(m_itemRows);
        m_itemRows.clear();
    } else {
        m_content = m_saved;
        m_itemRows.swap(m_setAsideRows);
    }
    if (m_tree.Core()) m_tree.DeleteAllItems();
    m_root = 0;
}

QString metrics_detail_list_view::CellText(std::int64_t row, int column) const {
    if (row < 0 || std::size_t(row) >= m_content.rows.size()) {
        // Logged once per view, because painting could ask for the same row again and again.
        if (!m_badRowLogged) WriteLog("metrics_detail_list_view: no row %lld", (long long)row);
        const_cast<metrics_detail_list_view*>(this)->m_badRowLogged = true;
        return {};
    }
    const MetricsDetailRowText t = FormatDetailRow(m_content.rows[std::size_t(row)], Compare());
    return QString::fromStdU16String(column == 0 ? t.caption : column == 1 ? t.value1 : t.value2);
}

LRESULT metrics_detail_list_view::Notify(TreeListCore& control, NMHDR* header) {
    if (&control != m_tree.Core()) return 0;
    if (int(header->code) == int(TVN_GETDISPINFOW)) {
        auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
        // Requests for images or other fields need no answer.
        if (!(info->item.mask & TVIF_TEXT)) return 0;
        const auto found = m_itemRows.find(info->item.hItem);
        const std::int64_t row = found == m_itemRows.end() ? std::int64_t(info->item.lParam) : found->second;
        AnswerCellText(*info, CellText(row, RequestedColumn(*info)));
    }
    return 0;
}

// Reads m_content, not the control, so collapsed rows are exported too.
void metrics_detail_list_view::ExportRowsText(std::u16string& out, bool tab) const {
    // Rows were appended parents first, so their order is the walk's.
    if (!m_root) return;
    out += DetailContentText(m_content, Compare(), tab);
}

int metrics_detail_list_view::CopySelectedRows(std::u16string& out) const {
    const bool compare = Compare();
    int count = 0;
    // Walks the selection from TVI_ROOT, each call giving the next selected item.
    for (auto item = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, kNextSelected, LPARAM(TVI_ROOT))); item;
         item = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, kNextSelected, LPARAM(item)))) {
        // A metric row gives its cells, the root its name; another item gives two tabs in
        // comparison, so the line keeps three columns.
        const auto found = m_itemRows.find(item);
        if (found != m_itemRows.end() && std::size_t(found->second) < m_content.rows.size())
            out += DetailRowLine(FormatDetailRow(m_content.rows[std::size_t(found->second)], compare),
                                 compare, true);
        else if (item == m_root)
            out += m_content.name;
        else if (compare)
            out += u"\t\t";
        out += u"\r\n";
        ++count;
        // Both limits have to be passed: 20000 items or fewer are copied in full whatever their
        // length.
        if (out.size() > 1073641823u && count > 20000) break;
    }
    return count;
}

bool metrics_detail_list_view::RunCopyCommand(unsigned command) {
    if (command == ZEP_ID_COPY_ROWS) {
        std::u16string text;
        const int count = CopySelectedRows(text);
        // 1 means go on; any other answer leaves the clipboard unchanged.
        if (CCommonView::ConfirmManyItems(count) != 1) return false;
        CopyTextToClipboard(QString::fromStdU16String(text));
        return true;
    }
    if (command == ZEP_ID_COPY_ITEM) {
        const auto caret = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
        if (!caret) return false;
        const auto column = int(m_tree.Send(TVM_GETNEXTITEM, 13, 0));
        // A negative column counts as the first.
        std::u16string text =
            m_tree.Core()->DisplayText(std::uint32_t(caret), std::uint32_t(std::max(column, 0)));
        CopyTextToClipboard(QString::fromStdU16String(text));
        return true;
    }
    return false;
}

bool metrics_detail_list_view::eventFilter(QObject* watched, QEvent* event) {
    if (m_tree.Widget() && watched == m_tree.Widget()->viewport() &&
        event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // Only the copy popup of the trees' menu.
        std::vector<MenuEntry> entries = LoadMenuEntries(Compare() ? 398 : 399);
        std::vector<MenuEntry> kept;
        for (MenuEntry& e : entries)
            if (e.popup && FindMenuEntry(e.children, ZEP_ID_COPY_ITEM)) kept.push_back(e);
        QMenu menu(this);
        BuildQMenu(kept, &menu);
        // Null when the menu is dismissed; the event is consumed in both cases.
        if (QAction* chosen = menu.exec(static_cast<QMouseEvent*>(event)->globalPosition().toPoint()))
            RunCopyCommand(chosen->data().toUInt());
        return true;
    }
    return ZEPCView::eventFilter(watched, event);
}

void metrics_detail_list_view::OnZEPNotify2(ZEPNotifyID id, std::any& payload) {
    switch (int(id)) {
        case ZEP_NOTIFY_OPTION_UPDATE:
            m_fileNameOnly = true;
            ReadColours();
            // Colours are stored per item, so the shown rows go; the next Fill uses the new ones.
            ClearList(true);
            break;
        case ZEP_NOTIFY_VIEW_REBUILD:
        case ZEP_NOTIFY_NARROWING_SWITCHED:
        case ZEP_NOTIFY_UNUSED_65: {
            // The payload decides whether the content stays or the saved one returns.
            const bool keep =
                ZepPayload<ZEP_NOTIFY_VIEW_REBUILD, ZEP_NOTIFY_NARROWING_SWITCHED, ZEP_NOTIFY_UNUSED_65>(
                    payload);
            ScopedRedrawLock redraw(this, true);
            ClearList(keep);
            break;
        }
        case ZEP_NOTIFY_MAKE_METRICS_LIST:
            // The mode at this moment decides whether two or three columns are made.
            SetupColumns();
            m_columnsBuilt = true;
            if (m_tree.Widget()) {
                m_tree.Widget()->setGeometry(0, 0, width(), height());
                m_tree.Widget()->viewport()->update();
            }
            update();
            break;
        default:
            break;
    }
}

// ---- pages ----

bool metrics_detail_list_view::MakeHTML(int kind, const tag_TreeDataMetricsFile* r1,
                                        const tag_TreeDataMetricsFile* r2, std::u16string& text,
                                        std::string* error) const {
    // A kind without a page counts as success and writes nothing.
    if (kind < kDetailProject || kind > kDetailFunctionLabel) return true;
    // On entry text holds the pages folder with its closing slash, as WriteReportFolder passes it.
    return WriteMetricsDetailPage(MakeDetailContent(kind, r1, r2, m_fileNameOnly), text, error);
}

bool metrics_detail_list_view::MakeNamespaceHTML(const tag_TreeDataMetricsFile* r1,
                                                 const tag_TreeDataMetricsFile* r2, std::u16string& text,
                                                 std::unique_ptr<ClassMetricsValues> values,
                                                 std::string* error) const {
    // Unlike an unlisted kind in MakeHTML, missing values are a failure, and error stays as it
    // was.
    if (!values) return false;
    return WriteMetricsDetailPage(MakeNamespaceContent(r1, r2, *values, m_fileNameOnly), text, error);
}

bool metrics_detail_list_view::MakeTreeProjectHTML(std::u16string& text, const TreeProjectTotals& totals,
                                                   std::string* error) const {
    // Needs no records, because the totals hold the values of both builds.
    return WriteMetricsDetailPage(MakeTreeProjectContent(totals), text, error);
}
