/*
 * Asks the user how many call levels a partial graph shows. Each dialog copies its controls into
 * plain fields at every change, uses them to decide whether OK is enabled, and computes the answer
 * from the same fields after it closes. The Ask functions at the end run a dialog modally and hand
 * the levels on only after OK. A level of -1 means all levels.
 */
#include "views/kits/dialogs/level_select.h"

#include "controls/history.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "views/kits/dialogs/dialog_button.h"
#include "views/kits/dialogs/dialog_units.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpressionValidator>

namespace {

// With four digits at most, a level cannot exceed 9999, so its conversion to int does not
// overflow.
constexpr int kLevelDigits = 4;

// A level edit: digits only, at most four.
CHistoryEdit* MakeLevelEdit(QWidget* parent, int id, const QString& section, const QRect& place) {
    auto* edit = new CHistoryEdit(section, parent);
    edit->setObjectName(QString::number(id));
    // The pattern also accepts empty text, so the OK state has to test for that itself.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setMaxLength(kLevelDigits);
    edit->setGeometry(place);
    return edit;
}

QCheckBox* MakeBox(QWidget* parent, int id, const QString& text, const QRect& place) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::number(id));
    box->setGeometry(place);
    return box;
}

QLabel* MakeRightLabel(QWidget* parent, int id, const QString& text, const QRect& place) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::number(id));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setGeometry(place);
    return label;
}

QGroupBox* MakeGroup(QWidget* parent, int id, const QString& text, const QRect& place) {
    auto* group = new QGroupBox(text, parent);
    group->setObjectName(QString::number(id));
    group->setGeometry(place);
    // Only the frame and caption: the controls are the dialog's own children.
    group->lower();
    return group;
}

// What the run-time conversion gives: 0 for text that is no number.
int LevelOf(const QString& text) {
    // "0012" gives 12 and an empty edit gives 0.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// OK starts disabled until the dialog's first UpdateOkState. It is handed back because the dialog
// switches it later; Cancel needs no such access.
void MakeOkCancel(QDialog* dialog, QPushButton*& ok, const QRect& okPlace, const QRect& cancelPlace) {
    ok = MakeDialogButton(dialog, 1, QStringLiteral("OK"));
    ok->setGeometry(okPlace);
    ok->setDefault(true);
    ok->setEnabled(false);
    auto* cancel = MakeDialogButton(dialog, 2, QStringLiteral("キャンセル"));
    cancel->setGeometry(cancelPlace);
    // done() makes exec() return this id, which the Ask functions compare with.
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->done(ZEP_IDOK); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(ZEP_IDCANCEL); });
}

}  // namespace

CDlgCallGraphLevelSelect::CDlgCallGraphLevelSelect(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("428"));
    setWindowTitle(QStringLiteral("表示レベル指定"));
    setFont(DialogTemplateFont());
    setFixedSize(DialogUnitSize(this, 205, 109));
    auto du = [this](int x, int y, int w, int h) { return DialogUnitRect(this, x, y, w, h); };
    MakeGroup(this, 1060, QStringLiteral("呼出元 表示レベル"), du(7, 5, 191, 35));
    m_allPrevBox = MakeBox(this, 1062, QStringLiteral("全て表示"), du(22, 21, 54, 11));
    m_prevLabel = MakeRightLabel(this, 1064, QStringLiteral("レベルを指定"), du(81, 22, 45, 9));
    m_editPrev = MakeLevelEdit(this, 1022, QStringLiteral("CDlgCallGraphLevelSelect::m_editPrev"), du(128, 20, 56, 12));
    MakeGroup(this, 1061, QStringLiteral("呼出先 表示レベル"), du(7, 44, 191, 35));
    m_allNextBox = MakeBox(this, 1063, QStringLiteral("全て表示"), du(22, 58, 61, 13));
    m_nextLabel = MakeRightLabel(this, 1065, QStringLiteral("レベルを指定"), du(81, 60, 45, 9));
    m_editNext = MakeLevelEdit(this, 1023, QStringLiteral("CDlgCallGraphLevelSelect::m_editNext"), du(128, 58, 56, 12));
    MakeOkCancel(this, m_ok, du(89, 88, 50, 14), du(148, 88, 50, 14));
    // clicked, unlike toggled, is not sent for setChecked(), so setting a box from code does not
    // run its handler.
    connect(m_allPrevBox, &QCheckBox::clicked, this, [this] { OnClickAllPrev(); });
    connect(m_allNextBox, &QCheckBox::clicked, this, [this] { OnClickAllNext(); });
    for (CHistoryEdit* edit : {m_editPrev, m_editNext})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateOkState(); });
    // The history edits came up with the last numbers typed; the boxes start clear.
    m_allPrevBox->setChecked(false);
    m_allNextBox->setChecked(false);
    // The history may already have filled both edits, and then OK is enabled from the start.
    UpdateOkState();
}

