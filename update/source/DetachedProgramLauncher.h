/*
 * Starts programs that live on after the caller exits, behind IProgramLauncher.
 */
#pragma once

#include "IProgramLauncher.h"

// The real launcher: QProcess::startDetached.
class DetachedProgramLauncher : public IProgramLauncher
{
public:
    bool startDetached(const QString& program, const QString& workingFolder) override;
};
