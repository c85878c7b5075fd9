// The main window's frame: construction, the central widgets, the control
// states, the zoom slider's filter, window state, the hand-over server and
// the pending-action table. The actions, menus and slots are in
// CMainWindowCommands.cpp, the display slots (zoom, rotation, history) in
// CMainWindowDisplay.cpp, the save-changes question and closing in
// CMainWindowClose.cpp.
#include "CMainWindow.h"

#include "CAlgorithmWidget.h"
#include "CAlignmentDlg.h"
#include "CBatch.h"
#include "CCommandThread.h"
#include "CInformationDlg.h"
#include "CIsSave.h"
#include "CMergeHDRWidget.h"
#include "CRenderViewWidget.h"
#include "CScrollArea.h"
#include "CSettingsDlg.h"
#include "CVxClient.h"
#include "Handover.h"
#include "MainWindowControlStates.h"
#include "MergeController.h"
#include "ProgramVersion.h"
#include "SaveController.h"
#include "ThumbnailStripController.h"
#include "UpdateCheckController.h"
#include "UserSettings.h"

#include "scene/CBase.h"
#include "ProgramSettingsGroup.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {

// How long one connection of a second instance may take to deliver its
// block (it writes about 500 ms after connecting).
constexpr int kHandoverDeadlineMs = 2000;

// A stored preference: the value when it is a valid index of its list, else
// the default.
int storedIndex(const QSettings& settings, const char* key, int count, int fallback, bool* valid)
{
    const QVariant v = settings.value(QLatin1String(key));
    if (!v.isValid())
        return fallback;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok || n < 0 || n >= count) {
        *valid = false;
        return fallback;
    }
    return n;
}

} // namespace

CMainWindow::CMainWindow(Vesk::CBase* base, const QString& /*unused*/, QWidget* parent)
    : QMainWindow(parent)
    , Vesk::CVeskElement(base)
{
    // 1. Members (initial values in the header); the console thread exists
    // always, it runs only in console mode.
    m_cmdThread = new Vesk::CCommandThread(this);

    // 2. The form.
    setupUi(this);
    m_bFitRequested = false;
    initFileTypeLists();
    initNameFilters();

    // 3. Output settings. A stored value that is not an index of its list
    // makes all three fall back to their defaults, so a damaged store never
    // hands a half-valid set to a save.
    {
        auto settings = UserSettings::open();
        settings->beginGroup(QLatin1String(kProgramSettingsGroup));
        bool valid = true;
        const int colorSpace = storedIndex(*settings, "colorspce", 3, 0, &valid);
        const int intent = storedIndex(*settings, "intent", 4, 0, &valid);
        const int quality = storedIndex(*settings, "quality", 3, 2, &valid);
        m_nColorSpace = valid ? colorSpace : 0;
        m_nIntent = valid ? intent : 0;
        m_nQuality = valid ? quality : 2;
        settings->endGroup();
    }

    // 4. No menu of actions on a right click: no action is added to the window.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // 5. Title, with the place of the unsaved-changes mark ("*" while the
    // picture has unsaved changes).
    setWindowTitle(tr("HDR Brivane")
                   + tr(" v%1.%2.%3").arg(ProgramVersion::kMajor).arg(ProgramVersion::kMinor).arg(ProgramVersion::kPatch)
                   + QStringLiteral("[*]"));

    // 6. The saves, the strip, and the client's answers.
    createSaveController();
    createStripController();
    if (gVxClient) {
        connect(gVxClient, &Vesk::CVxClient::updatePreview, this, &CMainWindow::onVxClientUpdateResultImg);
        connect(gVxClient, &Vesk::CVxClient::resetOK, this, &CMainWindow::onVxClientResetServerOK);
        connect(gVxClient, &Vesk::CVxClient::updateIcon, this, &CMainWindow::onVxClientUpdateIcon);
        connect(gVxClient, &Vesk::CVxClient::saveOK, m_pSave, &SaveController::onSaveAnswer);
        connect(gVxClient, &Vesk::CVxClient::loadFullOK, this, &CMainWindow::onLoadFullImageOK);
        connect(gVxClient, &Vesk::CVxClient::updateWorkingImg, this, &CMainWindow::onVxClientUpdateWorkingImg);
        connect(gVxClient, &Vesk::CVxClient::updateFullImg, this, &CMainWindow::onVxClientUpdateFullImg);
    }

    // 7. The hand-over server and the update check.
    listenForHandover();
    createUpdateCheck();

    // 8. Widgets, commands, window state, kept dialogs, the no-picture state.
    createCentralWidget();
    createActions();
    createMenus();
    createToolBar();
    createStatusBarButtons();
    restoreWindowState();
    createExitDialogs();
    createMergeController();
    resetControls();

    // 9. Size limits, restored by unlockControls.
    m_maximumSize = maximumSize();
    m_minimumSize = minimumSize();

    // 10. Console mode.
    m_bConsoleMode = base && base->getConfigValue(QStringLiteral("Vesk"), QStringLiteral("Console"), QVariant()).toBool();
    if (m_bConsoleMode) {
        m_pCmdTimer = new QTimer(this);
        m_pCmdTimer->setInterval(100);
        connect(m_pCmdTimer, &QTimer::timeout, this, &CMainWindow::cmdTimerLoop);
        m_pCmdTimer->start();
        m_cmdThread->start(QThread::InheritPriority);
    }

    // 11. Thumbnail loading.
    m_pIconTimer = new QTimer(this);
    m_pIconTimer->setInterval(100);
    connect(m_pIconTimer, &QTimer::timeout, this, &CMainWindow::iconTimerLoop);
    m_pIconTimer->start();
}

