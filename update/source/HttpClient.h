#pragma once

// The updater's HTTP/1.1 GET client: one request per connection, the whole
// body in memory, a time budget charged only for waits that end with data,
// a limit on idle waits, the cancel flag of UpdaterState, and progress words
// in percent of the announced length. Failures are result codes
// (ResultCode.h); 0 is success. Used from one thread at a time.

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
// a reply could exhaust memory.
constexpr std::size_t kMaxListBody = std::size_t(1) << 20;   // patch list, signatures
constexpr std::size_t kMaxPatchBody = std::size_t(512) << 20; // one patch file

// Largest reply header; a longer one fails the request (12).
constexpr std::size_t kMaxReplyHeader = 16 * 1024;

// The client's fixed times. Tests shorten them; the program uses the defaults.
struct HttpTimings {
    std::chrono::milliseconds connect {2000};  // connection wait
    std::chrono::milliseconds dataWait {4000}; // one wait for data
    int idleWaitsTolerated = 4;                // one more ends the request (21)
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

// "200 OK" in the status line (before the first line feed).
bool isHttpStatusOk(const std::string& header);

// The number after the first "Content-Length:" (exact case); none when the
// header has no such line or no number after it.
std::optional<std::uint64_t> parseContentLength(const std::string& header);

// The text after the last "/"; empty when there is no "/" or the URL ends
// with one.
std::string urlFileName(const std::string& url);

// Every "/" becomes "\" (in place).
void toBackslashPath(std::string& path);

// Fetches `url` into `body` (emptied first). With `counting` the request
// announces gzip, progress words go to `progress` (when given), and a body of
// exactly the announced length lowers state.remainingDownloads by one.
// A body (announced or received) longer than `maxBody` fails with 12.
// Returns 0 or 7, 8, 9, 11, 12, 13, 14, 15, 16, 21, 22.
int httpGet(const std::string& url, std::string& body, bool counting, const StatusCallback& progress,
            TimeValue budget, std::size_t maxBody, UpdaterState& state,
            const HttpTimings& timings = HttpTimings());

} // namespace Updater
