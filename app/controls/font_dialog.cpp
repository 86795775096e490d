#include "controls/font_dialog.h"

#include "framework/term_strings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <limits>

namespace {

CSimpleFontDialog* g_current = nullptr;

QString PickText(const QComboBox* box, int limit, const char* fallback) {
    QString text = box->currentText().left(limit);
    if (text.isEmpty() && box->currentIndex() >= 0) text = box->itemText(box->currentIndex());
    if (text.isEmpty() && box->count() > 0) text = box->itemText(0);
    if (text.isEmpty()) text = QString::fromLatin1(fallback);
    return text;
}

}  // namespace

CSimpleFontDialog::CSimpleFontDialog(const QFont& initial, QWidget* parent) : QDialog(parent), m_font(initial) {
    setWindowTitle(QStringLiteral("フォント設定"));
    m_sampleText = LoadTermString(61258);
    if (m_sampleText.isEmpty()) {
        m_sampleText = QStringLiteral("abcdeABCDE あぁアァｱｧ");
        ApplyTermSwap(m_sampleText);
    }
    m_face = new QComboBox(this);
    m_face->setObjectName(QStringLiteral("1136"));
    m_face->setEditable(true);
    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("1138"));
    m_size->setEditable(true);
    auto* group = new QGroupBox(QStringLiteral("サンプル"), this);
    m_sample = new QLabel(m_sampleText, group);
    m_sample->setObjectName(QStringLiteral("1092"));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_sample);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_face, 0, 0);
    layout->addWidget(m_size, 0, 1);
    layout->addWidget(group, 1, 0, 1, 2);
    layout->addWidget(buttons, 2, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(10);
    connect(m_timer, &QTimer::timeout, this, &CSimpleFontDialog::UpdateSample);
    auto restart = [this] { m_timer->start(); };
    connect(m_face, &QComboBox::currentIndexChanged, this, restart);
    connect(m_size, &QComboBox::currentIndexChanged, this, restart);
    g_current = this;
    m_timer->start();
}

CSimpleFontDialog::~CSimpleFontDialog() {
    if (g_current == this) g_current = nullptr;
}

CSimpleFontDialog* CSimpleFontDialog::Current() { return g_current; }

QString CSimpleFontDialog::SampleSizeText() const { return PickText(m_size, 99, "10"); }

QString CSimpleFontDialog::SampleFaceText() const { return PickText(m_face, 999, "Terminal"); }

int CSimpleFontDialog::MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const long long num = static_cast<long long>(a) * b;
    const long long den = c;
    long long q = num / den;
    const long long r = num % den;
    // Half away from zero: compare twice the remainder with the divisor.
    if (2 * std::llabs(r) >= std::llabs(den)) q += ((num < 0) != (den < 0)) ? -1 : 1;
    if (q > std::numeric_limits<int>::max() || q < std::numeric_limits<int>::min()) return -1;
    return static_cast<int>(q);
}

int CSimpleFontDialog::SampleHeight(const QString& sizeText, int dpi) {
    const std::string text = sizeText.trimmed().toStdString();
    const long size = std::strtol(text.c_str(), nullptr, 10);
    const int clamped = size > std::numeric_limits<int>::max()   ? std::numeric_limits<int>::max()
                        : size < std::numeric_limits<int>::min() ? std::numeric_limits<int>::min()
                                                                 : int(size);
    return -MulDiv(clamped, dpi, 72);
}

void CSimpleFontDialog::UpdateSample() {
    const int height = SampleHeight(SampleSizeText(), logicalDpiY());
    QFont font(SampleFaceText().left(31));
    // A negative height asks for the character height; Qt wants it positive.
    font.setPixelSize(std::max(1, std::abs(height)));
    font.setWeight(QFont::Normal);
    m_font = font;
    m_sample->setFont(font);
    m_sample->setText(m_sampleText);
}
