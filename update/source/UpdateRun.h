#pragma once

// One run of the Update program, from the progress window to the restart of
// the main program; `main` is a thin shell over runUpdate. Runs in the GUI
// thread; the worker gets a std::thread of its own, joined before the result
// is read.

#include <string>

#include <QString>

#include "UpdateWorker.h"

class IProgramLauncher;
class QSettings;
class QTranslator;

namespace Updater {

// The main program, started by its file name after every outcome.
inline const char* const kMainProgramName = "HDR Brivane";
// The settings group and key of a waiting update (shared with the main program).
inline const char* const kSettingsGroup = "veverudarevaro";
inline const char* const kNeedUpdateKey = "bNeedUpdate32";
// The one catalogue the updater loads, whatever the system language.
inline const char* const kTranslationName = "update_zh_CN.qm";

// "<programFolder>/language/<name>".
QString languagePath(const QString& programFolder, const QString& name);

// Loads the catalogue from the program folder; false (and nothing loaded)
// when it is missing or unreadable.
bool loadUpdateTranslator(QTranslator& translator, const QString& programFolder);

// The result box's picture for a result code: tip1 updated (0), tip2 up to
// date (2), tip4 cancelled (16), tip3 failed (any other).
QString resultPicture(int resultCode);

// Sets bNeedUpdate32 of group veverudarevaro to false when the key exists;
// a missing key is not created.
void clearPendingUpdateMark(QSettings& settings);

struct UpdateRunOptions {
    HttpTimings timings;            // tests shorten the waits
    UpdateRunLimits limits;         // tests lower the caps and budgets
    PatchApplyOptions applyOptions;
};

// Shows the progress window, runs the worker on the program folder, shows the
// result box (modal; its picture, or its words where resultMessage has
// some), clears the waiting-update mark after a complete update
// without "-r", and starts the main program of the folder. Returns the result
// code, which is also the program's exit code.
int runUpdate(const QString& programFolder, const std::string& publicKey, QSettings& settings,
              IProgramLauncher& launcher, const UpdateRunOptions& options = UpdateRunOptions());

} // namespace Updater
