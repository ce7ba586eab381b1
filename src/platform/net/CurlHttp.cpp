// The HTTP transport on libcurl's multi interface, run on a network thread and handed over to the main
// thread once a frame. Host names are resolved by libcurl's threaded resolver, so one slow lookup holds up
// no other transfer, and no step of the main thread waits on the network.
// It is one file because the network thread, its queue of waiting transfers and the hand-over to the main
// thread share one lock and one set of transfer records; split, each half would have to know the other's
// internals.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/net/Http.h"

namespace platform {

// A transfer has two sides. The wire side belongs to the network thread from the moment the transfer is
// queued until it is published as finished; the main thread reads it only after taking it from the finished
// list, under the client's lock. The rest is the main thread's: what callers see.
struct HttpRequest::Transfer {
    struct Wire {
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        std::vector<std::uint8_t> body;
        std::size_t maxBodyBytes = 0;
        bool cutAtCap = false;
        bool overCap = false;  // refused: the transfer fails
        bool cut = false;      // cut at the cap: the transfer ends as its status says
        HttpOutcome outcome = HttpOutcome::Pending;
        long status = 0;
        std::string statusLine;
        std::string error;
        char errorBuffer[CURL_ERROR_SIZE] = {};

        void ReleaseHandles(CURLM* multi) {
            if (easy) {
                if (multi) curl_multi_remove_handle(multi, easy);
                curl_easy_cleanup(easy);
                easy = nullptr;
            }
            if (headerList) {
                curl_slist_free_all(headerList);
                headerList = nullptr;
            }
        }
        void Fail(std::string reason) {
            outcome = HttpOutcome::ConnectionFailed;
            error = std::move(reason);
        }
    } wire;

    bool sent = false;
    bool done = false;
    HttpOutcome outcome = HttpOutcome::Pending;
    long status = 0;
    std::string error;
    std::vector<std::uint8_t> body;

    void Fail(std::string reason) {
        done = true;
        outcome = HttpOutcome::ConnectionFailed;
        error = std::move(reason);
    }
    // Takes over what the network thread found.
    void Deliver() {
        done = true;
        outcome = wire.outcome;
        status = wire.status;
        error = std::move(wire.error);
        body = std::move(wire.body);
    }
};

namespace {
using TransferList = std::vector<std::shared_ptr<HttpRequest::Transfer>>;
}  // namespace

// The transfers run on a network thread of the client's own, which sleeps in the transport's poll until a
// socket, a timer or the main thread wakes it. The main thread queues starts and cancels, and once a frame
// takes the finished transfers over, so a frame pays neither for receiving bodies nor for waiting.
struct HttpClient::Core {
    // Main thread only: sent and not yet delivered.
    TransferList active;

    // Shared with the network thread, under `mutex`.
    std::mutex mutex;
    std::condition_variable finishedSignal;
    TransferList toStart, toCancel, finished;
    bool stopping = false;

    // Read by the network thread whenever it starts waiting transfers.
    std::atomic<int> maxInFlight = 6;

    // The network thread's own (the main thread only wakes it, which the transport allows from any thread).
    CURLM* multi = nullptr;
    TransferList running;
    TransferList waiting;  // queued, in order, until a running transfer ends
    std::thread worker;

    Core() {
        static std::once_flag globalInit;
        std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        if (!ResolvesNamesInThread())
            Log::Warning(
                "This libcurl resolves host names on the calling thread; a slow lookup stalls other "
                "transfers");
        // Started with the client, so the frame that sends the first request does not pay for a thread.
        worker = std::thread([this] { Run(); });
    }
    ~Core() {
        if (worker.joinable()) {
            {
                std::lock_guard lock(mutex);
                stopping = true;
            }
            curl_multi_wakeup(multi);
            worker.join();
        }
        // Never handed to the transport: queued in the last moments.
        for (auto& transfer : toStart) transfer->wire.ReleaseHandles(nullptr);
        for (auto& transfer : active) transfer->Fail("Request cancelled");
        if (multi) curl_multi_cleanup(multi);
    }

