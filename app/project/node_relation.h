// Manual node relations: the relation CSV file, its lines, their check
// against the open builds with rollback, and the CSV error dialog.
#pragma once

#include "core/zep_view.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CCallGraphTable;
class QListWidget;
class QPushButton;

// Fields of one line; the list is reused and cut to the field count.
int SplitCsvLine(const std::string& line, std::vector<std::string>& fields);

// One line of a relation file (8-bit, CP932 as read): false for a comment.
bool ParseNodeRelationLine(std::string line, std::vector<std::string>& lines, QStringList& errors);

// Every line of the file; a file that cannot be opened gives no lines.
void ReadNodeRelationFile(const QString& path, std::vector<std::string>& lines, QStringList& errors);

// Messages per rule index, as the call graph's merge reports them.
using NodeRelationMessages = std::map<int, std::vector<QString>>;

// What the import needs of the call graph: the frame's table and its merge
// of build 1's rules into call records of one build (0 or 1). The merge
// returns the number of records it made.
struct NodeRelationGraph {
    std::function<CCallGraphTable*()> table;
    std::function<std::size_t(CCallGraphTable& table, int build, NodeRelationMessages& messages)> merge;
};
NodeRelationGraph& GetNodeRelationGraph();
void ResetNodeRelationGraph();

// Merges the lines into build 1's rules, checks them, asks, keeps or rolls
// back, and tells the views. Both lists are taken over.
void ApplyNodeRelationList(std::vector<std::string>&& lines, QStringList&& errors);

// Build 1's ApplyRules with its question (547) shown on the GUI thread.
class ZpNodeRelationRule;
int ApplyRulesAsking(ZpNodeRelationRule& rules, std::vector<std::string>& lines);

// Runs f on the GUI thread, waiting for it when called from another thread.
void RunOnGuiThread(const std::function<void()>& f);

// The CSV error dialog (445): Continue/Abort, or a single OK.
class CNodeCsvErrDlg : public ZEPDialogBase {
    Q_OBJECT
public:
    CNodeCsvErrDlg(const QStringList& errors, bool okOnly, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    int DoModal() { return exec(); }
    void reject() override { done(2); }

    QListWidget* List() const { return m_list; }
    QPushButton* ContinueButton() const { return m_continue; }
    QPushButton* AbortButton() const { return m_abort; }

private:
    QStringList m_errors;
    bool m_okOnly;
    QListWidget* m_list = nullptr;
    QPushButton* m_continue = nullptr;
    QPushButton* m_abort = nullptr;
};
