#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Puts a complete folder in place of the data folder by renames, so that a kill or a power cut at
// any moment leaves either the old folder or the new one whole, and finds a swap cut short at the
// next start. The folders involved sit beside the data folder's real location (a data folder that
// is a link is resolved once; the link itself stays):
//   ".<name>.restore-XXXXXX"  being filled: never part of the data
//   ".<name>.ready-XXXXXX"    filled and synced to disk: may replace the data folder
//   ".<name>.old-XXXXXX"      the data folder moved aside; deleted once the new one is in place
//   ".<name>.replaced-XXXXXX" the old folder once the swap is done, being removed in the background
//                             (or by the next start, when the process ended first)
namespace FolderSwap {

// The moments a swap can be cut short at; tests stop a process there.
enum class Step {
    Synced,     // the new folder is on disk, still under its filling name
    Ready,      // renamed to its ready name
    MovedAside, // the data folder renamed to its old name; no data folder at all
    PutInPlace, // the new folder has the data folder's name; the old one is still there
    LockMoved,  // the lock file moved into the new folder; the old one is about to go
};
void setStepHook(std::function<void(Step)> hook);

// Where `dataDir` really is: links followed (a missing target too, as during a swap), the parent
// folder's path resolved.
QString realPath(const QString &dataDir);
// A fresh, empty folder beside the real data folder: ".<name>.restore-XXXXXX".
QString makeStaging(const QString &dataDir);
// Flushes every file and folder under `path` to the disk. False when one could not be synced.
bool syncTree(const QString &path);
// Syncs `staging`, then swaps it in for `dataDir` (whose lock file moves along); the replaced
// folder is removed in the background. Throws StorageError, leaving the data folder as it was and
// `staging` removed, when a rename fails.
void swapIn(const QString &staging, const QString &dataDir);
// Returns once the background removals of replaced folders have ended.
void waitForRemovals();

// What the start found and did about a swap cut short by a kill or a power cut.
struct Recovery {
    QString consoleLine; // empty when there was nothing to do
    QString notice;      // for the window's message bar
};
// Finishes a swap that had begun (the data folder moved aside) or undoes one that had not, and
// removes a half-filled folder. Does nothing while a running process holds a lock of a folder
// involved. Call before the data folder is created or locked.
Recovery recover(const QString &dataDir);

// An import's marker in the data folder (".tallovan.import"): written once the records were backed
// up and before the import's first write, removed when it ends. Between the two the import's
// writes are staged beside the records (FileWriting::stageWritesUnder), so that the book changes
// all at once or not at all; the marker says whether they were being written or put in place.
QString importMarkerName();
void markImportStarted(const QString &kind, const QString &backupPath);
bool importStarted();
struct ImportEnd {
    bool kept = false;   // the import's records are in place
    bool undone = false; // its writes were discarded: the records are as they were
    QString error;       // why they are not in place, when they were to be kept
};
// Puts the import's writes in place (`keep`) or discards them; a failure to put them in place
// discards them too, unless the renames had begun (the next start then finishes them).
ImportEnd endImport(bool keep);
// At a start that holds the data folder: an import cut short is finished (it was putting its
// records in place) or undone (it was still writing them), its marker removed, and told in one
// start notice, which is returned.
QString recoverInterruptedImport(const QString &dataDir);

// The notices of what the start found (a swap finished, an import cut short), for the main
// screen's first load; emptied.
void addStartNotice(const QString &notice);
QStringList takeStartNotices();

} // namespace FolderSwap
