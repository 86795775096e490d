// One program at a time on a project folder: a second one would read files
// the first is replacing and take them for damaged, and each save would undo
// the other's. The lock is a file in the folder naming the process; it goes
// when the project closes or the program ends, and a lock whose process is
// gone is taken over.
#pragma once

#include <QString>

// Takes the folder's lock for this process, giving up the one it held on
// another folder. False when another live process holds it; `holder` then
// says which.
bool LockProjectFolder(const QString& folder, QString* holder);
void UnlockProjectFolder();
// False when the folder locked is gone or is another folder now (removed and
// made again); `cause` then says which. True for a folder this process holds
// no lock on.
bool ProjectFolderStillLocked(const QString& folder, QString* cause);
// True when another live process holds the folder's lock (`holder` then
// says which); the lock is not taken.
bool ProjectFolderHeldElsewhere(const QString& folder, QString* holder);
// Held while a create checks its project's name, makes the folder and takes
// its lock: the parent folder (made first) is locked with flock, so a second
// create of the same name waits and then finds the folder locked, and no
// create writes into a folder another one has made.
class NewProjectFolderHold {
public:
    explicit NewProjectFolderHold(const QString& parent);
    ~NewProjectFolderHold();
    NewProjectFolderHold(const NewProjectFolderHold&) = delete;
    NewProjectFolderHold& operator=(const NewProjectFolderHold&) = delete;

private:
    int m_fd = -1;
};
// An open that took the lock failed: the folder is free again, and the one
// the lock was taken from, still open, is locked again.
void GiveUpProjectFolderLock();
// The text a user is shown when the lock is held elsewhere.
QString ProjectLockedText(const QString& folder, const QString& holder);
