/*
 * Turns a host into an IPv4 address, then connects and moves bytes over the descriptor in m_fd,
 * which is -1 while nothing is open. The order is resolve(), open(), startConnect() and, after
 * InProgress, waitWritable() and then pendingError(), because a failed connection ends that wait
 * too. From then on send() and receive() make one transfer each, with the waits used in between.
 * Interrupted system calls are repeated here.
 */
#include "TcpSocket.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

namespace {

bool isDottedAddress(const std::string& host)
{
    if (host.empty())
        return false;
    for (char c : host) {
        if (!(c == '.' || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace

TcpSocket::~TcpSocket()
{
    close();
}

TcpSocket::Resolve TcpSocket::resolve(const std::string& host, std::uint16_t port, sockaddr_in* address)
{
    std::memset(address, 0, sizeof(*address));
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    // c_str() ends at the first zero byte, so a longer text would otherwise be resolved as just
    // its beginning.
    if (host.empty() || host.find('\0') != std::string::npos)
        return Resolve::Unresolvable;
    if (isDottedAddress(host)) {
        in_addr numeric {};
        // inet_aton takes the short forms ("127.1") that dotted addresses may use.
        if (inet_aton(host.c_str(), &numeric) == 0)
            return Resolve::Unresolvable;
        address->sin_addr = numeric;
        return Resolve::Ok;
    }
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &answer) != 0 || answer == nullptr)
        return Resolve::Unresolvable;
    bool found = false;
    for (addrinfo* a = answer; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            address->sin_addr = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr;
            found = true;
            break;
        }
    }
    freeaddrinfo(answer);
    return found ? Resolve::Ok : Resolve::Unresolvable;
}

bool TcpSocket::open()
{
    // A socket still open from an earlier use would leak once m_fd is overwritten.
    close();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    const int flags = fcntl(m_fd, F_GETFL, 0);
    if (flags < 0 || fcntl(m_fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        close();
        return false;
    }
    return true;
}

void TcpSocket::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Makes a second close() harmless, such as the destructor's: the old number may by then
        // belong to another file.
        m_fd = -1;
    }
}

TcpSocket::ConnectStart TcpSocket::startConnect(const sockaddr_in& address)
{
    int rc;
    do {
        rc = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } while (rc < 0 && errno == EINTR);
    if (rc == 0)
        return ConnectStart::Connected;
    return errno == EINPROGRESS ? ConnectStart::InProgress : ConnectStart::Failed;
}

TcpSocket::Wait TcpSocket::waitFor(short events, int timeoutMs)
{
    pollfd p {};
    p.fd = m_fd;
    p.events = events;
    int rc;
    do {
        // poll() takes a negative timeout as waiting without end; here it becomes a single look.
        rc = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0 || (p.revents & POLLNVAL))
        return Wait::Failed;
    if (rc == 0)
        return Wait::TimedOut;
    // poll() reports errors and hang-ups unasked. They count as Ready so that the caller's next
    // call finds the cause.
    if (p.revents & (events | POLLERR | POLLHUP))
        return Wait::Ready;
    return Wait::NotReady;
}

TcpSocket::Wait TcpSocket::waitWritable(int timeoutMs)
{
    return waitFor(POLLOUT, timeoutMs);
}

TcpSocket::Wait TcpSocket::waitReadable(int timeoutMs)
{
    return waitFor(POLLIN, timeoutMs);
}

int TcpSocket::pendingError() const
{
    int error = 0;
    socklen_t size = sizeof(error);
    // Reading SO_ERROR also clears it, so the result must be kept: a second call may return 0.
    if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
        return errno != 0 ? errno : EIO;
    return error;
}

ssize_t TcpSocket::send(const char* data, std::size_t size)
{
    ssize_t rc;
    do {
        // May take fewer than `size` bytes; the rest is the caller's to send.
        rc = ::send(m_fd, data, size, MSG_NOSIGNAL);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

ssize_t TcpSocket::receive(char* data, std::size_t size)
{
    ssize_t rc;
    do {
        // For a non-zero `size`, 0 means the peer has finished sending.
        rc = ::recv(m_fd, data, size, 0);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

} // namespace Platform
