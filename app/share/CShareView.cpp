/*
 * Runs the sharing window: it logs the user in, fetches album lists and posts the picture,
 * reporting to the pages by signals. A login asks the service for a page address, shows it in a
 * modal dialog, stores the token and, for tabs 0 and 1, requests the albums. An upload goes from
 * sharePhoto to the main window's save, back through onVxClientSaveFile to a worker thread, and
 * ends in onUploadDone. Uploads share one file, m_photoPath, so the worker must have stopped
 * before that file is removed or the window goes.
 */
#include "CShareView.h"

#include "CInformationDlg.h"
#include "ClientCommands.h"
#include "CSharePage.h"
#include "CShareSaver.h"
#include "CShearWebDlg.h"
#include "SharePhoto.h"
#include "SharePhotoFile.h"
#include "ShareRedaction.h"
#include "ShareReplies.h"
#include "ShareRequests.h"
#include "ShareServiceCode.h"
#include "ShareTokenStore.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// One manager delivers the replies of both kinds through one signal, so each request carries its
// kind and its tab as properties.
const char kKindProperty[] = "brivaneShareKind";
const char kTabProperty[] = "brivaneShareTab";
// The values start at 1 because a reply without the property reads as 0, which must match neither
// kind.
enum RequestKind { LoginPage = 1, AlbumList = 2 };
// The save for sharing answers with this command id.
constexpr int kShareCommandId = Vesk::toInt(Vesk::CommandId::Share);

} // namespace

