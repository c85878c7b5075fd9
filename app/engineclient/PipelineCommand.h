#pragma once

// One request queued on a post-process worker: a parameter id (or command
// kind), its values, the caller's command id and whether a busy worker may
// replace it by a newer request. A plain value type.

#include "PipelineParams.h"

namespace Vesk {

struct PipelineCommand {
    int pid = -1; // -1: no command
    PipelineParams params;
    int cmdId = -1;
    bool coalesce = false;

    bool isEmpty() const { return pid == -1; }
};

// Two commands are identical when every field, the command id and the
// coalesce flag included, is equal.
inline bool operator==(const PipelineCommand& a, const PipelineCommand& b)
{
    return a.pid == b.pid && a.params == b.params && a.cmdId == b.cmdId && a.coalesce == b.coalesce;
}

inline bool operator!=(const PipelineCommand& a, const PipelineCommand& b) { return !(a == b); }

} // namespace Vesk
