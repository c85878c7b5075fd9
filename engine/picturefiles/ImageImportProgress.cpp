#include "picturefiles/ImageImportProgress.h"

#include "raw/RawReporter.h"

#include <mutex>
#include <utility>

namespace Vesk {

namespace {

// Channel of import progress: a whole percentage as decimal text.
constexpr int kProgressChannel = 1;
constexpr int kRoutine = 1;

struct ProgressState {
    std::mutex lock;
    const void* owner = nullptr;    // guarded by lock
    ImportLogSink sink;             // guarded by lock
    int fileCount = 1;              // guarded by lock
    int done = 0;                   // guarded by lock
};

ProgressState& state()
{
    static ProgressState s;
    return s;
}

void sendLocked(ProgressState& s, const QString& text, int level, int channel)
{
    if (s.sink)
        s.sink(text, level, channel);
}

// The camera-raw decoder reports into the import: its percentages scaled
// like every file's, its warnings at level 2 on channel 0. Set when the
// library loads, before any development can start.
const bool rawReportsToTheImport = [] {
    setDefaultRawReporter(RawReporter{&logLoadProgress, [](const QString& text) { logImportMessage(text, 2, 0); }});
    return true;
}();

} // namespace

void setImportLog(const void* owner, ImportLogSink sink)
{
    ProgressState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.owner = owner;
    s.sink = std::move(sink);
}

bool setImportLogIfUnset(const void* owner, ImportLogSink sink)
{
    ProgressState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.sink)
        return false;
    s.owner = owner;
    s.sink = std::move(sink);
    return true;
}

void clearImportLog(const void* owner)
{
    ProgressState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.owner != owner)
        return;
    s.owner = nullptr;
    s.sink = nullptr;
}

bool hasImportLog()
{
    ProgressState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return static_cast<bool>(s.sink);
}

void startImportProgress(int fileCount)
{
    ProgressState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.fileCount = fileCount;
    s.done = 0;
}

void logLoadProgress(int percent)
{
    ProgressState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    const int n = s.fileCount > 0 ? s.fileCount : 1;
    const int value = percent / n + s.done;
    sendLocked(s, QString::number(value), kRoutine, kProgressChannel);
    if (percent == 100 && n > 1)
        s.done += 100 / n;
}

void logDirectLoadProgress(int value)
{
    ProgressState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    sendLocked(s, QString::number(value), kRoutine, kProgressChannel);
}

void logImportMessage(const QString& text, int level, int channel)
{
    ProgressState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    sendLocked(s, text, level, channel);
}

} // namespace Vesk
