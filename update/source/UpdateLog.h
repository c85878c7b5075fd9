#pragma once

// The updater's log: one line per refusal or failure, saying why. Each line
// goes to standard error with the prefix "Update: "; no program sets a sink,
// so that is where the Update program's lines end up. Only tests set a sink,
// to capture the lines they check. Control characters (below blank, and
// DEL) are written as "\xHH", so that one call is one line whatever names
// it carries. Safe to use from any thread.

#include <functional>
#include <string>

namespace Updater {

using LogSink = std::function<void(const std::string& line)>;

void logLine(const std::string& line);

// An empty sink restores standard error.
void setLogSink(LogSink sink);

} // namespace Updater
