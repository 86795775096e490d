// The application of the view tests: widgets offscreen, the string table
// loaded; pictures go to the build's test-output folder.
#pragma once

#include <QApplication>
#include <QDir>
#include <QString>

#include "framework/term_strings.h"
#include "core/zep_subject.h"

inline void ViewTestApp() {
    static int argc = 1;
    static char name[] = "app_views_function_call_view_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        InitQuarrinResources();
        ZEPSubject::Instance().AttachGuiThread();
    }
}

inline QString ViewTestOutputFolder() {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    return out;
}
