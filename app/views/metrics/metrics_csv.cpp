/*
 * Writes the two CSV lists of the metrics trees. For the selected items, each one is shown in the
 * detail list in turn and its rows are read back from there, so that list is built as one text
 * before the file is opened. The all-method list runs in a worker behind a progress dialog: it
 * walks the tree's search order, computes the function metrics per method and writes line by line,
 * testing for a stop between lines. Stop and failure have different results, because only a
 * failure is reported.
 */
#include "views/metrics/metrics_csv.h"

#include <QString>
#include <cstdio>
#include <filesystem>
#include <set>

#include "controls/list_out_file_dlg.h"
#include "controls/progress_dialog.h"
#include "controls/treelist/memmapped_array.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "views/kits/reports/report_text.h"
#include "views/metrics/metrics_file_tree_view.h"
#include "views/metrics/metrics_tree_html.h"
#include "zp_kind.h"
#include "zp_program.h"

using namespace treelist;

namespace {

// In the order of the six values in FunctionMetricsValues; WriteAllMethodList prints them by index
// under these captions.
constexpr unsigned kFunctionCaptions[6] = {247, 245, 246, 250, 251, 252};

bool Compare() { return ProjectMode.load() == ZEP_MODE_COMPARE; }
CZpProgram& Build(int b) { return ZPManager::Instance().Program(b); }
std::u16string Term(unsigned id) { return LoadTermString(id).toStdU16String(); }
std::u16string Line(std::u16string_view text) { return CsvTextCell(text) + u"\r\n"; }
std::u16string NameText(std::uint64_t nameId) {
    const char16_t* t = CZpProgram::IdToStrW(nameId);
    return t ? std::u16string(t) : std::u16string();
}

bool IsListedMethodKind(unsigned kind) {
    const unsigned k = FoldSymbolKind(kind);
    return k == 14 || k == 15 || k == 24 || k == 57 || k == 58 || k == 66 || k == 67 || k == 73 || k == 74 ||
           (k >= 79 && k <= 83);
}

bool WriteBytes(std::FILE* f, std::u16string_view text) {
    const std::string bytes = ToPageBytes(text);
    // ToPageBytes may change the length, so the count is compared in bytes rather than characters.
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

}  // namespace

// For example, a"b becomes "a""b"; commas and line breaks need no escape inside the quotes.
std::u16string CsvTextCell(std::u16string_view text) {
    std::u16string out = u"\"";
    for (char16_t c : text) {
        if (c == u'"') out += u'"';
        out += c;
    }
    return out + u"\"";
}

std::u16string MetricsListHeader() {
    if (Compare())
        return Line(Term(286) + Build(0).GetObjectPathText(true, false)) +
               Line(Term(287) + Build(1).GetObjectPathText(true, false));
    return Line(Term(285) + Build(0).GetObjectPathText(true, false));
}

void metrics_file_tree_view::MakeItemHeaderText(HTREEITEM item, std::u16string& out) {
    const tag_TreeDataMetricsFile* r = RecordOf(item, 0);
    if (!r) {
        out += Line(Term(281));
        return;
    }
    const std::u16string name = NameText(r->nameId);
    const HTREEITEM parent = ParentItem(item);
    const tag_TreeDataMetricsFile* p = parent ? RecordOf(parent, 0) : nullptr;
    if (r->level == 0) {
        out += Line(Term(282));
        out += Line(Term(288) + MetricsFileNamePart(name));
        return;
    }
    const unsigned k = r->kind;
    // Level 1 with these kinds is a type under its file; any other item below level 0 is treated
    // as a function.
    if (r->level == 1 && (k == 6 || k == 7 || k == 8 || k == 9 || k == 48)) {
        out += Line(Term(283));
        if (p) out += Line(Term(288) + MetricsFileNamePart(NameText(p->nameId)));
        out += Line(Term(289) + name);
        return;
    }
    out += Line(Term(284));
    if (p) {
        // For a method at level 2, the parent supplies the class line and the grandparent the file
        // line; at level 1 the parent is the file.
        if (r->level == 2) {
            const HTREEITEM grand = ParentItem(parent);
            if (const tag_TreeDataMetricsFile* g = grand ? RecordOf(grand, 0) : nullptr) {
                out += Line(Term(288) + MetricsFileNamePart(NameText(g->nameId)));
                out += Line(Term(289) + NameText(p->nameId));
            }
        } else {
            out += Line(Term(288) + MetricsFileNamePart(NameText(p->nameId)));
        }
    }
    out += Line(Term(290) + name);
}

std::u16string SelectedItemsListName(const metrics_file_tree_view& view) {
    const std::vector<HTREEITEM> selected = view.SelectedItems();
    const tag_TreeDataMetricsFile* r = selected.empty() ? nullptr : view.RecordOf(selected.front(), 0);
    std::u16string name = u"MetricsList_";
    // Without a record the name becomes "MetricsList__ProjectTotal", with two underscores.
    name += r ? MetricsFileNamePart(NameText(r->nameId)) : std::u16string(u"_ProjectTotal");
    ReplaceInvalidFileNameChars(name);
    // The dialog adds ".CSV": a long name leaves it room.
    const std::string fitted = platform::SafeFileName(platform::Utf16ToUtf8(name), ".CSV");
    // Takes the four characters of ".CSV" off again; this relies on SafeFileName returning the
    // name with that suffix.
    return platform::Utf8ToUtf16(fitted.substr(0, fitted.size() - 4));
}

std::u16string MakeSelectedItemsList(metrics_file_tree_view& view) {
    std::u16string text = MetricsListHeader();
    for (HTREEITEM item : view.SelectedItems()) {
        text += u"\r\n";
        view.MakeItemHeaderText(item, text);
        // Must come before ExportRowsText, which exports whatever the detail list holds at that
        // moment.
        view.ShowItemDetail(item, false);
        if (metrics_detail_list_view* list = view.DetailList()) list->ExportRowsText(text, false);
    }
    return text;
}

std::u16string AllMethodListHead() {
    const bool compare = Compare();
    std::u16string text = MetricsListHeader() + u"\r\n";
    text += CsvTextCell(Term(365)) + u"," + CsvTextCell(Term(728));
    // In comparison each caption spans two columns: 1 name column plus 7 pairs make 15, the same
    // as the "" cell and 7 pairs in the line below.
    for (unsigned caption : kFunctionCaptions) text += (compare ? u",," : u",") + CsvTextCell(Term(caption));
    text += u"\r\n";
    if (compare) {
        text += u"\"\"";
        for (int i = 0; i < 7; ++i) text += u"," + CsvTextCell(Term(238)) + u"," + CsvTextCell(Term(239));
        text += u"\r\n";
    }
    return text;
}

bool WriteCsvFile(const std::u16string& path, std::u16string_view text, std::string& error) {
    const std::filesystem::path p(platform::Utf16ToUtf8(path));
    std::FILE* f = OpenReportFile(p, error);
    if (!f) return false;
    const bool wrote = WriteBytes(f, text);
    const bool closed = CloseReportFile(f, p, error);
    // CloseReportFile names its own failure; this covers a short write followed by a successful
    // close.
    if (!wrote && error.empty()) error = "cannot write " + p.string();
    return wrote && closed;
}

int WriteAllMethodList(const metrics_file_tree_view& view, const std::u16string& path,
                       MetricsReportContext& context) {
    if (context.Stopped()) return 1;
    const bool compare = Compare();
    const std::u16string head = AllMethodListHead();
    if (context.Stopped()) return 1;
    const std::filesystem::path p(platform::Utf16ToUtf8(path));
    std::FILE* f = OpenReportFile(p, context.error);
    if (!f) return 3;
    // Closes the file and makes sure an error text is set, so the write failures below need only
    // this call.
    auto fail = [&]() {
        if (CloseReportFile(f, p, context.error) || context.error.empty()) context.error = "cannot write " + p.string();
        return 3;
    };
    if (!WriteBytes(f, head)) return fail();
    // A method can stand in the tree more than once; only its first item with a given name id is
    // written.
    std::set<std::uint64_t> written;
    MetricsManager& m = MetricsManager::get_instance();
    const std::vector<HTREEITEM>& order = view.SearchOrder();
    for (std::size_t pos = 1; pos < order.size(); ++pos) {
        if (context.Stopped()) {
            // A stop is no failure: the close error is thrown away, and the lines written so far
            // stay in the file.
            std::string ignored;
            CloseReportFile(f, p, ignored);
            return 1;
        }
        const tag_TreeDataMetricsFile* r1 = view.RecordOf(order[pos], 0);
        // Tested before DropUnusedRecords, which sets r1 to null for a method found only in build
        // 2; side 0 still has a record for it, which gives the kind.
        if (!r1 || !IsListedMethodKind(r1->kind)) continue;
        const tag_TreeDataMetricsFile* r2 = view.RecordOf(order[pos], 1);
        DropUnusedRecords(r1, r2);
        if (!compare) r2 = nullptr;
        const std::uint64_t nameId = r1 ? r1->nameId : r2 ? r2->nameId : 0;
        if (!nameId || !written.insert(nameId).second) continue;
        FunctionMetricsValues rec;
        // Both calls fill the same rec, each its own side of the values.
        if (r1) m.CalcFunctionMetrics(r1->nodeId, rec, 0);
        if (r2) m.CalcFunctionMetrics(r2->nodeId, rec, 1);
        const char* name = CZpProgram::IdToStr(nameId);
        std::u16string line = CsvTextCell(name ? platform::Utf8ToUtf16(name) : std::u16string());
        line += u",";
        if (r1) line += CsvTextCell(CZpProgram::ZpKindDisplayName(r1->kind));
        if (compare) {
            line += u",";
            if (r2) line += CsvTextCell(CZpProgram::ZpKindDisplayName(r2->kind));
        }
        auto value = [](bool has, std::int64_t v) {
            return has ? platform::Utf8ToUtf16(std::to_string(v)) : std::u16string(u"-");
        };
        for (std::size_t i = 0; i < 6; ++i) {
            // For a method only in build 2 the line reads "f",,"kind",-,5 and so on: an empty kind
            // cell, then a dash for each missing value.
            line += u"," + value(r1, rec[i].value[0]);
            if (compare) line += u"," + value(r2, rec[i].value[1]);
        }
        line += u"\r\n";
        if (!WriteBytes(f, line)) return fail();
    }
    // Buffered lines may fail only at the close, so success depends on it.
    if (!CloseReportFile(f, p, context.error)) return 3;
    return 0;
}

// ---- the commands ----

void metrics_file_tree_view::FileOutSelectedItems() {
    // The dialog comes before the list is built, so a cancel leaves the detail list as it was.
    CListOutFileSelectDlg dialog(QString::fromStdU16String(SelectedItemsListName(*this)), false, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const std::u16string text = MakeSelectedItemsList(*this);
    std::string error;
    if (!WriteCsvFile(dialog.OutputPath().toStdU16String(), text, error)) {
        // A list that was not written is said so, with the path.
        SendOutputMessageList(LoadTermString(369) + QStringLiteral(" ") + QString::fromStdString(error), 3);
        ZepMessageBox(369);
    }
}

void metrics_file_tree_view::FileOutAllFunc() {
    CListOutFileSelectDlg dialog(QString::fromStdU16String(SelectedAllMethodName()), false, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // Kept in a member because the worker thread reads it in ThreadEntry_MetricsFileOutAllFunc.
    m_allMethodPath = dialog.OutputPath().toStdU16String();
    std::unique_ptr<CProgressDialog> progress;
    try {
        progress = std::make_unique<CProgressDialog>(this);
    } catch (const std::bad_alloc&) {
        ReportMemoryException("metrics_file_tree_view::FileOutAllFunc", 0);
        return;
    }
    ZepEvent stopEvent;
    ProgressThreadContext context;
    context.owner = this;
    context.dialog = progress.get();
    progress->SetMessageId(367);
    progress->SetThreadParam(&context);
    progress->SetThreadEntry([this](void* c) { return unsigned(ThreadEntry_MetricsFileOutAllFunc(c)); });
    if (progress->DoModalAndStartThread(true) == 3) {
        SendOutputMessageList(
            LoadTermString(369) + QStringLiteral(" ") + QString::fromStdU16String(m_allMethodPath), 3);
        ZepMessageBox(369);
    }
}

std::u16string metrics_file_tree_view::SelectedAllMethodName() {
    std::u16string name = u"MetricsList_AllMethod";
    ReplaceInvalidFileNameChars(name);
    return name;
}

int metrics_file_tree_view::ThreadEntry_MetricsFileOutAllFunc(void* raw) {
    auto* c = static_cast<ProgressThreadContext*>(raw);
    MetricsReportContext context;
    context.stopped = MetricsStopTest(c ? c->stopEvent : nullptr);
    const int result = WriteAllMethodList(*this, m_allMethodPath, context);
    // A stop posts nothing here; otherwise the list's 0 becomes the dialog's 1, and 3 stays 3.
    if (result == 1) return 1;
    if (c && c->dialog) PostZepMessage(c->dialog, WM_PROGRESSDLG_END, result == 0 ? 1 : 3, 0);
    return result == 0 ? 0 : 1;
}

std::function<bool()> MetricsStopTest(ZepEvent* stopEvent) {
    // The returned test keeps the raw pointer, so the event must outlive it; with a null event the
    // work is never stopped.
    return [stopEvent]() {
        if (!stopEvent || !stopEvent->IsSignalledNow()) return false;
        stopEvent->SetEvent();  // the test consumed it; later tests see it too
        return true;
    };
}
