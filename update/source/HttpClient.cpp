#include "HttpClient.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <netinet/in.h>

#include "ResultCode.h"
#include "TcpSocket.h"

namespace Updater {

namespace {

using Platform::TcpSocket;

constexpr std::size_t kReceiveSize = 4096;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int milliseconds(const TimeValue& t)
{
    const std::int64_t ms = t.toMilliseconds();
    if (ms < 0)
        return 0;
    return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

// The outcome of one wait for data, shared by the header and the body.
enum class DataWait { Data, Idle, Result };

class Exchange {
public:
    Exchange(TcpSocket& socket, UpdaterState& state, const HttpTimings& timings)
        : m_socket(socket), m_state(state), m_timings(timings) {}

    // One turn of the receive loop up to the wait: the cancel flag, the idle
    // limit, then one data wait. `waited` receives the time from the start of
    // the wait until the socket was ready.
    DataWait waitForData(int& code, TimeValue& waited)
    {
        if (m_state.cancel.load()) {
            code = Result::Cancelled;
            return DataWait::Result;
        }
        if (m_idleWaits > m_timings.idleWaitsTolerated) {
            code = Result::TooManyIdleWaits;
            return DataWait::Result;
        }
        const TimeValue t0 = TimeValue::now();
        switch (m_socket.waitReadable(static_cast<int>(m_timings.dataWait.count()))) {
        case TcpSocket::Wait::Failed:
            code = Result::Unresolvable;
            return DataWait::Result;
        case TcpSocket::Wait::NotReady:
            code = Result::NotAmongReady;
            return DataWait::Result;
        case TcpSocket::Wait::TimedOut:
            ++m_idleWaits;
            std::this_thread::yield();
            return DataWait::Idle;
        case TcpSocket::Wait::Ready:
            break;
        }
        waited = TimeValue::now() - t0;
        return DataWait::Data;
    }

private:
    TcpSocket& m_socket;
    UpdaterState& m_state;
    const HttpTimings& m_timings;
    int m_idleWaits = 0; // over the whole request, header included
};

// The end of the header: four bytes in a row, each CR or LF.
bool headerComplete(const std::string& header)
{
    const std::size_t n = header.size();
    if (n < 4)
        return false;
    for (std::size_t i = n - 4; i < n; ++i) {
        if (header[i] != '\r' && header[i] != '\n')
            return false;
    }
    return true;
}

int readHeader(TcpSocket& socket, Exchange& exchange, std::string& header)
{
    // Byte by byte, so that nothing of the body is read with the header.
    while (!headerComplete(header)) {
        char byte = 0;
        const ssize_t got = socket.receive(&byte, 1);
        if (got == 1) {
            header.push_back(byte);
            if (header.size() > kMaxReplyHeader)
                return Result::ReceiveFailed;
            continue;
        }
        if (got == 0 || !wouldBlock())
            return Result::ReceiveFailed; // closed or failed before the blank line
        int code = 0;
        TimeValue waited;
        if (exchange.waitForData(code, waited) == DataWait::Result)
            return code;
    }
    return Result::Success;
}

int readBody(TcpSocket& socket, Exchange& exchange, std::string& body, bool counting,
             const StatusCallback& progress, TimeValue budget, std::size_t maxBody,
             std::optional<std::uint64_t> announced, UpdaterState& state)
{
    std::uint64_t received = 0;
    int lastPercent = 0;
    char buffer[kReceiveSize];
    for (;;) {
        int code = 0;
        TimeValue waited;
        const DataWait wait = exchange.waitForData(code, waited);
        if (wait == DataWait::Result)
            return code;
        if (wait == DataWait::Idle)
            continue;

        const ssize_t got = socket.receive(buffer, sizeof(buffer));
        if (got < 0) {
            if (wouldBlock())
                continue; // readiness without data: wait again
            return Result::ReceiveFailed;
        }
        if (got == 0) {
            // The server closed: the body is complete.
            if (counting && announced && received == *announced && state.remainingDownloads >= 1)
                --state.remainingDownloads;
            return Result::Success;
        }
        if (received + static_cast<std::uint64_t>(got) > maxBody)
            return Result::ReceiveFailed;
        body.append(buffer, static_cast<std::size_t>(got));
        received += static_cast<std::uint64_t>(got);

        // No length (unknown or 0): no progress. Reports stop at 100 so the
        // percent always fits its 8 bits of the status word.
        if (announced && *announced > 0) {
            double share = static_cast<double>(received) / static_cast<double>(*announced) * 100.0;
            int percent = share >= 100.0 ? 100 : static_cast<int>(share);
            if (percent > lastPercent + 1) {
                lastPercent = percent;
                if (progress)
                    progress(progressWord(percent));
            }
        }

        if (!(waited < budget))
            return Result::TimeBudgetUsed;
        budget = budget - waited;
    }
}

} // namespace

bool splitUrl(const std::string& url, UrlParts* parts)
{
    *parts = UrlParts();
    static const char prefix[] = "http://";
    const std::size_t prefixSize = sizeof(prefix) - 1;
    if (url.compare(0, prefixSize, prefix) != 0)
        return false;

    // "http://%1023[^/]%2047s": up to 1023 characters without "/", then,
    // after blanks, up to 2047 characters without blanks.
    std::size_t pos = prefixSize;
    const std::size_t hostStart = pos;
    while (pos < url.size() && url[pos] != '/' && pos - hostStart < 1023)
        ++pos;
    if (pos == hostStart)
        return false;
    std::string hostPart = url.substr(hostStart, pos - hostStart);
    while (pos < url.size() && isBlank(url[pos]))
        ++pos;
    const std::size_t pathStart = pos;
    while (pos < url.size() && !isBlank(url[pos]) && pos - pathStart < 2047)
        ++pos;
    if (pos == pathStart)
        return false;
    std::string path = url.substr(pathStart, pos - pathStart);

    long port = 80;
    const std::size_t colon = hostPart.find(':');
    if (colon != std::string::npos) {
        // "%1023[^:]:%d": a name before the colon and a number after it.
        // Without a number the URL is unreadable rather than guessed at.
        std::size_t p = colon + 1;
        while (p < hostPart.size() && isBlank(hostPart[p]))
            ++p;
        const std::size_t digits = p;
        long value = 0;
        while (p < hostPart.size() && isDigit(hostPart[p]) && value <= 65535)
            value = value * 10 + (hostPart[p++] - '0');
        if (colon == 0 || p == digits || value < 1 || value > 65535)
            return false;
        port = value;
        hostPart.resize(colon);
    }
    parts->host = hostPart;
    parts->port = std::to_string(port);
    parts->path = path;
    return true;
}

int connectWithTimeout(const std::string& host, const std::string& port, TimeValue& timeout,
                       TcpSocket& socket)
{
    if (!socket.open())
        return Result::NoSocket;

    long portNumber = 0;
    for (char c : port) {
        if (!isDigit(c) || portNumber > 65535) {
            portNumber = -1;
            break;
        }
        portNumber = portNumber * 10 + (c - '0');
    }
    if (port.empty() || portNumber < 1 || portNumber > 65535) {
        socket.close();
        return Result::Unresolvable;
    }

    sockaddr_in address {};
    if (TcpSocket::resolve(host, static_cast<std::uint16_t>(portNumber), &address) != TcpSocket::Resolve::Ok) {
        socket.close();
        return Result::Unresolvable;
    }

    switch (socket.startConnect(address)) {
    case TcpSocket::ConnectStart::Connected:
        return Result::Success;
    case TcpSocket::ConnectStart::Failed:
        socket.close();
        return Result::ConnectFailed;
    case TcpSocket::ConnectStart::InProgress:
        break;
    }

    const TimeValue start = TimeValue::now();
    switch (socket.waitWritable(milliseconds(timeout))) {
    case TcpSocket::Wait::Failed:
        socket.close();
        return Result::NoSocket;
    case TcpSocket::Wait::TimedOut:
        socket.close();
        return Result::ConnectTimedOut;
    case TcpSocket::Wait::NotReady:
    case TcpSocket::Wait::Ready:
        break;
    }
    // A refused connection also shows as writable here; the socket's pending
    // error tells the two apart.
    if (socket.pendingError() != 0) {
        socket.close();
        return Result::ConnectFailed;
    }
    const TimeValue passed = TimeValue::now() - start;
    if (!(passed < timeout)) {
        socket.close();
        return Result::TimeBudgetUsed;
    }
    timeout = timeout - passed;
    return Result::Success;
}

bool isHttpStatusOk(const std::string& header)
{
    const std::size_t lineEnd = header.find('\n');
    const std::size_t found = header.find("200 OK");
    return found != std::string::npos && (lineEnd == std::string::npos || found + 6 <= lineEnd);
}

std::optional<std::uint64_t> parseContentLength(const std::string& header)
{
    static const char name[] = "Content-Length:";
    std::size_t pos = header.find(name);
    if (pos == std::string::npos)
        return std::nullopt;
    pos += sizeof(name) - 1;
    // "Content-Length: %d": blanks, then the number (a sign is no length).
    while (pos < header.size() && isBlank(header[pos]))
        ++pos;
    if (pos < header.size() && header[pos] == '+')
        ++pos;
    const std::size_t digits = pos;
    std::uint64_t value = 0;
    constexpr std::uint64_t kLimit = std::uint64_t(1) << 62;
    while (pos < header.size() && isDigit(header[pos])) {
        // Anything this large is above every cap; stop before overflowing.
        if (value < kLimit)
            value = value * 10 + static_cast<std::uint64_t>(header[pos] - '0');
        ++pos;
    }
    if (pos == digits)
        return std::nullopt;
    return value;
}

std::string urlFileName(const std::string& url)
{
    const std::size_t slash = url.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return url.substr(slash + 1);
}

void toBackslashPath(std::string& path)
{
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
}

int httpGet(const std::string& url, std::string& body, bool counting, const StatusCallback& progress,
            TimeValue budget, std::size_t maxBody, UpdaterState& state, const HttpTimings& timings)
{
    body.clear();
    UrlParts parts;
    if (!splitUrl(url, &parts))
        return Result::Unresolvable;

    std::string request = "GET " + parts.path + " HTTP/1.1\r\nAccept: */*\r\nHost: " + parts.host;
    request += counting ? "\r\nAccept-Encoding: gzip\r\nConnection: Close\r\n\r\n"
                        : "\r\nConnection: Close\r\n\r\n";

    TcpSocket socket; // closed at every end of the request
    TimeValue connectTime = TimeValue::fromMilliseconds(timings.connect.count());
    const int connected = connectWithTimeout(parts.host, parts.port, connectTime, socket);
    if (connected != Result::Success)
        return connected;

    const ssize_t sent = socket.send(request.data(), request.size());
    if (sent < 0 || static_cast<std::size_t>(sent) != request.size())
        return Result::SendIncomplete;

    Exchange exchange(socket, state, timings);
    std::string header;
    const int headerCode = readHeader(socket, exchange, header);
    if (headerCode != Result::Success)
        return headerCode;

    const std::optional<std::uint64_t> announced = parseContentLength(header);
    if (!isHttpStatusOk(header))
        return Result::StatusNotOk;
    if (announced && *announced > maxBody)
        return Result::ReceiveFailed;

    return readBody(socket, exchange, body, counting, progress, budget, maxBody, announced, state);
}

} // namespace Updater
