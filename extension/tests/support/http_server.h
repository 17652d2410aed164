// Test support: a small HTTP server on 127.0.0.1 at an ephemeral port that records every
// request it receives and answers as its mode says.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tess::testing {

// The constructor binds a loopback listener and starts one thread in Serve, which accepts
// connections one at a time. Handle records each request head under mutex_, notifies recorded_,
// then answers as mode_ says, so a slow answer delays the next connection. The destructor sets
// stop_ and joins; the loops check stop_ between polls.
class LocalHttpServer {
public:
    enum class Mode {
        Ok,        // 200 with a short body
        Error500,  // 500 with a short body
        Slow,      // answers only after slowDelay (or never, when the server stops first)
        Flood,     // 200 announcing kFloodBytes of body, then sends it until the client goes
        Drip,      // sends a 200 head one byte every dripInterval, never finishing in time
    };

    // 100 << 20 = 104857600 bytes.
    static constexpr std::size_t kFloodBytes = 100u << 20;

    struct Request {
        std::string requestLine;  // e.g. "GET /path?query HTTP/1.1"
        std::string raw;          // request line and headers as received
        std::string Header(const std::string& name) const {
            // A leading CRLF keeps the request line from matching and names match
            // case-sensitively. If the header is last, raw has no CRLF after it, find gives npos
            // and substr takes the rest: "GET / HTTP/1.1\r\nHost: x" gives "x".
            const std::string key = "\r\n" + name + ": ";
            const std::size_t at = raw.find(key);
            if (at == std::string::npos) return {};
            const std::size_t from = at + key.size();
            return raw.substr(from, raw.find("\r\n", from) - from);
        }
        // The request target (path and query).
        std::string Target() const {
            // "GET /p?q HTTP/1.1" gives "/p?q"; a line with one space has b == a and gives empty.
            const std::size_t a = requestLine.find(' ');
            const std::size_t b = requestLine.rfind(' ');
            if (a == std::string::npos || b <= a) return {};
            return requestLine.substr(a + 1, b - a - 1);
        }
    };

    explicit LocalHttpServer(Mode mode = Mode::Ok, std::chrono::milliseconds slowDelay = std::chrono::seconds(5))
        : mode_(mode), slowDelay_(slowDelay) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr = Loopback(0);
        // On failure port_ stays 0, so Listening() is false, no thread starts and the destructor
        // closes nothing.
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 16) != 0) {
            ::close(listen_);
            listen_ = -1;
            return;
        }
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // The thread starts only after listen_ and port_ are set.
        thread_ = std::thread([this] { Serve(); });
    }

    ~LocalHttpServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool Listening() const { return port_ != 0; }
    uint16_t Port() const { return port_; }

    std::vector<Request> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::size_t RequestCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.size();
    }
    // Waits (bounded) until at least n requests were recorded.
    bool WaitForRequests(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate guards against spurious wakeups and a notify sent before the wait; false
        // means the limit passed with fewer than n.
        return recorded_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
    }

    // Flood: the body bytes the client took before it went, once the server stopped sending.
    bool WaitForFloodEnd(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        std::unique_lock<std::mutex> lock(mutex_);
        // floodEnded_ is only written under mutex_, so it is read under the same lock.
        return recorded_.wait_for(lock, limit, [&] { return floodEnded_; });
    }
    std::size_t FloodBytesSent() const { return floodSent_; }

    // A port on 127.0.0.1 on which nothing listens: connections to it are refused.
    static uint16_t RefusedPort() {
        // The port is bound, read and closed without listen, so nothing accepts on it; 0 is
        // returned if bind fails.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = Loopback(0);
        uint16_t port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            socklen_t len = sizeof addr;
            ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
            port = ntohs(addr.sin_port);
        }
        ::close(s);
        return port;
    }

