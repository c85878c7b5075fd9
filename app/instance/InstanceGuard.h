#pragma once

#include <QString>

// The program's single-instance guard: a QLockFile
// "JKNXXFMNYF_33CN86T30J4KQ98.lock" in the user's private runtime folder,
// held from start-up to exit. A lock left by a crashed instance is stale (its
// process is gone) and is taken over.

// Name of the lock file inside the runtime folder.
inline const char* const kInstanceLockName = "JKNXXFMNYF_33CN86T30J4KQ98.lock";

// The user's private runtime folder (QStandardPaths::RuntimeLocation); works
// before the application object exists. Empty when there is none.
QString runtimeFolder();

// Start-up's first step: swaps a waiting "Update.tmp" in the program folder
// over "Update" (replaceUpdater), then takes the guard. Returns 3 when a live
// process holds it, 0 otherwise (also when no guard could be made: the
// program then runs without one).
int prepareInstance();
// The same with explicit folders (tests).
int prepareInstance(const QString& programFolder, const QString& lockFolder);

// Moves "<folder>/Update.tmp" over "<folder>/Update" in one step when it is a
// readable regular file (not a link), made executable first. True when
// replaced; every failure is silent otherwise.
bool replaceUpdater(const QString& folder);

// Closes the program's single-instance guard, if one is held, and forgets
// it. Called before the updater starts and when the start-up update check
// ends; safe to call more than once.
void closeInstanceGuard();

// True while this process holds the guard.
bool holdsInstanceGuard();
