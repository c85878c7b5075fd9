#include "CShearWebDlg.h"

#include "ShareReplies.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

CShearWebDlg::CShearWebDlg(const ShareEndpoint& endpoint, QWidget* parent)
    : QDialog(parent)
    , m_endpoint(endpoint)
{
    auto* layout = new QHBoxLayout(this);
    m_webView = new QWebView(this);
    // The login pages are the networks' own; nothing of theirs runs outside
    // the page.
    m_webView->settings()->setAttribute(QWebSettings::PluginsEnabled, false);
    m_webView->settings()->setAttribute(QWebSettings::JavaEnabled, false);
    m_webView->hide();

    m_placeholder = new QLabel(this);
    m_placeholder->setMinimumSize(500, 500);
    m_placeholder->setAlignment(Qt::AlignCenter);
    const QPixmap picture(QStringLiteral(":/res/brivane/Images/ShareView/pic/loadview.png"));
    if (picture.isNull())
        m_placeholder->setText(tr("loading..."));
    else
        m_placeholder->setPixmap(picture);

    layout->addWidget(m_webView);
    layout->addWidget(m_placeholder);
    setWindowTitle(tr("HDR Brivane"));

    connect(m_webView, &QWebView::loadProgress, this, &CShearWebDlg::downLoadProcess);
    connect(m_webView, &QWebView::loadStarted, this, &CShearWebDlg::loadStart);
    connect(m_webView, &QWebView::loadFinished, this, &CShearWebDlg::loadFinished);
}

CShearWebDlg::~CShearWebDlg()
{
    // A view deleted while it loads stops the load and reports it: not to
    // this dialog, which is no longer whole by the time its children go.
    disconnect(m_webView, nullptr, this, nullptr);
    delete m_webView;
}

void CShearWebDlg::setTabIndex(int index)
{
    m_tabIndex = index;
}

void CShearWebDlg::loadUrl(const QString& address, int index)
{
    m_tabIndex = index;
    const QUrl url = QUrl::fromEncoded(address.trimmed().toUtf8());
    if (!ShareEndpoint::isAcceptedAddress(url))
        return;
    m_webView->load(url);
}

void CShearWebDlg::downLoadProcess(int progress)
{
    qDebug("process state:%d", progress);
}

void CShearWebDlg::loadStart()
{
    qDebug("loadStart webRequest");
}

void CShearWebDlg::loadFinished(bool)
{
    m_placeholder->hide();
    m_webView->show();
    if (m_outcomeDelivered)
        return;

    QWebFrame* frame = m_webView->page()->mainFrame();
    // Only the service itself may end the login: JSON shown by a network's
    // page or a user's post must not hand the program a token.
    if (!m_endpoint.isServicePage(frame->url()))
        return;

    const ShareReplies::LoginOutcome outcome = ShareReplies::loginOutcome(frame->toPlainText().toUtf8());
    switch (outcome.kind) {
    case ShareReplies::LoginOutcome::OrdinaryPage:
        return;
    case ShareReplies::LoginOutcome::Failed:
        emit getTokenFinished(false, QString(), m_tabIndex);
        // Closed while the flag is still false: closeEvent adds activeQuit,
        // so the page that started the login becomes usable again.
        close();
        m_outcomeDelivered = true;
        break;
    case ShareReplies::LoginOutcome::Succeeded:
        emit getTokenFinished(true, outcome.token, m_tabIndex);
        m_outcomeDelivered = true;
        close();
        break;
    }
    m_webView->stop();
}

void CShearWebDlg::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (!m_outcomeDelivered)
        emit activeQuit(m_tabIndex);
}
