#include "views/partial_graphs/graphdialogs/find_dialog.h"

#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "core/zep_output.h"
#include "views/kits/dialogs/dialog_button.h"
#include "views/kits/dialogs/dialog_units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

FindDialog::FindDialog(const findParam& settings, const QStringList& history, const QString& initialText,
                       QWidget* parent)
    : ZEPDialogBase(392, parent),
      m_strSearch(settings.text),
      m_bMatchCase(settings.matchCase),
      m_bForward(settings.searchDown),
      m_bWildcard(settings.useWildcards),
      m_bFlag4(settings.searchIntoChildren),
      m_history(history),
      m_initialText(initialText) {
    setObjectName(QStringLiteral("392"));
    setWindowTitle(QStringLiteral("検索"));
    setFont(DialogTemplateFont());
    setFixedSize(DialogUnitSize(this, 317, 94));
    auto du = [this](int x, int y, int w, int h) { return DialogUnitRect(this, x, y, w, h); };
    m_next = MakeDialogButton(this, 1023, QStringLiteral("次を検索"));
    m_next->setGeometry(du(148, 73, 50, 14));
    m_next->setDefault(true);
    m_previous = MakeDialogButton(this, 1010, QStringLiteral("前を検索"));
    m_previous->setGeometry(du(92, 73, 50, 14));
    auto* cancel = MakeDialogButton(this, 2, QStringLiteral("キャンセル"));
    cancel->setGeometry(du(260, 73, 50, 14));
    auto* label = new QLabel(QStringLiteral("検索文字列"), this);
    label->setGeometry(du(7, 18, 41, 8));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("1019"));
    m_combo->setEditable(true);
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    // The height is the drop-down list's; the box itself keeps one row.
    const QRect combo = du(55, 16, 255, 30);
    m_combo->setGeometry(combo.x(), combo.y(), combo.width(), m_combo->sizeHint().height());
    m_matchCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する"), this);
    m_matchCase->setObjectName(QStringLiteral("1047"));
    m_matchCase->setGeometry(du(21, 40, 104, 10));
    m_wildcard = new QCheckBox(QStringLiteral("ワイルドカードを使用する"), this);
    m_wildcard->setObjectName(QStringLiteral("1048"));
    m_wildcard->setGeometry(du(21, 54, 105, 10));
    m_combo->lineEdit()->installEventFilter(this);
    connect(m_next, &QPushButton::clicked, this, [this] { OnFind(true); });
    connect(m_previous, &QPushButton::clicked, this, [this] { OnFind(false); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ZEP_IDCANCEL); });
}

bool FindDialog::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    m_matchCase->setChecked(m_bMatchCase);
    m_wildcard->setChecked(m_bWildcard);
    m_combo->clear();
    m_combo->addItems(m_history);
    m_combo->setEditText(m_initialText);
    SetHelpContextId(kHelpId);
    return true;
}

void FindDialog::OnFind(bool forward) {
    const QString text = m_combo->currentText();
    if (text.isEmpty()) {
        SendOutputMessageList(LoadTermString(61221), 1);
        return;
    }
    m_bMatchCase = m_matchCase->isChecked();
    m_bWildcard = m_wildcard->isChecked();
    m_bForward = forward;
    m_strSearch = text;
    done(ZEP_IDOK);
}

bool FindDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_combo->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnFind(true);
            return true;
        }
    }
    return ZEPDialogBase::eventFilter(watched, event);
}

void FindDialog::ApplyTo(findParam& settings) const {
    settings.text = m_strSearch;
    settings.matchCase = m_bMatchCase;
    settings.searchDown = m_bForward;
    settings.useWildcards = m_bWildcard;
    settings.searchIntoChildren = m_bFlag4;
}

int RunFindDialog(findParam& settings, const QStringList& history, QString& text) {
    FindDialog dialog(settings, history, text);
    const int result = dialog.DoModal();
    if (result == ZEP_IDCANCEL) return result;
    dialog.ApplyTo(settings);
    text = dialog.m_strSearch;
    return result;
}
