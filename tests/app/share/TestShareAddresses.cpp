// Addresses of the sharing service's GET calls, which addresses may carry the
// client key, and the GET requests against the stand-in service.

#include "ShareEndpoint.h"
#include "ShareRequests.h"
#include "ShareTestServer.h"
#include "ShareTestWait.h"

#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

namespace {

// Checks the addresses built for the sharing service and what arrives when they are fetched. The
// first tests only build and compare URLs, without any network. The later ones send them through
// fetch to a ShareTestServer and read back the recorded requests, so a value is checked both as
// encoded and as received. The last test covers transfers that fail and a request that is refused
// before it is sent.
const QString Key = QStringLiteral("1987qopLWNXkeltrapsbz");
// Has to stay below Key: globals of one source file are initialised in the order they are
// declared, and the endpoint is built from the key.
const ShareEndpoint Service(QStringLiteral("https://sharing.example"), Key);

struct AddressCase {
    const char* name;
    int tab;
    // The token in its JSON form: a string brings its own quotes and backslashes, a number has
    // none.
    QString token;
    const char* login; // expected encoded address, "" for none
    const char* albums;
};

class ShareAddresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ShareAddresses, LoginAndAlbumAddressesOfEachTab)
{
    const AddressCase& c = GetParam();
    // An empty QUrl encodes to an empty array, so "" in the table means that no address may be
    // built for that tab.
    EXPECT_EQ(ShareRequests::loginPageUrl(Service, c.tab).toEncoded(), QByteArray(c.login));
    EXPECT_EQ(ShareRequests::albumListUrl(Service, c.tab, c.token).toEncoded(), QByteArray(c.albums));
}

// Only the flickr album address carries Rand; the facebook one goes without it. In the facebook
// case the token "fb\"x" becomes %22fb%5C%22x%22: each quote turns into %22 and the backslash into
// %5C. Tabs 3 and -1 lie outside the known range and give no address at all.
INSTANTIATE_TEST_SUITE_P(Tabs, ShareAddresses,
    ::testing::Values(
        AddressCase { "flickr", 0, QStringLiteral("\"tok en\""),
            "https://sharing.example/index.php/getlogin/flickr?AuthKey=1987qopLWNXkeltrapsbz&Rand=22222",
            "https://sharing.example/index.php/getalbums/flickr?AuthKey=1987qopLWNXkeltrapsbz&Rand=22222"
            "&AccessToken=%22tok%20en%22" },
        AddressCase { "facebook", 1, QStringLiteral("\"fb\\\"x\""),
            "https://sharing.example/index.php/getlogin/facebook?AuthKey=1987qopLWNXkeltrapsbz&Rand=22222",
            "https://sharing.example/index.php/getalbums/facebook?AuthKey=1987qopLWNXkeltrapsbz"
            "&AccessToken=%22fb%5C%22x%22" },
        AddressCase { "twitter_has_no_albums", 2, QStringLiteral("\"tw\""),
            "https://sharing.example/index.php/getlogin/twitter?AuthKey=1987qopLWNXkeltrapsbz&Rand=22222", "" },
        AddressCase { "no_such_tab", 3, QStringLiteral("\"x\""), "", "" },
        AddressCase { "negative_tab", -1, QStringLiteral("\"x\""), "", "" },
        AddressCase { "number_token", 0, QStringLiteral("12345"),
            "https://sharing.example/index.php/getlogin/flickr?AuthKey=1987qopLWNXkeltrapsbz&Rand=22222",
            "https://sharing.example/index.php/getalbums/flickr?AuthKey=1987qopLWNXkeltrapsbz&Rand=22222"
            "&AccessToken=12345" }),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return std::string(info.param.name); });

struct EndpointCase {
    const char* name;
    const char* baseUrl;
    bool usable;
};

class ShareEndpoints : public ::testing::TestWithParam<EndpointCase> {};

