/*
 * Runs one update check at a time off the GUI thread and turns its int result into a message, a
 * notice or the updater's start. start() hands copies of its inputs to a pool thread, and the
 * watcher's finished signal brings the result back to finish() on the GUI thread. finish() then
 * reads the patch list using the folder members as they stand at that moment, so the folder must
 * not change while a check runs.
 */
#include "UpdateCheckController.h"

#include "CInformationDlg.h"
#include "CUpdateDlg.h"
#include "LocalPatchList.h"
#include "UpdateCheck.h"
#include "UpdaterLauncher.h"
#include "UserSettings.h"
#include "ProgramSettingsGroup.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <string>

namespace {

// The window's message box of that name.
constexpr int kNothingNewMessage = 20;

// The texts are the window's: they keep its translations.
QString checkWindowText(const char* text)
{
    return QCoreApplication::translate("CMainWindow", text);
}

} // namespace

UpdateCheckController::UpdateCheckController(std::unique_ptr<Host> host, QObject* parent)
    : QObject(parent)
    , m_pHost(std::move(host))
    , m_host(*m_pHost)
{
}

// The wait only blocks: finish() is called through the event loop, so no dialog opens from here.
UpdateCheckController::~UpdateCheckController()
{
    waitForFinished();
}

void UpdateCheckController::setFolder(const QString& folder, const QString& publicKey)
{
    m_sFolder = folder;
    m_sKey = publicKey;
    m_bFolderSet = true;
}

void UpdateCheckController::setUpdaterProgram(const QString& program)
{
    m_sUpdaterProgram = program;
}

bool UpdateCheckController::isRunning() const
{
    return m_pWatcher != nullptr && m_pWatcher->isRunning();
}

void UpdateCheckController::waitForFinished()
{
    if (m_pWatcher)
        m_pWatcher->waitForFinished();
}

void UpdateCheckController::start()
{
    if (isRunning())
        return;
    m_host.setCheckCommandEnabled(false);
    // The watcher is made once and reused, since connecting again would run finish() twice for one
    // check. The connection is in place before setFuture(), so a check that ends quickly is not
    // missed.
    if (!m_pWatcher) {
        m_pWatcher = new QFutureWatcher<int>(this);
        connect(m_pWatcher, &QFutureWatcherBase::finished, this, [this] { finish(m_pWatcher->result()); });
    }
    const std::string prefix = UpdateCheck::kNamePrefix;
    if (m_bFolderSet) {
        const std::string folder = m_sFolder.toStdString();
        const std::string key = m_sKey.toStdString();
        m_pWatcher->setFuture(
            QtConcurrent::run([prefix, folder, key] { return UpdateCheck::checkForUpdates(prefix, folder, key); }));
    } else {
        m_pWatcher->setFuture(QtConcurrent::run([prefix] { return UpdateCheck::checkForUpdates(prefix); }));
    }
}

void UpdateCheckController::finish(int result)
{
    // The lock of a busy window keeps the command off; otherwise it returns.
    if (!m_host.isBusy())
        m_host.setCheckCommandEnabled(true);
    // Only Found goes past this switch; the other results return after their message, and an
    // unlisted value is treated like an unanswered server.
    switch (result) {
    case UpdateCheck::Check::Found:
        break;
    case UpdateCheck::Check::NothingNew: {
        CInformationDlg box(m_host.dialogParent(), QStringLiteral("do not need update"));
        box.setMessageId(kNothingNewMessage);
        box.exec();
        return;
    }
    // Nothing is known about newer versions: "up to date" would be a guess.
    case UpdateCheck::Check::NoVersionFile:
    case UpdateCheck::Check::NoInstalledVersion:
        m_host.showTextMessage(checkWindowText("Check For Updates"),
                               checkWindowText("Could not check for updates: the installed version is not known."));
        return;
    default:
        m_host.showTextMessage(checkWindowText("Check For Updates"),
                               checkWindowText("Could not check for updates: the update server did not answer.\n"
                                          "Please try again later."));
        return;
    }
    QList<UpdateRecord> records;
    if (m_bFolderSet)
        readPatchList(records, m_sFolder);
    else
        readPatchList(records);
    CUpdateDlg notice(m_host.dialogParent(), true);
    notice.setUpdateInfo(records);
    // Closing the notice with 0 leaves the settings alone. A nonzero end with a result other than
    // 1 starts no updater but still stores the flag below.
    if (notice.exec() == 0)
        return;
    if (notice.getResult() == 1) {
        // startUpdater closes the single-instance guard; a failed start is
        // not reported and the window closes all the same.
        if (m_sUpdaterProgram.isEmpty())
            startUpdater();
        else
            startUpdater(m_sUpdaterProgram);
        // A directly connected slot runs inside this emit, so the settings below are written only
        // after it returns.
        emit updaterStarted();
    }
    auto settings = UserSettings::open();
    settings->beginGroup(QLatin1String(kProgramSettingsGroup));
    settings->setValue(QStringLiteral("updateDlgShowAgain"), true);
    settings->endGroup();
    settings->sync();
}
