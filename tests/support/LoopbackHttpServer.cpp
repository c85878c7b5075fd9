/*
 * Answers HTTP requests on a loopback port with replies that a test has set beforehand. One thread
 * accepts connections and hands each to a thread of its own, which reads a request, looks up a
 * reply by path, sends it at the pace the reply asks for and closes. m_lock guards what these
 * threads share with the test: the replies, the recorded requests, the thread list and the count
 * of finished connections. Waits are cut into polls of at most 20 ms so that a set m_stop is soon
 * noticed.
 */
#include "LoopbackHttpServer.h"

#include <cerrno>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::ok(std::string body)
{
    Reply r;
    r.body = std::move(body);
    return r;
}

LoopbackHttpServer::Reply LoopbackHttpServer::Reply::withStatus(std::string status, std::string body)
{
    Reply r;
    r.status = std::move(status);
    r.body = std::move(body);
    return r;
}

// The pieces go out exactly as given, so they must include the status line and headers themselves.
// An empty list makes serve fall back to the ordinary status and body.
LoopbackHttpServer::Reply LoopbackHttpServer::Reply::scripted(std::vector<Piece> pieces, Ms holdBeforeClose)
{
    Reply r;
    r.script = std::move(pieces);
    r.holdBeforeClose = holdBeforeClose;
    return r;
}

LoopbackHttpServer::LoopbackHttpServer()
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw std::runtime_error("test server: no socket");
    const int one = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below reads back which one.
    address.sin_port = 0;
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) < 0
        || ::listen(m_listenFd, 16) < 0) {
        ::close(m_listenFd);
        // The destructor does not run when a constructor throws, hence the close just before.
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    socklen_t size = sizeof(address);
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    // Started last, as the thread uses m_listenFd at once.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_stop.store(true);
    // Joined before the list is taken: afterwards nothing can add another connection thread.
    m_acceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The threads are joined outside the lock, because serve takes m_lock again before it
        // ends; joining under it would deadlock.
        connections.swap(m_connections);
    }
    for (std::thread& t : connections)
        t.join();
    ::close(m_listenFd);
}

std::string LoopbackHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHttpServer::setReply(const std::string& path, Reply reply)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_replies[path] = std::move(reply);
}

// Queued replies are used up one per request, in order, and go before the lasting one of setReply.
void LoopbackHttpServer::queueReply(const std::string& path, Reply reply)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_queued[path].push_back(std::move(reply));
}

std::vector<std::string> LoopbackHttpServer::requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

// Counts connections finished since the server started, not since this call; false when the limit
// passes first.
bool LoopbackHttpServer::waitForConnections(int count, Ms limit)
{
    std::unique_lock<std::mutex> guard(m_lock);
    return m_served.wait_for(guard, limit, [&] { return m_servedCount >= count; });
}

void LoopbackHttpServer::acceptLoop()
{
    while (!m_stop.load()) {
        pollfd p {m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> guard(m_lock);
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

// Sleeps, but gives up early when the server stops or the client has gone.
bool LoopbackHttpServer::pause(int fd, Ms duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    for (;;) {
        if (m_stop.load())
            return false;
        const auto left = std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 20))) > 0) {
            char byte;
            // Zero bytes means the client has closed its side. A byte that did arrive is read and
            // dropped, and the wait goes on.
            const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return false;
        }
    }
}

bool LoopbackHttpServer::sendAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
        // end the whole test process.
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void LoopbackHttpServer::serve(int fd)
{
    // The request: up to its blank line (a GET has no body).
    std::string request;
    // The whole text is searched each time, so a blank line split between two reads is still
    // found.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !m_stop.load()) {
        pollfd p {fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char buffer[1024];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        request.append(buffer, static_cast<std::size_t>(n));
    }

    std::string path;
    // "GET /a.jpg HTTP/1.1" gives "/a.jpg", any query included; without two spaces the path stays
    // empty.
    const std::size_t space = request.find(' ');
    if (space != std::string::npos) {
        const std::size_t end = request.find(' ', space + 1);
        if (end != std::string::npos)
            path = request.substr(space + 1, end - space - 1);
    }

    Reply reply = Reply::withStatus("404 Not Found", "no such file");
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_requests.push_back(request);
        auto queued = m_queued.find(path);
        const auto found = m_replies.find(path);
        if (queued != m_queued.end() && !queued->second.empty()) {
            reply = std::move(queued->second.front());
            queued->second.erase(queued->second.begin());
        } else if (found != m_replies.end()) {
            // Copied, not moved, so that it can answer again and be sent without holding the lock.
            reply = found->second;
        }
    }

    bool alive = true;
    if (!reply.script.empty()) {
        for (const Piece& piece : reply.script) {
            // Once a pause or send fails, the remaining pieces are skipped.
            alive = alive && pause(fd, piece.pauseBefore) && sendAll(fd, piece.bytes);
        }
    } else {
        std::string header = "HTTP/1.1 " + reply.status + "\r\nServer: loopback-test\r\n";
        switch (reply.length) {
        case Reply::Length::Actual:
            header += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
            break;
        // The stated length may differ from the body's, to imitate a cut or overlong download.
        case Reply::Length::Given:
            header += "Content-Length: " + std::to_string(reply.givenLength) + "\r\n";
            break;
        case Reply::Length::NoNumber:
            header += "Content-Length: unknown\r\n";
            break;
        case Reply::Length::Omitted:
            break;
        }
        header += "Connection: close\r\n\r\n";
        alive = sendAll(fd, header) && pause(fd, reply.silenceAfterHeader);
        if (reply.dripBytes == 0) {
            alive = alive && sendAll(fd, reply.body);
        } else {
            // A body of 10 bytes with dripBytes 4 goes out as 4, 4 and 2, with a pause before the
            // second and third. Zero would never advance, so it means all at once above.
            for (std::size_t at = 0; alive && at < reply.body.size(); at += reply.dripBytes) {
                if (at > 0)
                    alive = pause(fd, reply.dripPause);
                alive = alive && sendAll(fd, reply.body.substr(at, reply.dripBytes));
            }
        }
    }
    if (alive)
        pause(fd, reply.holdBeforeClose);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);

    // Counted only after the close, so whoever waitForConnections wakes finds the request recorded
    // and the connection shut.
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_servedCount;
    m_served.notify_all();
}
