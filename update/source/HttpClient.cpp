#include "HttpClient.h"

#include <cerrno>
#include <cstring>
#include <thread>

#include <netinet/in.h>

#include "HttpReplyHeader.h"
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

// The one deadline of a request, from its start to its last byte.
class Deadline {
public:
    explicit Deadline(const TimeValue& budget)
        : m_end(TimeValue::now().toMilliseconds() + budget.seconds * 1000 + (budget.microseconds + 999) / 1000)
    {
    }

    // Milliseconds left, 0 once it has passed.
    int left() const
    {
        const std::int64_t ms = m_end - TimeValue::now().toMilliseconds();
        if (ms <= 0)
            return 0;
        return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
    }

private:
    std::int64_t m_end;
};

// The outcome of one wait for data, shared by the header and the body.
enum class DataWait { Data, Idle, Result };

class Exchange {
public:
    Exchange(TcpSocket& socket, const std::atomic<bool>* cancel, const HttpTimings& timings,
             const Deadline& deadline)
        : m_socket(socket), m_cancel(cancel), m_timings(timings), m_deadline(deadline) {}

    // One turn of the receive loop up to the wait: the cancel flag, the idle
    // limit, the deadline, then one data wait (never past the deadline).
    DataWait waitForData(int& code)
    {
        if (m_cancel && m_cancel->load()) {
            code = Result::Cancelled;
            return DataWait::Result;
        }
        if (m_idleWaits > m_timings.idleWaitsTolerated) {
            code = Result::TooManyIdleWaits;
            return DataWait::Result;
        }
        const int left = m_deadline.left();
        if (left <= 0) {
            code = Result::TimeBudgetUsed;
            return DataWait::Result;
        }
        const int full = static_cast<int>(m_timings.dataWait.count());
        const int wait = left < full ? left : full;
        switch (m_socket.waitReadable(wait)) {
        case TcpSocket::Wait::Failed:
            code = Result::Unresolvable;
            return DataWait::Result;
        case TcpSocket::Wait::NotReady:
            code = Result::NotAmongReady;
            return DataWait::Result;
        case TcpSocket::Wait::TimedOut:
            // A wait cut short by the deadline is no idle wait: the next
            // turn ends the request with 7.
            if (wait == full) {
                ++m_idleWaits;
                std::this_thread::yield();
            }
            return DataWait::Idle;
        case TcpSocket::Wait::Ready:
            break;
        }
        return DataWait::Data;
    }

private:
    TcpSocket& m_socket;
    const std::atomic<bool>* m_cancel;
    const HttpTimings& m_timings;
    const Deadline& m_deadline;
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
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || !wouldBlock())
            return Result::ReceiveFailed; // closed or failed before the blank line
        int code = 0;
        if (exchange.waitForData(code) == DataWait::Result)
            return code;
    }
    return Result::Success;
}

int readBody(TcpSocket& socket, Exchange& exchange, HttpBodySink& sink, const StatusCallback& progress,
             std::uint64_t announced)
{
    std::uint64_t received = 0;
    int lastPercent = 0;
    char buffer[kReceiveSize];
    for (;;) {
        int code = 0;
        const DataWait wait = exchange.waitForData(code);
        if (wait == DataWait::Result)
            return code;
        if (wait == DataWait::Idle)
            continue;

        const ssize_t got = socket.receive(buffer, sizeof(buffer));
        if (got < 0) {
            if (wouldBlock() || errno == EINTR)
                continue; // readiness without data: wait again
            return Result::ReceiveFailed;
        }
        if (got == 0) {
            // The server closed: the body is complete, and must be whole.
            if (received != announced)
                return Result::LengthMismatch;
            return Result::Success;
        }
        if (received + static_cast<std::uint64_t>(got) > announced)
            return Result::LengthMismatch; // more than announced: refused at once
        if (!sink.append(buffer, static_cast<std::size_t>(got)))
            return Result::LocalFileFailed;
        received += static_cast<std::uint64_t>(got);

        // Length 0: no progress. The percent never passes 100 (the body is
        // never longer than announced), so it fits its 8 bits.
        if (announced > 0) {
            const double share = static_cast<double>(received) / static_cast<double>(announced) * 100.0;
            const int percent = static_cast<int>(share);
            if (percent > lastPercent + 1) {
                lastPercent = percent;
                if (progress)
                    progress(progressWord(percent));
            }
        }
    }
}

// A body kept in memory, up to a cap.
class StringSink : public HttpBodySink {
public:
    StringSink(std::string& body, std::size_t maxBody) : m_body(body), m_maxBody(maxBody) {}

