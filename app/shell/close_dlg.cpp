/*
 * Asks whether to save before the application ends and records the choice as a number. The
 * buttons, Escape and the close box all go through Answer, which stores the value and then
 * accepts. DoModal therefore returns the same result for each of them, and the caller must read
 * answer afterwards.
 */
#include "shell/close_dlg.h"

#include "framework/icon_registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

CCloseMainDlg::CCloseMainDlg(QWidget* parent) : ZEPDialogBase(400, parent) {
    setObjectName(QStringLiteral("400"));
    setWindowTitle(QStringLiteral("終了確認"));
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("325"));
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("アプリケーションを終了します。プロジェクトを保存しますか?"), this);
    m_save = new QPushButton(QStringLiteral("保存(&S)"), this);
    m_save->setObjectName(QStringLiteral("1023"));
    m_discard = new QPushButton(QStringLiteral("保存しない(&N)"), this);
    m_discard->setObjectName(QStringLiteral("1010"));
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    // With this button as the default, Enter answers 2 unless another button has the focus.
    m_save->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_discard);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(m_save, &QPushButton::clicked, this, [this] { Answer(2); });
    connect(m_discard, &QPushButton::clicked, this, [this] { Answer(1); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { Answer(0); });
}

bool CCloseMainDlg::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    if (HasZepIcon(128)) setWindowIcon(ZepIcon(128));
    SetHelpContextId(634);
    return true;
}

int CCloseMainDlg::DoModal() { return exec(); }

// The value is stored first because accept ends the modal loop and emits signals, whose receivers
// may read it at once.
void CCloseMainDlg::Answer(int value) {
    answer = value;
    accept();
}

// Escape and the close box are the cancel button.
void CCloseMainDlg::reject() { Answer(0); }
