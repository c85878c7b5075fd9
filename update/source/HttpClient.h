#pragma once

// The updater's HTTP/1.1 GET client: one request per connection, one
// deadline from the start of the request to the last byte (the connection,
// the header and the body all count), a limit on idle waits, the cancel flag
// of UpdaterState, and progress words in percent of the announced length.
// A reply is taken only when its status line is "HTTP/1.x 200", it announces
// its length (HttpReplyHeader.h) and the body that arrives before the server
// closes is exactly that long; nothing of a refused reply reaches the body
// sink. Failures are result codes (ResultCode.h); 0 is success. Used from
// one thread at a time.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "TimeValue.h"
#include "UpdaterState.h"

namespace Platform {
class TcpSocket;
}

namespace Updater {

// Largest bodies taken: the server is not authenticated, and without a cap
// a reply could exhaust memory or disk.
constexpr std::size_t kMaxListBody = std::size_t(1) << 20;   // the patch list
constexpr std::size_t kMaxSignatureBody = 4096;             // one signature file
constexpr std::size_t kMaxPatchBody = std::size_t(512) << 20; // one patch file

// Largest reply header; a longer one fails the request (12).
constexpr std::size_t kMaxReplyHeader = 16 * 1024;

// The client's fixed times. Tests shorten them; the program uses the defaults.
struct HttpTimings {
    std::chrono::milliseconds connect {2000};  // connection wait (within the deadline)
    std::chrono::milliseconds dataWait {4000}; // one wait for data (within the deadline)
    int idleWaitsTolerated = 4;                // one more ends the request (21)
};

// Where a reply body goes, piece by piece, once its header has passed.
class HttpBodySink {
public:
    virtual ~HttpBodySink() = default;
    // Called once with the announced length before the first body byte;
    // returns 0 to take the body, or the code that ends the request before
    // anything of it is kept (12 for a body above the sink's cap, 19 when
    // the sink cannot keep it).
    virtual int begin(std::uint64_t length) = 0;
    // The next bytes of the body; false ends the request (19).
    virtual bool append(const char* data, std::size_t size) = 0;
};

struct UrlParts {
    std::string host; // without port
    std::string port; // decimal text, at most 7 characters
    std::string path; // begins with "/"
};

// "http://host[:port]/path". False (and every part empty) when the URL does
// not have both a host part and a path, or when a ":" in the host part is
// not followed by a port number in 1..65535.
bool splitUrl(const std::string& url, UrlParts* parts);

// Opens the connection. `timeout` is the time allowed and receives the time
// left. Returns 0, or 7, 8, 9, 14, 22.
int connectWithTimeout(const std::string& host, const std::string& port, TimeValue& timeout,
                       Platform::TcpSocket& socket);

// A status line "HTTP/1.x 200" (with or without a reason).
bool isHttpStatusOk(const std::string& header);

// The announced body length: Content-Length in any case, digits alone, all
// copies agreeing. None when it is missing or any of that does not hold.
std::optional<std::uint64_t> parseContentLength(const std::string& header);

// The text after the last "/"; empty when there is no "/" or the URL ends
// with one.
std::string urlFileName(const std::string& url);

// Every "/" becomes "\" (in place).
void toBackslashPath(std::string& path);

// Fetches `url` into `sink`. `budget` is the whole request's deadline,
// counted from the call. With `counting` the request announces gzip,
// progress words go to `progress` (when given), and a whole body lowers
// state.remainingDownloads by one.
// Returns 0 or 7 (deadline), 8, 9, 11, 12 (receive failed, header too long
// or cut), 13, 14, 15 (status), 16, 19 (the sink failed), 20 (length
// missing, malformed, disagreeing, or not the body's), 21, 22, or the code
// of the sink's begin().
int httpGet(const std::string& url, HttpBodySink& sink, bool counting, const StatusCallback& progress,
            TimeValue budget, UpdaterState& state, const HttpTimings& timings = HttpTimings());

// What a request saw of the reply, for callers that tell a silent server
// from a slow one or read a cut-off status line.
struct HttpReplySeen {
    bool connected = false; // the connection was made
    std::string header;     // the reply header as far as it arrived
};

// The request itself, for callers without an UpdaterState: `cancel` (may be
// null) is polled between waits, as the state's flag is, and ends the
// request with 16; `seen` (may be null) receives what arrived of the header.
// A whole body lowers no download count.
int httpGet(const std::string& url, HttpBodySink& sink, bool counting, const StatusCallback& progress,
            TimeValue budget, const std::atomic<bool>* cancel, const HttpTimings& timings, HttpReplySeen* seen);
int httpGet(const std::string& url, std::string& body, bool counting, const StatusCallback& progress,
            TimeValue budget, std::size_t maxBody, const std::atomic<bool>* cancel, const HttpTimings& timings,
            HttpReplySeen* seen);

// The same into `body` (emptied first, and left empty unless the call
// succeeds); a body announced longer than `maxBody` fails with 12.
int httpGet(const std::string& url, std::string& body, bool counting, const StatusCallback& progress,
            TimeValue budget, std::size_t maxBody, UpdaterState& state,
            const HttpTimings& timings = HttpTimings());

} // namespace Updater