    void Queue(std::shared_ptr<HttpRequest::Transfer> transfer) {
        {
            std::lock_guard lock(mutex);
            toStart.push_back(transfer);
        }
        active.push_back(std::move(transfer));
        curl_multi_wakeup(multi);
    }

    void Cancel(HttpRequest::Transfer& transfer) {
        auto it = std::find_if(active.begin(), active.end(), [&](auto& t) { return t.get() == &transfer; });
        if (it == active.end()) return;
        {
            std::lock_guard lock(mutex);
            toCancel.push_back(*it);
        }
        active.erase(it);
        transfer.Fail("Request cancelled");
        curl_multi_wakeup(multi);
    }

    // Hands finished transfers to their requests; those cancelled meanwhile are dropped.
    void Deliver() {
        TransferList done;
        {
            std::lock_guard lock(mutex);
            if (finished.empty()) return;
            done.swap(finished);
        }
        for (auto& transfer : done) {
            auto it = std::find(active.begin(), active.end(), transfer);
            if (it == active.end()) continue;
            transfer->Deliver();
            active.erase(it);
        }
    }

    void WaitForFinished(int maxMilliseconds) {
        std::unique_lock lock(mutex);
        finishedSignal.wait_for(lock, std::chrono::milliseconds(maxMilliseconds),
                                [this] { return !finished.empty(); });
    }

    // The network thread.
    void Run() {
        for (;;) {
            TransferList starts, cancels;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                starts.swap(toStart);
                cancels.swap(toCancel);
            }
            TransferList ended;
            waiting.insert(waiting.end(), starts.begin(), starts.end());
            for (auto& transfer : cancels) {
                if (auto it = std::find(running.begin(), running.end(), transfer); it != running.end()) {
                    transfer->wire.ReleaseHandles(multi);
                    running.erase(it);
                } else if (auto queued = std::find(waiting.begin(), waiting.end(), transfer);
                           queued != waiting.end()) {
                    transfer->wire.ReleaseHandles(nullptr);
                    waiting.erase(queued);
                }
                // Otherwise already finished; its delivery is dropped.
            }
            StartWaiting(ended);
            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                HttpRequest::Transfer* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                auto it = std::find_if(running.begin(), running.end(),
                                       [transfer](auto& t) { return t.get() == transfer; });
                if (it == running.end()) continue;
                Finish(*transfer, message->data.result);
                ended.push_back(*it);
                running.erase(it);
            }
            if (!ended.empty()) {
                {
                    std::lock_guard lock(mutex);
                    finished.insert(finished.end(), ended.begin(), ended.end());
                }
                finishedSignal.notify_all();
            }
            // A transfer that ended made room: the next waiting ones start at once, not after a poll.
            if (!waiting.empty() && static_cast<int>(running.size()) < InFlightLimit()) continue;
            // Sleeps until a socket is ready, the transport's next timeout, or a wake-up from the main
            // thread.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        for (auto& transfer : running) transfer->wire.ReleaseHandles(multi);
        running.clear();
        for (auto& transfer : waiting) transfer->wire.ReleaseHandles(nullptr);
        waiting.clear();
    }

    int InFlightLimit() const { return std::max(1, maxInFlight.load(std::memory_order_relaxed)); }

    // Hands waiting transfers to the transport, oldest first, while there is room.
    void StartWaiting(TransferList& ended) {
        while (!waiting.empty() && static_cast<int>(running.size()) < InFlightLimit()) {
            auto transfer = std::move(waiting.front());
            waiting.erase(waiting.begin());
            if (curl_multi_add_handle(multi, transfer->wire.easy) == CURLM_OK) {
                running.push_back(std::move(transfer));
            } else {
                transfer->wire.ReleaseHandles(nullptr);
                transfer->wire.Fail("Could not start the transfer");
                ended.push_back(std::move(transfer));
            }
        }
    }

