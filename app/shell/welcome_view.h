// The start page: the installation's WelcomeOK.html filling an MDI child.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

// "file://<folder>/../WelcomeOK.html", backslashes turned into slashes.
QString WelcomePageUrl(const QString& programFolder);

class welcome_view : public QWidget {
    Q_OBJECT
public:
    explicit welcome_view(QWidget* parent = nullptr);
    bool OnInitDialog();
    QTextBrowser* PageView() const { return m_page; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_placeholder = nullptr;
    QTextBrowser* m_page = nullptr;
};

// Gives the welcome template (396) its view.
void RegisterWelcomeView();
