#pragma once

// Process-wide progress of the current image import.
//
// One import of several files reports one running percentage on log channel 1:
// each file's own percentage p becomes p / n + done, where n is the number of
// files and done the share finished by the earlier files. The raw decoder
// reports through logLoadProgress too, and its warnings through
// logImportMessage: this file makes them its default reporter
// (raw/RawReporter.h). The messages go to one process-wide import log (a
// sink), which also receives the importer's conversion errors.
//
// Thread use: any thread. The state and the sink sit under one lock of their
// own, and the sink is called under it, so clearing the sink waits for a call
// in progress; a sink must not call back into these functions.

#include "core/VeskExport.h"

#include <QString>

#include <functional>

namespace Vesk {

// Receives a message with its level (1 routine, 2 warning, 3 error) and channel.
using ImportLogSink = std::function<void(const QString& text, int level, int channel)>;

// Makes `sink` the import log; `owner` identifies it for clearImportLog.
VESK_EXPORT void setImportLog(const void* owner, ImportLogSink sink);
// Sets the import log only when none is set; returns whether it did.
VESK_EXPORT bool setImportLogIfUnset(const void* owner, ImportLogSink sink);
// Removes the import log when `owner` set it (a log that goes away calls this).
VESK_EXPORT void clearImportLog(const void* owner);
VESK_EXPORT bool hasImportLog();

// Starts the progress of an import of `fileCount` files (0 counts as 1).
VESK_EXPORT void startImportProgress(int fileCount);

// Logs the percentage `percent` of the current file, scaled into the whole
// import; 100 also marks the file's share as done when there are several files.
VESK_EXPORT void logLoadProgress(int percent);

// Logs `value` as it stands (the "-1" of a file that is not camera raw, and the
// first steps of the SRF path).
VESK_EXPORT void logDirectLoadProgress(int value);

// Sends a message to the import log, when one is set.
VESK_EXPORT void logImportMessage(const QString& text, int level, int channel);

} // namespace Vesk
