// A check box whose state lives in the object, so the owner can read it
// after the window has gone.
#pragma once

#include <QCheckBox>

class CRecursiveCheck : public QCheckBox {
    Q_OBJECT
public:
    explicit CRecursiveCheck(QWidget* parent = nullptr);
    void SetCheckState(int state);
    int GetCheckState() const { return m_state; }

protected:
    // The button does not toggle itself; a release over it flips the state.
    void nextCheckState() override;

private:
    int m_state = 0;
};
