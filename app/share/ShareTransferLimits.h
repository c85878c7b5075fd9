#pragma once

#include <QtGlobal>

// Bounds on the service's requests, so that a stalled or hostile server can
// neither hang the program nor fill its memory. The defaults are the
// program's; tests shrink them to meet a stalled test server quickly.
struct ShareTransferLimits {
    // An upload must have connected within this many seconds.
    long connectTimeoutSeconds = 15;
    // An upload that moves fewer than lowSpeedBytesPerSecond for
    // lowSpeedSeconds in a row is aborted.
    long lowSpeedBytesPerSecond = 100;
    long lowSpeedSeconds = 30;
    // A GET request that transfers nothing for this long is aborted.
    int getTransferTimeoutMs = 30000;
    // A reply body longer than this is cut off and counts as failed.
    qint64 maxReplyBytes = 4 * 1024 * 1024;
};
