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

// Names in a line come from patch lists, URLs and journals: a line feed or
// an escape sequence in one must not forge a line or drive the terminal.
std::string escapedControls(const std::string& line)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(line.size());
    for (unsigned char c : line) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

void logLine(const std::string& line)
{
    const std::string text = escapedControls(line);
    std::lock_guard<std::mutex> guard(sinkLock());
    if (currentSink())
        currentSink()(text);
    else
        std::fprintf(stderr, "Update: %s\n", text.c_str());
}

void setLogSink(LogSink sink)
{
    std::lock_guard<std::mutex> guard(sinkLock());
    currentSink() = std::move(sink);
}

} // namespace Updater