// The key and the tokens travel only over https, or stay on this machine.
TEST_P(ShareEndpoints, OnlyHttpsOrLoopbackCarriesTheKey)
{
    const EndpointCase& c = GetParam();
    const ShareEndpoint endpoint(QString::fromUtf8(c.baseUrl), Key);
    EXPECT_EQ(endpoint.isUsable(), c.usable);
    // An endpoint that isn't usable must yield empty addresses, so the key never gets into a URL
    // that could be sent by mistake.
    EXPECT_EQ(ShareRequests::loginPageUrl(endpoint, 0).isEmpty(), !c.usable);
    EXPECT_EQ(ShareRequests::albumListUrl(endpoint, 1, QStringLiteral("\"t\"")).isEmpty(), !c.usable);
}

// Plain http passes only for a loopback host, given by name or by number. A private network
// address is still another machine and is refused. An address without a scheme is refused too,
// rather than taken as https.
INSTANTIATE_TEST_SUITE_P(Addresses, ShareEndpoints,
    ::testing::Values(EndpointCase { "https", "https://sharing.example", true },
        EndpointCase { "https_trailing_slash", "https://sharing.example/", true },
        EndpointCase { "default_never_resolves", ShareEndpoint::DefaultBaseUrl, true },
        EndpointCase { "http_loopback_v4", "http://127.0.0.1:8080", true },
        EndpointCase { "http_localhost", "http://localhost:8080", true },
        EndpointCase { "http_loopback_v6", "http://[::1]:8080", true },
        EndpointCase { "http_remote", "http://sharing.example", false },
        EndpointCase { "http_private_address", "http://192.168.1.2", false },
        EndpointCase { "ftp", "ftp://sharing.example", false },
        EndpointCase { "file", "file:///tmp", false },
        EndpointCase { "no_scheme", "sharing.example", false },
        EndpointCase { "empty", "", false }),
    [](const ::testing::TestParamInfo<EndpointCase>& info) { return std::string(info.param.name); });

TEST(ShareEndpoint, ServicePagesShareSchemeHostAndPort)
{
    const ShareEndpoint endpoint(QStringLiteral("https://sharing.example"), Key);
    EXPECT_TRUE(endpoint.isServicePage(QUrl(QStringLiteral("https://sharing.example/login/final?x=1"))));
    // The same origin written differently: host names ignore case, and 443 is the default port of
    // https.
    EXPECT_TRUE(endpoint.isServicePage(QUrl(QStringLiteral("https://SHARING.example:443/final"))));
    EXPECT_FALSE(endpoint.isServicePage(QUrl(QStringLiteral("https://sharing.example:8443/final"))));
    EXPECT_FALSE(endpoint.isServicePage(QUrl(QStringLiteral("http://sharing.example/final"))));
    // This host merely begins with the service's name, so comparing by prefix would wrongly accept
    // it.
    EXPECT_FALSE(endpoint.isServicePage(QUrl(QStringLiteral("https://sharing.example.evil/final"))));
    EXPECT_FALSE(endpoint.isServicePage(QUrl(QStringLiteral("https://www.flickr.com/final"))));
    EXPECT_FALSE(endpoint.isServicePage(QUrl()));

    // Scheme, host and port all match here, yet the answer is no, because an endpoint over remote
    // http is not usable and so has no service pages.
    const ShareEndpoint plain(QStringLiteral("http://sharing.example"), Key);
    EXPECT_FALSE(plain.isServicePage(QUrl(QStringLiteral("http://sharing.example/final"))));
}

// Sends one GET the way the sharing window does and waits for its body.
QByteArray fetch(QNetworkAccessManager& manager, const QUrl& url, const ShareTransferLimits& limits = {})
{
    QNetworkReply* reply = ShareRequests::get(manager, url, limits);
    // A null reply means the request was refused before sending. The marker keeps that apart from
    // the empty body that a failed transfer gives.
    if (!reply)
        return "<not sent>";
    // A fatal assertion can't be used here, because it needs a function that returns void; after a
    // timeout the test goes on with whatever body there is.
    EXPECT_TRUE(waitUntil([reply] { return reply->isFinished(); }));
    const QByteArray body = ShareRequests::body(reply);
    reply->deleteLater();
    return body;
}

