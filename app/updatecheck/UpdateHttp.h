#pragma once

// The update check's GET: the updater's HTTP client (HttpClient.h) with the
// check's own times and result codes. One GET per call over a fresh
// connection, the whole reply gathered until the server closes, and one
// deadline from the start of the call to the last byte, taken from the
// caller's budget (which receives the time left). A reply is taken only
// when its status line is "HTTP/1.x 200", it announces its length, and the
// body is exactly that long. Failures are the check's result codes (below),
// the updater's numbers mapped onto them; nothing is logged. Re-entrant:
// the start-up thread and the window thread may call it at once.

#include <atomic>
#include <cstddef>
#include <string>

#include "TimeValue.h"

namespace UpdateCheck {

using Updater::TimeValue;

// Result codes of httpGet.
namespace Http {
constexpr int Ok = 0;
constexpr int BudgetUsed = 6;        // the deadline passed after the server began to answer, or the abort flag
constexpr int NoSocket = 7;          // no socket, not non-blocking, or the connect wait failed
constexpr int ConnectFailed = 8;     // refused or failed at once
constexpr int SendIncomplete = 9;
constexpr int ReceiveFailed = 10;    // also: a body above its cap; a length missing, malformed,
                                     // disagreeing or not the body's
constexpr int Silence = 11;          // no data at all before the deadline
constexpr int ConnectTimedOut = 12;  // not connected within the connect budget
constexpr int StatusNotOk = 13;      // a status line other than "HTTP/1.x 200"
constexpr int Unresolved = 14;       // host not resolved (or no URL), or the data wait failed
} // namespace Http

// The server is not authenticated: a body announced larger than the cap
// ends the call with 10 before it is read. The default cap of httpGet (the
// patch list's).
constexpr std::size_t kMaxBody = std::size_t(1) << 20;

// The connection gets one second of its own, whatever the caller's budget.
constexpr int kConnectBudgetMs = 1000;

// The longest single wait for data; the abort flag is read between them.
constexpr int kWaitSliceMs = 100;

struct UrlParts {
    std::string host; // without the port
    std::string port; // decimal text, "80" when the URL gives none
    std::string path; // with its leading "/" and any query
};

// "http://" host [":" port] path. Every part stays empty when the URL does
// not match, when the host part exceeds 1023 or the path 2047 characters, or
// when a ":" in the host part is not followed by a port number (1..65535).
// The path ends at the first white space.
UrlParts splitUrl(const std::string& url);

// A status line "HTTP/1.x 200" (with or without a reason).
bool isHttpOk(const std::string& response);

// The text after the first blank line ("\r\n\r\n"); empty without one.
std::string httpBody(const std::string& response);

// Fetches `url`. `budget` is the deadline of the whole call, counted from
// its start (the connection also keeps to its own second); it receives the
// time left. On 0 `body` holds the reply after its header block; otherwise
// it is left empty. A body announced longer than `maxBody` is refused (10).
// Returns 0 or 6 to 14.
int httpGet(const std::string& url, TimeValue& budget, std::string& body,
            const std::atomic<bool>* abort = nullptr, std::size_t maxBody = kMaxBody);

} // namespace UpdateCheck