private:
    // Once Serve has accepted 256 connections it returns, and later connections are never
    // accepted.
    static constexpr int kMaxConnections = 256;       // the accept loop ends after this many
    static constexpr std::size_t kMaxRequestBytes = 16384;
    static constexpr int kPollMs = 20;

    static sockaddr_in Loopback(uint16_t port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return addr;
    }

    bool WaitReadable(int fd, int ms) const {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }

    void Serve() {
        // served counts only successful accepts; a poll timeout loops again, so stop_ is seen
        // within kPollMs.
        for (int served = 0; served < kMaxConnections && !stop_;) {
            if (!WaitReadable(listen_, kPollMs)) continue;
            const int c = ::accept(listen_, nullptr, nullptr);
            if (c < 0) continue;
            ++served;
            Handle(c);
            ::close(c);
        }
    }

    void Handle(int c) {
        std::string raw;
        char buf[2048];
        // Read the head: up to the blank line, a size limit or about two seconds of silence.
        for (int idle = 0; raw.find("\r\n\r\n") == std::string::npos && raw.size() < kMaxRequestBytes && !stop_;) {
            if (!WaitReadable(c, kPollMs)) {
                if (++idle > 100) break;
                continue;
            }
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            raw.append(buf, static_cast<std::size_t>(n));
        }
        Request r;
        // Without a blank line find gives npos and the whole text read is kept; an empty
        // connection is still recorded.
        r.raw = raw.substr(0, raw.find("\r\n\r\n"));
        r.requestLine = raw.substr(0, raw.find("\r\n"));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The request is recorded before any answer, so WaitForRequests can return while Slow
            // is still waiting.
            requests_.push_back(r);
        }
        recorded_.notify_all();

        if (mode_ == Mode::Slow) {
            const auto until = std::chrono::steady_clock::now() + slowDelay_;
            while (!stop_ && std::chrono::steady_clock::now() < until) {
                // Ends early when the client gives up and closes.
                pollfd p{c, POLLIN, 0};
                // recv returning 0 means the client closed; other data is dropped and the wait
                // goes on.
                if (::poll(&p, 1, kPollMs) > 0 && ::recv(c, buf, sizeof buf, MSG_DONTWAIT) == 0) return;
            }
            if (stop_) return;
        }
        if (mode_ == Mode::Flood) {
            Flood(c);
            return;
        }
        if (mode_ == Mode::Drip) {
            // This head never reaches a blank line; each of its roughly 450 bytes is followed by a
            // slowDelay_ sleep, and a failed send ends it.
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Padding: " + std::string(400, 'x');
            for (char ch : head) {
                // MSG_NOSIGNAL makes a send to a closed client fail instead of raising SIGPIPE in
                // the test process.
                if (stop_ || ::send(c, &ch, 1, MSG_NOSIGNAL) != 1) return;
                std::this_thread::sleep_for(slowDelay_);
            }
            return;
        }
        // Ok and a finished Slow both answer 200.
        const char* status = mode_ == Mode::Error500 ? "500 Internal Server Error" : "200 OK";
        const std::string body = "recorded\n";
        // Content-Length is 9, the size of "recorded\n"; the send result is not checked.
        const std::string reply = std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    void Flood(int c) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                 std::to_string(kFloodBytes) + "\r\nConnection: close\r\n\r\n";
        ::send(c, head.data(), head.size(), MSG_NOSIGNAL);
        const std::string chunk(64 * 1024, 'z');
        std::size_t sent = 0;
        while (sent < kFloodBytes) {
            // send blocks once the client's buffers are full, so sent reflects what the client
            // took; a failed send (client gone) ends the loop.
            const ssize_t n = ::send(c, chunk.data(), std::min(chunk.size(), kFloodBytes - sent), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
            floodSent_ = sent;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // floodEnded_ is set under the lock before notifying, so a waiter cannot miss it.
            floodEnded_ = true;
        }
        recorded_.notify_all();
    }

    Mode mode_;
    std::chrono::milliseconds slowDelay_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Both are mutable so the const accessors can lock and wait.
    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::vector<Request> requests_;
    // Atomic because FloodBytesSent reads it while Flood is still sending.
    std::atomic<std::size_t> floodSent_{0};
    bool floodEnded_ = false;
};

}  // namespace tess::testing
