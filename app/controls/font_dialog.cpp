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

#include <cmath>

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

void CSimpleFontDialog::UpdateSample() {
    const double size = SampleSizeText().toDouble();
    const int dpi = logicalDpiY();
    QFont font(SampleFaceText().left(31));
    font.setPixelSize(std::max(1, int(std::lround(size * dpi / 72.0))));
    font.setWeight(QFont::Normal);
    m_font = font;
    m_sample->setFont(font);
    m_sample->setText(m_sampleText);
}
