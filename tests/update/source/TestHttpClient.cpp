/*
 * Runs the updater's httpGet against a loopback server with prepared replies, then checks the text
 * helpers that split URLs and read status lines and lengths. A test first stores a reply for a
 * path, then makes the request through the fixture, which hands over its own body, state and
 * timings, and last compares the returned code with what was left in them. The slow cases turn on
 * two separate limits: a count of silent waits over the request and a time budget for the whole of
 * it. Their pauses are chosen so that just one of the two can run out first. Tables of cases cover
 * malformed replies and the helpers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "HttpClient.h"
#include "LoopbackHttpServer.h"
#include "ResultCode.h"
#include "UpdaterState.h"

using namespace Updater;
using Ms = std::chrono::milliseconds;
using Reply = LoopbackHttpServer::Reply;
using Piece = LoopbackHttpServer::Piece;

namespace {

// Short waits so that the idle and budget cases run in milliseconds; the
// program's defaults (2 s, 4 s) are the same code with bigger numbers.
HttpTimings quickTimings()
{
    // Silence is measured in waits of 100 ms. Four may pass without data and the fifth ends the
    // request, so a silent server is given up after about 500 ms. Pauses in the tests below are
    // chosen around these two numbers.
    HttpTimings t;
    t.connect = Ms(2000);
    t.dataWait = Ms(100);
    t.idleWaitsTolerated = 4;
    return t;
}

// Seconds and microseconds. Far longer than the 500 ms of silence allowed by quickTimings, so in
// tests with this budget and those timings the idle limit is what ends a silent request.
const TimeValue kLongBudget {60, 0};

// The length is a parameter of its own, not taken from a body, so that a script can announce bytes
// it sends later, in pieces or not at all.
std::string header200(std::size_t length)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// GoogleTest builds a new fixture for each test, so server, state, timings and recorded words
// start fresh. Within one test they carry over from request to request, which the counter test
// relies on.
class HttpGetTest : public ::testing::Test {
protected:
    // Returns the result code and leaves the reply's bytes in the member `body`. A test that needs
    // another callback, a sink or a URL not on the server's own address calls httpGet directly.
    int get(const std::string& path, bool counting = false, std::size_t maxBody = kMaxListBody,
            TimeValue budget = kLongBudget)
    {
        return httpGet(server.url(path), body, counting, recorder(), budget, maxBody, state, timings);
    }

    // The callback holds `this`, so it must not be called after the fixture is gone. It only
    // appends: words of several requests in one test end up in one list.
    StatusCallback recorder()
    {
        return [this](UpdateStatusWord word) { words.push_back(word); };
    }

    LoopbackHttpServer server;
    // Passed to each request. Tests set remainingDownloads before a request to watch it being
    // lowered, and set cancel while one is running.
    UpdaterState state;
    // A copy for each test, so a test may change it before its request without affecting the
    // others.
    HttpTimings timings = quickTimings();
    std::string body;
    std::vector<UpdateStatusWord> words;
};

TEST_F(HttpGetTest, RequestBytesWithoutCounting)
{
    server.setReply("/patchlist.cfg", Reply::ok("1.0.0 x - ... ..."));
    ASSERT_EQ(get("/patchlist.cfg"), Result::Success);
    EXPECT_EQ(body, "1.0.0 x - ... ...");
    ASSERT_EQ(server.requests().size(), 1u);
    // Compares the whole request, so the order of the fields, their spelling and the closing blank
    // line are all fixed. The Host line carries no port, although the server is not asked on port
    // 80.
    EXPECT_EQ(server.requests()[0],
              "GET /patchlist.cfg HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1\r\nConnection: Close\r\n\r\n");
}

TEST_F(HttpGetTest, RequestBytesWithCounting)
{
    server.setReply("/p/a.bin", Reply::ok("data"));
    ASSERT_EQ(get("/p/a.bin", true), Result::Success);
    ASSERT_EQ(server.requests().size(), 1u);
    // Counting adds just the Accept-Encoding line, between Host and Connection. The reply is still
    // sent as plain bytes.
    EXPECT_EQ(server.requests()[0],
              "GET /p/a.bin HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1\r\n"
              "Accept-Encoding: gzip\r\nConnection: Close\r\n\r\n");
}

TEST_F(HttpGetTest, PortFromHostPartAndHostLineWithoutPort)
{
    server.setReply("/x", Reply::ok("y"));
    // A name instead of an address sends the request through name resolution, with the port taken
    // from the URL.
    const std::string url = "http://localhost:" + std::to_string(server.port()) + "/x";
    ASSERT_EQ(httpGet(url, body, false, nullptr, kLongBudget, kMaxListBody, state, timings), Result::Success);
    EXPECT_EQ(body, "y");
    ASSERT_EQ(server.requests().size(), 1u);
    // The line breaks on both sides belong to the search text: a line such as "Host:
    // localhost:8080" would not match.
    EXPECT_NE(server.requests()[0].find("\r\nHost: localhost\r\n"), std::string::npos) << server.requests()[0];
}

TEST_F(HttpGetTest, StatusOtherThan200Is15WithNothingKept)
{
    server.setReply("/gone", Reply::withStatus("404 Not Found", "missing"));
    EXPECT_EQ(get("/gone"), Result::StatusNotOk);
    EXPECT_TRUE(body.empty());
    server.setReply("/moved", Reply::withStatus("301 Moved Permanently", "elsewhere"));
    EXPECT_EQ(get("/moved"), Result::StatusNotOk);
    // "200 OK" only counts in the status line.
    server.setReply("/sly", Reply::scripted({{Ms(0), "HTTP/1.1 500 Error\r\nX: 200 OK\r\n\r\nbody"}}));
    EXPECT_EQ(get("/sly"), Result::StatusNotOk);
}

TEST_F(HttpGetTest, IdleWaitsWithinTheLimitAreTolerated)
{
    // Two and a half waits of silence in the middle of the body: two idle
    // waits, and room for two more on a busy machine.
    server.setReply("/slow", Reply::scripted({{Ms(0), header200(6) + "abc"}, {Ms(250), "def"}}));
    EXPECT_EQ(get("/slow"), Result::Success);
    EXPECT_EQ(body, "abcdef");
}

TEST_F(HttpGetTest, FifthIdleWaitEndsWith21EvenWhenDataFlowedBetween)
{
    // Pauses of two and a half waits (two idle waits each, at least one even
    // on a busy machine), with data after each: the idle waits add up over
    // the request.
    std::vector<Piece> pieces {{Ms(0), header200(6)}};
    // Six pauses reach the fifth idle wait either way. With two idle waits each, the first two
    // pauses make four and the third brings the fifth; with only one each, the fifth pause does. A
    // count that started again after each piece would never pass two, and the request would
    // succeed.
    for (const char* part : {"a", "b", "c", "d", "e", "f"})
        pieces.push_back({Ms(250), part});
    server.setReply("/stutter", Reply::scripted(pieces));
    EXPECT_EQ(get("/stutter"), Result::TooManyIdleWaits);
}

TEST_F(HttpGetTest, SilenceAfterHeaderEndsWith21)
{
    // Ten times the 500 ms of silence that are tolerated, so the body cannot arrive before the
    // request is given up.
    Reply reply = Reply::ok("never sent in time");
    reply.silenceAfterHeader = Ms(5000);
    server.setReply("/silent", reply);
    EXPECT_EQ(get("/silent"), Result::TooManyIdleWaits);
}

TEST_F(HttpGetTest, SilenceInsideHeaderEndsWith21)
{
    // The last argument keeps the connection open after the script's last piece. Without it the
    // connection ends there, and a header cut in this way gives ReceiveFailed instead, as
    // BrokenHeadersAre12 checks.
    server.setReply("/mute", Reply::scripted({{Ms(0), "HTTP/1.1 200 OK\r\nContent-"}}, Ms(5000)));
    EXPECT_EQ(get("/mute"), Result::TooManyIdleWaits);
}

TEST_F(HttpGetTest, SlowDripWithinBudgetSucceeds)
{
    Reply reply = Reply::ok(std::string(200, 'd'));
    // 200 bytes in pieces of 10 make 20 pieces, about 400 ms in all. Each 20 ms pause is shorter
    // than one wait of 100 ms, so no idle wait should be counted.
    reply.dripBytes = 10;
    reply.dripPause = Ms(20);
    server.setReply("/drip", reply);
    EXPECT_EQ(get("/drip", false, kMaxListBody, TimeValue {10, 0}), Result::Success);
    EXPECT_EQ(body, std::string(200, 'd'));
}

TEST_F(HttpGetTest, BudgetUsedUpIs7)
{
    // Twenty waits of about 40 ms each that end with data; 150 ms of budget.
    Reply reply = Reply::ok(std::string(200, 'd'));
    reply.dripBytes = 10;
    // All pieces together would take about 800 ms, so the 150 ms run out after the first few. Each
    // pause stays below the 100 ms of one wait, which keeps the idle limit out of it.
    reply.dripPause = Ms(40);
    server.setReply("/drip", reply);
    EXPECT_EQ(get("/drip", false, kMaxListBody, TimeValue {0, 150000}), Result::TimeBudgetUsed);
}

TEST_F(HttpGetTest, RefusedPortIs9)
{
    // A port that is bound but not listening refuses connections.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The port stays 0 from the empty braces, which makes bind choose a free one; getsockname then
    // writes the chosen port back into `address`. The socket stays open until after the request so
    // that the port remains taken and nobody listens on it.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    socklen_t size = sizeof(address);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x";
    EXPECT_EQ(httpGet(url, body, false, nullptr, kLongBudget, kMaxListBody, state, timings), Result::ConnectFailed);
    ::close(fd);
}

TEST_F(HttpGetTest, UnreadableUrlsAndUnresolvableNamesAre22)
{
    // A label longer than 63 characters is refused by the resolver itself,
    // so no name server is ever asked.
    const std::string unresolvable = "http://" + std::string(70, 'x') + ".invalid/patchlist.cfg";
    // Besides the name that cannot be resolved: no path, a colon without a port, a port that is
    // not a number, an address part above 255, another scheme and no text at all. The caller gets
    // the same code for each.
    for (const std::string& url : {unresolvable, std::string("http://127.0.0.1"), std::string("http://127.0.0.1:/x"),
                                   std::string("http://127.0.0.1:http/x"), std::string("http://300.1.1.1/x"),
                                   std::string("ftp://127.0.0.1/x"), std::string("")}) {
        EXPECT_EQ(httpGet(url, body, false, nullptr, kLongBudget, kMaxListBody, state, timings), Result::Unresolvable)
            << url;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpGetTest, ProgressWordsFrom2PercentInStepsOfAtLeast2)
{
    Reply reply = Reply::ok(std::string(1000, 'p'));
    reply.dripBytes = 10; // one percent a piece
    reply.dripPause = Ms(2);
    server.setReply("/patch.bin", reply);
    ASSERT_EQ(get("/patch.bin", true, kMaxPatchBody), Result::Success);
    ASSERT_FALSE(words.empty());
    int last = 0; // so the first report is at 2 at the earliest
    // Several pieces may arrive in one read, so the exact percentages differ from run to run. Only
    // the least step, the upper end and the rising order can be checked.
    for (UpdateStatusWord word : words) {
        EXPECT_EQ(word & 0xFFFF00FFu, 0u) << "a progress word carries only bits 8-15";
        // The percentage sits in the second lowest byte: 50 percent is the word 0x3200, and
        // shifting it right by 8 gives 50 again.
        const int percent = static_cast<int>(word >> 8);
        EXPECT_GE(percent, last + 2);
        EXPECT_LE(percent, 100);
        last = percent;
    }
    // From 98 the last piece gives 100; from 99 it gives no report (a step of 1).
    EXPECT_GE(last, 99);
}

TEST_F(HttpGetTest, EmptyBodyOfLengthZeroWithoutProgress)
{
    server.setReply("/zero", Reply::ok(""));
    // Starts at 1 to show that an empty body of announced length 0 counts as a whole download and
    // lowers the counter, although there is no percentage to report.
    state.remainingDownloads = 1;
    EXPECT_EQ(get("/zero", true), Result::Success);
    EXPECT_TRUE(body.empty());
    EXPECT_TRUE(words.empty());
    EXPECT_EQ(state.remainingDownloads, 0);
}

TEST_F(HttpGetTest, CounterLoweredOnlyForAWholeCountedBody)
{
    server.setReply("/whole", Reply::ok("12345"));
    Reply shortReply = Reply::ok("123");
    // Announces 5 bytes but sends 3, so the connection ends before the body is whole.
    shortReply.length = Reply::Length::Given;
    shortReply.givenLength = 5;
    server.setReply("/short", shortReply);

    state.remainingDownloads = 3;
    ASSERT_EQ(get("/whole", true), Result::Success);
    EXPECT_EQ(state.remainingDownloads, 2);
    ASSERT_EQ(get("/whole", false), Result::Success);
    EXPECT_EQ(state.remainingDownloads, 2) << "not counting";
    EXPECT_EQ(get("/short", true), Result::LengthMismatch);
    EXPECT_TRUE(body.empty()) << "nothing of a short body is kept";
    EXPECT_EQ(state.remainingDownloads, 2);
    state.remainingDownloads = 0;
    ASSERT_EQ(get("/whole", true), Result::Success);
    EXPECT_EQ(state.remainingDownloads, 0) << "never below 0";
}

TEST_F(HttpGetTest, BodiesAnnouncedAboveTheCapAre12BeforeAnyByteIsTaken)
{
    Reply announced = Reply::ok(std::string(1001, 'a'));
    server.setReply("/announced", announced);
    EXPECT_EQ(get("/announced", true, 1000), Result::ReceiveFailed);
    EXPECT_TRUE(body.empty());

    // The cap itself is still allowed: 1000 bytes pass with a cap of 1000, while the 1001 above
    // are refused.
    server.setReply("/exact", Reply::ok(std::string(1000, 'e')));
    EXPECT_EQ(get("/exact", true, 1000), Result::Success);
}

// A sink that records what reached it.
class RecordingSink : public HttpBodySink {
public:
    // Called with the announced length before any byte of the body. A result other than Success
    // ends the request and becomes its result. The call is noted before the decision, so a test
    // can also see the length that was refused.
    int begin(std::uint64_t length) override
    {
        begun = true;
        announced = length;
        return length <= allowance ? Result::Success : Result::ReceiveFailed;
    }
    // The bytes are recorded even when the write is then reported as failed. Returning false makes
    // httpGet end with LocalFileFailed.
    bool append(const char* data, std::size_t size) override
    {
        bytes.append(data, size);
        return !failWrites;
    }

    // Inclusive, and by default so large that no length is refused: an allowance of 10 accepts 10
    // bytes and refuses 11.
    std::uint64_t allowance = UINT64_MAX;
    bool failWrites = false;
    bool begun = false;
    std::uint64_t announced = 0;
    std::string bytes;
};

TEST_F(HttpGetTest, SinkSeesNothingOfARefusedHeaderAndItsFailuresEndTheRequest)
{
    RecordingSink refusedStatus;
    server.setReply("/moved", Reply::withStatus("302 Found", "elsewhere"));
    EXPECT_EQ(httpGet(server.url("/moved"), refusedStatus, false, nullptr, kLongBudget, state, timings),
              Result::StatusNotOk);
    // The status is judged before the sink is told anything, so a sink that opens a file in
    // begin() would not touch it for a redirect.
    EXPECT_FALSE(refusedStatus.begun);

    RecordingSink tooBig;
    tooBig.allowance = 10;
    server.setReply("/big", Reply::ok(std::string(11, 'b')));
    EXPECT_EQ(httpGet(server.url("/big"), tooBig, false, nullptr, kLongBudget, state, timings), Result::ReceiveFailed);
    EXPECT_TRUE(tooBig.begun);
    EXPECT_EQ(tooBig.announced, 11u);
    EXPECT_TRUE(tooBig.bytes.empty());

    RecordingSink failing;
    failing.failWrites = true;
    EXPECT_EQ(httpGet(server.url("/big"), failing, false, nullptr, kLongBudget, state, timings), Result::LocalFileFailed);
}

TEST_F(HttpGetTest, BrokenHeadersAre12)
{
    // Three replies that end before the header's blank line: cut inside a field name, a field of
    // 20000 characters with no end, and no byte at all.
    server.setReply("/cut", Reply::scripted({{Ms(0), "HTTP/1.1 200 OK\r\nContent-Le"}}));
    EXPECT_EQ(get("/cut"), Result::ReceiveFailed);
    server.setReply("/endless", Reply::scripted({{Ms(0), "HTTP/1.1 200 OK\r\nX: " + std::string(20000, 'h')}}));
    EXPECT_EQ(get("/endless"), Result::ReceiveFailed);
    server.setReply("/nothing", Reply::scripted({{Ms(0), ""}}));
    EXPECT_EQ(get("/nothing"), Result::ReceiveFailed);
}

TEST_F(HttpGetTest, CancelFromProgressEndsBeforeTheNextWait)
{
    // The rest of the body would come only after a long pause.
    server.setReply("/big", Reply::scripted({{Ms(0), header200(200) + std::string(100, 'c')},
                                             {Ms(5000), std::string(100, 'c')}}));
    // The first piece brings 100 of 200 bytes, which is reported as 50 percent and sets the flag
    // from inside the callback. If the flag were not looked at, the silence that follows would end
    // in TooManyIdleWaits, so the code tells the two apart.
    const StatusCallback cancelAtHalf = [this](UpdateStatusWord word) {
        if ((word >> 8) >= 50)
            state.cancel.store(true);
    };
    EXPECT_EQ(httpGet(server.url("/big"), body, true, cancelAtHalf, kLongBudget, kMaxPatchBody, state, timings),
              Result::Cancelled);
    EXPECT_TRUE(body.empty()) << "nothing of a cancelled reply is kept";
}

TEST_F(HttpGetTest, CancelFromAnotherThreadDuringSilence)
{
    // Without the cancel flag this request would wait a thousand times.
    timings.idleWaitsTolerated = 1000;
    server.setReply("/big", Reply::scripted({{Ms(0), header200(200) + std::string(100, 'c')}}, Ms(60000)));
    // Set by the first progress word, so the other thread cancels only after part of the body has
    // arrived. Its further 250 ms, two and a half waits, put the cancel in the middle of the
    // silence.
    std::atomic<bool> started {false};
    std::thread canceller([&] {
        while (!started.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(Ms(250));
        state.cancel.store(true);
    });
    const StatusCallback progress = [&](UpdateStatusWord) { started.store(true); };
    const int code = httpGet(server.url("/big"), body, true, progress, kLongBudget, kMaxPatchBody, state, timings);
    // The thread uses locals of this test by reference, so it must have ended before they go out
    // of scope.
    canceller.join();
    EXPECT_EQ(code, Result::Cancelled);
}

// Counts the entries of /proc/self/fd. The descriptor used for reading that folder is counted as
// well, by the same amount each time, so only the difference between two counts means anything.
std::size_t openDescriptors()
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST_F(HttpGetTest, NoDescriptorLeftOpen)
{
    server.setReply("/ok", Reply::ok("fine"));
    server.setReply("/cut", Reply::scripted({{Ms(0), "HTTP/1.1 200 OK\r\nContent-Le"}}));
    Reply silent = Reply::ok("late");
    silent.silenceAfterHeader = Ms(5000);
    server.setReply("/silent", silent);
    Reply big = Reply::ok(std::string(2000, 'b'));
    server.setReply("/big", big);

    // Taken after the server and its replies are set up and before the first request, so that only
    // what the requests open can change the count. They cover success and several ways of ending
    // early.
    const std::size_t before = openDescriptors();
    EXPECT_EQ(get("/ok"), Result::Success);
    EXPECT_EQ(get("/missing"), Result::StatusNotOk);
    EXPECT_EQ(get("/cut"), Result::ReceiveFailed);
    EXPECT_EQ(get("/silent"), Result::TooManyIdleWaits);
    EXPECT_EQ(get("/big", false, 1000), Result::ReceiveFailed);
    EXPECT_EQ(httpGet("http://" + std::string(70, 'x') + ".invalid/a", body, false, nullptr, kLongBudget,
                      kMaxListBody, state, timings),
              Result::Unresolvable);
    // Five of the six requests reach the server; the name that cannot be resolved makes no
    // connection.
    ASSERT_TRUE(server.waitForConnections(5));
    EXPECT_EQ(openDescriptors(), before);
}

// Replies a hostile server may send -----------------------------------------

// Each fails with its code, and soon: the deadline is small here (a third of
// a second), the bound on the time taken generous, and a trickle that would
// last a minute is cut by the deadline.
struct HostileCase {
    // Becomes part of the test's name through the function at the end of the table, so it may hold
    // only letters and digits and must differ from the other cases.
    const char* name;
    // The time in each piece is the pause before its bytes are sent.
    std::vector<Piece> script;
    int code;
};

// One piece for each byte, with the pause before each of them, so the whole takes the number of
// bytes times the pause: 10 bytes at 100 ms take a second.
std::vector<Piece> trickle(const std::string& bytes, Ms pause)
{
    std::vector<Piece> pieces;
    for (char c : bytes)
        pieces.push_back({pause, std::string(1, c)});
    return pieces;
}

// One piece without a pause, after which the connection ends. A body that is too short is thus
// noticed by the close and not by waiting.
std::vector<Piece> whole(const std::string& reply)
{
    return {{Ms(0), reply}};
}

// HttpGetTest is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in the Test base class a second time.
class HostileReply : public HttpGetTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileReply, FailsWithItsCodeWithinTheDeadline)
{
    // 300 ms, less than the 500 ms after which silence alone ends a request. That is why
    // SilentAfterTheHeader expects TimeBudgetUsed and not TooManyIdleWaits.
    const TimeValue deadline {0, 300000};
    server.setReply("/r", Reply::scripted(GetParam().script));
    state.remainingDownloads = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(httpGet(server.url("/r"), body, true, recorder(), deadline, kMaxListBody, state, timings),
              GetParam().code);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(5)) << "the deadline holds";
    if (GetParam().code == Result::TimeBudgetUsed) {
        // Slightly below the 300 ms of the deadline, to leave room for rounding. An earlier end
        // would mean that something other than the deadline stopped the request.
        EXPECT_GE(took, Ms(290)) << "only the deadline ends a steady trickle";
    }
    EXPECT_TRUE(body.empty());
    // None of these replies is a whole download, so the counter must stay where it was.
    EXPECT_EQ(state.remainingDownloads, 1);
}

// Announces 10 bytes and ends with the blank line, so a case decides by what it appends whether
// the body is whole, too short or too long.
const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(Replies, HostileReply, ::testing::Values(
    HostileCase {"TrickledBody", [] {
                     // Built in a function called on the spot because the script has two parts:
                     // the header at once, then the body byte by byte. The body would take 1000 ms
                     // against a deadline of 300 ms.
                     std::vector<Piece> p = whole(kHead);
                     for (const Piece& piece : trickle("0123456789", Ms(100)))
                         p.push_back(piece);
                     return p;
                 }(), Result::TimeBudgetUsed},
    HostileCase {"TrickledHeader", trickle(kHead + "0123456789", Ms(50)), Result::TimeBudgetUsed},
    HostileCase {"SilentAfterTheHeader", {{Ms(0), kHead}, {Ms(60000), "0123456789"}}, Result::TimeBudgetUsed},
    HostileCase {"CutShort", whole(kHead + "01234"), Result::LengthMismatch},
    HostileCase {"CutShortList", whole("HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\n3.0.3 http://h/p.bin - ... ...\n"),
                 Result::LengthMismatch},
    HostileCase {"LongerThanAnnounced", whole(kHead + "0123456789abc"), Result::LengthMismatch},
    HostileCase {"LengthsDisagree",
                 whole("HTTP/1.1 200 OK\r\nContent-Length: 10\r\ncontent-length: 5\r\n\r\n01234"),
                 Result::LengthMismatch},
    HostileCase {"LengthMissing", whole("HTTP/1.1 200 OK\r\nServer: x\r\n\r\n0123456789"), Result::LengthMismatch},
    HostileCase {"LengthNotANumber", whole("HTTP/1.1 200 OK\r\nContent-Length: 10x\r\n\r\n0123456789"),
                 Result::LengthMismatch},
    HostileCase {"LengthWithBlankBeforeColon", whole("HTTP/1.1 200 OK\r\nContent-Length : 10\r\n\r\n0123456789"),
                 Result::LengthMismatch},
    HostileCase {"RedirectSayingOk", whole("HTTP/1.1 302 Found 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"),
                 Result::StatusNotOk},
    HostileCase {"FourDigitStatus", whole("HTTP/1.1 2000 OK\r\nContent-Length: 10\r\n\r\n0123456789"),
                 Result::StatusNotOk},
    HostileCase {"NotHttp1", whole("HTTP/2 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"), Result::StatusNotOk},
    HostileCase {"NoStatusLine", whole("Content-Length: 10\r\n\r\n0123456789"), Result::StatusNotOk},
    HostileCase {"ClosedInTheHeader", whole("HTTP/1.1 200 OK\r\nContent-Le"), Result::ReceiveFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpGetTest, LengthInAnyCaseAndAgreeingCopiesAreTaken)
{
    // The status line also has no reason text, which is accepted.
    server.setReply("/r", Reply::scripted(whole("HTTP/1.1 200\r\ncontent-length: 3\r\nCONTENT-LENGTH: 3\r\n\r\nabc")));
    EXPECT_EQ(get("/r"), Result::Success);
    EXPECT_EQ(body, "abc");
}

// Text helpers -------------------------------------------------------------

struct SplitCase {
    const char* name;
    const char* url;
    bool ok;
    const char* host;
    const char* port;
    const char* path;
};

class SplitUrl : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitUrl, Parts)
{
    const SplitCase& c = GetParam();
    UrlParts parts;
    // The parts are compared even when the URL is refused: host, port and path must then all be
    // empty, with no default port and no half-read host left in them.
    EXPECT_EQ(splitUrl(c.url, &parts), c.ok);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.path, c.path);
}

// A missing port becomes 80, but a colon promises a port and needs a number from 1 to 65535; 0 and
// 65536 are the nearest values refused. A path is required, if only "/", and ends at the first
// blank.
INSTANTIATE_TEST_SUITE_P(Urls, SplitUrl, ::testing::Values(
    SplitCase {"HostAndPath", "http://update.example/patchlist.cfg", true, "update.example", "80", "/patchlist.cfg"},
    SplitCase {"RootPath", "http://h/", true, "h", "80", "/"},
    SplitCase {"Port", "http://h.example:8080/a/b.bin", true, "h.example", "8080", "/a/b.bin"},
    SplitCase {"PathEndsAtBlank", "http://h/a b", true, "h", "80", "/a"},
    SplitCase {"HostAlone", "http://host", false, "", "", ""},
    SplitCase {"NoHost", "http:///path", false, "", "", ""},
    SplitCase {"ColonWithoutPort", "http://h:/a", false, "", "", ""},
    SplitCase {"PortNotANumber", "http://h:abc/a", false, "", "", ""},
    SplitCase {"PortZero", "http://h:0/a", false, "", "", ""},
    SplitCase {"PortTooLarge", "http://h:65536/a", false, "", "", ""},
    SplitCase {"ColonWithoutName", "http://:80/a", false, "", "", ""},
    SplitCase {"OtherScheme", "https://h/a", false, "", "", ""},
    SplitCase {"Empty", "", false, "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct FileNameCase {
    const char* name;
    const char* url;
    const char* file;
};

class UrlFileName : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(UrlFileName, LastSegment)
{
    EXPECT_EQ(urlFileName(GetParam().url), GetParam().file);
}

// The name is what follows the last slash. Text without any slash gives an empty name, not the
// text itself, so callers must be ready for an empty result.
INSTANTIATE_TEST_SUITE_P(Urls, UrlFileName, ::testing::Values(
    FileNameCase {"File", "http://h/p/patch303.bin", "patch303.bin"},
    FileNameCase {"EndsWithSlash", "http://h/p/", ""},
    FileNameCase {"NoSlash", "patch.bin", ""},
    FileNameCase {"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct StatusLineCase {
    const char* name;
    const char* header;
    bool ok;
};

class StatusLine : public ::testing::TestWithParam<StatusLineCase> {};

TEST_P(StatusLine, OnlyHttp1xWithCode200)
{
    EXPECT_EQ(isHttpStatusOk(GetParam().header), GetParam().ok);
}

// The code must be exactly "200", one blank after an HTTP/1.x version and followed by a blank or a
// line end: "200" before a line end passes, "200OK" and "2000" do not. The reason text plays no
// part, so "Fine" is accepted and a "200 OK" inside the reason of a 302 is not.
INSTANTIATE_TEST_SUITE_P(Lines, StatusLine, ::testing::Values(
    StatusLineCase {"Http11", "HTTP/1.1 200 OK\r\nX: y\r\n\r\n", true},
    StatusLineCase {"Http10", "HTTP/1.0 200 OK", true},
    StatusLineCase {"OtherReason", "HTTP/1.1 200 Fine\r\n", true},
    StatusLineCase {"NoReason", "HTTP/1.1 200\r\n", true},
    StatusLineCase {"BareLineFeed", "HTTP/1.1 200 OK\n\n", true},
    StatusLineCase {"RedirectWithOkInItsReason", "HTTP/1.1 302 Found 200 OK\r\n", false},
    StatusLineCase {"ErrorWithOkInItsReason", "HTTP/1.1 500 200 OK\r\n", false},
    StatusLineCase {"OkOnlyInAField", "HTTP/1.1 404 Not Found\r\nX: 200 OK\r\n\r\n", false},
    StatusLineCase {"FourDigits", "HTTP/1.1 2000 OK\r\n", false},
    StatusLineCase {"NoBlankAfterTheCode", "HTTP/1.1 200OK\r\n", false},
    StatusLineCase {"Http2", "HTTP/2 200 OK\r\n", false},
    StatusLineCase {"OtherProtocol", "ICY 200 OK\r\n", false},
    StatusLineCase {"LeadingBlank", " HTTP/1.1 200 OK\r\n", false},
    StatusLineCase {"TwoBlanks", "HTTP/1.1  200 OK\r\n", false},
    StatusLineCase {"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpText, ContentLength)
{
    EXPECT_EQ(parseContentLength("HTTP/1.1 200 OK\r\nContent-Length: 1234\r\n\r\n"), 1234u);
    EXPECT_EQ(parseContentLength("HTTP/1.1 200 OK\r\nContent-Length:77\r\n\r\n"), 77u);
    EXPECT_EQ(parseContentLength("HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\n"), 5u) << "any case";
    // Blanks and tabs around the number are skipped, so both fields read as 5 and agree.
    EXPECT_EQ(parseContentLength("HTTP/1.1 200 OK\r\nCONTENT-LENGTH:\t5 \r\nContent-Length: 5\r\n\r\n"), 5u)
        << "copies that agree";
    EXPECT_EQ(parseContentLength("HTTP/1.1 200 OK\r\nContent-Length: 1\r\ncontent-length: 2\r\n\r\n"), std::nullopt)
        << "copies that disagree";
    EXPECT_EQ(parseContentLength("HTTP/1.1 200 OK\r\nContent-Length: none\r\n\r\n"), std::nullopt);
    // Only plain digits count as a number: a sign or a list such as "5, 5" makes the length
    // unreadable, even though two separate fields that agree are accepted.
    EXPECT_EQ(parseContentLength("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"), std::nullopt);
    EXPECT_EQ(parseContentLength("HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\n"), std::nullopt);
    EXPECT_EQ(parseContentLength("HTTP/1.1 200 OK\r\nContent-Length: 5, 5\r\n\r\n"), std::nullopt);
    EXPECT_EQ(parseContentLength("HTTP/1.1 200 OK\r\nContent-Length : 5\r\n\r\n"), std::nullopt);
    // The whole field name has to match, not just its end.
    EXPECT_EQ(parseContentLength("HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\n\r\n"), std::nullopt);
    EXPECT_EQ(parseContentLength("HTTP/1.1 200 OK\r\n\r\nContent-Length: 5\r\n"), std::nullopt)
        << "fields end at the blank line";
    // 26 digits do not fit in 64 bits. The result must still be a value above the largest cap, so
    // that the length is refused as too big; a number that wrapped round could come out small and
    // pass.
    EXPECT_GT(*parseContentLength("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999999\r\n\r\n"),
              kMaxPatchBody);
}

TEST(HttpText, BackslashPath)
{
    // Changed in place: each slash is replaced, including the one after the leading dot, and the
    // rest stays as it is.
    std::string path = "./download/a/b";
    toBackslashPath(path);
    EXPECT_EQ(path, ".\\download\\a\\b");
}

} // namespace
