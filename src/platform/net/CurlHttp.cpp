// The HTTP transport on libcurl's multi interface, pumped from the main thread. Host names are resolved by
// libcurl's threaded resolver, so no step here waits on the network.
#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/net/Http.h"
#include "platform/render/ImageStore.h"

namespace platform {

struct HttpRequest::Transfer {
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::vector<std::uint8_t> body;
    std::size_t maxBodyBytes = 0;
    std::size_t* receivedThisPump = nullptr;  // the client's count, shared by its transfers
    std::size_t receiveBudget = 0;
    bool paused = false;
    bool overCap = false;
    bool done = false;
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
        done = true;
        outcome = HttpOutcome::ConnectionFailed;
        error = std::move(reason);
    }
};

struct HttpClient::Core {
    CURLM* multi = nullptr;
    std::vector<std::shared_ptr<HttpRequest::Transfer>> active;
    std::size_t receivedThisPump = 0;
    std::size_t resumeFrom = 0;  // paused transfers resume in turn, so none waits behind the others

    Core() {
        static std::once_flag globalInit;
        std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        if (!ResolvesNamesInThread())
            Log::Warning(
                "This libcurl resolves host names on the calling thread; a slow lookup stalls frames");
    }
    ~Core() {
        for (auto& transfer : active) {
            transfer->ReleaseHandles(multi);
            transfer->Fail("Request cancelled");
        }
        active.clear();
        if (multi) curl_multi_cleanup(multi);
    }
    void Cancel(HttpRequest::Transfer& transfer) {
        auto it = std::find_if(active.begin(), active.end(), [&](auto& t) { return t.get() == &transfer; });
        if (it == active.end()) return;
        transfer.ReleaseHandles(multi);
        transfer.Fail("Request cancelled");
        active.erase(it);
    }
};

namespace {

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<HttpRequest::Transfer*>(user);
    std::size_t bytes = size * count;
    if (transfer.receiveBudget && *transfer.receivedThisPump >= transfer.receiveBudget) {
        // The transport keeps this piece and hands it over again once resumed.
        transfer.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (transfer.body.size() + bytes > transfer.maxBodyBytes) {
        // Counted here because the transport's own size limit does not see chunked bodies.
        transfer.overCap = true;
        return 0;
    }
    if (transfer.body.empty()) {
        // One allocation for a body of announced length (within the cap) instead of a chain of regrowths.
        curl_off_t announced = -1;
        if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
            announced > 0)
            transfer.body.reserve(std::min(static_cast<std::size_t>(announced), transfer.maxBodyBytes));
    }
    const auto* first = reinterpret_cast<const std::uint8_t*>(data);
    transfer.body.insert(transfer.body.end(), first, first + bytes);
    *transfer.receivedThisPump += bytes;
    return bytes;
}

std::size_t ReadHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<HttpRequest::Transfer*>(user);
    std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    // Each response of a redirect chain starts with its own status line; the last one stays.
    if (line.starts_with("HTTP/")) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
            line.remove_suffix(1);
        transfer.statusLine = std::string(line);
    }
    return bytes;
}

long Milliseconds(double seconds) { return seconds <= 0 ? 0 : static_cast<long>(seconds * 1000 + 0.5); }

}  // namespace

HttpClient::HttpClient(HttpLimits limits) : limits_(std::move(limits)), core_(std::make_shared<Core>()) {}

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
    curl_multi_poll(core_->multi, nullptr, 0, maxMilliseconds, nullptr);
}

void HttpClient::Start(HttpRequest& request) {
    auto& transfer = *request.transfer_;
    transfer.maxBodyBytes = request.maxBodyBytes_ ? request.maxBodyBytes_ : limits_.maxBodyBytes;
    transfer.receivedThisPump = &core_->receivedThisPump;
    transfer.receiveBudget = limits_.receiveBytesPerPump;
    CURL* easy = curl_easy_init();
    if (!easy) {
        transfer.Fail("Could not create a transfer");
        return;
    }
    transfer.easy = easy;
    for (auto& [name, value] : request.headers_)
        transfer.headerList = curl_slist_append(transfer.headerList, (name + ": " + value).c_str());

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
    // the client's shutdown) joins the resolver thread and so waits for the lookup on the calling thread;
    // with it the thread is left to finish on its own.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReadHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    if (transfer.headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headerList);

    if (curl_multi_add_handle(core_->multi, easy) != CURLM_OK) {
        transfer.ReleaseHandles(nullptr);
        transfer.Fail("Could not start the transfer");
        return;
    }
    core_->active.push_back(request.transfer_);
}

void HttpClient::Pump() {
    if (core_->active.empty()) return;
    core_->receivedThisPump = 0;
    std::size_t count = core_->active.size();
    std::size_t first = core_->resumeFrom++ % count;
    // Resuming hands a transfer's held piece over at once; the rest stay paused until the budget of this
    // pump is spent, so a frame touches only the transfers it has room for.
    for (std::size_t i = 0; i < count; ++i) {
        auto& transfer = *core_->active[(first + i) % count];
        if (!transfer.paused || transfer.done) continue;
        if (limits_.receiveBytesPerPump && core_->receivedThisPump >= limits_.receiveBytesPerPump) break;
        transfer.paused = false;
        curl_easy_pause(transfer.easy, CURLPAUSE_CONT);
    }
    int running = 0;
    curl_multi_perform(core_->multi, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(core_->multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        HttpRequest::Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (!transfer) continue;
        CURLcode code = message->data.result;
        curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &transfer->status);
        transfer->done = true;
        // A body refused by our write callback fails the transfer even when the transport reports the
        // response complete (a refusal while resuming a paused transfer reaches only curl_easy_pause).
        if (transfer->overCap) {
            transfer->Fail("Response larger than " + std::to_string(transfer->maxBodyBytes) + " bytes");
        } else if (code == CURLE_OK && transfer->status >= 400) {
            transfer->outcome = HttpOutcome::HttpStatusError;
            transfer->error = transfer->statusLine.empty() ? "HTTP " + std::to_string(transfer->status)
                                                           : transfer->statusLine;
        } else if (code == CURLE_OK) {
            transfer->outcome = HttpOutcome::Success;
        } else {
            transfer->Fail(transfer->errorBuffer[0] ? transfer->errorBuffer : curl_easy_strerror(code));
        }
        transfer->ReleaseHandles(core_->multi);
        std::erase_if(core_->active, [transfer](auto& t) { return t.get() == transfer; });
    }
}

HttpRequest::HttpRequest(Engine& engine, std::string url)
    : HttpRequest(engine.GetServices().Get<HttpClient>(), std::move(url)) {}

HttpRequest::HttpRequest(HttpClient* client, std::string url)
    : client_(client), transfer_(std::make_shared<Transfer>()), url_(std::move(url)) {
    if (client_) clientCore_ = client_->core_;
}

HttpRequest::~HttpRequest() { Cancel(); }

void HttpRequest::AddHeader(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
}

WaitPoll HttpRequest::Send() {
    bool started = transfer_->easy || transfer_->done;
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

bool HttpRequest::DecodeBodyAsPicture(int maxSidePixels, DecodedImage& image) const {
    return DecodeUntrustedImage(transfer_->body, maxSidePixels, image);
}

}  // namespace platform
