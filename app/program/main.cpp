// HDR Brivane's entry: single instance, updater swap, background update
// check, hand-over to a running instance, engine files check, engine client,
// console, style sheet, translation, update notice, main window.
//
// Exit codes: 1 a running instance took the hand-over; 0 another instance
// holds the guard but took nothing (it is still starting), or the update
// notice was accepted; 3 the engine files are missing or damaged; otherwise
// the event loop's result.

#include "BrivaneResources.h"
#include "CMainWindow.h"
#include "CUpdateDlg.h"
#include "CVxClient.h"
#include "Handover.h"
#include "InstanceGuard.h"
#include "LocalPatchList.h"
#include "PatchJournal.h"
#include "PipelineCheck.h"
#include "ProgramStartup.h"
#include "UpdateCheck.h"
#include "UpdaterLauncher.h"
#include "UserSettings.h"
#include "checkUpdateThread.h"

#include "scene/CBase.h"
#include "scene/CObjectManager.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>

#ifndef BRIVANE_ORGANISATION_DOMAIN
#define BRIVANE_ORGANISATION_DOMAIN "orvantic.invalid"
#endif

namespace {

// Shows the waiting update when wanted; when the user accepts it, the
// updater starts and this process ends at once.
void offerUpdate(QSettings& settings)
{
    if (!ProgramStartup::updateNoticeWanted(settings))
        return;
    CUpdateDlg notice;
    QList<UpdateRecord> records;
    readPatchList(records);
    notice.setUpdateInfo(records);
    if (notice.exec() != 0 && notice.getResult() == 1) {
        settings.sync();
        startUpdater(); // closes the instance guard; a failed start still ends here
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

// Engine files missing or damaged: every problem to standard error and one
// message box. True when everything is in place.
bool enginesInPlace()
{
    const QStringList problems = Vesk::checkPipelines();
    if (problems.isEmpty())
        return true;
    for (const QString& line : problems)
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    QMessageBox::critical(nullptr, QObject::tr("HDR Brivane"),
                          QObject::tr("The program's engine files are missing or damaged; please install it "
                                      "again.\n\n%1")
                              .arg(problems.join(QLatin1Char('\n'))));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // 1. Single instance (and the updater swap before it). A second start
    //    goes on only as far as the hand-over: the running instance takes
    //    its file, which is what a user starting the program with a file
    //    expects.
    const bool anotherRuns = prepareInstance() == 3;
    if (anotherRuns)
        closeInstanceGuard();

    // 2. The background update check, for the running instance only; its
    //    destructor (last, on every return path) ends a check still running
    //    and closes the instance guard. Before it, and before anything reads
    //    the program's files, a patch that a crash interrupted is finished or
    //    undone (unless an update holds the folder right now).
    std::unique_ptr<checkUpdateThread> updateThread;
    if (!anotherRuns) {
        Updater::finishInterruptedUpdate(UpdateCheck::programFolder());
        updateThread = std::make_unique<checkUpdateThread>(QStringLiteral("vovevizavi"));
        updateThread->start();
    }

    // 3.-5. The application in the program's folder, with its names.
    auto application = std::make_unique<QApplication>(argc, argv);
    const QString startFolder = QDir::currentPath();
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    QCoreApplication::setApplicationName(QString::fromLatin1(UserSettings::application));
    QCoreApplication::setOrganizationName(QString::fromLatin1(UserSettings::organisation));
    QCoreApplication::setOrganizationDomain(QStringLiteral(BRIVANE_ORGANISATION_DOMAIN));

    // 6. The settings store every window uses.
    gSettingsPath = UserSettings::filePath();
    std::unique_ptr<QSettings> settings = UserSettings::open();

    // 7. A running instance takes the first argument and this one ends. The
    //    running instance has another working folder: a relative path is
    //    made absolute against the folder this one was started in.
    QString argument = argc > 1 ? QCoreApplication::arguments().value(1) : QString();
    if (!argument.isEmpty())
        argument = QDir(startFolder).absoluteFilePath(argument);
    if (sendHandover(handoverServerName(), argument))
        return 1;
    // The other instance holds the guard but has no server yet: nothing sent.
    if (anotherRuns)
        return 0;

    // 8. Read but without effect: there is no splash screen.
    settings->value(QStringLiteral("preferences/skipSplash"), false);

    // 9. Resources, then the engine files the client and its workers load.
    initBrivaneResources();
    if (!enginesInPlace())
        return 3;

    // 10. The engine client.
    auto* client = new Vesk::CVxClient(application.get());
    gVxClient = client;
    client->reset(Vesk::CommandId::Load, QString());
    Vesk::CBase* base = client->getBase();

    // 11. Console mode of the client engine.
    if (base && base->getConfigValue(QStringLiteral("Vesk"), QStringLiteral("Console"), false).toBool())
        ProgramStartup::openDebugConsole();

    // 12. Style sheet.
    application->setStyleSheet(ProgramStartup::readStyleSheet());

    // 13. Translation.
    QTranslator translator;
    if (ProgramStartup::loadTranslation(translator,
                                        settings->value(QStringLiteral("preferences/customLanguage")).toString(),
                                        QLocale::system().name()))
        application->installTranslator(&translator);

    // 14. A waiting update.
    offerUpdate(*settings);

    // 15.-16. The main window, the file named on the command line, and the
    //        event loop.
    auto* window = new CMainWindow(base, QString(), nullptr);
    window->setApplication(application.get());
    window->showMaximized();
    window->repaint();
    // A file named on the command line opens as a handed-over one would,
    // once the event loop runs (the window is up and the client answers).
    if (!argument.isEmpty())
        QTimer::singleShot(0, window, [window, argument] { window->openExternalFile(argument); });
    const int result = QApplication::exec();

    // 17. Tear-down: the window, then the client (its workers, then its engine).
    delete window;
    if (Vesk::CObjectManager* objects = client->getObjectManager())
        objects->setSceneModified(false);
    gVxClient = nullptr;
    delete client;
    QCoreApplication::removeTranslator(&translator);
    settings.reset();
    application.reset();
    updateThread.reset();
    return result;
}
