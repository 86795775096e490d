// The Qt application object: catches what escapes an event handler so that
// the program never terminates on it, and gives the hub its GUI target.
#pragma once

#include <QApplication>

class ZepApplication : public QApplication {
    Q_OBJECT
public:
    ZepApplication(int& argc, char** argv);
    ~ZepApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;
};
