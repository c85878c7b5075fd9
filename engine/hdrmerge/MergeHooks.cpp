/*
 * Holds the process-wide hooks in three atomics, which the setters swap and the merge stages read
 * through the report, log and result functions.
 */
#include "hdrmerge/MergeHooks.h"

#include <QtGlobal>

#include <atomic>

namespace Vesk {

namespace {

void defaultLogHook(int level, const char* message)
{
    // Routine lines have no place to go before the node connects the engine log.
    if (level >= 2)
        qWarning("%s", message);
}

std::atomic<MergeProgressCallback> g_progress { nullptr };
std::atomic<MergeLogHook> g_log { &defaultLogHook };
std::atomic<MergeResultHook> g_result { nullptr };

} // namespace

void setMergeProgressCallback(MergeProgressCallback callback) { g_progress.store(callback); }

MergeProgressCallback currentMergeProgressCallback() { return g_progress.load(); }

// Null brings back the default hook, so warnings and errors still reach Qt's channel.
void setMergeLogHook(MergeLogHook hook) { g_log.store(hook ? hook : &defaultLogHook); }

MergeLogHook currentMergeLogHook() { return g_log.load(); }

void reportMergeProgress(int percent)
{
    // Loaded once, so the pointer tested is the one called even if another thread replaces it in
    // between.
    if (MergeProgressCallback callback = g_progress.load())
        callback(percent);
}

void logMergeMessage(int level, const char* message)
{
    if (MergeLogHook hook = g_log.load())
        hook(level, message);
}

void setMergeResultHook(MergeResultHook hook) { g_result.store(hook); }

int forcedMergeResult(MergeStage stage)
{
    MergeResultHook hook = g_result.load();
    const int answer = hook ? hook(stage) : 0;
    // A positive answer counts as 0, so a hook can only force a failure.
    return answer < 0 ? answer : 0;
}

} // namespace Vesk
