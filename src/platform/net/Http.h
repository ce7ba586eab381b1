// HTTP GET for routines: a request object that a routine awaits, and the engine service that runs every
// transfer on a network thread of its own and hands finished ones to the main thread once a frame, so the
// main thread neither waits on the network nor pays for receiving bodies.
//
//   HttpRequest request(engine, url);
//   request.AddHeader("referer", "Cat Stage Android");
//   co_await request.Send();
//   if (request.Outcome() != HttpOutcome::Success) Log::Info(request.ErrorText());
//
// Only http and https are spoken (redirects included, at most five), TLS peers are always verified, and the
// body is capped in our own write callback. At most a few transfers run at once; the others wait their turn
// in the order they were sent, so a long list of downloads never holds more than a few sockets. A request
// that is destroyed while in flight (or while waiting its turn) cancels its transfer, so a routine stopped
// mid-wait releases everything it held.
//
// Owns: transfers, limits, outcomes. Does not own: what callers do with bodies (a caller that wants a
// picture decodes the bytes itself, through DecodeUntrustedImage).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Routine.h"

namespace platform {

class Engine;

enum class HttpOutcome {
    Pending,           // not sent yet, or still in flight
    Success,           // a response with a status below 400
    ConnectionFailed,  // no response: name, connection, TLS, timeout, size cap, protocol refused
    HttpStatusError,   // the server answered with a status of 400 or more
};

// The timeouts of a transfer count from the moment it runs, not from a wait for its turn.
struct HttpLimits {
    double connectTimeoutSeconds = 10;
    double totalTimeoutSeconds = 30;
    // A transfer slower than this many bytes a second for lowSpeedSeconds is aborted: a server that sends
    // nothing for 15 s is given up before the 30 s in all.
    long lowSpeedBytesPerSecond = 1;
    long lowSpeedSeconds = 15;
    int maxRedirects = 5;
    std::size_t maxBodyBytes = 1 << 20;
    // Transfers running at once; further ones wait in order until one of these ends.
    int maxTransfersInFlight = 6;
    // A PEM bundle of trusted authorities to use instead of the system's (tests with their own CA).
    std::string caFile;
};

class HttpClient;

class HttpRequest : public Pollable {
  public:
    // Uses the engine's HttpClient service; without one, Send fails at once with a connection error.
    HttpRequest(Engine& engine, std::string url);
    HttpRequest(HttpClient* client, std::string url);
    ~HttpRequest() override;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // Headers go out in the order they are added, after the transport's own (Host, Accept). A name that is
    // not a plain token, or a value holding a control character (a CR LF would start a header of its own),
    // is refused with a warning and not sent; false then.
    bool AddHeader(std::string name, std::string value);
    // Replaces the client's limit for this request (a catalogue and an icon have different caps).
    void SetMaxBodyBytes(std::size_t bytes) { maxBodyBytes_ = bytes; }
    // For callers that drop the body: a longer body is cut at the cap and the transfer ends there, its
    // outcome that of the status, instead of failing as "Response larger than ...".
    void CutBodyAtCap() { cutBodyAtCap_ = true; }

    // Starts the transfer; co_await the result to wait until it has finished.
    WaitPoll Send();
    // Abandons a transfer in flight; the outcome becomes a connection failure.
    void Cancel();

    bool PollReady() override;
    bool IsDone() const;
    HttpOutcome Outcome() const;
    long StatusCode() const;
    // The status line for an HTTP error ("HTTP/1.1 404 Not Found"), the transport's reason for a connection
    // failure, empty on success.
    const std::string& ErrorText() const;
    const std::vector<std::uint8_t>& BodyBytes() const;
    std::string BodyText() const;

    const std::string& Url() const { return url_; }

    struct Transfer;  // the transport's state of one transfer

  private:
    std::weak_ptr<void> clientCore_;
    HttpClient* client_ = nullptr;
    std::shared_ptr<Transfer> transfer_;
    std::string url_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::size_t maxBodyBytes_ = 0;  // 0: the client's limit
    bool cutBodyAtCap_ = false;
    friend class HttpClient;
};

// Engine service: GetServices().Get<HttpClient>(). Install adds the per-frame pump.
class HttpClient {
  public:
    explicit HttpClient(HttpLimits limits = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sets the service up on the engine and pumps it at the start of every frame.
    static HttpClient& Install(Engine& engine, HttpLimits limits = {});

    const HttpLimits& Limits() const { return limits_; }

    // Hands every transfer finished since the last pump to its request (outcome, status, body); never waits.
    // Requests change only here, on the thread that pumps.
    void Pump();
    // Sent and not yet handed back: running or waiting their turn.
    int ActiveTransfers() const;
    // Blocks up to maxMilliseconds until a transfer has finished and waits for its pump (tools and tests,
    // never the frame).
    void WaitForActivity(int maxMilliseconds);

    // True when this transport resolves host names off the calling thread.
    static bool ResolvesNamesInThread();
    static std::string TransportVersion();

  private:
    friend class HttpRequest;
    struct Core;
    void Start(HttpRequest& request);
    HttpLimits limits_;
    std::shared_ptr<Core> core_;
};

}  // namespace platform
