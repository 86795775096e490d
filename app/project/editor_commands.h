// The editor commands that need no window: the editor's argument list,
// the editor options, and what a drop of files starts.
#pragma once

#include <QString>
#include <QStringList>

// Program, then the pattern's words with LINE and FILE replaced inside each;
// the file as its own last argument when the pattern has no FILE. No shell
// ever sees it, so the file's characters stay as they are.
QStringList BuildEditorArgv(const QString& program, const QString& pattern, const QString& file, int line);
// Options 12/14 and 12/15; true when a program is set.
bool GetExternalEditorOption(QString& program, QString& arguments);

enum class DropAction { None, NewProject, NewComparison };
// Only without a project (mode 0): one object file, or two whose first two are.
DropAction ClassifyDroppedFiles(const QStringList& paths, int projectMode);
