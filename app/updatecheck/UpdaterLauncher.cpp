/*
 * Finds the updater in the program folder and starts it as a process that outlives this one.
 */
#include "UpdaterLauncher.h"

#include <QProcess>
#include <QStringList>

#include "InstanceGuard.h"
#include "UpdateCheck.h"

QString updaterProgramPath()
{
    return QString::fromLocal8Bit(UpdateCheck::programFolder().c_str()) + QStringLiteral("/Update");
}

bool startUpdater(const QString& program)
{
    const bool started = QProcess::startDetached(program, QStringList(),
                                                 QString::fromLocal8Bit(UpdateCheck::programFolder().c_str()));
    // Runs after a failed start too.
    closeInstanceGuard();
    return started;
}
