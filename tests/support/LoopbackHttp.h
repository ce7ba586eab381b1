// Real HTTP servers on 127.0.0.1 for network tests: a cpp-httplib server (HTTP or HTTPS) for routes, and a
// raw socket server that keeps each request's head exactly as it arrived (header order) and can hold its
// answers. Also the helper that lets loopback transfers finish between headless frames.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Http.h"

namespace platform {
class Engine;
}

namespace testing_support {

class LoopbackServer {
  public:
    LoopbackServer();
    // HTTPS with the given PEM files.
    LoopbackServer(const std::string& certFile, const std::string& keyFile);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Register routes before Start.
    httplib::Server& Routes() { return *server_; }
    void Start();
    void Stop();
    int Port() const { return port_; }
    std::string Url(const std::string& path) const;
    // Requests answered so far, by path.
    int Hits(const std::string& path) const;

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool https_ = false;
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
};

class RawHttpServer {
  public:
    RawHttpServer();
    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path) const;
    // Every request gets this status and body (200 "ok" until changed).
    void SetResponse(int status, const std::string& reason, const std::string& body);
    // While held, answers wait until Release (or the server stops).
    void Hold();
    void Release();
    // Lets one held answer go out and keeps holding the rest.
    void ReleaseOne();
    int RequestCount() const;
    // Request heads (request line and header lines, "\r\n" separated) in arrival order.
    std::vector<std::string> Requests() const;

  private:
    void AcceptLoop();
    void Serve(int fd);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread acceptThread_;
    std::vector<std::thread> connections_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    int releaseTokens_ = 0;
    std::string response_;
    std::vector<std::string> requests_;
};

// Installs the HttpClient with these limits and, at the end of every frame with a transfer in flight, waits
// up to maxWaitMilliseconds for network activity, so loopback transfers finish within a few frames of game
// time even on a busy machine. Tests that hold answers for long pass a short wait.
platform::HttpClient& InstallLoopbackHttp(platform::Engine& engine, platform::HttpLimits limits = {},
                                          int maxWaitMilliseconds = 20);

// Generates a test authority and a server certificate for 127.0.0.1 with the openssl program; false when
// openssl is missing or fails. Files: ca.pem, server.pem, server.key in folder.
bool MakeTestCertificates(const std::string& folder);

}  // namespace testing_support