CShareView::CShareView(QWidget* parent, CShareSaver* mainWindow, QObject* client)
    : QDialog(parent, Qt::FramelessWindowHint)
    , m_mainWindow(mainWindow)
    , m_client(client)
    , m_endpoint(ShareEndpoint::fromSettings())
{
    // Without a folder m_photoPath stays empty, and sharePhoto then reports a failure instead of
    // saving.
    const QString folder = shareFolder();
    if (!folder.isEmpty()) {
        m_photoPath = folder + QStringLiteral("/Photo.jpg");
        // Left by a program that ended before its save answered.
        SharePhotoFile::remove(m_photoPath);
    }
    // Must come before the pages are made: they are added to the tab layouts that buildForm
    // creates.
    buildForm();

    const QPixmap background(QStringLiteral(":/res/brivane/Images/ShareView/shareviewback.png"));
    if (!background.isNull()) {
        resize(background.size());
        // A picture without transparency has a null mask; the whole rectangle is then used as the
        // window's shape.
        const QBitmap opaque = background.mask();
        setMask(opaque.isNull() ? QRegion(background.rect()) : QRegion(opaque));
    }

    m_pages[0] = new CFlickrDlg(this, this);
    m_pages[1] = new CFacebookDlg(this, this);
    m_pages[2] = new CTwitter(this, this);
    for (int tab = 0; tab < 3; ++tab) {
        m_tabs->widget(tab)->layout()->addWidget(m_pages[tab]);
        m_pages[tab]->installEventFilter(this);
        // The pages' own controls get the same filter: a key goes to the
        // focused control first.
        for (QWidget* child : m_pages[tab]->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

    // Made after the filters are installed on the pages, so the dialog gets its own filter in
    // newLoginView.
    newLoginView();

    m_manager = new QNetworkAccessManager(this);
    connect(m_manager, &QNetworkAccessManager::finished, this, &CShareView::replyFinished);
    connect(m_manager, &QNetworkAccessManager::sslErrors, this, &CShareView::sslErrors);
    // The client is known here only as a QObject, so the signal is found by name at run time. The
    // compiler does not check this line against a renamed signal or slot.
    if (client)
        connect(client, SIGNAL(saveOK(int, bool)), this, SLOT(onVxClientSaveFile(int, bool)));
    connect(m_tabs, &QTabWidget::currentChanged, this, &CShareView::onCurrentChanged);
    connect(&m_upload, &QFutureWatcher<UploadJob>::finished, this, &CShareView::onUploadDone);

    // Created after the tab widget, so it is stacked above it and receives the clicks in the tab
    // bar's strip.
    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setFixedSize(50, 26);
    m_closeButton->setIconSize(QSize(50, 26));
    m_closeButton->setStyleSheet(QStringLiteral(
        "QPushButton{border:0px; border-image:url(:/res/brivane/Images/ShareView/TabBar/close.png);}"
        "QPushButton:hover{border-image:url(:/res/brivane/Images/ShareView/TabBar/close_hover.png);}"
        "QPushButton:pressed, QPushButton:checked"
        "{border-image:url(:/res/brivane/Images/ShareView/TabBar/colse_pressed.png);}"));
    // At the fixed width of 800 the button starts at 730 and, being 50 wide, ends 20 pixels from
    // the right edge.
    m_closeButton->move(width() - 70, 0);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);

    // Tab 0 has been current since buildForm, so no currentChanged will come for it and its albums
    // are asked for here.
    loadInitialAlbums();
}

CShareView::~CShareView()
{
    leaveShare();
}

QString CShareView::shareFolder()
{
    return SharePhotoFile::privateFolder();
}

void CShareView::buildForm()
{
    setObjectName(QStringLiteral("ShareView"));
    setFixedSize(800, 507);
    setWindowIcon(QIcon(QStringLiteral(":/res/brivane/Images/Other/logo.ico")));
    setWindowTitle(tr("Share"));
    setStyleSheet(QStringLiteral("#ShareView{background-image: url(:/res/brivane/Images/ShareView/shareviewback.png);}"));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("shareViewTab"));
    m_tabs->setStyleSheet(QStringLiteral(
        "QTabWidget::pane{border:0px;}"
        "QTabWidget::tab-bar{left:1px;}"
        "QTabBar::tab, QTabBar::tab:first, QTabBar::tab:middle, QTabBar::tab:last, QTabBar::tab:selected,"
        " QTabBar::tab:!selected{width:98px; height:30px; border:0px; padding:0px; margin:0px;}"));
    // The tabs have no text; the icon fills the 98 by 30 pixels that the style sheet gives a tab.
    m_tabs->setIconSize(QSize(98, 30));
    const char* const tabNames[] = {"flickrTab", "facebooktab", "twitterTab"};
    const char* const layoutNames[] = {"flickrLayout", "facebookLayout", "twitterLayout"};
    const char* const icons[] = {"label_flickr", "label_facebook", "label_twitter"};
    for (int i = 0; i < 3; ++i) {
        auto* tab = new QWidget;
        tab->setObjectName(QLatin1String(tabNames[i]));
        auto* tabLayout = new QHBoxLayout(tab);
        tabLayout->setObjectName(QLatin1String(layoutNames[i]));
        tabLayout->setContentsMargins(0, 0, 0, 0);
        const QString stem = QStringLiteral(":/res/brivane/Images/ShareView/TabBar/") + QLatin1String(icons[i]);
        QIcon icon;
        icon.addFile(stem + QStringLiteral(".png"), QSize(), QIcon::Disabled, QIcon::Off);
        icon.addFile(stem + QStringLiteral(".png"), QSize(), QIcon::Normal, QIcon::Off);
        icon.addFile(stem + QStringLiteral(".png"), QSize(), QIcon::Selected, QIcon::Off);
        icon.addFile(stem + QStringLiteral("_pressed.png"), QSize(), QIcon::Selected, QIcon::On);
        icon.addFile(stem + QStringLiteral("_pressed.png"), QSize(), QIcon::Active, QIcon::Off);
        m_tabs->addTab(tab, icon, QString());
    }
    m_tabs->setCurrentIndex(0);
    layout->addWidget(m_tabs);
    auto* webLayout = new QVBoxLayout;
    webLayout->setObjectName(QStringLiteral("shareWebViewLayout"));
    webLayout->setContentsMargins(9, -1, 9, 9);
    layout->addLayout(webLayout);
}

CSharePage* CShareView::page(int tab) const
{
    // Any index outside 0 to 2 gives null, so callers must check a tab number they did not choose
    // themselves.
    return tab >= 0 && tab < 3 ? m_pages[tab] : nullptr;
}

