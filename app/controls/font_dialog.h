// The font options' dialog: face and size lists and a sample.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

class QComboBox;
class QLabel;
class QTimer;

class CSimpleFontDialog : public QDialog {
    Q_OBJECT
public:
    explicit CSimpleFontDialog(const QFont& initial = QFont(), QWidget* parent = nullptr);
    ~CSimpleFontDialog() override;

    QComboBox* FaceBox() const { return m_face; }
    QComboBox* SizeBox() const { return m_size; }
    QLabel* Sample() const { return m_sample; }
    QString SampleText() const { return m_sampleText; }

    // Typed text, else the selection, else entry 0, else the default.
    QString SampleSizeText() const;
    QString SampleFaceText() const;
    // Builds the sample font and gives it to the sample text.
    void UpdateSample();
    QFont SelectedFont() const { return m_font; }

    static CSimpleFontDialog* Current();

    // a * b / c rounded half away from zero in 64 bits; -1 when c is 0 or
    // the result does not fit an int.
    static int MulDiv(int a, int b, int c);
    // Font height for a size text at a DPI: -MulDiv(size, dpi, 72), the
    // size read as a leading integer like atoi.
    static int SampleHeight(const QString& sizeText, int dpi);

private:
    QComboBox* m_face = nullptr;
    QComboBox* m_size = nullptr;
    QLabel* m_sample = nullptr;
    QTimer* m_timer = nullptr;
    QString m_sampleText;
    QFont m_font;
};