    int begin(std::uint64_t length) override
    {
        if (length > m_maxBody)
            return Result::ReceiveFailed;
        m_body.reserve(static_cast<std::size_t>(length));
        return Result::Success;
    }

    bool append(const char* data, std::size_t size) override
    {
        m_body.append(data, size);
        return true;
    }

private:
    std::string& m_body;
    std::size_t m_maxBody;
};

// A whole counted body lowers the downloads still to come by one.
int countDownload(int code, bool counting, UpdaterState& state)
{
    if (code == Result::Success && counting && state.remainingDownloads >= 1)
        --state.remainingDownloads;
    return code;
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
    int status = 0;
    return readStatusLine(header, &status) && status == 200;
}

std::optional<std::uint64_t> parseContentLength(const std::string& header)
{
    // The status line is not this function's concern: read the fields as
    // those of a successful reply.
    std::size_t lineEnd = header.find('\n');
    lineEnd = lineEnd == std::string::npos ? header.size() : lineEnd + 1;
    ReplyHeader reply;
    if (readReplyHeader("HTTP/1.1 200 OK\r\n" + header.substr(lineEnd), &reply) != ReplyHeaderProblem::None)
        return std::nullopt;
    return reply.contentLength;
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

int httpGet(const std::string& url, HttpBodySink& sink, bool counting, const StatusCallback& progress,
            TimeValue budget, const std::atomic<bool>* cancel, const HttpTimings& timings, HttpReplySeen* seen)
{
    const Deadline deadline(budget);
    UrlParts parts;
    if (!splitUrl(url, &parts))
        return Result::Unresolvable;

    std::string request = "GET " + parts.path + " HTTP/1.1\r\nAccept: */*\r\nHost: " + parts.host;
    request += counting ? "\r\nAccept-Encoding: gzip\r\nConnection: Close\r\n\r\n"
                        : "\r\nConnection: Close\r\n\r\n";

    TcpSocket socket; // closed at every end of the request
    // The connection's own wait, but never past the deadline.
    const std::int64_t connectMs = timings.connect.count();
    const std::int64_t left = deadline.left();
    const bool deadlineFirst = left < connectMs;
    TimeValue connectTime = TimeValue::fromMilliseconds(deadlineFirst ? left : connectMs);
    const int connected = connectWithTimeout(parts.host, parts.port, connectTime, socket);
    if (connected == Result::ConnectTimedOut && deadlineFirst)
        return Result::TimeBudgetUsed;
    if (connected != Result::Success)
        return connected;
    if (seen)
        seen->connected = true;

    const ssize_t sent = socket.send(request.data(), request.size());
    if (sent < 0 || static_cast<std::size_t>(sent) != request.size())
        return Result::SendIncomplete;

    Exchange exchange(socket, cancel, timings, deadline);
    std::string header;
    const int headerCode = readHeader(socket, exchange, header);
    if (seen)
        seen->header = header;
    if (headerCode != Result::Success)
        return headerCode;

    ReplyHeader reply;
    switch (readReplyHeader(header, &reply)) {
    case ReplyHeaderProblem::None:
        break;
    case ReplyHeaderProblem::StatusLine:
        return Result::StatusNotOk;
    case ReplyHeaderProblem::LengthMissing:
    case ReplyHeaderProblem::LengthMalformed:
    case ReplyHeaderProblem::LengthsDisagree:
        return Result::LengthMismatch;
    }
    const int taken = sink.begin(reply.contentLength);
    if (taken != Result::Success)
        return taken;
    return readBody(socket, exchange, sink, progress, reply.contentLength);
}

int httpGet(const std::string& url, HttpBodySink& sink, bool counting, const StatusCallback& progress,
            TimeValue budget, UpdaterState& state, const HttpTimings& timings)
{
    return countDownload(httpGet(url, sink, counting, progress, budget, &state.cancel, timings, nullptr), counting,
                         state);
}

int httpGet(const std::string& url, std::string& body, bool counting, const StatusCallback& progress,
            TimeValue budget, std::size_t maxBody, const std::atomic<bool>* cancel, const HttpTimings& timings,
            HttpReplySeen* seen)
{
    body.clear();
    StringSink sink(body, maxBody);
    const int code = httpGet(url, sink, counting, progress, budget, cancel, timings, seen);
    if (code != Result::Success)
        body.clear();
    return code;
}

int httpGet(const std::string& url, std::string& body, bool counting, const StatusCallback& progress,
            TimeValue budget, std::size_t maxBody, UpdaterState& state, const HttpTimings& timings)
{
    return countDownload(httpGet(url, body, counting, progress, budget, maxBody, &state.cancel, timings, nullptr),
                         counting, state);
}

} // namespace Updater
