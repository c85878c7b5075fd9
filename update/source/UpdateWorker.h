#pragma once

// The body of the updater's one worker thread: the local version, the patch
// list, every newer patch and its signature downloaded into the download
// folder, then the patches applied in list order. It reports steps, progress
// and exactly one end (a result word, or step 10 for success) through the
// status callback; that callback is its only way to the window.

#include <string>

#include "HttpClient.h"
#include "PatchApplier.h"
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

// Budgets of the two kinds of request.
constexpr int kPatchListSeconds = 10; // each of the four tries; also a signature
constexpr int kPatchSeconds = 500;    // one patch file
constexpr int kPatchListTries = 4;

struct UpdateWorkerSettings {
    // The program folder: "config/version.cfg", "download" and every record
    // name are relative to it.
    std::string programFolder = ".";
    std::string publicKey;  // base64 of the update key; empty refuses every patch
    HttpTimings timings;    // tests shorten the waits
    PatchApplyOptions applyOptions;
};

// Runs one update. Returns the code it reported as its end (0 after step 10).
int updateWorker(const StatusCallback& status, const UpdateWorkerSettings& settings, UpdaterState& state);

} // namespace Updater
