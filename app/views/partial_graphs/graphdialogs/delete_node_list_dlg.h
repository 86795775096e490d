// "グラフ分析対象外リスト": the modeless dialog that edits, applies and
// releases the exclusion list, takes hidden nodes in bulk and exchanges the
// list as CSV.
#pragma once

#include "core/zep_view.h"
#include "views/kits/graph/delete_node_list.h"

#include <QString>

#include <vector>

class DeleteNodeListModel;
class QPushButton;
class QTableView;

class CDeleteNodeListDlg : public ZEPDialogBase {
    Q_OBJECT
public:
    // The project mode: analysis shows two columns, any other three (the
    // third filled when comparing) in a dialog 300 px wider.
    CDeleteNodeListDlg(int mode, QWidget* parent = nullptr);
    ~CDeleteNodeListDlg() override;
    bool OnInitDialog() override;

    void AddDeleteNodeList(const std::vector<DeleteNodeItem>& items);
    void OnActivate();
    void OnBnClickedAddFromHidelist();
    void OnBnClickedButtonImport();
    void OnBnClickedButtonExport();
    void OnBnClickedButtonDelete();
    void OnBnClickedOk();
    void OnBnClickedButtonRelease();

    // The file the last export or import used.
    QString FilePath() const { return m_filePath; }
    bool ReapplyFlag() const { return m_reapply; }
    int Mode() const { return m_mode; }

    QTableView* List() const { return m_list; }
    DeleteNodeListModel* Model() const { return m_model; }
    QPushButton* Button(int id) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    // A run that never started (3) leaves the applied flag to the caller.
    int SendNotify();
    void AfterAddition();
    // Export and import workers, given the rows read on the GUI thread.
    void ExportRows(const std::vector<QStringList>& rows);
    std::vector<DeleteNodeItem> ImportFile(bool& opened);

    bool m_reapply = false;
    QString m_filePath;
    int m_mode;
    QTableView* m_list = nullptr;
    DeleteNodeListModel* m_model = nullptr;
    QPushButton* m_execute = nullptr;
    QPushButton* m_release = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_bulk = nullptr;
    QPushButton* m_import = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_remove = nullptr;
};

// The process's dialog, made on first use with the main window as parent.
CDeleteNodeListDlg* TheDeleteNodeListDlg(bool create);
// Puts the dialog behind the project manager's exclusion-list calls.
void InstallDeleteNodeListDialog();
