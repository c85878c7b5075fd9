#pragma once

// A small HTTP server for tests, on 127.0.0.1 and an ephemeral port, that
// serves a map of paths and can misbehave on request: any status line, a
// Content-Length that lies or is missing, silence after the header, a slow
// drip, pauses between pieces, a connection closed mid-header. It records
// every request exactly as received. Each connection is served on a thread
// of its own; the destructor stops and joins them all.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttpServer {
public:
    using Ms = std::chrono::milliseconds;

    // One piece of a scripted reply: wait, then send the bytes.
    struct Piece {
        Ms pauseBefore {0};
        std::string bytes;
    };

    struct Reply {
        enum class Length { Actual, Given, Omitted, NoNumber };

        std::string status = "200 OK"; // after "HTTP/1.1 "
        std::string body;
        Length length = Length::Actual;
        std::uint64_t givenLength = 0;  // with Length::Given
        Ms silenceAfterHeader {0};
        std::size_t dripBytes = 0;      // > 0: the body goes out in pieces this big
        Ms dripPause {0};               // before each piece after the first
        std::vector<Piece> script;      // when not empty: sent instead of all the above
        Ms holdBeforeClose {0};         // silence before the server closes

        static Reply ok(std::string body);
        static Reply withStatus(std::string status, std::string body = std::string());
        static Reply scripted(std::vector<Piece> pieces, Ms holdBeforeClose = Ms(0));
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;

    // Paths not set get "404 Not Found".
    void setReply(const std::string& path, Reply reply);
    // One-time replies for `path`, used up in order (one a request) before
    // the standing reply of setReply: a server that fails a few times first.
    void queueReply(const std::string& path, Reply reply);

    // Every request received, byte for byte, in order of arrival.
    std::vector<std::string> requests() const;

    // Waits until `count` connections have been served and closed.
    bool waitForConnections(int count, Ms limit = Ms(10000));

private:
    void acceptLoop();
    void serve(int fd);
    bool pause(int fd, Ms duration);
    bool sendAll(int fd, const std::string& bytes);

    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop {false};
    std::thread m_acceptThread;

    mutable std::mutex m_lock;
    std::condition_variable m_served;
    std::map<std::string, Reply> m_replies;     // guarded by m_lock
    std::map<std::string, std::vector<Reply>> m_queued; // guarded by m_lock
    std::vector<std::string> m_requests;        // guarded by m_lock
    std::vector<std::thread> m_connections;     // guarded by m_lock
    int m_servedCount = 0;                      // guarded by m_lock
};
