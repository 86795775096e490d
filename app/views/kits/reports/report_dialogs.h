// The six report option dialogs: each asks for a report workspace (a new
// folder named by the user inside a folder chosen by the user), creates it
// and hands the request to the views that write the report by a
// notification. They write no report themselves.
#pragma once

#include "core/zep_view.h"
#include "core/zep_payload.h"

#include <QString>

#include <any>
#include <cstdint>
#include <map>
#include <vector>

class CHistoryComboBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The workspace check: the output path on acceptance; otherwise the box that
// tells why has been shown and nothing was created.
bool ValidateReportTarget(const QString& folder, const QString& name, QString& outputPath);
// Creates the workspace with its missing parents; a workspace that exists by
// now is refused. On success the folder box loses a trailing separator and
// records its text; on failure the error goes to the output view and 61257
// is shown. The box may be null.
bool PrepareReportFolder(const QString& outputPath, CHistoryComboBox* folderBox);

// What the dialogs share: the workspace name (1055), the folder box (1056)
// and its "..." button (1057).
class CReportDialogCommon : public ZEPDialogBase {
    Q_OBJECT
public:
    QLineEdit* NameEdit() const { return m_name; }
    CHistoryComboBox* FolderBox() const { return m_folder; }
    QPushButton* BrowseButton() const { return m_browse; }
    QPushButton* OkButton() const { return m_ok; }
    // The control of that id (its object name), or null.
    QWidget* Control(int id) const;
    bool OnInitDialog() override;
    // The output path of the last accepted check.
    const QString& OutputPath() const { return m_outputPath; }
    virtual void OnOK() = 0;
    void OnChooseFolder();
    int DoModal() { return exec(); }

    // The folder the box starts with: the program's own when writable, else home.
    static QString DefaultFolder();
    ~CReportDialogCommon() override;

protected:
    CReportDialogCommon(unsigned templateId, const QString& historyKey, const QString& defaultName, int helpId);
    // Lays out the name, folder and buttons below y (dialog units), the
    // dialog's width w; returns the height.
    int PlaceWorkspaceRow(int y, int w);
    // Check, creation; true when the dialog may close with OK.
    bool AcceptWorkspace(bool recordOnCheck);
    QRadioButton* Radio(int id, const QString& text);
    QCheckBox* Check(int id, const QString& text);
    QLabel* Label(int id, const QString& text);
    // Grows (or shrinks) the dialog and moves the controls at or below y.
    void Grow(int pixels, int fromY);
    // The first shown view that is in the registry, or -1; the shown views
    // are kept for showing them again.
    int ActiveTarget(const std::map<std::uint64_t, std::vector<std::uint64_t>>& registry);
    bool AnyShownIn(const std::map<std::uint64_t, std::vector<std::uint64_t>>& registry) const;
    void ShowViewsAgain() const;
    // Synchronous, to one observer or (-1) all.
    template <ZEPNotifyID... Ids, class T>
    static void Send(ZEPNotifyID id, const T& payload, int target) {
        ZEPSubject::Instance().NotifyOneOf<Ids...>(id, payload, target, false, ZEP_DELIVER_HERE);
    }
    template <ZEPNotifyID Id, class T>
    static void Send(const T& payload, int target) {
        Send<Id>(Id, payload, target);
    }

