// What the shell needs of the projects subsystem until it lands: the
// selection list. The option store and
// the source analysis manager are the projects' own.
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