void CShareView::setPreviewImage(const QImage& image, int flag)
{
    // With flag 1 a 1920x1080 picture becomes 480x270; with flag -1 a 1000x2000 picture becomes
    // 200x400.
    if (flag == 1)
        m_preview = image.scaledToWidth(480, Qt::SmoothTransformation);
    else if (flag == -1)
        m_preview = image.scaledToHeight(400, Qt::SmoothTransformation);
    else
        m_preview = image;
    const QPixmap pixmap = QPixmap::fromImage(m_preview);
    for (CSharePage* p : m_pages)
        p->imageLabel->setPixmap(pixmap);
}

// The tab at index keeps its state. Requests take their tab from currentIndex(), so holding the
// user on one tab while albums load keeps token and tab together.
void CShareView::setShareTabEnabled(int index, bool enabled)
{
    for (int i = 0; i < m_tabs->count(); ++i)
        if (i != index)
            m_tabs->setTabEnabled(i, enabled);
}

bool CShareView::eventFilter(QObject* watched, QEvent* event)
{
    // Swallowed because QDialog closes on Escape, which would end a running upload by a stray key.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        return true;
    // The context menu test comes first in the inner condition, so the cast to QMouseEvent is
    // reached for a button press alone.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::ContextMenu)
        && (event->type() == QEvent::ContextMenu
            || static_cast<QMouseEvent*>(event)->button() == Qt::RightButton))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CShareView::closeEvent(QCloseEvent* event)
{
    leaveShare();
    event->accept();
}

// The close button arrives here through reject(). Both this and closeEvent call leaveShare, and
// the destructor does so again, so leaveShare has to tolerate repeated calls.
void CShareView::done(int result)
{
    leaveShare();
    QDialog::done(result);
}

void CShareView::leaveShare()
{
    // A save answered from now on is no share of this window's.
    m_sharePending = false;
    // Waits for the worker, which may still be reading the file that is removed below.
    cancelUpload();
    // The save may answer after this window is gone, so a separate object gets the client, the
    // path and the command id to deal with the late file.
    if (m_saveOutstanding && m_client)
        new CSharePhotoLeftover(m_client, m_photoPath, kShareCommandId);
    // Cleared so that a second pass, for example from the destructor after done(), creates no
    // second leftover object.
    m_saveOutstanding = false;
    SharePhotoFile::remove(m_photoPath);
}

// Gives every login a fresh dialog, because a dialog that has delivered its outcome keeps that
// flag and would ignore later pages. The old one is hidden rather than closed, since closing could
// emit activeQuit.
void CShareView::newLoginView()
{
    if (m_loginView) {
        // Never deleted from inside its own signals.
        m_loginView->hide();
        m_loginView->deleteLater();
    }
    m_loginView = new CShearWebDlg(m_endpoint, this);
    m_loginView->installEventFilter(this);
    // Direct, so the token is stored before the dialog goes on to close itself. activeQuit is
    // queued instead, so its slot runs after the dialog's close handler has returned.
    connect(m_loginView, &CShearWebDlg::getTokenFinished, this, &CShareView::onGetTokenFinished, Qt::DirectConnection);
    connect(m_loginView, &CShearWebDlg::activeQuit, this, &CShareView::onAuthActiveQuit, Qt::QueuedConnection);
}

// Blocks in exec() until the dialog closes. The reply arrives inside that nested event loop, where
// replyFinished passes the address to the dialog made here.
void CShareView::requestLoginPage()
{
    const int tab = m_tabs->currentIndex();
    QNetworkReply* reply = ShareRequests::get(*m_manager, ShareRequests::loginPageUrl(m_endpoint, tab));
    if (reply) {
        reply->setProperty(kKindProperty, LoginPage);
        reply->setProperty(kTabProperty, tab);
    }
    // Replaces the previous login request, whose reply replyFinished will then drop.
    m_loginReply = reply;
    newLoginView();
    m_loginView->setTabIndex(tab);
    if (!reply)
        // Nothing to ask (no usable service address): the view shows its
        // placeholder until the user closes it.
        m_loginView->loadUrl(QString(), tab);
    m_loginView->exec();
}

