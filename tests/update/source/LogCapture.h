#pragma once

// The lines the updater logs while the object lives (instead of standard
// error).

#include <mutex>
#include <string>

#include "UpdateLog.h"

class LogCapture {
public:
    LogCapture()
    {
        Updater::setLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_lines += line + "\n";
        });
    }
    ~LogCapture() { Updater::setLogSink(Updater::LogSink()); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line, each ended by a line feed.
    std::string text()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::string m_lines;
};
