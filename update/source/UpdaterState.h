#pragma once

// The updater's process-wide state, shared by the GUI thread and the one
// worker thread. The fields both threads touch are atomic; the others are
// written and read by one thread (see each field).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PatchEntry.h"

class CBegingUpdater;
class CProgressBar;

namespace Updater {

// What the worker reports: bits 16-23 a result code (the worker has ended),
// else bits 8-15 a download percent, else bits 0-7 a step.
using UpdateStatusWord = std::uint32_t;
using StatusCallback = std::function<void(UpdateStatusWord)>;

inline UpdateStatusWord resultWord(int code) { return static_cast<UpdateStatusWord>(code & 0xFF) << 16; }
inline UpdateStatusWord progressWord(int percent) { return static_cast<UpdateStatusWord>(percent & 0xFF) << 8; }
inline UpdateStatusWord stepWord(int step) { return static_cast<UpdateStatusWord>(step & 0xFF); }

struct UpdaterState {
    // Set by main before the worker starts, cleared after the event loop.
    CBegingUpdater* updater = nullptr;
    // Set by the progress window's constructor; GUI thread only.
    CProgressBar* progressBar = nullptr;
    // Written by the status callback on the worker thread, read by main.
    std::atomic<int> resultCode {0};
    // Set by the GUI thread (Cancel), polled by the HTTP client.
    std::atomic<bool> cancel {false};
    // Set by parsePatchList on the worker thread, read by main after the loop.
    std::atomic<bool> restartMark {false};
    // Worker thread only: downloads still to come; the HTTP client lowers it
    // when a counted body arrives whole.
    int remainingDownloads = 0;
    // Worker thread only.
    std::vector<PatchEntry> patchList;
    std::string recordRoot = "./";
    std::string downloadFolder = "./download";
};

// The one state of the running program.
UpdaterState& updaterState();

} // namespace Updater
