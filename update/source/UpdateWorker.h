#pragma once

// The body of the updater's one worker thread. It holds the program
// folder's lock for the whole run, settles the journal an interrupted update
// left (a journal it cannot read or follow ends the run, kept, with result
// 23 or 24), refuses a download folder that is a link, taken as leading out
// of the program folder (result 25), removes from it the files killed runs
// left (DownloadFolder: only names of the updater's own), reads the local
// version and the patch list, and for each newer patch, oldest first (at most
// UpdateRunLimits::maxPatches of them), fetches its signature first, then
// streams the patch into a private temporary file in the download folder
// while hashing it, verifies it, and only then keeps it. When every patch is
// kept they are applied in version order, each to the version the one before
// it made. Whatever the outcome, the files the run put in the download
// folder are deleted before it reports its end. It reports steps, progress
// and exactly one end (a result word, or step 10 for success) through the
// status callback; that callback is its only way to the window.

#include <cstdint>
#include <string>

#include "HttpClient.h"
#include "PatchApplier.h"
#include "PatchList.h"
#include "UpdaterState.h"

namespace Updater {

// The worker's steps (the low byte of a status word).
namespace Step {
constexpr int SocketsStarted = 0;
constexpr int VersionKnown = 1;
constexpr int NewerPatchesListed = 2;
constexpr int DownloadBegins = 3;
constexpr int ApplyingBegins = 4;
constexpr int AllApplied = 10;
} // namespace Step

// Budgets of the requests: each is one deadline from its start to its last byte.
constexpr int kPatchListSeconds = 10; // each of the four tries; also a signature
constexpr int kPatchSeconds = 500;    // one patch file
constexpr int kPatchListTries = 4;

// What one run acts on: at most kMaxPatchesPerRun patches (PatchList.h),
// together at most kMaxRunBytes on disk. Patches beyond either cap wait for
// the next run (the waiting-update mark stays set, as after "-r").
constexpr std::uint64_t kMaxRunBytes = std::uint64_t(512) << 20; // the patch files of a run together

struct UpdateRunLimits {
    std::size_t maxPatches = kMaxPatchesPerRun;
    std::uint64_t maxBytes = kMaxRunBytes;
    TimeValue listBudget {kPatchListSeconds, 0};
    TimeValue patchBudget {kPatchSeconds, 0};
};

struct UpdateWorkerSettings {
    // The program folder: "config/version.cfg", "download" and every record
    // name are relative to it.
    std::string programFolder = ".";
    std::string publicKey;  // base64 of the update key; empty refuses every patch
    HttpTimings timings;    // tests shorten the waits
    UpdateRunLimits limits; // tests lower the caps and budgets
    PatchApplyOptions applyOptions;
};

// Runs one update. Returns the code it reported as its end (0 after step 10).
int updateWorker(const StatusCallback& status, const UpdateWorkerSettings& settings, UpdaterState& state);

} // namespace Updater