CMainWindow::~CMainWindow()
{
    // The window filters the application's events: stop before the members go.
    if (m_pApplication)
        m_pApplication->removeEventFilter(this);
    // A value box that holds typed text takes it when it loses the focus,
    // which calls back into this window: let that happen now, while the
    // window is whole, not when the base class hides a half-destroyed one.
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
    delete m_pSettingsDlg;
    m_pSettingsDlg = nullptr;
    delete m_pIsSaveDlg;
    m_pIsSaveDlg = nullptr;
    delete m_pShutdownDlg;
    m_pShutdownDlg = nullptr;
    stopCommandThread();
    // A running update check ends within its download budgets.
    m_pUpdateCheck->waitForFinished();
}

void CMainWindow::stopCommandThread()
{
    if (m_cmdThread)
        m_cmdThread->stop();
}

void CMainWindow::setApplication(QApplication* application)
{
    m_pApplication = application;
    if (application)
        application->installEventFilter(this);
}

void CMainWindow::createCentralWidget()
{
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    m_pRenderWidget = new CRenderViewWidget(this, this);
    m_pRenderWidget->setObjectName(QStringLiteral("m_pRenderWidget"));
    m_horizontalLayout->addWidget(m_pRenderWidget, 132);
    connect(m_pRenderWidget, &CRenderViewWidget::dropData, this, &CMainWindow::onDropUpdate);

    m_pDirScrollArea = new CScrollArea(this);
    m_pDirScrollArea->setWidgetResizable(true);
    m_pDirScrollArea->setFixedWidth(115);
    m_pDirScrollArea->setObjectName(QStringLiteral("m_pDirScrollArea"));
    m_pDirScrollArea->setAlignment(Qt::AlignCenter);

    m_pWheelTimer = new QTimer(this);
    m_pWheelTimer->setInterval(500);
    connect(m_pWheelTimer, &QTimer::timeout, this, &CMainWindow::onWheelChange);
    m_pWheelTimer->start();

    m_pDirWidget = new QWidget();
    m_hScrollLayout->addWidget(m_pDirScrollArea);
    m_pDirScrollArea->setWidget(m_pDirWidget);
    m_pDirLayout = new QVBoxLayout(m_pDirWidget);

    m_pDirScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pDirScrollArea->verticalScrollBar()->setFixedWidth(
        QPixmap(QStringLiteral(":/res/brivane/Images/Algorightm/scrollBarHandle.png")).width());
    m_pDirScrollArea->hide();

    m_pAlgorithmsWidget = new CAlgorithmWidget(this, this, m_pRenderWidget);
    m_pAlgorithmsWidget->setObjectName(QStringLiteral("m_pAlgorithmsWidget"));
    m_AlgorithmsWidgetLayout->addWidget(m_pAlgorithmsWidget);

    connect(m_pRenderWidget, &CRenderViewWidget::colorOfPoint, m_pAlgorithmsWidget, &CAlgorithmWidget::onSetRGB);
    if (gVxClient)
        connect(gVxClient, &Vesk::CVxClient::updateSmallPreview, m_pAlgorithmsWidget,
                &CAlgorithmWidget::onUpdateBackgroundImg);
    connect(m_pRenderWidget, &CRenderViewWidget::mouseStyleChange, m_pAlgorithmsWidget,
            &CAlgorithmWidget::setMousePickerEnabled);
    connect(m_pRenderWidget, SIGNAL(transMsg(int,int)), m_pAlgorithmsWidget, SLOT(onSetTempAndTint(int,int)));

    m_horizontalLayout->setSpacing(0);
    m_pMergeHDRWidget = new CMergeHDRWidget(this, this);
}