TEST(ShareRequests, AlbumQuerySendsTheTokenQuotesAsPercent22)
{
    ShareTestServer server;
    server.setAlbumReply("{\"result\":\"1\",\"album_list\":[{\"album_id\":\"1\",\"album_name\":\"Trips\"}]}");
    const ShareEndpoint endpoint(server.baseUrl(), Key);
    QNetworkAccessManager manager;

    const QByteArray body = fetch(manager, ShareRequests::albumListUrl(endpoint, 0, QStringLiteral("\"tok en\"")));

    EXPECT_EQ(body, "{\"result\":\"1\",\"album_list\":[{\"album_id\":\"1\",\"album_name\":\"Trips\"}]}");
    const QList<RecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    // The target is compared as received, without decoding, so a bare quote or a space sent as "+"
    // would fail.
    EXPECT_EQ(requests[0].target,
        "/index.php/getalbums/flickr?AuthKey=1987qopLWNXkeltrapsbz&Rand=22222&AccessToken=%22tok%20en%22");
}

// The values of a query, split at "&" and "=" and percent-decoded as a
// server does; "+" is left alone, so a "+" the client sent unencoded would
// show (PHP reads it as a space).
QMap<QString, QString> queryValues(const QByteArray& target)
{
    // Inserting a name again replaces its value, so a smuggled parameter shows up. If the token
    // "a&AuthKey=b=c" went out unencoded, the later AuthKey would replace the real one and the key
    // comparison would fail.
    QMap<QString, QString> values;
    const int question = target.indexOf('?');
    if (question < 0)
        return values;
    for (const QByteArray& pair : target.mid(question + 1).split('&')) {
        // Only the first "=" separates name from value; any later one stays in the value.
        const int equals = pair.indexOf('=');
        // Decoding comes after splitting, so an encoded "&" or "=" inside a value can't divide it.
        values.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(equals))),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(equals + 1))));
    }
    return values;
}

struct QueryCase {
    const char* name;
    QString token; // printed form
    // Set for each case, because the key has to survive encoding just as the token does.
    QString key;
};

class ShareQueryValues : public ::testing::TestWithParam<QueryCase> {};

// Every token and key reaches the service as the value it is: a "&" or "="
// does not start another value, a "#" no fragment, a "%" or "+" is not read
// as another character.
TEST_P(ShareQueryValues, ReachTheServiceAsTheyAre)
{
    const QueryCase& c = GetParam();
    ShareTestServer server;
    const ShareEndpoint endpoint(server.baseUrl(), c.key);
    QNetworkAccessManager manager;
    for (int tab : {0, 1}) {
        const QUrl albums = ShareRequests::albumListUrl(endpoint, tab, c.token);
        ASSERT_FALSE(albums.isEmpty());
        // An unencoded "#" would end the query: the token "x#frag" would be cut to its first two
        // characters and the rest would become the fragment.
        EXPECT_TRUE(albums.fragment().isEmpty());
        const QMap<QString, QString> sent = queryValues(albums.toEncoded());
        EXPECT_EQ(sent.value("AccessToken"), c.token) << albums.toEncoded().constData();
        EXPECT_EQ(sent.value("AuthKey"), c.key) << albums.toEncoded().constData();
        // QMap returns its keys sorted, so the expected names are in alphabetical order, not in
        // the order they are sent.
        EXPECT_EQ(sent.keys(), tab == 0 ? QStringList({"AccessToken", "AuthKey", "Rand"})
                                        : QStringList({"AccessToken", "AuthKey"}));
        fetch(manager, albums);
    }
    fetch(manager, ShareRequests::loginPageUrl(endpoint, 2));

    const QList<RecordedRequest> requests = server.requests();
    // Three requests in a fixed order: albums of tab 0, albums of tab 1, then the login page of
    // tab 2. The checks by index below depend on it.
    ASSERT_EQ(requests.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QMap<QString, QString> received = queryValues(requests[i].target);
        EXPECT_EQ(received.value("AuthKey"), c.key) << requests[i].target.constData();
        // Request 1 is the facebook album list, which has no Rand; value() gives an empty string
        // for a missing name.
        EXPECT_EQ(received.value("Rand"), i == 1 ? QString() : QStringLiteral("22222"));
        if (i < 2) {
            EXPECT_EQ(received.value("AccessToken"), c.token) << requests[i].target.constData();
        }
        // Form decoding reads a bare "+" as a space, so a plus has to arrive as %2B and a space as
        // %20.
        EXPECT_FALSE(requests[i].target.contains('+')) << requests[i].target.constData();
    }
}

