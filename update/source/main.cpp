// Update: applies the waiting patches to the program folder it lives in and
// starts HDR Brivane again. It takes no arguments. Its exit code is the
// run's result code: 0 updated, 2 up to date, 16 cancelled, any other a
// failure (ResultCode.h).

#include <QApplication>
#include <QDir>
#include <QTranslator>

#include "DetachedProgramLauncher.h"
#include "UpdateResources.h"
#include "UpdateRun.h"
#include "UpdateSignature.h"
#include "UserSettings.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    initUpdateResources();

    // Whoever started it, "config/version.cfg" and "download" are the
    // program folder's.
    const QString programFolder = QCoreApplication::applicationDirPath();
    QDir::setCurrent(programFolder);

    QTranslator translator;
    if (Updater::loadUpdateTranslator(translator, programFolder))
        app.installTranslator(&translator);

    auto settings = UserSettings::open();
    DetachedProgramLauncher launcher;
    return Updater::runUpdate(programFolder, Updater::builtInUpdatePublicKey(), *settings, launcher);
}
