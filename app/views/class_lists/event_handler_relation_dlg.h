// The dialog that turns pairs of an event source and an event handler into
// manual node relations (or removes them again) and exports them as a
// node-relation CSV file. The rule lines, the search and the export bytes
// are plain functions; the dialog reads its rows on the GUI thread and runs
// the rule work on a worker under the progress dialog.
#pragma once

#include "core/zep_view.h"

#include <QStringList>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class CHistoryComboBox;
class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct EventHandlerLink;

// The source and handler names of one row, UTF-8.
using EventRulePair = std::pair<std::string, std::string>;

// `"source","","","handler","",""`: six quoted fields, inner quotes doubled.
std::string MakeEventRuleLine(const std::string& source, const std::string& handler);
// Whether a rule of six or more fields relates the source to the handler.
bool RuleRelates(const std::string& rule, const std::string& source, const std::string& handler);
// Indexes of the rules any pair relates, each once, highest first.
std::vector<std::size_t> RulesToRemove(const std::vector<std::string>& rules, const std::vector<EventRulePair>& pairs);
// The pattern anywhere in the text, or with wildcards the whole text ("*"
// any run, "?" one character). Case-insensitive lowers both.
bool MatchSearchText(const std::u16string& text, const std::u16string& pattern, bool caseSensitive, bool wildcard);
// The next (or previous) row from `start` (-1: none selected) whose source
// or handler matches; -1 when there is none. No wrap-around.
int FindEventRow(const std::vector<std::pair<std::u16string, std::u16string>>& rows, int start, bool next,
                 const std::u16string& pattern, bool caseSensitive, bool wildcard);
// Each rule line with CR LF, in the files' code page (CP932, "?" for what it
// cannot hold).
std::string EventRuleFileBytes(const std::vector<std::string>& rules);

class CEventHandlerRelationDlg : public ZEPDialogBase {
    Q_OBJECT
public:
    explicit CEventHandlerRelationDlg(QWidget* parent = nullptr);
    ~CEventHandlerRelationDlg() override;

    void SetLinks(std::vector<EventHandlerLink*>* links) { m_links = links; }
    bool OnInitDialog() override;
    int DoModal() { return exec(); }

    void OnCheckAll(bool on);
    void OnCheckAssociated(bool associated);
    void OnFind(bool next);
    void StartMakeRelation(bool dissociate);
    void OnBnClickedBtnExport();
    // The export worker's part for a chosen path, under the progress dialog.
    void ExportTo(const QString& path);

    // The checked rows' pairs, read from the list (GUI thread).
    std::vector<EventRulePair> CheckedPairs() const;
    void BuildCheckedRules(const std::vector<EventRulePair>& pairs, std::vector<std::string>& rules,
                           QStringList& errors) const;

    QTreeWidget* List() const { return m_list; }
    CHistoryComboBox* SearchCombo() const { return m_combo; }
    QCheckBox* CaseCheck() const { return m_case; }
    QCheckBox* WildcardCheck() const { return m_wildcard; }
    QPushButton* Button(int id) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunWorker(unsigned messageId, bool cancelable, std::function<void()> work);
    void Associate(const std::vector<EventRulePair>& pairs, bool dissociate);

    std::vector<EventHandlerLink*>* m_links = nullptr;
    QTreeWidget* m_list = nullptr;
    CHistoryComboBox* m_combo = nullptr;
    QCheckBox* m_case = nullptr;
    QCheckBox* m_wildcard = nullptr;
    std::vector<std::pair<int, QPushButton*>> m_buttons;
    bool m_initialised = false;
};
