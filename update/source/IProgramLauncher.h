#pragma once

#include <QString>

// Starts a program without waiting for it. The updater starts the main
// program through this, so that tests see the call without starting one.
class IProgramLauncher
{
public:
    virtual ~IProgramLauncher() = default;
    // `program` with no arguments, in `workingFolder`; true when it started.
    virtual bool startDetached(const QString& program, const QString& workingFolder) = 0;
};
