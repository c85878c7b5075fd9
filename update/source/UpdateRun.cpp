/*
 * Carries one update from the progress window to the restart of the main program. runUpdate resets
 * the shared state, starts the worker on its own thread and keeps the GUI's event loop turning
 * until the window closes, then joins the worker and works out the result code. That code decides
 * the waiting-update mark and the content of the result box; the main program is started last. The
 * run goes on only once the window closes, so the worker's end has to be reported to it.
 */
#include "UpdateRun.h"

#include <exception>
#include <thread>

#include <QDir>
#include <QEventLoop>
#include <QSettings>
#include <QTranslator>

#include "CBegingUpdater.h"
#include "IProgramLauncher.h"
#include "ResultCode.h"
#include "UpdateDialog.h"
#include "UpdateLog.h"
#include "UpdateMessages.h"
#include "UpdateStatus.h"
#include "UpdaterInformationDlg.h"

namespace Updater {

namespace {

// A run starts from the state of a fresh process (tests run several in one).
void resetState(UpdaterState& state)
{
    state.updater = nullptr;
    state.progressBar = nullptr;
    state.resultCode.store(Result::Success);
    state.cancel.store(false);
    state.restartMark.store(false);
    state.remainingDownloads = 0;
    state.patchList.clear();
}

} // namespace

QString languagePath(const QString& programFolder, const QString& name)
{
    return QDir(programFolder).filePath(QStringLiteral("language/") + name);
}

bool loadUpdateTranslator(QTranslator& translator, const QString& programFolder)
{
    return translator.load(languagePath(programFolder, QString::fromLatin1(kTranslationName)));
}

QString resultPicture(int resultCode)
{
    // Codes that have words in resultMessage would also land on the failure picture, but runUpdate
    // shows the words instead.
    switch (resultCode) {
    case Result::Success:
        return QStringLiteral(":/res/update/image/tip1.png");
    case Result::UpToDate:
        return QStringLiteral(":/res/update/image/tip2.png");
    case Result::Cancelled:
        return QStringLiteral(":/res/update/image/tip4.png");
    default:
        return QStringLiteral(":/res/update/image/tip3.png");
    }
}

void clearPendingUpdateMark(QSettings& settings)
{
    settings.beginGroup(QString::fromLatin1(kSettingsGroup));
    if (settings.contains(QString::fromLatin1(kNeedUpdateKey)))
        settings.setValue(QString::fromLatin1(kNeedUpdateKey), false);
    settings.endGroup();
    // Written out now because the main program, started later in the run, shares this key.
    settings.sync();
}

int runUpdate(const QString& programFolder, const std::string& publicKey, QSettings& settings,
              IProgramLauncher& launcher, const UpdateRunOptions& options)
{
    UpdaterState& state = updaterState();
    resetState(state);

    UpdateWorkerSettings workerSettings;
    workerSettings.programFolder = QDir(programFolder).absolutePath().toStdString();
    workerSettings.publicKey = publicKey;
    workerSettings.timings = options.timings;
    workerSettings.limits = options.limits;
    workerSettings.applyOptions = options.applyOptions;

    // Success is only what the worker reports as its end (step 10).
    int workerResult = Result::PatchFailed;
    {
        CBegingUpdater updater;
        state.updater = &updater;
        updater.dialog()->show();

        // The loop ends when the window closes, which it does only on the
        // worker's end (closedlg).
        QEventLoop loop;
        QObject::connect(updater.dialog(), &QDialog::finished, &loop, &QEventLoop::quit);
        // The captured references stay valid because the thread is joined before these variables
        // leave their scope.
        std::thread worker([&workerSettings, &state, &workerResult] {
            try {
                workerResult = updateWorker(onUpdateStatus, workerSettings, state);
            } catch (const std::exception& error) {
                logLine(std::string("update stopped: ") + error.what());
                workerResult = Result::PatchFailed;
                // Without this report the window would stay open after an exception and
                // loop.exec() would not return.
                onUpdateStatus(resultWord(workerResult));
            }
        });
        loop.exec();
        // The worker has reported its end; it returns right after.
        worker.join();
        // Cleared before updater is destroyed at the end of this block, so the shared state keeps
        // no dangling pointers.
        state.updater = nullptr;
        state.progressBar = nullptr;
    }

    // A failure returned by the worker wins; otherwise the shared code decides. A return of 0 with
    // a shared code of 2 gives 2, while a return of 18 gives 18 whatever the shared code is.
    const int code = workerResult == Result::Success ? state.resultCode.load() : workerResult;
    // With the restart mark set, the waiting-update mark stays as it was even after success.
    if (code == Result::Success && !state.restartMark.load())
        clearPendingUpdateMark(settings);

    {
        CInformationDlg box;
        const QString message = resultMessage(code, programFolder);
        if (message.isEmpty())
            box.setPicture(resultPicture(code));
        else
            box.setMessage(message);
        box.exec();
    }

    // After every outcome; a failure to start is not reported.
    launcher.startDetached(QDir(programFolder).filePath(QString::fromLatin1(kMainProgramName)), programFolder);
    return code;
}

} // namespace Updater
