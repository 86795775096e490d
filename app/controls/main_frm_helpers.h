// Small helpers shared by the main frame's parts, and the frame's history
// file (the switches and lists that outlive a run).
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class QMenu;

// The executable's folder, without a trailing "/".
QString GetModuleFolder();

// This process's private work folder (mode 0700, made whenever it is missing), ending
// in "/"; the same text on every call.
QString GetProcessTempFolder();

// Copies `from` over `to` (removed first), for copies in the work folder:
// nothing there outlives the process, so the copy is not flushed to the disk
// (a flush of each layout copy made the open wait on a busy disk). False
// when `from` cannot be copied.
bool CopyWorkFileOver(const QString& from, const QString& to);

// Deletes the folder and all it holds; symbolic links are removed, never
// followed. True when the folder itself was removed.
bool RemoveFolderTree(const QString& folder);

// "1234567" -> "1,234,567"; three characters or fewer stay as they are.
void InsertThousandsSeparators(QString& number);

// True for paths ending in ".exe" or ".dll" in any case.
bool IsExeOrDllPath(const QString& path);

// Term swap over the item texts of one menu level; true when any changed.
bool ApplyTermSwapToMenu(QMenu* menu);

// Resident set of this process in bytes; 0 when it cannot be read.
std::uint64_t GetWorkingSetSize();
// Used virtual memory of this process in MiB, rounded to nearest.
std::uint64_t GetUsedVirtualMemoryMB();

// The history file of the controls (zep_history), in the frame's types: a
// missing or empty string gives the fallback; lists keep their order.
QString LoadHistoryString(const QString& section, const QString& fallback = QString());
void SaveHistoryString(const QString& section, const QString& value);
QStringList LoadHistoryStrings(const QString& section);
void SaveHistoryStrings(const QString& section, const QStringList& values);

// The recent projects, kept as the project dialog's history box keeps them
// (a hidden box of its section reads and writes them), newest first.
QStringList LoadRecentProjects();
void AddRecentProject(const QString& folder);
