// The metrics window (observer 32983): a thin container whose frame splits
// into the class and source trees on two tabs and the detail list, which
// hands the notifications on to its panes and writes the HTML report.
#pragma once

#include <QWidget>
#include <atomic>
#include <string>

#include "core/zep_view.h"

class QSplitter;
class QTabWidget;
class metrics_class_tree_view;
class metrics_detail_list_view;
class metrics_file_tree_view;
struct ProgressThreadContext;
struct MetricsReportContext;

// The column widths of a frame cx wide: (cx / 5) * 2 and the rest.
std::pair<int, int> MetricsFrameColumns(int cx);

class MetricsFrm : public QWidget {
public:
    explicit MetricsFrm(QWidget* parent);
    bool OnCreateClient();
    void OnSize(int cx, int cy);

    QSplitter* Splitter() const { return m_splitter; }
    QTabWidget* Tabs() const { return m_tabs; }
    metrics_detail_list_view* DetailList() const { return m_detail; }
    metrics_class_tree_view* ClassTree() const { return m_classTree; }
    metrics_file_tree_view* FileTree() const { return m_fileTree; }
    bool Created() const { return m_created; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnTabChanged(int index);
    QSplitter* m_splitter = nullptr;
    QTabWidget* m_tabs = nullptr;
    metrics_detail_list_view* m_detail = nullptr;
    metrics_class_tree_view* m_classTree = nullptr;
    metrics_file_tree_view* m_fileTree = nullptr;
    bool m_created = false;
    bool m_guard = false;
};

class metrics_base_view : public ZEPCView {
public:
    explicit metrics_base_view(QWidget* parent = nullptr);
    ~metrics_base_view() override;

    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    // 1 done, 2 cancelled, 3 failed (the dialog's result).
    int SaveReport(const QString& folder);
    int ThreadEntry_MetricsReport(ProgressThreadContext* context);
    // The report's work under a stop test: 0 written, 1 stopped or failed
    // (a failure ends the dialog with 3).
    int WriteReportFolder(MetricsReportContext& report, QObject* dialog);
    // Makes the frame on the first activation.
    void OnActivateFrame();

    MetricsFrm* Frame() const { return m_frame; }
    const QString& ReportFolder() const { return m_reportFolder; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    MetricsFrm* m_frame = nullptr;
    QString m_reportFolder;
};

