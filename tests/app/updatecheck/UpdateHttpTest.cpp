// The update check's HTTP client against the loopback server: the request it
// sends, how replies map to result codes, and its use of the caller's budget.
#include "UpdateHttp.h"

#include "LoopbackHttpServer.h"
#include "TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace UpdateCheck;
using Reply = LoopbackHttpServer::Reply;
using Piece = LoopbackHttpServer::Piece;
using Ms = std::chrono::milliseconds;

namespace {

TimeValue seconds(int s) { return TimeValue {s, 0}; }

bool sameTime(const TimeValue& a, const TimeValue& b) { return a.seconds == b.seconds && a.microseconds == b.microseconds; }

// A port on 127.0.0.1 that nothing listens on.
std::uint16_t closedPort()
{
    // The address is zeroed, so bind gets port 0 and the system picks a free port, which
    // getsockname then reads back. The socket is never put into listening state and is closed
    // before returning, so a connection to that port is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    // The address holds the port in network byte order, while url() needs the plain number.
    return ntohs(a.sin_port);
}

std::string url(std::uint16_t port, const std::string& path)
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

} // namespace

// One URL and the parts expected from it. Three empty strings stand for a URL that is refused as a
// whole.
struct SplitCase
{
    const char* name;
    const char* url;
    const char* host;
    const char* port;
    const char* path;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// failure messages instead of the struct's raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitUrlTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitUrlTest, Parts)
{
    const SplitCase& c = GetParam();
    const UrlParts parts = splitUrl(c.url);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.path, c.path);
}

