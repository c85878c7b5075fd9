#pragma once

// The update script "Special.sh" with its detached signature
// "Special.sh.sig" (the same form and key as a patch's). A "Special.bat" is
// an ordinary file and is never run.

#include <chrono>
#include <string>

namespace Updater {

inline const char* const kScriptName = "Special.sh";
inline const char* const kScriptSignatureName = "Special.sh.sig";

// Verifies "<programFolder>/Special.sh" against its signature and `publicKey`,
// runs "/bin/sh Special.sh" in the program folder (an argument list, no
// command string), waits at most `wait` (a script still running then is
// left to run), then deletes both files. An unverified script is deleted
// unrun, with a log line. True when the script was run.
bool runSignedScript(const std::string& programFolder, const std::string& publicKey,
                     std::chrono::milliseconds wait = std::chrono::seconds(120));

} // namespace Updater
