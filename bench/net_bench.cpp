// The network's cost to the main thread, frame by frame, at 60 frames a second on the wall clock:
//  - a batch of 10 icon downloads of 512 KiB each over loopback, started at once as the catalogue load
//    starts them, until every one has finished (goal: at most 0.1 ms of the frame on average);
//  - a request whose host name lookup never answers: the frames while it hangs, its connect timeout, a
//    cancel and the client's shutdown (goal: no frame waits for the lookup).
// The main thread's cost is the processor time spent in HttpClient::Pump, the only network step a frame
// takes. The transfers themselves run on the client's network thread; its processor time for a batch is
// printed too, so the work is seen to have moved, not vanished. The server runs in a child process so that
// this process's time is the main thread's and the network thread's alone.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Http.h"
#include "support/HangingLookup.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::HttpClient;
using platform::HttpLimits;
using platform::HttpOutcome;
using platform::HttpRequest;
using testing_support::HangingLookup;

constexpr double kFrameSeconds = 1.0 / 60;
constexpr std::size_t kIconBytes = 512 << 10;
constexpr int kIcons = 10;
constexpr int kRounds = 15;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The calling thread's own processor time, in ms: what a step costs the main thread, without the time the
// system gave other programs meanwhile (this machine is shared).
double ThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}
// The whole process's processor time, in ms: the main thread's and the network thread's.
double ProcessMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Runs frames at 60 a second until done() holds or maxFrames have passed; returns each frame's pump time.
template <class Done>
std::vector<double> Frames(HttpClient& client, Done done, int maxFrames) {
    std::vector<double> costs;
    Clock::time_point next = Clock::now();
    for (int frame = 0; frame < maxFrames && !done(); ++frame) {
        double start = ThreadMilliseconds();
        client.Pump();
        costs.push_back(ThreadMilliseconds() - start);
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
        std::this_thread::sleep_until(next);
    }
    return costs;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}
double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

struct BatchFigures {
    double send = 0;  // the frame that starts the downloads: making the ten requests and handing them over
    double meanFrame = 0, medianFrame = 0, maxFrame = 0, total = 0;
    double networkThread = 0;  // the process's time for the batch less the main thread's
    int frames = 0;
    int failed = 0;
};

BatchFigures IconBatch(const std::string& url) {
    double processStart = ProcessMilliseconds(), threadStart = ThreadMilliseconds();
    HttpClient client;
    std::vector<std::unique_ptr<HttpRequest>> requests;
    for (int i = 0; i < kIcons; ++i) {
        requests.push_back(std::make_unique<HttpRequest>(&client, url + "?icon=" + std::to_string(i)));
        requests.back()->SetMaxBodyBytes(kIconBytes);
    }
    // Sending is part of the frame that starts the downloads.
    double sendStart = ThreadMilliseconds();
    for (auto& request : requests) request->Send();
    double sendCost = ThreadMilliseconds() - sendStart;
    auto costs = Frames(
        client, [&] { return client.ActiveTransfers() == 0; }, 600);
    BatchFigures figures;
    figures.send = sendCost;
    figures.frames = static_cast<int>(costs.size());
    figures.meanFrame = Mean(costs);
    figures.medianFrame = Percentile(costs, 0.5);
    figures.maxFrame = costs.empty() ? 0 : *std::max_element(costs.begin(), costs.end());
    for (double c : costs) figures.total += c;
    figures.networkThread = (ProcessMilliseconds() - processStart) - (ThreadMilliseconds() - threadStart);
    for (auto& request : requests)
        if (request->Outcome() != HttpOutcome::Success || request->BodyBytes().size() != kIconBytes)
            ++figures.failed;
    return figures;
}

struct LookupFigures {
    double maxFrame = 0;
    double timeoutFrame = 0;
    double cancel = 0;
    double shutdown = 0;
    bool timedOut = false;
    bool released = false;  // true when some step waited until the lookups were let go
};

