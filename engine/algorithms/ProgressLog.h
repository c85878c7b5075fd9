#pragma once

// Where the outside libraries' progress goes. The libraries report through
// plain function pointers that carry no context, so a node's run makes its
// engine's log the current progress log of its own thread for as long as the
// run lasts (Scope); the progress functions, called on that thread, write
// through it, or nowhere when none is set.
//
// Per thread rather than one reference for the process: destroying one node
// can never release the log another instance's run is writing to, and two
// instances running on two threads each reach their own log.

#include "core/VeskExport.h"

namespace Vesk {

class CLog;

class VESK_EXPORT ProgressLog {
public:
    // Makes `log` the thread's progress log; the previous one comes back at
    // the end of the scope.
    class VESK_EXPORT Scope {
    public:
        explicit Scope(CLog* log);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CLog* m_previous;
    };

    // The calling thread's progress log; null outside a run.
    static CLog* current();
    // Logs `percent` as plain decimal text at level 1 on `channel` with an
    // empty module name; nothing without a current log.
    static void write(int channel, int percent);
};

} // namespace Vesk