void CShareView::requestAlbumList(const QString& token)
{
    const int tab = m_tabs->currentIndex();
    QNetworkReply* reply = ShareRequests::get(*m_manager, ShareRequests::albumListUrl(m_endpoint, tab, token));
    if (!reply) {
        // Nothing could be asked: an empty list gives the page back.
        emit updateAlums({}, tab);
        return;
    }
    reply->setProperty(kKindProperty, AlbumList);
    reply->setProperty(kTabProperty, tab);
    m_albumReply = reply;
}

void CShareView::replyFinished(QNetworkReply* reply)
{
    // The reply is still in use by the signal being handled, so it is deleted later, from the
    // event loop.
    reply->deleteLater();
    const int kind = reply->property(kKindProperty).toInt();
    const int tab = reply->property(kTabProperty).toInt();
    // Each reply by the kind of its own request; one that a newer request
    // of its kind has superseded is dropped.
    if (kind == AlbumList && reply == m_albumReply)
        parseAlbumList(ShareRequests::body(reply), tab);
    else if (kind == LoginPage && reply == m_loginReply)
        openLoginPage(ShareRequests::body(reply), tab);
}

// uploadSuccess carries failures too; its code tells them apart. A certificate error in a login or
// album request is reported the same way, for the current tab.
void CShareView::sslErrors(QNetworkReply*, const QList<QSslError>&)
{
    // The errors are not ignored: the request fails.
    emit uploadSuccess(ShareReplies::UploadTlsFailed, m_tabs->currentIndex());
}

// The body is the address of the login page, not the page itself; loadUrl trims and checks it
// before loading.
void CShareView::openLoginPage(const QByteArray& body, int tab)
{
    if (m_loginView)
        m_loginView->loadUrl(QString::fromUtf8(body), tab);
}

void CShareView::parseAlbumList(const QByteArray& body, int tab)
{
    const ShareReplies::AlbumList list = ShareReplies::parseAlbumList(body);
    // Sent before the timeout is handled, because sessionTimedOut blocks in two modal dialogs and
    // the page would otherwise wait for its answer.
    emit updateAlums(list.albums, tab);
    if (list.sessionTimedOut)
        sessionTimedOut();
}

void CShareView::sessionTimedOut()
{
    CInformationDlg message(this, tr("The session has timed out for sharing. "));
    message.setMessageId(6);
    message.exec();
    requestLoginPage();
}

void CShareView::onGetTokenFinished(bool tag, const QString& token, int index)
{
    // A failed login needs nothing here: the dialog then closes with activeQuit, which reaches the
    // page as authActiveFailed.
    if (!tag)
        return;
    ShareTokenStore::write(index, token);
    if (index == 0 || index == 1)
        requestAlbumList(token);
    if (index >= 0 && index <= 2)
        emit authSuccess(m_tabs->currentIndex());
}

void CShareView::onAuthActiveQuit(int index)
{
    emit authActiveFailed(index);
}

void CShareView::onCurrentChanged(int index)
{
    // Tab 2 has no albums, and Qt reports -1 when no tab is current.
    if (index != 0 && index != 1)
        return;
    const QString token = ShareTokenStore::read(index);
    // Without a stored token there is nothing to ask with, and a page that already has its list is
    // not asked again.
    if (token.isEmpty() || m_pages[index]->hasAlbumList())
        return;
    m_pages[index]->showLoadingAlbums();
    setShareTabEnabled(index, false);
    requestAlbumList(token);
}

void CShareView::loadInitialAlbums()
{
    m_tabs->setCurrentIndex(0);
    const QString token = ShareTokenStore::read(0);
    if (token.isEmpty() || m_pages[0]->hasAlbumList())
        return;
    m_pages[0]->showLoadingAlbums();
    setShareTabEnabled(0, false);
    requestAlbumList(token);
}

void CShareView::sharePhoto(const QString& token)
{
    m_sharePending = true;
    m_token = token;
    // Fixed now because the save and the transfer answer later, and their results must go to the
    // page that started them.
    m_uploadTab = m_tabs->currentIndex();
    if (m_photoPath.isEmpty()) {
        // No folder of the user's alone to put the picture in.
        emit uploadSuccess(ShareReplies::UploadFailed, m_uploadTab);
        return;
    }
    // Removes any earlier picture, so a save that writes nothing cannot lead to the old one being
    // posted.
    SharePhotoFile::remove(m_photoPath);
    if (m_mainWindow) {
        // Set before the call, so an answer that arrives while startSave is still running finds
        // the flag and clears it.
        m_saveOutstanding = true;
        m_mainWindow->startSave(m_photoPath, kShareCommandId);
    }
}

