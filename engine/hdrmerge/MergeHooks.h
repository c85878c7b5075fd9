#pragma once

// Where the merge module sends its progress and its messages. The merge node
// installs its own functions; until then progress goes nowhere and warnings go
// to Qt's warning channel. Both hooks are process-wide plain function
// pointers, read and written atomically; the functions themselves must be
// safe to call from the thread that runs a merge.

#include "core/VeskExport.h"

namespace Vesk {

// Whole percentages of the running stage (see the merge entry points).
using MergeProgressCallback = void (*)(int percent);
// level: 1 routine, 2 warning, 3 error, as in the engine log.
using MergeLogHook = void (*)(int level, const char* message);

VESK_EXPORT void setMergeProgressCallback(MergeProgressCallback callback);
VESK_EXPORT MergeProgressCallback currentMergeProgressCallback();
VESK_EXPORT void setMergeLogHook(MergeLogHook hook);
VESK_EXPORT MergeLogHook currentMergeLogHook();

// A stage of the module that a result hook can answer for.
enum class MergeStage { Align = 0, Merge = 1 };
// Asked at the start of `alignImages` and `mergeExposures`: a negative answer
// is returned at once, before the stage reads or writes anything; 0 lets the
// stage run. None is installed in the program: it lets tests reach the
// caller's handling of a failing stage, which real material rarely gives.
using MergeResultHook = int (*)(MergeStage stage);
VESK_EXPORT void setMergeResultHook(MergeResultHook hook);

// Called by the merge stages; safe when no hook is installed.
void reportMergeProgress(int percent);
void logMergeMessage(int level, const char* message);
// The installed result hook's answer for the stage; 0 when none is installed
// or it answers a value that is not negative.
int forcedMergeResult(MergeStage stage);

} // namespace Vesk
