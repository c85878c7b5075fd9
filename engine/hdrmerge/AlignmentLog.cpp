/*
 * Expands printf-style alignment messages into a stack buffer, then forwards them.
 */
#include "hdrmerge/AlignmentLog.h"

#include "hdrmerge/MergeHooks.h"

#include <cstdarg>
#include <cstdio>

namespace Vesk {

void logAlignmentMessage(int level, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // `line` is valid only until this function returns.
    logMergeMessage(level, line);
}

} // namespace Vesk
