/*
 * Shows a local HTML page in a text browser laid over the whole view. The constructor makes a
 * hidden label and then calls OnInitDialog, which gives the browser the label's rectangle and
 * loads the page; later resize events stretch the browser to the full client area.
 * RegisterWelcomeView hands the document manager a factory for the view.
 */
#include "shell/welcome_view.h"

#include "framework/doc_templates.h"
#include "controls/main_frm_helpers.h"
#include "core/view_ids/frame_ids.h"

#include <QLabel>
#include <QResizeEvent>
#include <QTextBrowser>
#include <QUrl>

QString WelcomePageUrl(const QString& programFolder) {
    QString path = programFolder + QStringLiteral("\\..\\WelcomeOK.html");
    path.replace(u'\\', u'/');
    return QStringLiteral("file://") + path;
}

welcome_view::welcome_view(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("welcome_view"));
    setWindowTitle(QStringLiteral("Welcome"));
    // Only gives the page its first rectangle.
    m_placeholder = new QLabel(QStringLiteral("スタティック"), this);
    m_placeholder->setObjectName(QStringLiteral("1044"));
    m_placeholder->setGeometry(10, 10, 460, 300);
    m_placeholder->hide();
    resize(480, 320);
    // Must come after the label is made, since OnInitDialog reads its geometry unchecked.
    OnInitDialog();
}

bool welcome_view::OnInitDialog() {
    m_page = new QTextBrowser(this);
    m_page->setObjectName(QStringLiteral("PageView"));
    m_page->setGeometry(m_placeholder->geometry());
    m_page->setOpenExternalLinks(true);
    m_page->setFrameShape(QFrame::NoFrame);
    m_page->setSource(QUrl(WelcomePageUrl(GetModuleFolder())));
    m_page->show();
    return true;
}

void welcome_view::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // m_page is null until OnInitDialog has run.
    if (!m_page) return;
    m_page->setGeometry(0, 0, event->size().width(), event->size().height());
    m_page->update();
    update();
}

void RegisterWelcomeView() {
    ZepDocManager::Instance().RegisterViewFactory(frame_ids::kWelcomeTemplate, [](ZepDocument&) -> QWidget* { return new welcome_view; });
}