// A "%" in a token is data even when it looks like an escape: 100%25 has to travel as 100%2525, or
// the service would decode it to 100%. The unicode case ends with a character of four UTF-8 bytes,
// which QString holds as two units. The last case puts the delimiters into the key instead of the
// token.
INSTANTIATE_TEST_SUITE_P(Tokens, ShareQueryValues,
    ::testing::Values(QueryCase { "ampersand_and_equals", QStringLiteral("\"a&AuthKey=b=c\""), Key },
        QueryCase { "hash", QStringLiteral("\"x#frag\""), Key },
        QueryCase { "percent", QStringLiteral("\"100%25 sure %zz %\""), Key },
        QueryCase { "spaces_and_plus", QStringLiteral("\"two  spaces+plus\""), Key },
        QueryCase { "unicode",
            QString::fromUtf8("\"\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80\""), Key },
        QueryCase { "escapes", QStringLiteral("\"q\\\"b\\\\s/\\u0001\""), Key },
        QueryCase { "number", QStringLiteral("12345"), Key },
        QueryCase { "key_with_delimiters", QStringLiteral("\"t\""), QString::fromUtf8("k&y=1#2%3+ \xc3\xa9") }),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

TEST(ShareRequests, LoginRequestAnswersTheLoginPageAddress)
{
    ShareTestServer server;
    const ShareEndpoint endpoint(server.baseUrl(), Key);
    QNetworkAccessManager manager;

    const QByteArray body = fetch(manager, ShareRequests::loginPageUrl(endpoint, 2));

    // The body is the bare address of the page to open, not JSON.
    EXPECT_EQ(body, (server.baseUrl() + QStringLiteral("/login/twitter/start")).toUtf8());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].target, "/index.php/getlogin/twitter?AuthKey=1987qopLWNXkeltrapsbz&Rand=22222");
}

TEST(ShareRequests, FailedTransfersGiveAnEmptyBody)
{
    QNetworkAccessManager manager;
    ShareTransferLimits limits;
    // Small bounds let the failures happen quickly: a stalled server is given up after 300 ms, and
    // a body may hold 1000 bytes.
    limits.getTransferTimeoutMs = 300;
    limits.maxReplyBytes = 1000;

    {
        SCOPED_TRACE("a stalled server is ended by the transfer timeout");
        ShareTestServer server;
        server.setBehaviour(ShareTestServer::Behaviour::Stall);
        EXPECT_EQ(fetch(manager, ShareRequests::loginPageUrl(ShareEndpoint(server.baseUrl(), Key), 0), limits), "");
    }
    {
        SCOPED_TRACE("a body past the bound is cut off");
        ShareTestServer server;
        // 5000 bytes against a bound of 1000: the expected result is an empty body, not the first
        // 1000 bytes, so a truncated reply can't pass for a whole one.
        server.setAlbumReply(QByteArray(5000, 'x'));
        EXPECT_EQ(
            fetch(manager, ShareRequests::albumListUrl(ShareEndpoint(server.baseUrl(), Key), 0, "\"t\""), limits), "");
    }
    {
        SCOPED_TRACE("a reply closed before its end");
        ShareTestServer server;
        server.setBehaviour(ShareTestServer::Behaviour::CloseMidReply);
        EXPECT_EQ(fetch(manager, ShareRequests::loginPageUrl(ShareEndpoint(server.baseUrl(), Key), 0), limits), "");
    }
    {
        SCOPED_TRACE("a certificate nobody trusts");
        ShareTestServer server(true);
        EXPECT_EQ(fetch(manager, ShareRequests::loginPageUrl(ShareEndpoint(server.baseUrl(), Key), 0), limits), "");
        // The connection has to fail before the request goes out, since the key is part of the
        // request's address.
        EXPECT_TRUE(server.requests().isEmpty());
    }
    {
        SCOPED_TRACE("plain http to another machine is not sent");
        // The URL is written by hand and so bypasses the endpoint's own check, which means that
        // get itself has to refuse it.
        EXPECT_EQ(fetch(manager, QUrl(QStringLiteral("http://192.0.2.1/index.php/getlogin/flickr"))), "<not sent>");
    }
}

} // namespace
