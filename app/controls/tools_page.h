// External tools: the records, the program-wide list, their menu icons and
// the page on which the user edits them.
#pragma once

#include <QString>
#include <QWidget>

#include <list>
#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

struct CToolRec {
    CToolRec(const QString& title = QString(), const QString& command = QString()) : title(title), command(command) {}
    int iconId = 0;
    QString title;
    QString arguments;
    QString command;
    QString initialFolder;
};

// In menu order; lives for one run.
std::list<CToolRec>& ToolList();

// Tools whose program has an icon get 8000, 8001, ... in list order; the others 0.
void UpdateToolIcons();

class CCustomizePageTools : public QWidget {
    Q_OBJECT
public:
    explicit CCustomizePageTools(QWidget* parent = nullptr);
    ~CCustomizePageTools() override;

    QListWidget* List() const { return m_list; }
    QLineEdit* CommandEdit() const { return m_edits[0]; }
    QLineEdit* ArgumentsEdit() const { return m_edits[1]; }
    QLineEdit* FolderEdit() const { return m_edits[2]; }

    void OnNewItem();
    void OnDeleteItem();
    void OnLabelEditEnd(QListWidgetItem* item);
    // Replaces the tool list with the page's lines (also on destruction).
    void Commit();

private:
    void ShowSelection();
    void StoreTexts();
    CToolRec* RecordOf(QListWidgetItem* item) const;

    QListWidget* m_list = nullptr;
    QLineEdit* m_edits[3] = {nullptr, nullptr, nullptr};
    QLabel* m_labels[3] = {nullptr, nullptr, nullptr};
    std::list<std::unique_ptr<CToolRec>> m_records;
    bool m_committed = false;
    bool m_showing = false;
};
