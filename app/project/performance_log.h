// The batch's performance log, the error report of our own exceptions and
// the start of the user's external editor.
#pragma once

#include "framework/zep_exception.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// "<folder>/Performance.txt"; the working folder when no folder is given.
QString PerformanceLogPath(const QString& listFolder);
// Appends (mode "a") or starts anew (mode "w") the UTF-8 log with a
// byte-order mark; the text as it is, then CRLF for every line feed.
// 0 when written, -1 when the file cannot be opened.
int WritePerformanceLog(const QString& listFolder, const QString& text, const char* mode);

// The figures of one batch run, as the request and the system give them.
struct PerformanceFigures {
    QString project;
    double analysisSeconds = 0;
    double callGraphSeconds = 0;
    std::uint64_t workingSetBefore = 0, workingSetAfter = 0, workingSetNow = 0;  // bytes
    std::uint64_t virtualBefore = 0, virtualAfter = 0, virtualNow = 0;           // MiB
};
// Lines 1-2 (texts 61267, 61268) and lines 3-11 (61271-61279).
QStringList PerformanceHeadTexts(const PerformanceFigures& f);
QStringList PerformanceTailTexts(const PerformanceFigures& f);

// Error number, message and diagnostic text of the exception to the output pane.
void FormatErrorInfo(const ZEPException& e);

// An editor we started on a file fetched into the project folder.
struct EditorProcess {
    qint64 pid = 0;
};
// Editors of files under "<project>/<build's object name, tagged, lower case>" are tracked.
bool IsTrackedEditorFile(const QString& file, const QString& projectFolder, const QString& taggedObjectPath);
// Starts the editor without a shell; string 98 and false when it cannot start.
// The starter is replaced in tests; it returns the process id or 0.
using ProcessStarter = std::function<qint64(const QStringList& argv)>;
void SetProcessStarterForTest(ProcessStarter starter);
bool StartExternalEditor(const QString& program, const QString& pattern, const QString& file, int line,
                         bool build1, std::vector<EditorProcess>& started);
// SIGTERM to each, SIGKILL after 2 s for those still running; empties the list.
void CloseEditorProcesses(std::vector<EditorProcess>& editors);