    void Finish(HttpRequest::Transfer& transfer, CURLcode code) {
        auto& wire = transfer.wire;
        curl_easy_getinfo(wire.easy, CURLINFO_RESPONSE_CODE, &wire.status);
        // A body refused by our write callback fails the transfer whatever the transport reports.
        if (wire.overCap) {
            wire.Fail("Response larger than " + std::to_string(wire.maxBodyBytes) + " bytes");
        } else if (wire.cut && wire.status >= 400) {
            wire.outcome = HttpOutcome::HttpStatusError;
            wire.error = wire.statusLine.empty() ? "HTTP " + std::to_string(wire.status) : wire.statusLine;
        } else if (wire.cut) {
            wire.outcome = HttpOutcome::Success;
        } else if (code == CURLE_OK && wire.status >= 400) {
            wire.outcome = HttpOutcome::HttpStatusError;
            wire.error = wire.statusLine.empty() ? "HTTP " + std::to_string(wire.status) : wire.statusLine;
        } else if (code == CURLE_OK) {
            wire.outcome = HttpOutcome::Success;
        } else {
            wire.Fail(wire.errorBuffer[0] ? wire.errorBuffer : curl_easy_strerror(code));
        }
        wire.ReleaseHandles(multi);
    }
};

namespace {

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& wire = *static_cast<HttpRequest::Transfer::Wire*>(user);
    std::size_t bytes = size * count;
    if (wire.body.size() + bytes > wire.maxBodyBytes) {
        if (wire.cutAtCap) {
            // Keeps what fits and ends the transfer here; Finish then judges it by its status alone.
            const auto* first = reinterpret_cast<const std::uint8_t*>(data);
            wire.body.insert(wire.body.end(), first, first + (wire.maxBodyBytes - wire.body.size()));
            wire.cut = true;
            return 0;
        }
        // Counted here because the transport's own size limit does not see chunked bodies.
        wire.overCap = true;
        return 0;
    }
    if (wire.body.empty()) {
        // One allocation for a body of announced length (within the cap) instead of a chain of regrowths.
        curl_off_t announced = -1;
        if (curl_easy_getinfo(wire.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > 0)
            wire.body.reserve(std::min(static_cast<std::size_t>(announced), wire.maxBodyBytes));
    }
    const auto* first = reinterpret_cast<const std::uint8_t*>(data);
    wire.body.insert(wire.body.end(), first, first + bytes);
    return bytes;
}

std::size_t ReadHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
    auto& wire = *static_cast<HttpRequest::Transfer::Wire*>(user);
    std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    // Each response of a redirect chain starts with its own status line; the last one stays.
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
            line.remove_suffix(1);
        wire.statusLine = std::string(line);
    }
    return bytes;
}

long Milliseconds(double seconds) { return seconds <= 0 ? 0 : static_cast<long>(seconds * 1000 + 0.5); }

}  // namespace

HttpClient::HttpClient(HttpLimits limits) : limits_(std::move(limits)), core_(std::make_shared<Core>()) {
    core_->maxInFlight = limits_.maxTransfersInFlight;
}

HttpClient::~HttpClient() = default;

HttpClient& HttpClient::Install(Engine& engine, HttpLimits limits) {
    auto& client = engine.GetServices().Set(std::make_shared<HttpClient>(std::move(limits)));
    engine.AddFrameHook(FramePhase::BeginFrame, [](Engine& e) {
        if (auto* http = e.GetServices().Get<HttpClient>()) http->Pump();
    });
    return client;
}

bool HttpClient::ResolvesNamesInThread() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && (info->features & CURL_VERSION_ASYNCHDNS) != 0;
}

std::string HttpClient::TransportVersion() { return curl_version(); }

int HttpClient::ActiveTransfers() const { return static_cast<int>(core_->active.size()); }

