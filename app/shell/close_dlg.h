// The question before the main frame closes with a project open.
#pragma once

#include "core/zep_view.h"

class QPushButton;

class CCloseMainDlg : public ZEPDialogBase {
    Q_OBJECT
public:
    explicit CCloseMainDlg(QWidget* parent = nullptr);
    // Always accepted; the answer tells the buttons apart.
    int DoModal();
    bool OnInitDialog() override;
    // 0 cancel (also Escape and the close box), 1 do not save, 2 save.
    int answer = 0;

    QPushButton* SaveButton() const { return m_save; }
    QPushButton* DiscardButton() const { return m_discard; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void reject() override;

private:
    void Answer(int value);
    QPushButton* m_save = nullptr;
    QPushButton* m_discard = nullptr;
    QPushButton* m_cancel = nullptr;
};
