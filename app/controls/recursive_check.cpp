/*
 * Keeps the check state as 0 or 1 in m_state, mirrors it to the button and falls back to a
 * built-in label.
 */
#include "controls/recursive_check.h"

#include "framework/term_strings.h"

CRecursiveCheck::CRecursiveCheck(QWidget* parent) : QCheckBox(parent) {
    const QString text = LoadResString(136);
    setText(text.isEmpty() ? QStringLiteral("サブディレクトリを含む") : text);
}

void CRecursiveCheck::SetCheckState(int state) {
    m_state = state ? 1 : 0;
    setChecked(m_state == 1);
}

void CRecursiveCheck::nextCheckState() { SetCheckState(1 - m_state); }
