// The login web view on the stand-in service's pages, offscreen.

#include "CShearWebDlg.h"
#include "ShareRequests.h"
#include "ShareTestServer.h"
#include "ShareTestWait.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringList>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>

#include <gtest/gtest.h>

namespace {

const QString Key = QStringLiteral("1987qopLWNXkeltrapsbz");

// A login dialog for tab 1 of the service at server, with every signal it
// sends written down in order.
class LoginView : public ::testing::Test {
protected:
    // The service must already exist, because the endpoint is built from its address. The signals
    // are connected before show, so nothing sent from then on is missed.
    void open(const ShareTestServer& service)
    {
        m_dialog = std::make_unique<CShearWebDlg>(ShareEndpoint(service.baseUrl(), Key));
        QObject::connect(m_dialog.get(), &CShearWebDlg::getTokenFinished, [this](bool tag, const QString& token, int index) {
            m_events << QStringLiteral("token %1 %2 [%3]").arg(tag ? "true" : "false").arg(index).arg(token);
        });
        QObject::connect(m_dialog.get(), &CShearWebDlg::activeQuit,
            [this](int index) { m_events << QStringLiteral("quit %1").arg(index); });
        // The lambda drops loadFinished's success flag, so a failed load is listed too. Only the
        // path is kept, so pages of two servers look alike here.
        QObject::connect(m_dialog->webView(), &QWebView::loadFinished, [this] {
            m_loadedPaths << m_dialog->webView()->page()->mainFrame()->url().path();
        });
        // ClosingByHandQuitsOnly expects index 1 in its quit event without calling loadUrl, so the
        // index has to be set here.
        m_dialog->setTabIndex(1);
        m_dialog->show();
    }

    // Asks the service for the login page address, as the sharing window
    // does, and loads it.
    void startLogin(const ShareTestServer& service)
    {
        QNetworkAccessManager manager;
        QNetworkReply* reply
            = ShareRequests::get(manager, ShareRequests::loginPageUrl(ShareEndpoint(service.baseUrl(), Key), 1));
        // A fatal assertion returns from startLogin only, not from the test that called it; that
        // test then fails in its own wait.
        ASSERT_NE(reply, nullptr);
        ASSERT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
        const QString address = QString::fromUtf8(ShareRequests::body(reply));
        delete reply;
        m_dialog->loadUrl(address, 1);
    }

    // Tests that expect no signal wait on this first: an empty m_events means something only after
    // the page has had its chance to be read.
    bool finalPageLoaded()
    {
        return waitUntil([this] { return m_loadedPaths.contains(QStringLiteral("/login/facebook/final")); });
    }

    // A picture of the dialog, into the test's own temporary folder.
    void save(const char* name)
    {
        // The result of save is ignored, so a picture that can't be written fails no test.
        m_dialog->grab().save(m_pictures.filePath(QStringLiteral("share_login_%1.png").arg(name)));
    }

    QTemporaryDir m_pictures;
    std::unique_ptr<CShearWebDlg> m_dialog;
    QStringList m_events;
    QStringList m_loadedPaths;
};

TEST_F(LoginView, SuccessGivesThePrintedToken)
{
    ShareTestServer service;
    service.setFinalPage("{\"result\":\"1\",\"token\":\"q\\\"b\\\\s\\u0007e\"}");
    open(service);
    save("placeholder");

    startLogin(service);

    ASSERT_TRUE(waitUntil([this] { return !m_events.isEmpty(); }));
    EXPECT_EQ(m_events, QStringList { QStringLiteral("token true 1 [\"q\\\"b\\\\s\\u0007e\"]") });
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_TRUE(m_loadedPaths.contains(QStringLiteral("/login/facebook/start")));
}

struct FailureCase {
    const char* name;
    QByteArray finalPage;
};

class LoginFailure : public LoginView, public ::testing::WithParamInterface<FailureCase> {};

// The page that started the login becomes usable again through activeQuit.
TEST_P(LoginFailure, TellsFailureThenQuits)
{
    ShareTestServer service;
    service.setFinalPage(GetParam().finalPage);
    open(service);

    startLogin(service);

    // Waits for two events, because the order is checked as well: the failed token with an empty
    // text first, then the quit.
    ASSERT_TRUE(waitUntil([this] { return m_events.size() >= 2; }));
    EXPECT_EQ(m_events, (QStringList { QStringLiteral("token false 1 []"), QStringLiteral("quit 1") }));
    EXPECT_FALSE(m_dialog->isVisible());
}

// Only the string "1" together with a token counts as success, so the number 1 fails, and so does
// "1" with no token.
INSTANTIATE_TEST_SUITE_P(Pages, LoginFailure,
    ::testing::Values(FailureCase { "result_0", "{\"result\":\"0\",\"token\":\"x\"}" },
        FailureCase { "result_number_1", "{\"result\":1,\"token\":\"x\"}" },
        FailureCase { "result_1_without_token", "{\"result\":\"1\"}" }),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(LoginView, JsonWithoutResultLeavesTheDialogOpen)
{
    ShareTestServer service;
    service.setFinalPage("{\"token\":\"x\",\"status\":\"ok\"}");
    open(service);

    startLogin(service);

    ASSERT_TRUE(finalPageLoaded());
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_TRUE(m_dialog->webView()->isVisible());
    save("page");
}

// A page of another origin (here another port) showing the service's success
// JSON must not hand over a token.
TEST_F(LoginView, SuccessFromAnotherOriginIsAnOrdinaryPage)
{
    ShareTestServer service;
    ShareTestServer other;
    other.setFinalPage("{\"result\":\"1\",\"token\":\"stolen\"}");
    open(service);

    m_dialog->loadUrl(other.baseUrl() + QStringLiteral("/login/facebook/final"), 1);

    ASSERT_TRUE(finalPageLoaded());
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_TRUE(m_dialog->isVisible());
    // The path in m_loadedPaths names no host, so this count is what shows that the page came from
    // the second server.
    EXPECT_EQ(other.requests().size(), 1);
}

TEST_F(LoginView, ClosingByHandQuitsOnly)
{
    ShareTestServer service;
    open(service);

    // The signal is expected during close itself, so the events are compared without a wait.
    m_dialog->close();

    EXPECT_EQ(m_events, QStringList { QStringLiteral("quit 1") });
}

TEST_F(LoginView, OnlyWebAddressesAreLoaded)
{
    ShareTestServer service;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString jsonPath = QDir(dir.path()).filePath(QStringLiteral("final.json"));
    QFile json(jsonPath);
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    // The file holds a valid success answer, so loading it by mistake could show up as a token
    // event.
    json.write("{\"result\":\"1\",\"token\":\"local\"}");
    json.close();
    open(service);

    for (const QString& address : { QUrl::fromLocalFile(jsonPath).toString(), QString(), QStringLiteral("not an address"),
             QStringLiteral("ftp://127.0.0.1/final"), QStringLiteral("http://192.0.2.1/login"),
             QStringLiteral("data:text/plain,{\"result\":\"1\",\"token\":\"x\"}") })
        m_dialog->loadUrl(address, 1);
    // The condition is never true, so this spends the full 300 ms, giving a load that should not
    // have started time to show itself.
    waitUntil([] { return false; }, 300);

    EXPECT_TRUE(m_dialog->webView()->url().isEmpty());
    EXPECT_TRUE(m_loadedPaths.isEmpty());
    EXPECT_TRUE(m_events.isEmpty());
    EXPECT_FALSE(m_dialog->webView()->isVisible());
    EXPECT_TRUE(m_dialog->findChild<QLabel*>()->isVisible());
}

} // namespace
