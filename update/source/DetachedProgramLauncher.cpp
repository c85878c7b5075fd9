/*
 * Starts the program through Qt, without arguments, in the given working folder.
 */
#include "DetachedProgramLauncher.h"

#include <QProcess>
#include <QStringList>

bool DetachedProgramLauncher::startDetached(const QString& program, const QString& workingFolder)
{
    return QProcess::startDetached(program, QStringList(), workingFolder);
}