void HttpClient::WaitForActivity(int maxMilliseconds) {
    if (core_->active.empty()) return;
    core_->WaitForFinished(maxMilliseconds);
}

void HttpClient::Start(HttpRequest& request) {
    auto& transfer = *request.transfer_;
    auto& wire = transfer.wire;
    transfer.sent = true;
    wire.maxBodyBytes = request.maxBodyBytes_ ? request.maxBodyBytes_ : limits_.maxBodyBytes;
    wire.cutAtCap = request.cutBodyAtCap_;
    CURL* easy = curl_easy_init();
    if (!easy) {
        transfer.Fail("Could not create a transfer");
        return;
    }
    wire.easy = easy;
    for (auto& [name, value] : request.headers_)
        wire.headerList = curl_slist_append(wire.headerList, (name + ": " + value).c_str());

    curl_easy_setopt(easy, CURLOPT_URL, request.url_.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(limits_.maxRedirects));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(limits_.connectTimeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, Milliseconds(limits_.totalTimeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits_.lowSpeedBytesPerSecond);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits_.lowSpeedSeconds);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits_.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, limits_.caFile.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Without this, ending a transfer whose name lookup is still running (a cancel, the connect timeout,
    // the client's shutdown) joins the resolver thread and so waits for the lookup; with it the resolver
    // thread is left to finish on its own.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &wire);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReadHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &wire);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, wire.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    if (wire.headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, wire.headerList);

    core_->Queue(request.transfer_);
}

void HttpClient::Pump() { core_->Deliver(); }

HttpRequest::HttpRequest(Engine& engine, std::string url)
    : HttpRequest(engine.GetServices().Get<HttpClient>(), std::move(url)) {}

HttpRequest::HttpRequest(HttpClient* client, std::string url)
    : client_(client), transfer_(std::make_shared<Transfer>()), url_(std::move(url)) {
    if (client_) clientCore_ = client_->core_;
}

HttpRequest::~HttpRequest() { Cancel(); }

bool HttpRequest::AddHeader(std::string name, std::string value) {
    // A token: visible ASCII without the separators of the header syntax.
    bool nameOk = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f &&
               std::string_view("\"(),/:;<=>?@[\\]{}").find(c) == std::string_view::npos;
    });
    if (!nameOk) {
        Log::Warning("A request header with a malformed name was not sent to " + url_);
        return false;
    }
    // Tabs are allowed inside a value; every other control character is not.
    bool valueOk = std::all_of(value.begin(), value.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return c == '\t' || (byte >= 0x20 && byte != 0x7f);
    });
    if (!valueOk) {
        Log::Warning("Header \"" + name + "\" not sent to " + url_ + ": its value holds a control character");
        return false;
    }
    headers_.emplace_back(std::move(name), std::move(value));
    return true;
}

WaitPoll HttpRequest::Send() {
    bool started = transfer_->sent || transfer_->done;
    if (!started) {
        if (clientCore_.expired())
            transfer_->Fail("No network service");
        else
            client_->Start(*this);
    }
    return WaitPoll(*this);
}

void HttpRequest::Cancel() {
    if (transfer_->done) return;
    if (auto core = std::static_pointer_cast<HttpClient::Core>(clientCore_.lock()))
        core->Cancel(*transfer_);
    else
        transfer_->Fail("Request cancelled");
}

bool HttpRequest::PollReady() { return transfer_->done; }
bool HttpRequest::IsDone() const { return transfer_->done; }
HttpOutcome HttpRequest::Outcome() const { return transfer_->outcome; }
long HttpRequest::StatusCode() const { return transfer_->status; }
const std::string& HttpRequest::ErrorText() const { return transfer_->error; }
const std::vector<std::uint8_t>& HttpRequest::BodyBytes() const { return transfer_->body; }
std::string HttpRequest::BodyText() const {
    return std::string(transfer_->body.begin(), transfer_->body.end());
}

}  // namespace platform
