#pragma once

// An IPv4 stream socket in non-blocking mode, the one socket layer of the
// updater and of the main program's update check. Connection and data waits
// go through poll(); sends never raise SIGPIPE. One socket is used by one
// thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

struct sockaddr_in;

namespace Platform {

class TcpSocket {
public:
    enum class Resolve { Ok, Unresolvable };
    enum class ConnectStart { Connected, InProgress, Failed };
    enum class Wait { Ready, TimedOut, Failed, NotReady };

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // An IPv4 address for `host`: a text of digits and dots is read as a
    // dotted address; any other text is resolved by name (IPv4 answers
    // only) and the first answer is taken.
    static Resolve resolve(const std::string& host, std::uint16_t port, sockaddr_in* address);

    // Creates the socket and puts it in non-blocking mode. False when either
    // step fails (nothing stays open).
    bool open();
    bool isOpen() const { return m_fd >= 0; }
    void close();

    // Starts the connection; InProgress means: wait for writability.
    ConnectStart startConnect(const sockaddr_in& address);

    // Waits for the socket to become writable (connection wait) or readable
    // (data wait), at most `timeoutMs` milliseconds. NotReady: poll answered
    // but without the event asked for or a hang-up or error.
    Wait waitWritable(int timeoutMs);
    Wait waitReadable(int timeoutMs);

    // The socket's pending error (SO_ERROR), or errno when it cannot be read.
    int pendingError() const;

    // send() with MSG_NOSIGNAL; the number of bytes sent or -1.
    ssize_t send(const char* data, std::size_t size);

    // recv(); -1 with errno EAGAIN/EWOULDBLOCK when no data waits.
    ssize_t receive(char* data, std::size_t size);

private:
    Wait waitFor(short events, int timeoutMs);

    int m_fd = -1;
};

} // namespace Platform
