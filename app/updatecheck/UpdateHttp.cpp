#include "UpdateHttp.h"

#include <climits>

#include "HttpClient.h"
#include "HttpReplyHeader.h"
#include "ResultCode.h"

namespace UpdateCheck {

namespace {

constexpr std::size_t kMaxHost = 1023;
constexpr std::size_t kMaxPath = 2047;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Subtracts `elapsed` from `budget` when the budget is larger; false (budget
// untouched) when it is used up.
bool charge(TimeValue& budget, const TimeValue& elapsed)
{
    if (!(elapsed < budget))
        return false;
    budget = budget - elapsed;
    return true;
}

// The time left of `budget` since `start`; zero once it has passed.
TimeValue timeLeft(const TimeValue& budget, const TimeValue& start)
{
    TimeValue left = budget;
    if (!charge(left, TimeValue::now() - start))
        return TimeValue {};
    return left;
}

// The header ended by its blank line.
bool headerEnded(const std::string& header)
{
    return header.size() >= 4 && header.compare(header.size() - 4, 4, "\r\n\r\n") == 0;
}

// The updater's result code as the check's. The two differ where the check
// tells more: a deadline passed before the connection, in a silent wait or
// in a trickle, and a reply closed inside a header that is not a 200.
int checkCode(int code, const Updater::HttpReplySeen& seen)
{
    namespace Result = Updater::Result;
    switch (code) {
    case Result::Success: return Http::Ok;
    case Result::TimeBudgetUsed:
        if (!seen.connected)
            return Http::ConnectTimedOut;
        // Once the server has begun to answer, it has used the time up: a
        // trickle, not silence.
        return seen.header.empty() ? Http::Silence : Http::BudgetUsed;
    case Result::Cancelled: return Http::BudgetUsed;
    case Result::NoSocket: return Http::NoSocket;
    case Result::ConnectFailed: return Http::ConnectFailed;
    case Result::SendIncomplete: return Http::SendIncomplete;
    case Result::ConnectTimedOut: return Http::ConnectTimedOut;
    case Result::StatusNotOk: return Http::StatusNotOk;
    case Result::ReceiveFailed:
        // Closed inside the header: a 200 cut short is a failed receive,
        // anything else a refused status.
        if (!headerEnded(seen.header) && seen.header.size() <= Updater::kMaxReplyHeader && !isHttpOk(seen.header))
            return Http::StatusNotOk;
        return Http::ReceiveFailed;
    case Result::LengthMismatch: return Http::ReceiveFailed;
    default: return Http::Unresolved; // unresolved, or a wait that failed
    }
}

} // namespace

UrlParts splitUrl(const std::string& url)
{
    static const std::string scheme = "http://";
    UrlParts none;
    if (url.compare(0, scheme.size(), scheme) != 0)
        return none;
    const std::size_t hostStart = scheme.size();
    const std::size_t slash = url.find('/', hostStart);
    if (slash == std::string::npos || slash == hostStart || slash - hostStart > kMaxHost)
        return none;
    std::size_t pathEnd = slash;
    while (pathEnd < url.size() && !isSpace(url[pathEnd]))
        ++pathEnd;
    if (pathEnd - slash > kMaxPath)
        return none;

    UrlParts parts;
    parts.host = url.substr(hostStart, slash - hostStart);
    parts.path = url.substr(slash, pathEnd - slash);
    parts.port = "80";
    const std::size_t colon = parts.host.find(':');
    if (colon != std::string::npos) {
        // A colon must be followed by a port number and nothing else: the
        // port a malformed host part would stand for is not guessed.
        const std::string port = parts.host.substr(colon + 1);
        long value = 0;
        for (char c : port) {
            if (!isDigit(c) || value > 65535)
                return none;
            value = value * 10 + (c - '0');
        }
        if (colon == 0 || port.empty() || value < 1 || value > 65535)
            return none;
        parts.host.resize(colon);
        parts.port = std::to_string(value);
    }
    return parts;
}

bool isHttpOk(const std::string& response)
{
    int status = 0;
    return Updater::readStatusLine(response, &status) && status == 200;
}

std::string httpBody(const std::string& response)
{
    const std::size_t blank = response.find("\r\n\r\n");
    if (blank == std::string::npos)
        return std::string();
    return response.substr(blank + 4);
}

int httpGet(const std::string& url, TimeValue& budget, std::string& body, const std::atomic<bool>* abort,
            std::size_t maxBody)
{
    body.clear();
    const TimeValue start = TimeValue::now();
    const TimeValue deadline = budget;
    // A URL the check does not take goes nowhere.
    if (splitUrl(url).host.empty()) {
        budget = timeLeft(deadline, start);
        return Http::Unresolved;
    }
    Updater::HttpTimings timings;
    timings.connect = std::chrono::milliseconds(kConnectBudgetMs);
    // Short waits, so that a raised abort flag ends the call within one;
    // a silent server is given the whole deadline.
    timings.dataWait = std::chrono::milliseconds(kWaitSliceMs);
    timings.idleWaitsTolerated = INT_MAX;
    Updater::HttpReplySeen seen;
    const int code = Updater::httpGet(url, body, false, Updater::StatusCallback(), deadline, maxBody, abort, timings,
                                      &seen);
    // Every end of the call leaves the caller the time that is left.
    budget = timeLeft(deadline, start);
    return checkCode(code, seen);
}

} // namespace UpdateCheck
