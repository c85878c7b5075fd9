#pragma once

// The updater's log: one line per refusal or failure, saying why. Lines go
// to standard error unless a sink is set (the programs route them into their
// own logs; tests capture them). Safe to use from any thread.

#include <functional>
#include <string>

namespace Updater {

using LogSink = std::function<void(const std::string& line)>;

void logLine(const std::string& line);

// An empty sink restores standard error.
void setLogSink(LogSink sink);

} // namespace Updater
