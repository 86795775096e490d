/*
 * Fills the class tab from the class list's rows. RebuildTree turns the rows into records, lets
 * the inherited FillTree build the items, and holds the caller's rows only while it runs.
 * MakeItemHeaderText gives the CSV list two header lines chosen by the record's kind, or a single
 * one for an item without a record.
 */
#include "views/metrics/metrics_class_tree_view.h"

#include <QString>

#include "framework/term_strings.h"
#include "views/metrics/metrics_csv.h"
#include "zp_program.h"
#include "core/view_ids/metrics_ids.h"

using namespace treelist;

metrics_class_tree_view::metrics_class_tree_view(QWidget* parent)
    : metrics_file_tree_view(metrics_ids::kClassTreeObserver, metrics_ids::kClassTreeIcon, parent) {
    AddOptionKey(opt::kListColours);
    AddOptionKey(opt::kCompareDisassembly);
    AddOptionKey(opt::kCompareIgnoreNumbers);
}

void metrics_class_tree_view::OnInitialUpdate() {
    if (m_controlMade) return;
    CreateControl(11, false);
}

void metrics_class_tree_view::RebuildTree(const std::vector<tag_TreeDataCommon>* rows,
                                          const ListRowLinks* links) {
    ClearAll();
    m_own = SourceTreeRows{};
    m_rowList = &m_own.rows;
    m_rowLinks = &m_own.links;
    if (!rows || !links) return;
    // The class list's rows are read only during this call.
    m_rowList = rows;
    m_rowLinks = links;
    m_rowRecord.reserve(rows->size());
    m_records[0].reserve(rows->size());
    m_records[1].reserve(rows->size());
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const tag_TreeDataCommon& r = (*rows)[i];
        // One present node of a foreign kind drops the entire row, even if the other build's node
        // would fit.
        if (r.node1 && !IsMetricsTreeKind(r.node1->kind)) continue;
        if (r.node2 && !IsMetricsTreeKind(r.node2->kind)) continue;
        if (!r.node1 && !r.node2) continue;
        // i is the index in the caller's rows, not a count of the records made.
        AppendRecords(std::int64_t(i), r, 0, 0, true);
    }
    FillTree();
    // The caller owns the rows and links, so the pointers must leave them before returning; m_own
    // was emptied above.
    m_rowList = &m_own.rows;
    m_rowLinks = &m_own.links;
    m_rowItem.clear();
}

void metrics_class_tree_view::MakeItemHeaderText(HTREEITEM item, std::u16string& out) {
    const tag_TreeDataMetricsFile* r = RecordOf(item, 0);
    if (!r) {
        out += CsvTextCell(LoadTermString(281).toStdU16String()) + u"\r\n";
        return;
    }
    // These defaults cover the kinds the switch does not name. Kind 10, for example, gives heading
    // 283 and label 289 instead.
    unsigned header = 284, label = 290;
    switch (r->kind) {
        case 5:
            header = 9057;
            label = 9062;
            break;
        case 6:
        case 10:
            header = 283;
            label = 289;
            break;
        case 7:
            header = 9060;
            label = 9065;
            break;
        case 8:
            header = 9061;
            label = 9066;
            break;
        case 64:
            header = 9058;
            label = 9063;
            break;
        case 65:
            header = 9059;
            label = 9064;
            break;
        default:
            break;
    }
    const char16_t* name = CZpProgram::IdToStrW(r->nameId, false);
    out += CsvTextCell(LoadTermString(header).toStdU16String()) + u"\r\n";
    out += CsvTextCell(LoadTermString(label).toStdU16String() + (name ? name : u"")) + u"\r\n";
}