// The three control states: the table in MainWindowControlStates.cpp says
// what each makes of every action and control.
void CMainWindow::resetControls()
{
    MainWindowControlStates::apply(*this, MainWindowControlStates::kReset, m_bUndoEnabled, m_bRedoEnabled);

    m_bModified = false;
    setWindowModified(false);
    m_pAlgorithmsWidget->setModified(false);
    m_pRenderWidget->clearImages(false);
}

void CMainWindow::lockControls()
{
    // The window keeps its size while a request runs.
    setMaximumSize(width(), height());
    setMinimumSize(width(), height());

    // No comparison may start while a request runs (a comparison itself
    // turns Compare and Switch on again to end it).
    MainWindowControlStates::apply(*this, MainWindowControlStates::kLock, m_bUndoEnabled, m_bRedoEnabled);
}

void CMainWindow::unlockControls()
{
    setMaximumSize(m_maximumSize);
    setMinimumSize(m_minimumSize);

    MainWindowControlStates::apply(*this, MainWindowControlStates::kUnlock, m_bUndoEnabled, m_bRedoEnabled);
    updateCompareAction(true);

    m_pAlgorithmsWidget->scrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void CMainWindow::startProcessing()
{
    lockControls();
    m_pAlgorithmsWidget->setPanelEnabled(false);
    m_pRenderWidget->startWaitAnimation();
    m_bBusy = true;
}

void CMainWindow::lockWindowSize(bool lock)
{
    if (lock) {
        setMaximumSize(width(), height());
        setMinimumSize(width(), height());
    } else {
        setMaximumSize(m_maximumSize);
        setMinimumSize(m_minimumSize);
    }
}

bool CMainWindow::eventFilter(QObject* obj, QEvent* event)
{
    QSlider* slider = horizontalSlider_statusbar;
    if (obj != slider || !slider->isEnabled())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() != Qt::LeftButton || slider->width() <= 0)
            return false;
        const double span = slider->maximum() - slider->minimum();
        int target = int(std::trunc(double(me->pos().x()) / slider->width() * span + slider->minimum()));
        if (event->type() == QEvent::MouseButtonRelease)
            target = std::max(slider->minimum(), std::min(slider->maximum(), target));
        if (std::abs(target - slider->value()) > slider->pageStep()) {
            slider->setValue(target);
            return true;
        }
        return false;
    }
    case QEvent::Wheel:
        // The wheel never moves the zoom slider.
        static_cast<QWheelEvent*>(event)->ignore();
        return true;
    default:
        return false;
    }
}

void CMainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        const bool shown = !(windowState() & Qt::WindowMinimized);
        if (actMinimize)
            actMinimize->setEnabled(shown);
        if (actZoom)
            actZoom->setEnabled(shown);
    }
    QMainWindow::changeEvent(event);
}

void CMainWindow::saveWindowState()
{
    auto settings = UserSettings::open();
    settings->beginGroup(QLatin1String(kProgramSettingsGroup));
    settings->setValue(QStringLiteral("mainWindowGeometry"), geometry());
    const bool maximised = isMaximized();
    settings->remove(QStringLiteral("layout"));
    settings->setValue(QStringLiteral("layout"), saveState(0));
    settings->setValue(QStringLiteral("mainWindowMaximized"), maximised);
    settings->endGroup();
}