// The history edits store their text as they go, after OK and Cancel alike.
CDlgCallGraphLevelSelect::~CDlgCallGraphLevelSelect() = default;

void CDlgCallGraphLevelSelect::UpdateData(bool save) {
    if (save) {
        m_bAllPrev = m_allPrevBox->isChecked() ? 1 : 0;
        m_bAllNext = m_allNextBox->isChecked() ? 1 : 0;
        m_strPrev = m_editPrev->text();
        m_strNext = m_editNext->text();
        return;
    }
    m_allPrevBox->setChecked(m_bAllPrev != 0);
    m_allNextBox->setChecked(m_bAllNext != 0);
    m_editPrev->setText(m_strPrev);
    m_editNext->setText(m_strNext);
}

// Each direction needs an answer: its "all" box or some text. All callers with an empty callee
// edit keeps OK disabled; a typed "0" is text and counts.
void CDlgCallGraphLevelSelect::UpdateOkState() {
    UpdateData(true);
    const bool callers = m_bAllPrev || !m_strPrev.isEmpty();
    const bool callees = m_bAllNext || !m_strNext.isEmpty();
    m_ok->setEnabled(callers && callees);
}

// The typed text stays in the disabled edit and is used again once the box is cleared; while the
// box is set, GetPrevLevel ignores it.
void CDlgCallGraphLevelSelect::OnClickAllPrev() {
    UpdateData(true);
    m_prevLabel->setEnabled(!m_bAllPrev);
    m_editPrev->setEnabled(!m_bAllPrev);
    UpdateOkState();
}

void CDlgCallGraphLevelSelect::OnClickAllNext() {
    UpdateData(true);
    m_nextLabel->setEnabled(!m_bAllNext);
    m_editNext->setEnabled(!m_bAllNext);
    UpdateOkState();
}

// Reads the fields, not the controls. They are current because each click and each text change
// ends in UpdateOkState, which copies the controls first.
int CDlgCallGraphLevelSelect::GetPrevLevel() const { return m_bAllPrev ? -1 : LevelOf(m_strPrev); }

int CDlgCallGraphLevelSelect::GetNextLevel() const { return m_bAllNext ? -1 : LevelOf(m_strNext); }

// Starts with "results only" set, so OK can be pressed at once and the level edit is disabled.
CDlgCallGraphLevelSelect2::CDlgCallGraphLevelSelect2(QWidget* parent, int direction)
    : QDialog(parent), m_nDirection(direction) {
    setObjectName(QStringLiteral("462"));
    setWindowTitle(QStringLiteral("表示レベル指定"));
    setFont(DialogTemplateFont());
    setFixedSize(DialogUnitSize(this, 219, 78));
    auto du = [this](int x, int y, int w, int h) { return DialogUnitRect(this, x, y, w, h); };
    m_group = MakeGroup(this, 1087, QStringLiteral("呼出元 表示レベル"), du(7, 5, 205, 49));
    m_resultsOnlyBox = MakeBox(this, 1063, QStringLiteral("検索結果のみ表示"), du(17, 21, 75, 11));
    m_label = MakeRightLabel(this, 1085, QStringLiteral("レベルを指定"), du(100, 22, 45, 9));
    m_edit = MakeLevelEdit(this, 1084, QStringLiteral("CDlgCallGraphLevelSelect2::m_edit"), du(147, 20, 56, 12));
    m_showAllBox = MakeBox(this, 1086, QStringLiteral("全て表示"), du(17, 36, 47, 11));
    MakeOkCancel(this, m_ok, du(107, 57, 50, 14), du(162, 57, 50, 14));
    connect(m_showAllBox, &QCheckBox::clicked, this, [this] { OnClickShowAll(); });
    connect(m_resultsOnlyBox, &QCheckBox::clicked, this, [this] { OnClickResultsOnly(); });
    connect(m_edit, &QLineEdit::textChanged, this, [this] { UpdateOkState(); });
    m_showAllBox->setChecked(false);
    m_resultsOnlyBox->setChecked(true);
    // Replaces the caption given when the group was made, which names the callers whatever the
    // direction.
    m_group->setTitle(LoadTermString(direction == 0 ? 348 : 349));
    m_label->setEnabled(false);
    m_edit->setEnabled(false);
    UpdateOkState();
}

