#include "UpdateLog.h"

#include <cstdio>
#include <mutex>

namespace Updater {

namespace {

std::mutex& sinkLock()
{
    static std::mutex lock;
    return lock;
}

LogSink& currentSink() // guarded by sinkLock()
{
    static LogSink sink;
    return sink;
}

} // namespace

void logLine(const std::string& line)
{
    std::lock_guard<std::mutex> guard(sinkLock());
    if (currentSink())
        currentSink()(line);
    else
        std::fprintf(stderr, "Update: %s\n", line.c_str());
}

void setLogSink(LogSink sink)
{
    std::lock_guard<std::mutex> guard(sinkLock());
    currentSink() = std::move(sink);
}

} // namespace Updater