INSTANTIATE_TEST_SUITE_P(Urls, SplitUrlTest, ::testing::Values(
    SplitCase {"HostPortPathQuery", "http://h:8080/a/b?x=1", "h", "8080", "/a/b?x=1"},
    SplitCase {"DefaultPort", "http://update.example/patchlist.cfg", "update.example", "80", "/patchlist.cfg"},
    SplitCase {"PathEndsAtWhiteSpace", "http://h/a b", "h", "80", "/a"},
    SplitCase {"NoPath", "http://h:8080", "", "", ""},
    SplitCase {"OtherScheme", "https://h/a", "", "", ""},
    SplitCase {"EmptyHost", "http:///a", "", "", ""},
    SplitCase {"ColonWithoutNumber", "http://h:/a", "", "", ""},
    SplitCase {"ColonWithWord", "http://h:port/a", "", "", ""},
    SplitCase {"PortWithTail", "http://h:80x/a", "", "", ""},
    SplitCase {"PortOutOfRange", "http://h:70000/a", "", "", ""}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Each limit is tested from both sides. A host may have 1023 characters, and a path 2047 with its
// leading slash counted: the slash plus 2046 letters passes, and one letter more is refused.
TEST(SplitUrlLimits, HostAndPathLengths)
{
    EXPECT_EQ(splitUrl("http://" + std::string(1023, 'h') + "/a").host.size(), 1023u);
    EXPECT_TRUE(splitUrl("http://" + std::string(1024, 'h') + "/a").host.empty());
    EXPECT_EQ(splitUrl("http://h/" + std::string(2046, 'p')).path.size(), 2047u);
    EXPECT_TRUE(splitUrl("http://h/" + std::string(2047, 'p')).path.empty());
}

TEST(HttpText, StatusLineAndBody)
{
    EXPECT_TRUE(isHttpOk("HTTP/1.1 200 OK\r\nX: 1\r\n\r\n"));
    EXPECT_TRUE(isHttpOk("HTTP/1.0 200 OK\r\n"));
    EXPECT_FALSE(isHttpOk("HTTP/1.1 404 Not Found\r\nX: 200 OK\r\n\r\n")) << "only the status line counts";
    EXPECT_TRUE(isHttpOk("HTTP/1.1 200 OK")) << "without a line feed anywhere";
    EXPECT_FALSE(isHttpOk("HTTP/1.1 302 Found 200 OK\r\n")) << "the code, not the words";
    // The code must end after its three digits, so a mere prefix match on 200 is not enough.
    EXPECT_FALSE(isHttpOk("HTTP/1.1 2000 OK\r\n"));
    EXPECT_FALSE(isHttpOk("xHTTP/1.1 200 OK\r\n"));
    EXPECT_FALSE(isHttpOk(""));
    // The first blank line ends the header; later ones belong to the body and are kept.
    EXPECT_EQ(httpBody("H\r\n\r\nbody\r\n\r\nmore"), "body\r\n\r\nmore");
    // Without a blank line the header never ended, so there is no body to return.
    EXPECT_EQ(httpBody("HTTP/1.1 200 OK\r\nX: y"), "");
}

// GoogleTest builds a new fixture for each test, so every test has its own server and starts with
// an empty request list.
class HttpGetTest : public ::testing::Test
{
protected:
    LoopbackHttpServer server;
};

TEST_F(HttpGetTest, SendsTheExactRequestWithTheHostAlone)
{
    server.setReply("/a/b?x=1", Reply::ok("list"));
    TimeValue budget = seconds(5);
    std::string body;
    ASSERT_EQ(httpGet(server.url("/a/b?x=1"), budget, body), Http::Ok);
    EXPECT_EQ(body, "list");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The path goes out with its query string, and the Host line leaves out the port although the
    // URL names one.
    EXPECT_EQ(requests[0], "GET /a/b?x=1 HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1\r\nConnection: Close\r\n\r\n");
    // The call may lower the budget but must never raise it.
    EXPECT_TRUE(budget < seconds(5) || sameTime(budget, seconds(5)));
}

TEST_F(HttpGetTest, UrlWithoutPathIs14)
{
    TimeValue budget = seconds(5);
    // Text left from before shows that a failed call clears the caller's string.
    std::string body = "old";
    EXPECT_EQ(httpGet("http://127.0.0.1:" + std::to_string(server.port()), budget, body), Http::Unresolved);
    EXPECT_TRUE(body.empty());
    // The URL is refused before anything is sent; splitUrl gives no parts for a URL without a
    // path.
    EXPECT_TRUE(server.requests().empty());
}

// A scripted reply and its outcome. Each piece is sent after its own delay, and the expected body
// is empty for every code other than Ok.
struct ReplyCase
{
    const char* name;
    std::vector<Piece> script;
    int code;
    const char* body;
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter; TestWithParam would bring in a second Test base
// beside the one HttpGetTest already has.
class ReplyTest : public HttpGetTest, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P(ReplyTest, CodeAndBody)
{
    server.setReply("/r", Reply::scripted(GetParam().script));
    TimeValue budget = seconds(5);
    std::string body;
    EXPECT_EQ(httpGet(server.url("/r"), budget, body), GetParam().code);
    EXPECT_EQ(body, GetParam().body);
}

// A 200 reply counts as Ok only if its header is complete and the body has exactly the announced
// length: 2 announced with 4 sent fails just as 40 announced with 22 sent does. Repeated lengths
// pass when they agree, and 4 beside 2 fails although the body has 4 bytes. A reply with no status
// line, even an empty one, is StatusNotOk rather than ReceiveFailed. OkInPieces splits the status
// line between its carriage return and line feed.
INSTANTIATE_TEST_SUITE_P(Replies, ReplyTest, ::testing::Values(
    ReplyCase {"NotFound", {{Ms(0), "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"}}, Http::StatusNotOk, ""},
    ReplyCase {"OkInHttp10", {{Ms(0), "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nbody"}}, Http::Ok, "body"},
    ReplyCase {"OkWithoutReason", {{Ms(0), "HTTP/1.1 200\r\ncontent-length: 4\r\n\r\nbody"}}, Http::Ok, "body"},
    ReplyCase {"AgreeingLengths", {{Ms(0), "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nCONTENT-LENGTH: 4\r\n\r\nbody"}},
               Http::Ok, "body"},
    ReplyCase {"OkInPieces", {{Ms(0), "HTTP/1.1 200 OK\r"}, {Ms(30), "\nContent-Length: 4\r\n\r\nab"}, {Ms(30), "cd"}},
               Http::Ok, "abcd"},
    ReplyCase {"OkWithoutBlankLine", {{Ms(0), "HTTP/1.1 200 OK\r\nServer: x"}}, Http::ReceiveFailed, ""},
    ReplyCase {"RedirectSayingOk", {{Ms(0), "HTTP/1.1 302 Found 200 OK\r\nContent-Length: 4\r\n\r\nbody"}},
               Http::StatusNotOk, ""},
    ReplyCase {"NoStatusLine", {{Ms(0), "Content-Length: 4\r\n\r\nbody"}}, Http::StatusNotOk, ""},
    ReplyCase {"LengthMissing", {{Ms(0), "HTTP/1.1 200 OK\r\n\r\nbody"}}, Http::ReceiveFailed, ""},
    ReplyCase {"LengthsDisagree", {{Ms(0), "HTTP/1.1 200 OK\r\nContent-Length: 4\r\ncontent-length: 2\r\n\r\nbody"}},
               Http::ReceiveFailed, ""},
    ReplyCase {"CutShort", {{Ms(0), "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n3.0.3 http://h/p - ..."}},
               Http::ReceiveFailed, ""},
    ReplyCase {"LongerThanAnnounced", {{Ms(0), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nbody"}},
               Http::ReceiveFailed, ""},
    ReplyCase {"ClosedAtOnce", {{Ms(0), ""}}, Http::StatusNotOk, ""}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(HttpGetTest, SilenceIs11AndUsesTheBudgetUp)
{
    // The server stays quiet for 20 s against a budget of 0.3 s, so the client's own deadline has
    // to end the call.
    server.setReply("/quiet", Reply::scripted({{Ms(20000), ""}}));
    TimeValue budget {0, 300000};
    std::string body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(httpGet(server.url("/quiet"), budget, body), Http::Silence);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A budget used up is left at exactly zero, not below it.
    EXPECT_TRUE(sameTime(budget, TimeValue {}));
}

TEST_F(HttpGetTest, TrickleIs6AtTheDeadline)
{
    // One byte every 60 ms would take 10 s; the deadline is 400 ms from the
    // start of the request, whatever arrives in between.
    std::vector<Piece> drip {{Ms(0), "HTTP/1.1 200 OK\r\nContent-Length: 160\r\n\r\n"}};
    for (int i = 0; i < 160; ++i)
        drip.push_back({Ms(60), "x"});
    server.setReply("/drip", Reply::scripted(drip));
    TimeValue budget {0, 400000};
    std::string body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(httpGet(server.url("/drip"), budget, body), Http::BudgetUsed);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the call waited for its deadline; 10 ms are allowed for timer
    // inaccuracy.
    EXPECT_GE(took, Ms(390));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(body.empty());
}

// The deadline covers the header as well. The 39 bytes at 40 ms each would take about 1.6 s, so at
// 300 ms not even the status line is complete. Since some bytes did arrive, the code is BudgetUsed
// and not Silence.
TEST_F(HttpGetTest, TrickledHeaderIs6AtTheDeadline)
{
    std::vector<Piece> drip;
    for (char c : std::string("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx"))
        drip.push_back({Ms(40), std::string(1, c)});
    server.setReply("/drip", Reply::scripted(drip));
    TimeValue budget {0, 300000};
    std::string body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(httpGet(server.url("/drip"), budget, body), Http::BudgetUsed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(HttpGetTest, BudgetReceivesTheTimeLeft)
{
    server.setReply("/slow", Reply::scripted({{Ms(200), "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n"}, {Ms(200), "x"}}));
    TimeValue budget = seconds(5);
    std::string body;
    ASSERT_EQ(httpGet(server.url("/slow"), budget, body), Http::Ok);
    // The two waits of 200 ms leave at most 4.6 s of the 5. The upper bound adds 0.1 s to that,
    // and the lower one leaves room for a slow machine.
    const TimeValue most {4, 700000}, least {3, 0};
    EXPECT_TRUE(budget < most);
    EXPECT_TRUE(least < budget);
}

// One byte above kMaxBody fails the whole transfer; the body is not cut down to the cap.
TEST_F(HttpGetTest, BodyAboveTheCapIs10)
{
    server.setReply("/big", Reply::ok(std::string(kMaxBody + 1, 'b')));
    TimeValue budget = seconds(30);
    std::string body;
    EXPECT_EQ(httpGet(server.url("/big"), budget, body), Http::ReceiveFailed);
    EXPECT_TRUE(body.empty());
}

TEST_F(HttpGetTest, BodyAtTheCapIsTaken)
{
    server.setReply("/cap", Reply::ok(std::string(kMaxBody, 'c')));
    TimeValue budget = seconds(30);
    std::string body;
    EXPECT_EQ(httpGet(server.url("/cap"), budget, body), Http::Ok);
    EXPECT_EQ(body.size(), kMaxBody);
}

TEST_F(HttpGetTest, AbortEndsASilentWaitSoon)
{
    server.setReply("/quiet", Reply::scripted({{Ms(20000), ""}}));
    // Atomic because this thread sets it while the calling thread reads it.
    std::atomic<bool> abort {false};
    TimeValue budget = seconds(60);
    std::string body;
    int code = -1;
    std::thread call([&] { code = httpGet(server.url("/quiet"), budget, body, &abort); });
    // Gives the request time to reach its wait for the reply, so the flag interrupts a wait
    // already in progress.
    std::this_thread::sleep_for(Ms(200));
    const auto raised = std::chrono::steady_clock::now();
    abort = true;
    // Only after the join may this thread read code, which the other thread writes without a lock.
    call.join();
    // An abort reports the same code as a spent budget, although most of the 60 s remain and
    // nothing was received.
    EXPECT_EQ(code, Http::BudgetUsed);
    EXPECT_LT(std::chrono::steady_clock::now() - raised, std::chrono::seconds(10)) << "not the whole minute";
}

TEST(HttpConnect, ClosedPortIs8)
{
    TimeValue budget = seconds(5);
    std::string body;
    EXPECT_EQ(httpGet(url(closedPort(), "/a"), budget, body), Http::ConnectFailed);
    EXPECT_TRUE(seconds(3) < budget) << "a refusal takes no time worth counting";
}

TEST(HttpConnect, UnresolvableHostIs14)
{
    TimeValue budget = seconds(5);
    std::string body;
    // A dotted address that is none: refused without asking any name server.
    EXPECT_EQ(httpGet("http://999.1.1.1/a", budget, body), Http::Unresolved);
}

TEST(HttpConnect, ListenerThatNeverAcceptsIs12AfterOneSecond)
{
    // A listener with the smallest backlog, filled by connections nobody
    // accepts: the next connection attempt stays pending.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t size = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    std::vector<int> fillers;
    bool full = false;
    // The system may queue more connections than the backlog asks for, so the loop adds them one
    // by one until one hangs, up to 16.
    for (int i = 0; i < 16 && !full; ++i) {
        // Non-blocking, so that connect returns at once and poll can tell whether the attempt
        // completes.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        fillers.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            continue;
        pollfd p {fd, POLLOUT, 0};
        // A poll result of 0 means 200 ms passed without the connection being made or refused, so
        // the queue is full.
        full = ::poll(&p, 1, 200) == 0;
    }
    ASSERT_TRUE(full) << "the backlog never filled";

    // Five seconds is well above the connection's own limit, so that limit and not the budget must
    // end the attempt.
    TimeValue budget = seconds(5);
    std::string body;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(httpGet(url(ntohs(a.sin_port), "/a"), budget, body), Http::ConnectTimedOut);
    const auto spent = std::chrono::steady_clock::now() - start;
    EXPECT_GE(spent, Ms(950)) << "the connection has one second";
    EXPECT_LT(spent, std::chrono::seconds(4)) << "not the caller's five";
    EXPECT_TRUE(budget < seconds(5)) << "the time spent connecting counts";
    // The fillers stay open until here, to keep the queue full during the measured call.
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
}
