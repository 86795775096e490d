// Project files that are there but could not be read. The open goes on
// with the file's defaults; the file itself is left as it is until a save
// would write it again, when it is moved aside rather than replaced, so
// that what the user kept in it can still be recovered.
#pragma once

#include <QString>
#include <QStringList>

// Reports the file (output view and log) and remembers it for the save.
void ReportDamagedProjectFile(const QString& path, const QString& what);
// Before a save writes the file: a remembered one is moved aside as
// NAME.damaged-YYYYmmdd-HHMMSS and reported. Throws the file-system error
// when it cannot be moved; the caller then must not write the file.
void KeepDamagedProjectFile(const QString& path);
// Files that hold one record between them: when one of them could not be
// read, the save keeps the others beside it too (what they hold means
// nothing without it), each with its own message.
void KeepDamagedProjectFiles(const QStringList& together);
bool IsDamagedProjectFile(const QString& path);
// A new open starts with none.
void ForgetDamagedProjectFiles();
