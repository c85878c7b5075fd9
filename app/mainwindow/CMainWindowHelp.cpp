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
#include "UpdateCheckController.h"
#include "UserSettings.h"

#include "scene/CBase.h"
#include "scene/CConsole.h"
#include "ProgramSettingsGroup.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include <memory>

namespace {

constexpr const char* kTipsFile = "Tavrel_5_Benutzerhandbuch.htm";
constexpr const char* kManualFile = "User Manual.pdf";
// The setting that names the online manual; empty: the local manual.
constexpr const char* kOnlineHelpKey = "preferences/onlineHelpUrl";

// The path starts from the process's working directory at the moment of the call, not from the
// folder of the executable: started in C:/App, the PDF manual resolves to C:/App/User Manual.pdf.
// Whether the file exists isn't checked here.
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

// Fills the box but doesn't show it, so a caller decides when to run exec(). It is static because
// the free showTextMessage above calls it without a window object.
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
    // Read anew on each call, so a changed setting applies without a restart. Trimming makes a
    // value of blanks alone count as empty, which selects the local file.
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
    // The dialog object outlives this call, so after a cancel its boxes would still hold the
    // abandoned choices; the else branch reloads them for the next opening.
    if (m_pSettingsDlg->exec() == QDialog::Accepted) {
        readOutputSettings(m_pSettingsDlg->colorSpaceComboBox->currentIndex(),
                           m_pSettingsDlg->intentComboBox->currentIndex(),
                           m_pSettingsDlg->qualityComboBox->currentIndex(),
                           m_pSettingsDlg->startupComboBox->currentIndex() != 0);
    } else {
        m_pSettingsDlg->loadSettings();
    }
}

// The members take effect for later requests, such as the colour space and intent passed with the
// next merge; nothing here renders the current picture again. The startup choice has no member
// here and is stored inverted: combo index 1 gives noWelcome = true and writes showstartup =
// false.
void CMainWindow::readOutputSettings(int colorSpace, int intent, int quality, bool noWelcome)
{
    m_nColorSpace = colorSpace;
    m_nIntent = intent;
    m_nQuality = quality;
    auto settings = UserSettings::open();
    settings->beginGroup(QLatin1String(kProgramSettingsGroup));
    settings->setValue(QStringLiteral("colorspce"), colorSpace);
    settings->setValue(QStringLiteral("intent"), intent);
    settings->setValue(QStringLiteral("quality"), quality);
    settings->setValue(QStringLiteral("showstartup"), !noWelcome);
    settings->endGroup();
    settings->sync();
}

// What the update check needs of the window.
class CMainWindow::UpdateCheckHost : public UpdateCheckController::Host
{
public:
    explicit UpdateCheckHost(CMainWindow& window)
        : m_window(window)
    {
    }
    QWidget* dialogParent() override { return &m_window; }
    bool isBusy() const override { return m_window.m_bBusy; }
    void setCheckCommandEnabled(bool enabled) override { m_window.actCheckUpdate->setEnabled(enabled); }
    // The leading :: is required: an unqualified name would find this two-argument member first
    // and hide the free function.
    void showTextMessage(const QString& title, const QString& text) override
    {
        ::showTextMessage(&m_window, title, text);
    }

private:
    CMainWindow& m_window;
};

// Must run before the other update-check methods, which use m_pUpdateCheck without a null test.
// The controller owns the host, and the window owns the controller as its QObject parent.
void CMainWindow::createUpdateCheck()
{
    m_pUpdateCheck = new UpdateCheckController(std::make_unique<UpdateCheckHost>(*this), this);
    connect(m_pUpdateCheck, &UpdateCheckController::updaterStarted, this, [this] {
        // Set before close(), which delivers the close event before it returns, so code run by
        // that event already sees the flag.
        m_bUpdateRequested = true;
        close();
    });
}

void CMainWindow::setUpdateCheckFolder(const QString& folder, const QString& publicKey)
{
    m_pUpdateCheck->setFolder(folder, publicKey);
}

void CMainWindow::setUpdaterProgram(const QString& program)
{
    m_pUpdateCheck->setUpdaterProgram(program);
}

bool CMainWindow::isCheckingForUpdates() const
{
    return m_pUpdateCheck->isRunning();
}

void CMainWindow::onCheckUpdate()
{
    m_pUpdateCheck->start();
}

// Takes ownership of the thread object; null just removes the current one. Passing the current
// thread again must return early, or it would be deleted and then stored as a dangling pointer.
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

// Handles at most one command per call; further ones wait for later calls.
void CMainWindow::cmdTimerLoop()
{
    if (m_bConsoleExit)
        return;
    QString command;
    if (!m_cmdThread || !m_cmdThread->takeCommand(&command) || command.isEmpty())
        return;
    // An exact, case-sensitive match: "Exit" would go to the console instead.
    // QCoreApplication::exit only asks the event loop to end and then returns, so the flag keeps
    // later calls from taking more commands.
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