void CMainWindow::restoreWindowState()
{
    auto settings = UserSettings::open();
    settings->beginGroup(QLatin1String(kProgramSettingsGroup));
    restoreState(settings->value(QStringLiteral("layout")).toByteArray(), 0);
    const bool maximised = settings->value(QStringLiteral("mainWindowMaximized"), false).toBool();
    const QRect geometry = settings->value(QStringLiteral("mainWindowGeometry"), QRect(0, 0, 800, 600)).toRect();
    settings->endGroup();
    if (maximised) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        move(geometry.topLeft());
        resize(geometry.size());
    }
}

void CMainWindow::onShowMinimize()
{
    showMinimized();
}

void CMainWindow::onShowZoom()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void CMainWindow::listenForHandover()
{
    // The server lives in the user's own runtime folder and only the user
    // may connect; a socket file left by a crashed run is removed first.
    m_pLocalServer = new QLocalServer(this);
    m_pLocalServer->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = handoverServerName();
    if (!m_pLocalServer->listen(name)) {
        QLocalServer::removeServer(name);
        m_pLocalServer->listen(name); // a second failure: no hand-over, nothing reported
    }
    connect(m_pLocalServer, &QLocalServer::newConnection, this, &CMainWindow::onNewConnection);
}

void CMainWindow::onNewConnection()
{
    // Each connection is read as its bytes come, never by blocking: a block
    // is a 16-bit length and that many bytes; it is decoded once whole. A
    // connection that closes or misses the deadline first delivers nothing.
    while (QLocalSocket* socket = m_pLocalServer->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        deadline->start(kHandoverDeadlineMs);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int size = handoverBlockSize(*buffer);
            if (size == 0 || buffer->size() < size)
                return;
            // Bytes past the block make it malformed as a whole.
            const QByteArray block = *buffer;
            buffer->clear();
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            const std::optional<QString> path = decodeHandover(block);
            if (path && !path->isEmpty())
                openExternalFile(*path);
        });
    }
}

void CMainWindow::createExitDialogs()
{
    m_pAlignmentDlg = new CAlignmentDlg(this);
    m_pSettingsDlg = new CSettingsDlg(this);
    m_pShutdownDlg = new CInformationDlg(this);
    m_pShutdownDlg->setMessageId(5);
    m_pIsSaveDlg = new CIsSave(this);
    connect(m_pIsSaveDlg->btn_Yes, &QPushButton::clicked, this, &CMainWindow::onIsSaveYes);
    connect(m_pIsSaveDlg->btn_No, &QPushButton::clicked, this, &CMainWindow::onIsSaveNo);
    connect(m_pIsSaveDlg->pushButton_3, &QPushButton::clicked, this, &CMainWindow::onIsSavecancel);
    m_pBatchDlg = new CBatch(this, this);
    // Not a dialog, but kept for the window's life like them: a close that
    // waits for an import looks at the client with it.
    m_pCloseCheckTimer = new QTimer(this);
    m_pCloseCheckTimer->setInterval(100);
    connect(m_pCloseCheckTimer, &QTimer::timeout, this, [this] { checkDeferredClose(); });
}

void CMainWindow::setStatusFileName(const QString& name)
{
    m_sImageName = name;
    // The whole name: the label cuts it only when the bottom bar has no room
    // for it (a fixed 20-character cut left "kart_green_400x266.j..." on a
    // wide window).
    label_ImageName->setText(name);
}

void CMainWindow::runPendingAction(ActionLabel* argument, int id)
{
    // Each flow adds its own ids: the merge and the strip run theirs through
    // their controllers, opening and the hand-over through runOpeningAction
    // (CMainWindowOpen.cpp).
    switch (id) {
    case MergeController::PendingOptions:
    case MergeController::PendingPicker:
        m_pMerge->runParkedAction(id);
        break;
    case ThumbnailStripController::PendingTileClick:
    case ThumbnailStripController::PendingNext:
    case ThumbnailStripController::PendingPrevious:
        m_pStrip->runParkedAction(id, argument);
        break;
    case 2:
    case 3:
    case 4:
    case 8:
    case 11:
        runOpeningAction(id);
        break;
    case 10:
        m_bModified = false;
        setWindowModified(false);
        m_pAlgorithmsWidget->setModified(false);
        saveWindowState();
        m_bCloseConfirmed = true;
        close();
        break;
    default:
        break;
    }
    m_nPendingAction = 0;
    m_pPendingTile = nullptr;
}