LookupFigures HangingLookupFrames() {
    HangingLookup::Hold();
    // Let the lookups go in the end whatever happens, so a step that waits for them returns.
    std::thread watchdog([] {
        std::this_thread::sleep_for(std::chrono::seconds(30));
        HangingLookup::Release();
    });
    watchdog.detach();

    LookupFigures figures;
    std::string url = std::string("http://") + testing_support::kHangingHost + "/crosspromo.json";
    HttpLimits limits;
    limits.connectTimeoutSeconds = 2;
    auto client = std::make_unique<HttpClient>(limits);

    // Two seconds of frames with the lookup hanging, ended by the connect timeout.
    HttpRequest timed(client.get(), url);
    timed.Send();
    auto costs = Frames(
        *client, [&] { return timed.IsDone(); }, 600);
    figures.maxFrame = costs.empty() ? 0 : *std::max_element(costs.begin(), costs.end());
    figures.timeoutFrame = costs.empty() ? 0 : costs.back();
    figures.timedOut = timed.IsDone() && timed.ErrorText().find("Resolving timed out") != std::string::npos;

    // A routine stopped while its lookup hangs cancels the request.
    auto cancelled = std::make_unique<HttpRequest>(client.get(), url);
    cancelled->Send();
    Frames(
        *client, [] { return false; }, 10);
    auto start = Clock::now();
    cancelled.reset();
    figures.cancel = Milliseconds(Clock::now() - start);

    // The app quits with a lookup hanging.
    HttpRequest last(client.get(), url);
    last.Send();
    Frames(
        *client, [] { return false; }, 10);
    start = Clock::now();
    client.reset();
    figures.shutdown = Milliseconds(Clock::now() - start);
    figures.released = HangingLookup::Released();
    HangingLookup::Release();
    return figures;
}

}  // namespace

int main() {
    // The server is bound here and served by a child, before this process starts any thread.
    auto server = std::make_unique<httplib::Server>();
    const std::string icon(kIconBytes, '\x5a');
    server->Get("/icon.png",
                [&](const httplib::Request&, httplib::Response& res) { res.set_content(icon, "image/png"); });
    int port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::fprintf(stderr, "net_bench: no loopback port\n");
        return 1;
    }
    pid_t serving = fork();
    if (serving < 0) {
        std::perror("net_bench: fork");
        return 1;
    }
    if (serving == 0) {
        server->listen_after_bind();
        _exit(0);
    }
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/icon.png";

    IconBatch(url);  // warm-up: first connections, allocator
    std::vector<double> sends, means, medians, maxima, totals, network, frameCounts;
    int failed = 0, frames = 0;
    for (int round = 0; round < kRounds; ++round) {
        BatchFigures figures = IconBatch(url);
        sends.push_back(figures.send);
        frameCounts.push_back(figures.frames);
        means.push_back(figures.meanFrame);
        medians.push_back(figures.medianFrame);
        maxima.push_back(figures.maxFrame);
        totals.push_back(figures.total);
        network.push_back(figures.networkThread);
        failed += figures.failed;
        frames = std::max(frames, figures.frames);
    }
    kill(serving, SIGTERM);
    waitpid(serving, nullptr, 0);
    server.reset();

    std::printf("transport: %s\n", HttpClient::TransportVersion().c_str());
    std::printf("%d icon downloads of %zu KiB over loopback, frames at 60 per second, medians of %d rounds\n",
                kIcons, kIconBytes >> 10, kRounds);
    std::printf("  the frame that starts them (%d requests made and handed over): %.4f ms\n", kIcons,
                Percentile(sends, 0.5));
    std::printf(
        "  main-thread cost per frame while in flight: mean %.4f ms (goal: at most 0.1 ms), median %.4f ms, "
        "costliest %.4f ms\n",
        Percentile(means, 0.5), Percentile(medians, 0.5), Percentile(maxima, 0.5));
    std::printf("  frames until every body had arrived: median %.0f, at most %d; failed: %d\n",
                Percentile(frameCounts, 0.5), frames, failed);
    std::printf("  the network thread's processor time for a batch: %.3f ms (the frames' pumps: %.4f ms)\n",
                Percentile(network, 0.5), Percentile(totals, 0.5));

    LookupFigures lookup = HangingLookupFrames();
    std::printf("a host name lookup that never answers (2 s connect timeout)\n");
    std::printf("  costliest frame while it hangs: %.4f ms; the frame of its timeout: %.4f ms (%s)\n",
                lookup.maxFrame, lookup.timeoutFrame,
                lookup.timedOut ? "resolving timed out" : "NOT TIMED OUT");
    std::printf("  cancel with the lookup hanging: %.4f ms; client shutdown: %.4f ms\n", lookup.cancel,
                lookup.shutdown);
    std::printf("  a step waited for the lookup: %s (goal: no)\n", lookup.released ? "YES" : "no");
    return failed == 0 && lookup.timedOut && !lookup.released ? 0 : 1;
}
