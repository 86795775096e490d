// The editable list of the program: rows edited in place, a browse button in
// the row being edited, a title line and a tool bar (new, delete, up, down).
#pragma once

#include <QListWidget>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

class CEditList : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;
    using QListWidget::closeEditor;
    using QListWidget::commitData;
};

class CXTEditListBoxEx : public QWidget {
    Q_OBJECT
public:
    explicit CXTEditListBoxEx(QWidget* parent = nullptr);

    // Shows the tool bar; the browse button of the in-place edit when browse is set.
    void Initialize(bool browse = true);
    void SetListEditStyle(const QString& title);
    QString Title() const;

    int GetCount() const { return m_list->count(); }
    QString GetText(int row) const;
    void AddString(const QString& text);
    // The text of the row being edited (the in-place edit), else of the current row.
    QString EditText() const;
    // Puts the text in place of the current row and selects it; the item's data stays.
    void ReplaceCurrentRow(const QString& text);
    void EditRow(int row);

    // Called when the browse button of the row being edited is pressed.
    virtual void BrowsePath() {}

    CEditList* List() const { return m_list; }
    QLineEdit* Editor() const;
    QToolButton* EditorBrowseButton() const;
    QToolButton* NewButton() const { return m_new; }
    QToolButton* DeleteButton() const { return m_delete; }
    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

    void OnNew();
    void OnDelete();
    void OnMove(int step);

private:
    friend class EditListDelegate;
    QLabel* m_title = nullptr;
    CEditList* m_list = nullptr;
    QToolButton* m_new = nullptr;
    QToolButton* m_delete = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    // The open in-place edit, null when none; it may die with the list while
    // this box is being destroyed, so no slot of the box follows it.
    QPointer<QWidget> m_editor;
    bool m_browse = true;
};
