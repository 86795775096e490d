// "新規作成/開く": opens a saved project folder or creates a project from one
// or two object files, loads the builds under a progress dialog and records
// the project's options of group 132.
#pragma once

#include "core/zep_view.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CHistoryComboBox;
class CHistoryComboBoxForProjNew;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The control values the project-open threads read, taken on the GUI thread
// before the progress dialog starts.
struct ProjNewRequest {
    QString projectFolder;
    QString object1;
    QString object2;
    QString sourceRoot1;
    QString sourceRoot2;
    bool comparison = false;      // 1044
    bool sourceAnalysis = false;  // 1045
};

class CProjNewDlg : public ZEPDialogBase {
    Q_OBJECT
public:
    // Unattended use: confirms itself once shown.
    CProjNewDlg(bool newMode, const QString& presetFolder, std::optional<QString> presetObject1,
                std::optional<QString> presetObject2, const QString& projectName, const QString& creationFolder,
                QWidget* parent = nullptr);
    // Interactive use.
    CProjNewDlg(bool newMode, const QString& presetFolder, std::optional<QString> presetObject1,
                std::optional<QString> presetObject2, QWidget* parent = nullptr);
    ~CProjNewDlg() override;

    // ZEP_IDOK once the chosen mode has fully succeeded, else ZEP_IDCANCEL.
    int DoModal();
    bool OnInitDialog() override;

    // Outputs after IDOK. Mode: true for a new project.
    bool Mode() const { return m_mode; }
    QString ProjectName() const { return m_projectName; }
    QString CreationFolder() const { return m_creationFolder; }
    QString OpenedFolder() const { return m_openedFolder; }
    // Success lines for the output pane; the threads append to them.
    const QStringList& ResultMessages() const { return m_results; }
    QStringList& ResultMessages() { return m_results; }
    const ProjNewRequest& Request() const { return m_request; }

    // A failure of the confirmation the dialog posts to itself ends it with
    // IDCANCEL: a command-line run that closes when done has nobody to
    // answer the dialog.
    void SetCancelOnFailure(bool on) { m_cancelOnFailure = on; }
    // `make` runs once on the GUI thread at the reopen or create of a
    // one-build project, as soon as build 1's object file is open and while
    // its saved analysis loads or the file is read: what reads no part of
    // the program can be made meanwhile. `undo` runs when that open then
    // fails.
    void SetWhileLoading(std::function<void()> make, std::function<void()> undo) {
        m_whileLoading = std::move(make);
        m_undoWhileLoading = std::move(undo);
    }
    // Posts `make` to the GUI thread (from the open's thread).
    void PostWhileLoading();
    void UndoWhileLoading();

    // Progress dialog entries; the context's owner is the dialog.
    static unsigned ThreadEntry_OpenNew(void* context);
    static unsigned ThreadEntry_OpenKizon(void* context);

    void OnBnClickedOk();
    // True on success.
    bool OnBnClickedOkKizon();
    bool OnBnClickedOkNew();
    void OnBnClickedRadioKizon();
    void OnBnClickedRadioNew();
    void OnBnClickedCheckDiff();
    void OnBnClickedCheckSource();
    void EnableProjectControls(bool on);
    void KizonRootDir();
    void NewRootDir();
    void ob1RootDir();
    void ob2RootDir();
    void SourceRootDirSrc();
    void SourceRootDirDst();
    // Paths dropped on the dialog; only the first is used.
    void OnDropFiles(const QStringList& paths);

    // Tracking sizes for the pixels of 4 horizontal and 8 vertical dialog
    // units (6 and 13 when both are 0).
    static void TrackSizes(int unitX, int unitY, QSize& minimum, QSize& maximum);

    // The control of a resource id, or null.
    QWidget* Control(int id) const;

    // Escape and the close box end the dialog like Cancel.
    void reject() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Build();
    void ApplySourceRootRule();
    void EnableOpenControls(bool on);
    void BrowseForFolder(CHistoryComboBox* combo);
    void BrowseFileInto(CHistoryComboBox* combo, const QString& section);
    // Runs the thread under a progress dialog: 1 done, 2 cancelled, 3 failed.
    int RunProgress(bool newProject);
    void RemoveHistoryEntry(CHistoryComboBox* combo, const QString& text);
    void PostedOk();

    bool m_mode;
    bool m_autoConfirm;
    QString m_presetFolder;
    std::optional<QString> m_presetObject1, m_presetObject2;
    QString m_projectName;
    QString m_creationFolder;
    QString m_openedFolder;
    QStringList m_results;
    ProjNewRequest m_request;
    bool m_cancelOnFailure = false;
    std::function<void()> m_whileLoading;
    std::function<void()> m_undoWhileLoading;
    // Set while a progress that may make the views runs: `make` does nothing
    // after it.
    bool m_loading = false;
    bool m_madeWhileLoading = false;
    bool m_initialised = false;

    QRadioButton* m_radioKizon = nullptr;
    QRadioButton* m_radioNew = nullptr;
    CHistoryComboBox* m_cComboProjKizon = nullptr;
    QLineEdit* m_editName = nullptr;
    CHistoryComboBox* m_cComboProjNew = nullptr;
    CHistoryComboBoxForProjNew* m_cComboObj1 = nullptr;
    CHistoryComboBoxForProjNew* m_cComboObj2 = nullptr;
    QCheckBox* m_checkDiff = nullptr;
    QCheckBox* m_checkSource = nullptr;
    CHistoryComboBox* m_cComboSourceRootSrc = nullptr;
    CHistoryComboBox* m_cComboSourceRootDst = nullptr;
};
