#pragma once

// What receives the messages of an engine log, and the two level scales the
// log works with. A listener is called from the thread that logs (usually the
// instance's own thread; the image-file library's message hook may log from
// any thread), under the log's lock.

#include "core/VeskExport.h"

#include <QString>

namespace Vesk {

// Level of one message. Both scales are plain ints (hence the fixed
// underlying type): level 0 exists and passes only a detail of 4 or more, and
// a detail may be any int, at most 0 passing nothing.
enum ELogMessageLevel : int {
    LML_ROUTINE = 1,
    LML_WARNING = 2,
    LML_ERROR = 3
};

// Detail level of a log: a message of level L passes when L + detail >= 4.
enum ELoggingLevel : int {
    LL_NOTHING = 0,
    LL_ERRORS = 1,
    LL_WARNINGS = 2,
    LL_ROUTINE = 3,
    LL_EVERYTHING = 4
};

class VESK_EXPORT ILogListener {
public:
    virtual ~ILogListener();

    // Called for every message that passes the log's detail level. `channel`
    // routes progress and results to the host (0 is the engine's own chatter);
    // `logName` is the name of the log that sent it.
    virtual void onLogMessage(const QString& message, ELogMessageLevel level, int channel,
                              const QString& logName) = 0;
};

} // namespace Vesk
