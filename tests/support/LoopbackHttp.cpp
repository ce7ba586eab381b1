/*
 * Runs two kinds of loopback server on background threads, while the client under test is driven
 * by engine frames. One wraps cpp-httplib and notes request paths; the other speaks HTTP over
 * plain sockets, with one accept thread and one thread per connection. Each server guards what its
 * threads share with the test by a mutex, and stops and joins its threads on destruction.
 */
#include "support/LoopbackHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "platform/core/Engine.h"

namespace testing_support {

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}

LoopbackServer::LoopbackServer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), https_(true) {}

LoopbackServer::~LoopbackServer() { Stop(); }

void LoopbackServer::Start() {
    // The logger runs on the server's threads, so paths_ is written under the mutex that Hits
    // takes.
    server_->set_logger([this](const httplib::Request& request, const httplib::Response&) {
        std::lock_guard lock(mutex_);
        paths_.push_back(request.path);
    });
    // Binding happens before the thread starts, so the port is known by the time Url can be used;
    // the wait below then holds Start back until the server is running.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("could not bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::Stop() {
    // Makes Stop harmless before Start or when called twice, as happens when a test stops the
    // server and the destructor follows.
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string LoopbackServer::Url(const std::string& path) const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

int LoopbackServer::Hits(const std::string& path) const {
    std::lock_guard lock(mutex_);
    int hits = 0;
    for (auto& p : paths_) hits += p == path;
    return hits;
}

RawHttpServer::RawHttpServer() {
    // The answer is in place before the accept thread exists, so the first request already finds
    // one.
    SetResponse(200, "OK", "ok");
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the system picks a free one, which getsockname then reports.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0)
        throw std::runtime_error("could not listen on a loopback port");
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

RawHttpServer::~RawHttpServer() {
    // Set before Release, so a woken connection sees the stop even if held_ changes again.
    stopping_ = true;
    Release();
    // Only the accept thread adds to connections_, without a lock, so it must end before the list
    // is walked.
    acceptThread_.join();
    for (auto& connection : connections_) connection.join();
    ::close(listenFd_);
}

std::string RawHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void RawHttpServer::SetResponse(int status, const std::string& reason, const std::string& body) {
    std::lock_guard lock(mutex_);
    // Content-Length is the body's size in bytes, and the blank line ends the head.
    response_ = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void RawHttpServer::Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void RawHttpServer::Release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    released_.notify_all();
}

void RawHttpServer::ReleaseOne() {
    {
        std::lock_guard lock(mutex_);
        // Tokens add up: two calls let two held answers go. One given while nothing is held stays
        // for the next Hold.
        ++releaseTokens_;
    }
    released_.notify_all();
}

int RawHttpServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(requests_.size());
}

std::vector<std::string> RawHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void RawHttpServer::AcceptLoop() {
    while (!stopping_) {
        pollfd waiting{listenFd_, POLLIN, 0};
        // The 20 ms limit lets the loop notice stopping_ without a new connection arriving.
        if (::poll(&waiting, 1, 20) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

void RawHttpServer::Serve(int fd) {
    std::string head;
    char buffer[4096];
    // Reads until the blank line that ends the head, 64 KiB, a closed connection or a stop; a
    // request body is not waited for.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stopping_) {
        pollfd waiting{fd, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0) continue;
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<size_t>(got));
    }
    std::string response;
    {
        std::unique_lock lock(mutex_);
        // Recorded before the wait, so a test can see a held request through RequestCount before
        // letting it go.
        requests_.push_back(head.substr(0, head.find("\r\n\r\n")));
        released_.wait(lock, [this] { return !held_ || stopping_ || releaseTokens_ > 0; });
        // With one token and two waiters, the first takes it down to 0 and the second finds its
        // condition false and sleeps on.
        if (held_ && releaseTokens_ > 0) --releaseTokens_;
        // Copied after the wait, so a SetResponse made during the hold also changes the held
        // answers. Sending then happens without the lock.
        response = response_;
    }
    ::send(fd, response.data(), response.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

platform::HttpClient& InstallLoopbackHttp(platform::Engine& engine, platform::HttpLimits limits,
                                          int maxWaitMilliseconds) {
    auto& client = platform::HttpClient::Install(engine, std::move(limits));
    engine.AddFrameHook(platform::FramePhase::EndFrame, [maxWaitMilliseconds](platform::Engine& e) {
        // Looked up on each frame instead of captured, so the hook uses whichever client the
        // engine has then.
        if (auto* http = e.GetServices().Get<platform::HttpClient>())
            if (http->ActiveTransfers() > 0) http->WaitForActivity(maxWaitMilliseconds);
    });
    return client;
}

bool MakeTestCertificates(const std::string& folder) {
    std::string script =
        "cd '" + folder +
        "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
        "-subj /CN=CatStageTestCA >/dev/null 2>&1 && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=127.0.0.1 "
        ">/dev/null 2>&1 && printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile san.ext >/dev/null 2>&1";
    return std::system(script.c_str()) == 0;
}

}  // namespace testing_support
