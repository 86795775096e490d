// An edit that shows a grey prompt while it is empty.
#pragma once

#include <QColor>
#include <QLineEdit>

// The prompt is real content, so text() and GetText return it too; ask IsPromptShown before using
// the result as input.
class CPromptEdit : public QLineEdit {
    Q_OBJECT
public:
    CPromptEdit(const QString& prompt = QStringLiteral("<Enter Text Here>"), bool restore = true, int colourIndex = 0,
                QWidget* parent = nullptr);

    virtual void SetPrompt(const QString& text, bool restore, int colourIndex);
    virtual void SetPromptText(const QString& text);
    virtual QString GetPrompt() const { return m_prompt; }
    virtual bool IsPromptShown() const;
    virtual void SetRestorePrompt(bool on) { m_restore = on; }
    virtual bool GetRestorePrompt() const { return m_restore; }
    virtual void SetPromptColor(int index);
    virtual int GetPromptColor() const { return m_colourIndex; }
    // The trimmed text and its length; 0 and `out` untouched when empty.
    virtual int GetText(QString& out) const;
    QColor PromptColour() const { return m_colour; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateColours();
    QString m_prompt;
    // When false, an edit left blank stays blank on losing focus, unless the prompt itself is
    // empty.
    bool m_restore;
    // Kept besides the colour so that it can be looked up again when the application palette
    // changes.
    int m_colourIndex = 0;
    // Text colour without focus; with focus the palette's WindowText is used.
    QColor m_colour;
};
