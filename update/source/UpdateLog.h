#pragma once

// The updater's log: one line per refusal or failure, saying why. Each line
// goes to standard error with the prefix "Update: "; no program sets a sink,
// so that is where the Update program's lines end up. Only tests set a sink,
// to capture the lines they check. Control characters (below blank, DEL,
// and U+0080 to U+009F) and bytes that are not well-formed UTF-8 are
// written as "\xHH", byte by byte, so that one call is one line whatever
// names it carries and none drives the terminal. Safe to use from any
// thread.

#include <functional>
#include <string>

namespace Updater {

using LogSink = std::function<void(const std::string& line)>;

void logLine(const std::string& line);

// An empty sink restores standard error.
void setLogSink(LogSink sink);

} // namespace Updater
