/*
 * Keeps the prompt as ordinary text inside the line edit, so whether it is showing is worked out
 * by comparing the text with m_prompt. Gaining focus or pressing the mouse removes it, and losing
 * focus can put it back. Focus changes, a new colour index and an application palette change all
 * end in UpdateColours, which picks the text colour from the focus state and m_colour.
 */
#include "controls/prompt_edit.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

CPromptEdit::CPromptEdit(const QString& prompt, bool restore, int colourIndex, QWidget* parent)
    : QLineEdit(parent), m_prompt(prompt), m_restore(restore) {
    SetPromptColor(colourIndex);
    setText(m_prompt);
}

void CPromptEdit::SetPrompt(const QString& text, bool restore, int colourIndex) {
    SetPromptText(text);
    m_restore = restore;
    SetPromptColor(colourIndex);
}

void CPromptEdit::SetPromptText(const QString& text) {
    const bool shown = IsPromptShown();
    m_prompt = text;
    if (!shown) setText(m_prompt);
}

// Ignores case and outer blanks, so typing the prompt's own words counts as the prompt.
bool CPromptEdit::IsPromptShown() const { return text().trimmed().compare(m_prompt, Qt::CaseInsensitive) == 0; }

void CPromptEdit::SetPromptColor(int index) {
    m_colourIndex = index;
    const QPalette pal = QApplication::palette(this);
    switch (index) {
    case 0: m_colour = pal.color(QPalette::WindowText); break;
    case 1: m_colour = pal.color(QPalette::Highlight); break;
    case 2: m_colour = pal.color(QPalette::Disabled, QPalette::Text); break;
    case 3: m_colour = pal.color(QPalette::Link); break;
    // An unknown index leaves m_colour as it was.
    default: break;
    }
    UpdateColours();
}

int CPromptEdit::GetText(QString& out) const {
    // Tests the untrimmed text: for blanks only, out becomes empty and the result is 0.
    if (text().isEmpty()) return 0;
    out = text().trimmed();
    return int(out.size());
}

void CPromptEdit::UpdateColours() {
    QPalette pal = palette();
    // Typed text too shows in the prompt colour while the edit has no focus.
    pal.setColor(QPalette::Text, hasFocus() ? QApplication::palette(this).color(QPalette::WindowText) : m_colour);
    setPalette(pal);
}

void CPromptEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (IsPromptShown()) clear();
    UpdateColours();
}

void CPromptEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Rewrites a match in the prompt's own spelling, such as "<enter text here>" to "<Enter Text
    // Here>".
    if (IsPromptShown()) setText(m_prompt);
    else if (m_restore && text().trimmed().isEmpty()) setText(m_prompt);
    UpdateColours();
}

void CPromptEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (IsPromptShown()) clear();
}

void CPromptEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // Colours are copied from the palette, so the stored index is resolved again.
    if (event->type() == QEvent::ApplicationPaletteChange) SetPromptColor(m_colourIndex);
}
