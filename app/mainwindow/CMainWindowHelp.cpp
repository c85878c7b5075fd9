// The main window's commands that leave the picture alone: online help and
// the local manuals, the about box, the Preferences dialog with the output
// settings, the Help menu's update check with the hand-over to the updater,
// and the console commands typed in console mode.
#include "CMainWindow.h"

#include "CAboutApplicationDlg.h"
#include "CCommandThread.h"
#include "CGeneralDialog.h"
#include "CInformationDlg.h"
#include "CSettingsDlg.h"
#include "CUpdateDlg.h"
#include "LocalPatchList.h"
#include "UpdateCheck.h"
#include "UpdaterLauncher.h"
#include "UserSettings.h"

#include "scene/CBase.h"
#include "scene/CConsole.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr const char* kSettingsGroup = "veverudarevaro";
constexpr const char* kTipsFile = "Tavrel_5_Benutzerhandbuch.htm";
constexpr const char* kManualFile = "User Manual.pdf";
// The setting that names the online manual; empty: the local manual.
constexpr const char* kOnlineHelpKey = "preferences/onlineHelpUrl";

QUrl localDocument(const char* name)
{
    return QUrl::fromLocalFile(QStringLiteral("%1%2%3").arg(QDir::currentPath(), QStringLiteral("/"),
                                                          QLatin1String(name)));
}

void showTextMessage(QWidget* parent, const QString& title, const QString& text)
{
    CGeneralDialog box(parent);
    CMainWindow::prepareTextMessage(box, title, text);
    box.exec();
}

} // namespace

void CMainWindow::prepareTextMessage(CGeneralDialog& box, const QString& title, const QString& text)
{
    box.setContent(GeneralDialogContent(QStringLiteral("background-color: rgb(37, 37, 37);"), title, text, false,
                                        QString(), true, tr("OK"), false, QString()));
    box.setWindowTitle(title);
}

void CMainWindow::openDocument(const QUrl& url)
{
    // The desktop services report only whether an application took the
    // document; what it then does is its own affair.
    if (QDesktopServices::openUrl(url))
        return;
    const QString name = url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    if (url.isLocalFile())
        showTextMessage(this, tr("Help"),
                        tr("No application on this computer opens the manual.\nIt is the file\n%1").arg(name));
    else
        showTextMessage(this, tr("Help"), tr("No web browser on this computer opens the address\n%1").arg(name));
}

void CMainWindow::onHomePage()
{
    const QString online = UserSettings::open()->value(QLatin1String(kOnlineHelpKey)).toString().trimmed();
    if (online.isEmpty())
        openDocument(localDocument(kTipsFile));
    else
        openDocument(QUrl(online));
}

void CMainWindow::onShowTips()
{
    openDocument(localDocument(kTipsFile));
}

void CMainWindow::onOpenUserManual()
{
    openDocument(localDocument(kManualFile));
}

void CMainWindow::onShowOurWeb(QString string)
{
    openDocument(QUrl(string));
}

void CMainWindow::onShowFlickr() {}

void CMainWindow::onShowFaceBook() {}

void CMainWindow::onAboutBrivex()
{
    CAboutApplicationDlg about(this);
    about.exec();
}

void CMainWindow::showSettings()
{
    if (m_pSettingsDlg->exec() == QDialog::Accepted) {
        readOutputSettings(m_pSettingsDlg->colorSpaceComboBox->currentIndex(),
                           m_pSettingsDlg->intentComboBox->currentIndex(),
                           m_pSettingsDlg->qualityComboBox->currentIndex(),
                           m_pSettingsDlg->startupComboBox->currentIndex() != 0);
    } else {
        m_pSettingsDlg->loadSettings();
    }
}

void CMainWindow::readOutputSettings(int colorSpace, int intent, int quality, bool noWelcome)
{
    m_nColorSpace = colorSpace;
    m_nIntent = intent;
    m_nQuality = quality;
    auto settings = UserSettings::open();
    settings->beginGroup(QLatin1String(kSettingsGroup));
    settings->setValue(QStringLiteral("colorspce"), colorSpace);
    settings->setValue(QStringLiteral("intent"), intent);
    settings->setValue(QStringLiteral("quality"), quality);
    settings->setValue(QStringLiteral("showstartup"), !noWelcome);
    settings->endGroup();
    settings->sync();
}