    QString m_defaultName;
    QString m_outputPath;
    std::vector<int> m_shownViews;
    bool m_recordAfterBrowse = false;

private:
    QString m_historyKey;
    int m_helpId;
    QLineEdit* m_name = nullptr;
    CHistoryComboBox* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Dialog 499: the two-source relation graph report (notification 75).
class CReportFilerelation2Dlg : public CReportDialogCommon {
    Q_OBJECT
public:
    CReportFilerelation2Dlg();
    ~CReportFilerelation2Dlg() override;
    // 0 main menu, 2 a relation view.
    void SetOrigin(int origin) { m_origin = origin; }
    virtual bool IsReportTargetView(std::uint64_t viewId) const;
    bool OnInitDialog() override;
    void OnOK() override;

protected:
    CReportFilerelation2Dlg(const QString& historyKey);
    virtual const std::map<std::uint64_t, std::vector<std::uint64_t>>& Registry() const;
    bool AnyRegisteredShown() const;
    int m_origin = 0;
    QRadioButton* m_all = nullptr;      // 1024
    QRadioButton* m_active = nullptr;   // 1111
    QCheckBox* m_expandAll = nullptr;   // 1109
    QRadioButton* m_whole = nullptr;    // 1027
    QRadioButton* m_visible = nullptr;  // 1105
};

// Dialog 499 with classes for sources.
class CReportClassRelation2Dlg : public CReportFilerelation2Dlg {
    Q_OBJECT
public:
    CReportClassRelation2Dlg();
    ~CReportClassRelation2Dlg() override;
    bool IsReportTargetView(std::uint64_t viewId) const override;
    bool OnInitDialog() override;

protected:
    const std::map<std::uint64_t, std::vector<std::uint64_t>>& Registry() const override;
};

// Dialog 413: the whole call graph or the impact graphs (notification 30 or 29).
class CReportFunctioncallDlg : public CReportDialogCommon {
    Q_OBJECT
public:
    CReportFunctioncallDlg();
    ~CReportFunctioncallDlg() override;
    // 0 main menu, 1 call graph view, 2 the tabbed impact graphs, 3 second call graph view.
    void SetOrigin(int origin) { m_origin = origin; }
    bool OnInitDialog() override;
    void OnOK() override;
    void OnGraphKind();
    bool WholeCallGraph() const { return m_wholeCallGraph; }
    bool TreeGroupShown() const { return m_treeShown; }

private:
    void ShowTreeGroup(bool show);
    int m_origin = 0;
    bool m_wholeCallGraph = false;
    bool m_treeShown = true;
    int m_treeTop = 0;
    QRadioButton* m_whole = nullptr;     // 1024
    QRadioButton* m_tabbed = nullptr;    // 1025
    QRadioButton* m_active = nullptr;    // 1111
    QRadioButton* m_all = nullptr;       // 1027
    QRadioButton* m_visible = nullptr;   // 1105
    QLabel* m_treeLabel = nullptr;       // 1038
    QRadioButton* m_keepTree = nullptr;  // 1021
    QRadioButton* m_openTree = nullptr;  // 1022
};

// Dialog 461: the metrics list (notification 49 to the metrics window).
class CReportMetricsDlg : public CReportDialogCommon {
    Q_OBJECT
public:
    explicit CReportMetricsDlg(bool treeOptions = false);
    ~CReportMetricsDlg() override;
    bool OnInitDialog() override;
    void OnOK() override;
    // 0 keep, 1 open all, 2 close all.
    int TreeMode() const;

protected:
    CReportMetricsDlg(bool treeOptions, const QString& historyKey, const QString& defaultName);
    bool m_treeOptions;
    QLabel* m_treeLabel = nullptr;  // 1038
    QRadioButton* m_tree[3] = {nullptr, nullptr, nullptr};  // 1021-1023
};

// Dialog 461 for the variable access matrix (notification 79).
class CReportVarAccessDlg : public CReportMetricsDlg {
    Q_OBJECT
public:
    CReportVarAccessDlg();
    ~CReportVarAccessDlg() override;
    bool OnInitDialog() override;
    void OnOK() override;
};

// Dialog 463: the stack consumption report (notification 60 or 59).
class CReportStackPathDlg : public CReportDialogCommon {
    Q_OBJECT
public:
    // From the main menu.
    explicit CReportStackPathDlg(const QObject* requester);
    // From a stack view: whole call graph 1 from the stack path view, path
    // kind 0 all paths, 1 the selected ones, 2 all patterns.
    CReportStackPathDlg(const QObject* requester, bool wholeCallGraph, int pathKind);
    ~CReportStackPathDlg() override;
    bool OnInitDialog() override;
    void OnOK() override;
    // Set when the dialog cancelled itself (no impact graph to report).
    bool CancelledAtOnce() const { return m_cancelAtOnce; }

private:
    void Build();
    const QObject* m_requester;
    bool m_wholeCallGraph;
    int m_pathKind;
    bool m_noGraph = false;
    bool m_fromMainMenu;
    bool m_cancelAtOnce = false;
    QRadioButton* m_whole = nullptr;   // 1024, hidden
    QRadioButton* m_tabbed = nullptr;  // 1025
    QRadioButton* m_active = nullptr;  // 1111
    QCheckBox* m_noGraphBox = nullptr; // 1088
    QComboBox* m_kinds = nullptr;      // 1019
};

// A report command of the main frame: runs the dialog of its row
// (core/report_table.h) modally; the dialog's result, cancel for a command
// with no row.
int RunReportDialog(unsigned commandId);
