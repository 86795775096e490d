// The detail pane of a pair of classes: the file pair pane over the class
// impact graph of the pair, with the 16-pixel member icons of bitmap 334,
// following the class list's selections (82) instead of the file list's.
#pragma once

#include "views/file_relation/file_relation_view3.h"
#include "views/kits/reports/report_html.h"

class class_relation_view3 : public file_relation_view3 {
    Q_OBJECT
public:
    static constexpr unsigned kIconStrip = 334;
    static constexpr int kIconWidth = 16;

    explicit class_relation_view3(CCallGraphTable* table, QWidget* parent = nullptr);
    ~class_relation_view3() override;

    bool BuildModel() override;
    void OnZEPNotify2(ZEPNotifyID id, std::any& payload) override;
    std::vector<MenuEntry> PrepareContextMenu(const FilePairMenuInput& in) override;
    FilePairReportModel ReportModel() override;
    void OpenReportDialog() override;
};
