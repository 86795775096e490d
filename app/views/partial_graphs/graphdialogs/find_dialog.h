// Dialog 392 behind the main frame's find command: the search text with
// its history, match case, wildcards and the direction, handed back to the
// frame, which sends the find request. The dialog searches nothing.
#pragma once

#include "core/zep_notify_param.h"
#include "core/zep_view.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QPushButton;

class FindDialog : public ZEPDialogBase {
    Q_OBJECT
public:
    static constexpr int kHelpId = 636;

    FindDialog(const findParam& settings, const QStringList& history, const QString& initialText,
               QWidget* parent = nullptr);
    int DoModal() { return exec(); }
    bool OnInitDialog() override;

    // Find next (forward) and find previous: an empty text stays here with
    // a line in the output pane; any other ends the dialog with OK.
    void OnFind(bool forward);

    // The results, after OK; the fourth flag comes back as it came.
    QString m_strSearch;
    bool m_bMatchCase = false;
    bool m_bForward = true;
    bool m_bWildcard = false;
    bool m_bFlag4 = false;
    void ApplyTo(findParam& settings) const;

    QComboBox* TextCombo() const { return m_combo; }
    QPushButton* FindNextButton() const { return m_next; }
    QPushButton* FindPreviousButton() const { return m_previous; }
    QCheckBox* MatchCaseBox() const { return m_matchCase; }
    QCheckBox* WildcardBox() const { return m_wildcard; }

    // Escape and the close box answer Cancel, as the Cancel button does.
    void reject() override { done(2); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* m_combo = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_previous = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QCheckBox* m_wildcard = nullptr;
    QStringList m_history;
    QString m_initialText;
};

// The main frame's find question: changes the settings and the text unless cancelled.
int RunFindDialog(findParam& settings, const QStringList& history, QString& text);