void CMainWindow::setUpdateCheckFolder(const QString& folder, const QString& publicKey)
{
    m_sUpdateFolder = folder;
    m_sUpdateKey = publicKey;
    m_bUpdateKeySet = true;
}

void CMainWindow::setUpdaterProgram(const QString& program)
{
    m_sUpdaterProgram = program;
}

bool CMainWindow::isCheckingForUpdates() const
{
    return m_pUpdateWatcher != nullptr && m_pUpdateWatcher->isRunning();
}

void CMainWindow::onCheckUpdate()
{
    // The check downloads with budgets of seconds: it runs on a worker
    // thread so the window keeps painting, and the command stays off until
    // it ends. The routine's own lock keeps it apart from the start-up check.
    if (isCheckingForUpdates())
        return;
    actCheckUpdate->setEnabled(false);
    if (!m_pUpdateWatcher) {
        m_pUpdateWatcher = new QFutureWatcher<int>(this);
        connect(m_pUpdateWatcher, &QFutureWatcherBase::finished, this,
                [this] { finishUpdateCheck(m_pUpdateWatcher->result()); });
    }
    const std::string prefix = UpdateCheck::kNamePrefix;
    if (m_bUpdateKeySet) {
        const std::string folder = m_sUpdateFolder.toStdString();
        const std::string key = m_sUpdateKey.toStdString();
        m_pUpdateWatcher->setFuture(
            QtConcurrent::run([prefix, folder, key] { return UpdateCheck::checkForUpdates(prefix, folder, key); }));
    } else {
        m_pUpdateWatcher->setFuture(QtConcurrent::run([prefix] { return UpdateCheck::checkForUpdates(prefix); }));
    }
}

void CMainWindow::finishUpdateCheck(int result)
{
    // The lock of a busy window keeps the command off; otherwise it returns.
    if (!m_bBusy)
        actCheckUpdate->setEnabled(true);
    switch (result) {
    case UpdateCheck::Check::Found:
        break;
    case UpdateCheck::Check::NothingNew: {
        CInformationDlg box(this, QStringLiteral("do not need update"));
        box.setMessageId(20);
        box.exec();
        return;
    }
    // Nothing is known about newer versions: "up to date" would be a guess.
    case UpdateCheck::Check::NoVersionFile:
    case UpdateCheck::Check::NoInstalledVersion:
        showTextMessage(this, tr("Check For Updates"),
                        tr("Could not check for updates: the installed version is not known."));
        return;
    default:
        showTextMessage(this, tr("Check For Updates"),
                        tr("Could not check for updates: the update server did not answer.\n"
                           "Please try again later."));
        return;
    }
    QList<UpdateRecord> records;
    if (m_bUpdateKeySet)
        readPatchList(records, m_sUpdateFolder);
    else
        readPatchList(records);
    CUpdateDlg notice(this, true);
    notice.setUpdateInfo(records);
    if (notice.exec() == 0)
        return;
    if (notice.getResult() == 1) {
        // startUpdater closes the single-instance guard; a failed start is
        // not reported and the window closes all the same.
        if (m_sUpdaterProgram.isEmpty())
            startUpdater();
        else
            startUpdater(m_sUpdaterProgram);
        m_bUpdateRequested = true;
        close();
    }
    auto settings = UserSettings::open();
    settings->beginGroup(QLatin1String(kSettingsGroup));
    settings->setValue(QStringLiteral("updateDlgShowAgain"), true);
    settings->endGroup();
    settings->sync();
}

void CMainWindow::setCommandThread(Vesk::CCommandThread* thread)
{
    if (m_cmdThread == thread)
        return;
    if (m_cmdThread) {
        m_cmdThread->stop();
        delete m_cmdThread;
    }
    m_cmdThread = thread;
    if (thread)
        thread->setParent(this);
}

void CMainWindow::cmdTimerLoop()
{
    if (m_bConsoleExit)
        return;
    QString command;
    if (!m_cmdThread || !m_cmdThread->takeCommand(&command) || command.isEmpty())
        return;
    if (command == QLatin1String("exit")) {
        m_bConsoleExit = true;
        QCoreApplication::exit(0);
        return;
    }
    if (Vesk::CBase* base = getBase()) {
        if (Vesk::CConsole* console = base->getConsole())
            console->exec(command, nullptr, QVariant());
    }
}
