#pragma once

// The update check's own small HTTP client: one GET per call over a fresh
// connection, the whole reply gathered until the server closes, success only
// for a "200 OK" status line, and a time budget shared with the caller and
// reduced in place. Failures are result codes (below); nothing is logged.
// Re-entrant: the start-up thread and the window thread may call it at once.

#include <atomic>
#include <cstddef>
#include <string>

#include "TimeValue.h"

namespace Platform {
class TcpSocket;
}

namespace UpdateCheck {

using Updater::TimeValue;

// Result codes of httpGet and connectWithTimeout.
namespace Http {
constexpr int Ok = 0;
constexpr int BudgetUsed = 6;        // budget used up by waits that brought data, or the abort flag
constexpr int NoSocket = 7;          // no socket, not non-blocking, or the connect wait failed
constexpr int ConnectFailed = 8;     // refused or failed at once
constexpr int SendIncomplete = 9;
constexpr int ReceiveFailed = 10;    // also: a body above kMaxBody
constexpr int Silence = 11;          // no data at all within the budget
constexpr int ConnectTimedOut = 12;  // not connected within the connect budget
constexpr int StatusNotOk = 13;
constexpr int Unresolved = 14;       // host not resolved (or no URL), or the data wait failed
} // namespace Http

// The server is not authenticated: a larger body ends the call with 10.
constexpr std::size_t kMaxBody = std::size_t(16) << 20;

// The connection gets one second of its own, whatever the caller's budget.
constexpr int kConnectBudgetMs = 1000;

// The longest single wait; the abort flag is read between slices.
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

// Connects within `budget` (reduced in place on success). Returns 0, 6, 7, 8,
// 12 or 14; on failure the socket is closed. `abort` (may be null) cuts the
// wait short with 6.
int connectWithTimeout(const std::string& host, const std::string& port, TimeValue& budget,
                       Platform::TcpSocket& socket, const std::atomic<bool>* abort = nullptr);

// "200 OK" within the status line (or anywhere when there is no line feed).
bool isHttpOk(const std::string& response);

// The text after the first blank line ("\r\n\r\n"); empty without one.
std::string httpBody(const std::string& response);

// Fetches `url`. `budget` limits the waits for data and is reduced by each
// wait that brought data. On 0 `body` holds the reply after its header
// block; otherwise it is left empty. Returns 0 or 6 to 14.
int httpGet(const std::string& url, TimeValue& budget, std::string& body,
            const std::atomic<bool>* abort = nullptr);

} // namespace UpdateCheck
