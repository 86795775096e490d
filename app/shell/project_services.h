// What the shell needs of the projects subsystem until it lands: the
// selection list, the source-comparison switches and table, and the graph
// store the frame owns. The option store is the projects' own.
#pragma once

#include "project/project_manager.h"
#include "shell/zep_view.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

class QListWidget;

// Modal selection list: a pick is recorded only by clicking an entry, which
// also closes the list.
class CSelectionListDlg : public ZEPDialogBase {
    Q_OBJECT
public:
    explicit CSelectionListDlg(QWidget* parent = nullptr);
    void AddItem(const QString& text);
    int DoModal();
    QString PickedText() const { return m_text; }
    int PickedIndex() const { return m_index; }
    QListWidget* List() const { return m_list; }

private:
    QListWidget* m_list = nullptr;
    QString m_text;
    int m_index = -1;
};

// The source-comparison switches (176/804, sub-items 0 and 805-808) and the
// function-difference table.
class FunctionDiffManager {
public:
    static FunctionDiffManager& Instance();
    // Re-reads the five switches; true when any changed.
    bool ReadDiffOptions();
    bool SourceComparison() const { return m_switches[0]; }
    const std::vector<std::pair<QString, QString>>& RootPairs() const { return m_roots; }
    void SetRootPairs(std::vector<std::pair<QString, QString>> roots) { m_roots = std::move(roots); }
    // 0 same source, 1 different, -1 not in the table.
    int GetDiffFlag(std::uint64_t id1, std::uint64_t id2) const;
    void SetDiffFlag(std::uint64_t id1, std::uint64_t id2, int flag) { m_table[{id1, id2}] = flag; }
    void Reset();

private:
    bool m_switches[5] = {};
    std::vector<std::pair<QString, QString>> m_roots;
    std::map<std::pair<std::uint64_t, std::uint64_t>, int> m_table;
};