CDlgCallGraphLevelSelect2::~CDlgCallGraphLevelSelect2() = default;

void CDlgCallGraphLevelSelect2::UpdateData(bool save) {
    if (save) {
        m_bShowAll = m_showAllBox->isChecked() ? 1 : 0;
        m_bResultsOnly = m_resultsOnlyBox->isChecked() ? 1 : 0;
        m_strLevel = m_edit->text();
        return;
    }
    // The edit is set after the boxes: a changed text runs UpdateOkState, which reads the three
    // controls back into the fields, and by then the boxes hold the new values.
    m_showAllBox->setChecked(m_bShowAll != 0);
    m_resultsOnlyBox->setChecked(m_bResultsOnly != 0);
    m_edit->setText(m_strLevel);
}

void CDlgCallGraphLevelSelect2::UpdateOkState() {
    UpdateData(true);
    // One of the three is enough; the boxes need no typed level.
    m_ok->setEnabled(m_bShowAll || m_bResultsOnly || !m_strLevel.isEmpty());
}

// Works from the fields, so UpdateData(true) must have run after the last click.
void CDlgCallGraphLevelSelect2::EnableLevelEdit() {
    const bool typed = !m_bShowAll && !m_bResultsOnly;
    m_label->setEnabled(typed);
    m_edit->setEnabled(typed);
}

void CDlgCallGraphLevelSelect2::OnClickShowAll() {
    UpdateData(true);
    // The two boxes exclude each other and the one just clicked wins: with "results only" set, a
    // click on "all" gives 1 and 1 here, and "results only" is cleared.
    if (m_bShowAll && m_bResultsOnly) m_bResultsOnly = 0;
    // Shows the cleared box. setChecked() sends no clicked signal, so the other box's handler does
    // not run.
    UpdateData(false);
    EnableLevelEdit();
    UpdateOkState();
}

void CDlgCallGraphLevelSelect2::OnClickResultsOnly() {
    UpdateData(true);
    if (m_bShowAll && m_bResultsOnly) m_bShowAll = 0;
    UpdateData(false);
    EnableLevelEdit();
    // At most one box is set by now, so the exclusion in OnClickShowAll changes nothing; the call
    // brings the edit and OK up to date.
    OnClickShowAll();
}

// A typed 0 gives the same answer as "results only", so callers cannot tell the two apart.
int CDlgCallGraphLevelSelect2::GetLevel() const {
    if (m_bShowAll) return -1;
    if (m_bResultsOnly) return 0;
    return LevelOf(m_strLevel);
}

// On Cancel both levels keep the caller's values. The dialog outlives its modal run, so its fields
// can still be read after OK.
bool AskCallGraphLevels(int& callerLevel, int& calleeLevel) {
    CDlgCallGraphLevelSelect dialog;
    if (dialog.DoModal() != ZEP_IDOK) return false;
    callerLevel = dialog.GetPrevLevel();
    calleeLevel = dialog.GetNextLevel();
    return true;
}

bool AskCallGraphLevel(QWidget* parent, int direction, int& level) {
    CDlgCallGraphLevelSelect2 dialog(parent, direction);
    if (dialog.DoModal() != ZEP_IDOK) return false;
    level = dialog.GetLevel();
    return true;
}
