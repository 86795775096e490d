// Fixture of the metrics window tests: the C# class fixture's builds, the
// class list made from them (its rows are what notification 47 carries),
// and the metrics trees and detail list fed through their notifications.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "project/function_diff_manager.h"
#include "views/class_lists/class_display_view.h"
#include "views/class_lists/tests/class_fixture.h"
#include "views/metrics/metrics_class_tree_view.h"
#include "views/metrics/metrics_detail_list_view.h"
#include "views/metrics/metrics_file_tree_view.h"
#include "views/kits/metrics/metrics_manager.h"
#include "zp_program.h"

namespace metricstest {

using namespace treelist;

inline std::string Utf8(std::u16string_view s) {
    return QString::fromStdU16String(std::u16string(s)).toStdString();
}

// The files below a folder, relative to it, sorted.
inline std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

class MetricsTest : public classtest::ClassListTest<CClassDisplayView> {
protected:
    void TearDown() override {
        fileTree.reset();
        classTree.reset();
        detail.reset();
        FunctionDiffManager::Instance().Reset();
        MetricsManager::get_instance().Recalculate(1);
        classtest::ClassListTest<CClassDisplayView>::TearDown();
    }
    // The C# fixture in one build or both; the class list filled. With
    // scan, the project's source pass first: the real SourceScan over the
    // fixture's sources, matched into the builds as a project run does it
    // (the PDB gives methods their lines but no symbol its declaring source).
    void OpenCs(bool both, bool scan = false) {
        // Build 2 straight from the fixture: its portable PDB lies beside it.
        Open("classes/cs/v1/Classes.exe");
        if (both) {
            CZpParam param;
            param.partner = &ZPManager::Instance().Analysed();
            CZpProgram& b2 = ZPManager::Instance().Comparison();
            b2.Open(listtest::Fixture("classes/cs/v2/Classes.exe"), &param);
            b2.StartAnalysis(false);
            ProjectMode = ZEP_MODE_COMPARE;
        }
        if (scan) {
            FunctionDiffManager& m = FunctionDiffManager::Instance();
            m.Reset();
            m.SetSourceScanProgram(std::string(QUARRIN_BIN_DIR) + "/sourcescan");
            const std::string src = listtest::Fixture("classes/cs/src/");
            EXPECT_TRUE(m.AnalyzeAll(nullptr, QString::fromStdString(src + "v1"),
                                     both ? QString::fromStdString(src + "v2") : QString(), true, false));
            m.SetSourceScanProgram({});
        }
        MetricsManager::get_instance().Recalculate(both ? 2 : 1);
        MakeList();
        Fill();
    }
    // Notification 47 with the class list's rows to a tree.
    std::any RowsPayload() {
        ZEPNotify_MakeMetricsListParam p;
        p.rows = &list->Rows();
        p.links = &list->Links();
        return p;
    }
    void MakeViews() {
        detail = std::make_unique<metrics_detail_list_view>();
        detail->resize(500, 600);
        detail->OnInitialUpdate();
        fileTree = std::make_unique<metrics_file_tree_view>();
        fileTree->resize(300, 600);
        fileTree->OnInitialUpdate();
        fileTree->SetDetailList(detail.get());
        classTree = std::make_unique<metrics_class_tree_view>();
        classTree->resize(300, 600);
        classTree->OnInitialUpdate();
        classTree->SetDetailList(detail.get());
        std::any p = RowsPayload();
        detail->OnZEPNotify2(ZEP_NOTIFY_MAKE_METRICS_LIST, p);
        fileTree->OnZEPNotify2(ZEP_NOTIFY_MAKE_METRICS_LIST, p);
        classTree->OnZEPNotify2(ZEP_NOTIFY_MAKE_METRICS_LIST, p);
    }
    // The tree as "indent name" lines (full names, with the tree's captions).
    static std::vector<std::string> TreeLines(metrics_file_tree_view& tree) {
        std::vector<std::string> out;
        std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
            for (; item; item = tree.Control().GetNextSiblingItem(item)) {
                const tag_TreeDataMetricsFile* r = tree.RecordOf(item, 0);
                out.push_back(std::string(std::size_t(depth) * 2, ' ') +
                              (r ? Utf8(tree.CaptionOf(*r)) : std::string("<project>")));
                walk(tree.Control().GetChildItem(item), depth + 1);
            }
        };
        walk(HTREEITEM(tree.Control().Send(TVM_GETNEXTITEM, 0, 0)), 0);
        return out;
    }
    // The items whose full name is `name`, in tree order.
    static std::vector<HTREEITEM> ItemsNamed(const metrics_file_tree_view& tree, const std::string& name) {
        std::vector<HTREEITEM> out;
        for (HTREEITEM item : tree.SearchOrder()) {
            const tag_TreeDataMetricsFile* r = tree.RecordOf(item, 0);
            const char* t = r ? CZpProgram::IdToStr(r->nameId) : nullptr;
            if (t && name == t) out.push_back(item);
        }
        return out;
    }
    // The first item of that name (and kind, when given).
    static HTREEITEM ItemNamed(const metrics_file_tree_view& tree, const std::string& name, int kind = -1) {
        for (HTREEITEM item : ItemsNamed(tree, name))
            if (kind < 0 || tree.RecordOf(item, 0)->kind == kind) return item;
        return 0;
    }
    // The detail list's rows as "caption|value1|value2".
    std::vector<std::string> DetailLines() const {
        std::vector<std::string> out;
        const bool compare = IsCompare();
        const metrics_detail_list_view* d = shown ? shown : detail.get();
        for (const tag_TreeDataMetricsDetail& r : d->Content().rows) {
            const MetricsDetailRowText t = FormatDetailRow(r, compare);
            out.push_back(Utf8(t.caption) + "|" + Utf8(t.value1) + (compare ? "|" + Utf8(t.value2) : ""));
        }
        return out;
    }
    std::string DetailValue(const std::string& caption, int column = 1) const {
        for (const std::string& l : DetailLines())
            if (l.rfind(caption + "|", 0) == 0) {
                std::vector<std::string> parts;
                std::size_t start = 0;
                for (std::size_t bar; (bar = l.find('|', start)) != std::string::npos; start = bar + 1)
                    parts.push_back(l.substr(start, bar - start));
                parts.push_back(l.substr(start));
                return std::size_t(column) < parts.size() ? parts[std::size_t(column)] : "";
            }
        return "<none>";
    }

    std::unique_ptr<metrics_detail_list_view> detail;
    const metrics_detail_list_view* shown = nullptr;  // a window's detail list
    std::unique_ptr<metrics_file_tree_view> fileTree;
    std::unique_ptr<metrics_class_tree_view> classTree;
};

}  // namespace metricstest