void CShareView::onVxClientSaveFile(int icmd, bool success)
{
    // The client answers other saves through the same signal; their command ids differ.
    if (icmd != kShareCommandId)
        return;
    // Cleared before the next test, so an answer that is otherwise ignored still counts as the end
    // of the save.
    m_saveOutstanding = false;
    if (!m_sharePending || m_upload.isRunning())
        return;
    if (!success) {
        // Nothing was saved, so nothing can go: the page reports the failure
        // and becomes usable again.
        SharePhotoFile::remove(m_photoPath);
        emit uploadSuccess(ShareReplies::UploadFailed, m_uploadTab);
        return;
    }
    SharePhotoFile::keepPrivate(m_photoPath);
    postPhoto();
}

// Copies everything the worker needs into locals, so that the worker touches neither widgets nor
// members. The progress object is passed as a bare pointer: it is replaced only here, when no
// upload is running, and cancelUpload waits before the window goes.
void CShareView::postPhoto()
{
    const ShareInfo info = m_pages[m_uploadTab]->getShareInfo();
    m_serviceCode = shareServiceCodeForTab(m_uploadTab);
    m_progress = std::make_unique<ShareUploader::Progress>();
    ShareUploader::Progress* progress = m_progress.get();
    const ShareEndpoint endpoint = m_endpoint;
    const int code = m_serviceCode;
    const QString photo = m_photoPath;
    const QString srgb = QDir::current().filePath(QStringLiteral("sRGB.icc"));
    const QByteArray token = m_token.toUtf8();
    // Shrinking, converting and the transfer run off the GUI thread; the
    // file as the main window saved it goes when any of the first steps fails.
    m_upload.setFuture(QtConcurrent::run([=]() {
        SharePhoto::prepareForUpload(photo, srgb);
        UploadJob job;
        job.completed = ShareUploader::uploadPhoto(
            endpoint, code, photo, token, info.Description.toUtf8(), info.AlbumID.toUtf8(), info.AlbumName.toUtf8(),
            QByteArrayLiteral("NULL"), info.Title.toUtf8(), info.Tags.toUtf8(), info.IsPublic.toUtf8(),
            info.IsFamily.toUtf8(), info.IsFriend.toUtf8(), job.output, ShareUploader::uploadProgressCallback,
            progress);
        return job;
    }));
}

void CShareView::onUploadDone()
{
    SharePhotoFile::remove(m_photoPath);
    // Asking a future without a result for one is not allowed, so the count is checked first.
    if (m_upload.isCanceled() || !m_upload.future().resultCount())
        return;
    const UploadJob job = m_upload.result();
    // The finished signal is still delivered after cancelUpload has waited; the flag keeps a
    // cancelled transfer from being reported.
    if (m_progress && m_progress->cancel)
        return;
    const ShareReplies::UploadResult result = ShareReplies::uploadResult(job.completed, job.output);
    const QString folder = shareFolder();
    if (result.writeLog && !folder.isEmpty()) {
        // The log is for the service's support: never with the user's token
        // or the program's key in it, in whatever form the service echoed
        // them.
        ShareReplies::writeLog(ShareRedaction::redactSecrets(job.output, m_token, m_endpoint.authKey()), folder);
    }
    if (result.sessionTimedOut) {
        // No uploadSuccess follows in this case; the page hears of the new login through
        // authSuccess or authActiveFailed.
        sessionTimedOut();
        return;
    }
    emit uploadSuccess(result.code, m_uploadTab);
}

void CShareView::cancelUpload()
{
    if (!m_upload.isRunning())
        return;
    // A future from QtConcurrent::run cannot be cancelled through Qt, so the worker is told by
    // this flag, and the GUI thread then blocks until it returns.
    if (m_progress)
        m_progress->cancel = true;
    m_upload.waitForFinished();
    SharePhotoFile::remove(m_photoPath);
}
