#pragma once

// Formatted log lines of the alignment stage, sent through the merge module's
// log hook (MergeHooks.h). Lines longer than 255 characters are cut.

namespace Vesk {

// level: 1 routine, 2 warning, 3 error.
__attribute__((format(printf, 2, 3))) void logAlignmentMessage(int level, const char* format, ...);

} // namespace Vesk
