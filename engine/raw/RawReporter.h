#pragma once

// Where the camera-raw decoder reports while it works: the percentage of a
// development (10 when it starts, 80 when the demosaic is done), and
// warnings about a file (a camera without a colour matrix or a layout).
//
// The decoder names no log of its own: a development context and a decoder
// take the process's default reporter when they are made, and the importing
// layer above makes its import log that default; a caller may give either
// its own reporter instead. An empty reporter says nothing.
//
// Threads: the default is read and set under a lock; a reporter is called on
// the thread that develops.

#include "core/VeskExport.h"

#include <QString>

#include <functional>

namespace Vesk {

struct RawReporter {
    std::function<void(int percent)> progress;
    std::function<void(const QString& text)> warning;

    void reportProgress(int percent) const
    {
        if (progress)
            progress(percent);
    }
    void reportWarning(const QString& text) const
    {
        if (warning)
            warning(text);
    }
};

// The reporter new contexts and decoders start with.
VESK_EXPORT void setDefaultRawReporter(const RawReporter& reporter);
VESK_EXPORT RawReporter defaultRawReporter();

} // namespace Vesk
