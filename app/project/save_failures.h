// Project files a save could not write. Whoever writes one (the frame's save
// or a view answering it) names the file and the system's reason on stderr,
// in the log and in the output view; the save counts them, so that it, and
// a batch, ends as failed rather than in silence.
#pragma once

#include <QString>

#include <exception>

// Reports the exception of a project file that could not be read or
// written: our own, file-system and archive errors each their way, anything
// else as string 61290.
void ReportProjectFileError(std::exception_ptr error);
// The reason a save failed, as the system gives it where it has one; `file`
// becomes the path the error names, where it names one.
QString SaveFailureCause(std::exception_ptr error, QString& file);
// "save: project file FILE not saved: CAUSE", and one more file not saved.
void ReportProjectFileNotSaved(const QString& file, std::exception_ptr error);
// The same with a cause in words (a writer without an exception).
void ReportProjectFileNotSaved(const QString& file, const QString& cause);
// Files reported not saved since the last reset (a save resets it first).
int ProjectFilesNotSaved();
void ResetProjectFilesNotSaved();
