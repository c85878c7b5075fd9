#include "UpdateHttp.h"

#include <cerrno>

#include <netinet/in.h>

#include "HttpReplyHeader.h"
#include "TcpSocket.h"

namespace UpdateCheck {

using Platform::TcpSocket;

namespace {

constexpr std::size_t kMaxHost = 1023;
constexpr std::size_t kMaxPath = 2047;
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kMaxHeader = 16 * 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Milliseconds to wait for a budget; a part of a millisecond counts as one.
int waitMilliseconds(const TimeValue& budget)
{
    if (budget.seconds < 0)
        return 0;
    const std::int64_t ms = budget.seconds * 1000 + (budget.microseconds + 999) / 1000;
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

bool aborted(const std::atomic<bool>* abort) { return abort && abort->load(); }

enum class Waited { Ready, TimedOut, Failed, Aborted };

// Waits at most `totalMs` in slices, so that a raised abort flag ends the
// wait within one slice.
Waited waitSliced(TcpSocket& socket, bool writable, int totalMs, const std::atomic<bool>* abort)
{
    int left = totalMs;
    for (;;) {
        if (aborted(abort))
            return Waited::Aborted;
        const int slice = left < kWaitSliceMs ? left : kWaitSliceMs;
        const TcpSocket::Wait w = writable ? socket.waitWritable(slice) : socket.waitReadable(slice);
        switch (w) {
        case TcpSocket::Wait::Ready:
            return Waited::Ready;
        case TcpSocket::Wait::Failed:
            return Waited::Failed;
        case TcpSocket::Wait::NotReady:
        case TcpSocket::Wait::TimedOut:
            break;
        }
        left -= slice;
        if (left <= 0)
            return Waited::TimedOut;
    }
}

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

std::int64_t toMs(const TimeValue& t) { return t.seconds * 1000 + t.microseconds / 1000; }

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

int connectWithTimeout(const std::string& host, const std::string& port, TimeValue& budget,
                       TcpSocket& socket, const std::atomic<bool>* abort)
{
    if (!socket.open())
        return Http::NoSocket;
    long portNumber = 0;
    for (char c : port) {
        if (!isDigit(c) || portNumber > 65535)
            break;
        portNumber = portNumber * 10 + (c - '0');
    }
    sockaddr_in address {};
    if (portNumber < 1 || portNumber > 65535
        || TcpSocket::resolve(host, static_cast<std::uint16_t>(portNumber), &address) != TcpSocket::Resolve::Ok) {
        socket.close();
        return Http::Unresolved;
    }
    switch (socket.startConnect(address)) {
    case TcpSocket::ConnectStart::Connected:
        return Http::Ok;
    case TcpSocket::ConnectStart::Failed:
        socket.close();
        return Http::ConnectFailed;
    case TcpSocket::ConnectStart::InProgress:
        break;
    }
    const TimeValue start = TimeValue::now();
    switch (waitSliced(socket, true, waitMilliseconds(budget), abort)) {
    case Waited::Failed:
        socket.close();
        return Http::NoSocket;
    case Waited::TimedOut:
        socket.close();
        return Http::ConnectTimedOut;
    case Waited::Aborted:
        socket.close();
        return Http::BudgetUsed;
    case Waited::Ready:
        break;
    }
    // A refused connection shows as writable too; its pending error tells.
    if (socket.pendingError() != 0) {
        socket.close();
        return Http::ConnectFailed;
    }
    if (!charge(budget, TimeValue::now() - start)) {
        socket.close();
        return Http::BudgetUsed;
    }
    return Http::Ok;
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
    // Every end of the call leaves the caller the time that is left.
    struct LeaveTimeLeft {
        TimeValue& budget;
        const TimeValue& deadline;
        const TimeValue& start;
        ~LeaveTimeLeft() { budget = timeLeft(deadline, start); }
    } leave {budget, deadline, start};

    const UrlParts parts = splitUrl(url);
    const std::string request = "GET " + parts.path + " HTTP/1.1\r\nAccept: */*\r\nHost: " + parts.host
        + "\r\nConnection: Close\r\n\r\n";

    TcpSocket socket;
    // The connection's own second, but never past the deadline.
    const TimeValue own = TimeValue::fromMilliseconds(kConnectBudgetMs);
    TimeValue connectBudget = deadline < own ? deadline : own;
    const int connected = connectWithTimeout(parts.host, parts.port, connectBudget, socket, abort);
    if (connected != Http::Ok)
        return connected;

    const ssize_t sent = socket.send(request.data(), request.size());
    if (sent < 0 || static_cast<std::size_t>(sent) != request.size())
        return Http::SendIncomplete;

    std::string response;
    std::size_t blank = std::string::npos; // where the header block ends, once seen
    std::uint64_t announced = 0;
    char chunk[kChunk];
    for (;;) {
        const std::int64_t left = toMs(timeLeft(deadline, start));
        const int waitMs = left > 0x7fffffff ? 0x7fffffff : static_cast<int>(left);
        switch (left <= 0 ? Waited::TimedOut : waitSliced(socket, false, waitMs, abort)) {
        case Waited::Failed:
            return Http::Unresolved;
        case Waited::TimedOut:
            // Once the server has begun to answer, it has used the time up:
            // a trickle, not silence.
            return response.empty() ? Http::Silence : Http::BudgetUsed;
        case Waited::Aborted:
            return Http::BudgetUsed;
        case Waited::Ready:
            break;
        }
        ssize_t got;
        do {
            got = socket.receive(chunk, sizeof chunk);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            return Http::ReceiveFailed;
        }
        if (got == 0) {
            socket.close();
            if (blank == std::string::npos) {
                // Closed inside the header: a 200 cut short is a failed
                // receive, anything else a refused status.
                return isHttpOk(response) ? Http::ReceiveFailed : Http::StatusNotOk;
            }
            if (response.size() - blank - 4 != announced)
                return Http::ReceiveFailed; // cut short
            body = response.substr(blank + 4);
            return Http::Ok;
        }
        const std::size_t before = response.size();
        response.append(chunk, static_cast<std::size_t>(got));
        if (blank == std::string::npos) {
            blank = response.find("\r\n\r\n", before < 3 ? 0 : before - 3);
            if (blank == std::string::npos) {
                if (response.size() > kMaxHeader)
                    return Http::ReceiveFailed;
                continue;
            }
            Updater::ReplyHeader reply;
            switch (Updater::readReplyHeader(response.substr(0, blank + 4), &reply)) {
            case Updater::ReplyHeaderProblem::None:
                break;
            case Updater::ReplyHeaderProblem::StatusLine:
                return Http::StatusNotOk;
            case Updater::ReplyHeaderProblem::LengthMissing:
            case Updater::ReplyHeaderProblem::LengthMalformed:
            case Updater::ReplyHeaderProblem::LengthsDisagree:
                return Http::ReceiveFailed;
            }
            if (reply.contentLength > maxBody)
                return Http::ReceiveFailed;
            announced = reply.contentLength;
        }
        if (response.size() - blank - 4 > announced)
            return Http::ReceiveFailed; // longer than announced
    }
}

} // namespace UpdateCheck
