// The visit ping against raw loopback servers, which keep each request's header lines in arrival order.
#include "ping/Track.h"

#include "platform/services/AppServices.h"
#include "shell/ZorvikManager.h"
#include "support/EngineFixture.h"
#include "support/LoopbackHttp.h"

using platform::LogLevel;
using testing_support::RawHttpServer;
using Zorvikon::Framework::ZorvikManager;

namespace {

// Runs the visit ping against two loopback servers and checks what reaches them and when. MakePing
// builds the manager with its configuration and then the ping component, whose statistics address
// leads to `stat` and widget address to `widget`, so the requests of the two loops are counted
// apart. The tests step the game clock with StepUntil, StepSeconds or ArrivalTimes, then look at
// the stored requests or the log. Intervals are measured in game time while the HTTP traffic takes
// real time, so a test with a slow answer has to keep the two in step.
class TrackTest : public testing_support::EngineFixture {
  protected:
    TrackTest() { testing_support::InstallLoopbackHttp(*engine, {}, 1); }

    // The statistics addresses travel through the manager's configuration and the widget address
    // is set on the component itself, so the manager is made first.
    Track& MakePing(const std::string& androidStat, const std::string& iosStat) {
        auto config = std::make_shared<ZorvikConfig>();
        config->android_stat = androidStat;
        config->ios_stat = iosStat;
        Make("ZorvikManager").AddComponent<ZorvikManager>([&](ZorvikManager& m) { m.zorvikConfig = config; });
        return Make("Track").AddComponent<Track>(
            [&](Track& t) { t.visitCounterWidgetAddress = widget.Url(Track::kWidgetPath); });
    }
    // Steps until `seconds` of game time, noting the game time at which each request reached the server.
    std::vector<double> ArrivalTimes(RawHttpServer& server, double seconds,
                                     const std::function<void()>& eachFrame = {}) {
        // The length is compared with the server's total count, so two requests in one frame get
        // the same time, and requests made before the call are stamped with its first frame.
        std::vector<double> times;
        while (Now() < seconds) {
            StepFrames(1);
            // Runs before the count below, so the callback and the noted time share one Now().
            if (eachFrame) eachFrame();
            while (static_cast<int>(times.size()) < server.RequestCount()) times.push_back(Now());
        }
        return times;
    }

    RawHttpServer stat;
    RawHttpServer widget;
};

// Splits at each CRLF and keeps empty pieces: "a\r\nb\r\n" gives "a", "b" and "". An empty head
// still gives one empty line, so lines[0] can be read without a check.
std::vector<std::string> HeaderLines(const std::string& head) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= head.size()) {
        size_t end = head.find("\r\n", start);
        lines.push_back(head.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

TEST_F(TrackTest, FirstFramePingsBothAddressesWithTheHeadersInOrder) {
    // Both configured addresses lead to `stat`, so the path in the request line below tells which
    // of them was pinged.
    MakePing(stat.Url("/stat/catstage"), stat.Url("/stat/catstage-ios"));
    ASSERT_TRUE(StepUntil([&] { return stat.RequestCount() == 1 && widget.RequestCount() == 1; }, 2000));
    EXPECT_FALSE(log.Contains(LogLevel::Warning, "DON'T FORGET TO ADD STATCOUNTER!"));

    for (auto* server : {&stat, &widget}) {
        auto lines = HeaderLines(server->Requests().at(0));
        SCOPED_TRACE(testing::PrintToString(lines));
        EXPECT_EQ(lines[0],
                  server == &stat ? "GET /stat/catstage HTTP/1.1" : "GET /widget/zorvikon HTTP/1.1");
        auto referer = std::find(lines.begin(), lines.end(), "referer: Cat Stage Android");
        auto agent = std::find(lines.begin(), lines.end(), std::string("User-Agent: ") + Track::kUserAgent);
        ASSERT_NE(referer, lines.end());
        ASSERT_NE(agent, lines.end());
        // Both iterators point into `lines`, so a difference of 1 means the agent line comes
        // directly after the referer.
        EXPECT_EQ(agent - referer, 1);
        // An agent line added by the HTTP client on top of the ping's own would make this 2.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.starts_with("User-Agent:"); }),
                  1);
    }
}

TEST_F(TrackTest, MissingIosAddressWarnsAndBothLoopsStillRun) {
    auto& track = MakePing(stat.Url("/stat/catstage"), "");
    ASSERT_TRUE(StepUntil([&] { return stat.RequestCount() == 1 && widget.RequestCount() == 1; }, 2000));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "DON'T FORGET TO ADD STATCOUNTER!"));
    EXPECT_EQ(track.UrlIos(), "");
}

TEST_F(TrackTest, AServerThatAnswersAfter5SecondsIsPingedEvery65Seconds) {
    stat.Hold();
    MakePing(stat.Url("/stat/catstage"), stat.Url("/ios"));
    double heldSince = 0;
    int seen = 0;
    int released = 0;
    // The stat server answers 5 s of game time after each request arrives.
    auto answerAfter5s = [&] {
        // The loop sends nothing new while its request is unanswered, so a higher count means one
        // new request, and its 5 seconds start here.
        if (stat.RequestCount() > seen) {
            seen = stat.RequestCount();
            heldSince = Now();
        }
        // `released` catches up with `seen` below, so each request is let go once.
        if (seen > released && Now() >= heldSince + 5) {
            stat.ReleaseOne();
            released = seen;
            // Game time stands still until the answer is back, however busy the machine is.
            auto& http = *engine->GetServices().Get<platform::HttpClient>();
            // Blocks inside the frame without stepping the engine; the limit on tries keeps a lost
            // answer from hanging the test.
            for (int tries = 0; tries < 500 && http.ActiveTransfers() > 0; ++tries) {
                http.WaitForActivity(10);
                http.Pump();
            }
        }
    };
    auto statTimes = ArrivalTimes(stat, 200, answerAfter5s);
    // The fourth request comes at 195 s or a little later, so it can still be held when the run
    // ends at 200 s.
    stat.Release();
    // Each round takes 5 s of holding and 60 s of waiting, which puts the requests near 0, 65, 130
    // and 195 s.
    ASSERT_EQ(statTimes.size(), 4u);
    for (size_t i = 1; i < statTimes.size(); ++i) {
        EXPECT_GE(statTimes[i] - statTimes[i - 1], 65.0);
        // Under a second over: the answer reaches the loop a few frames after the server lets it go.
        EXPECT_LT(statTimes[i] - statTimes[i - 1], 66.0);
    }
    // The other loop does not wait for the slow one: 0, 60, 120, 180.
    EXPECT_EQ(widget.RequestCount(), 4);
}

TEST_F(TrackTest, ServerErrorsAreLoggedEachTimeAndTheLoopGoesOn) {
    stat.SetResponse(500, "Internal Server Error", "oops");
    MakePing(stat.Url("/stat/catstage"), stat.Url("/ios"));
    auto times = ArrivalTimes(stat, 125);
    // Requests near 0, 60 and 120 s fit into 125 s, and the last 5 s leave time for the third
    // error to be logged.
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(log.Count(LogLevel::Info, "HTTP/1.1 500 Internal Server Error"), 3);
    EXPECT_GE(times[1] - times[0], 60.0);
    EXPECT_LT(times[1] - times[0], 60.25);
}

TEST_F(TrackTest, AnAnswerOverTheSizeCapIsCutThereAndCountsAsAVisit) {
    stat.SetResponse(200, "OK", std::string(Track::kMaxResponseBytes + 4096, 'x'));
    MakePing(stat.Url("/stat/catstage"), stat.Url("/ios"));
    auto& http = *engine->GetServices().Get<platform::HttpClient>();
    ASSERT_TRUE(StepUntil([&] { return stat.RequestCount() == 1 && http.ActiveTransfers() == 0; }, 5000));
    // Gives the loop time to take up the finished transfer and log a failure if it saw one.
    StepFrames(2);
    // A failed ping is logged at Info level, as the server error test shows, so no Info line means
    // the cut answer was accepted.
    for (const auto& line : log.Lines()) EXPECT_NE(line.level, LogLevel::Info) << line.text;
}

TEST_F(TrackTest, AProductNameWithALineBreakIsNotSentAsAHeader) {
    platform::AppServices::Settings settings;
    settings.productName = "Cat Stage\r\nX-Injected: 1";
    // Replaced before the ping is made, so its first request already meets the broken name.
    engine->GetServices().Set(std::make_shared<platform::AppServices>(settings));
    MakePing(stat.Url("/stat/catstage"), stat.Url("/ios"));
    ASSERT_TRUE(StepUntil([&] { return stat.RequestCount() == 1 && widget.RequestCount() == 1; }, 2000));
    for (auto* server : {&stat, &widget}) {
        auto lines = HeaderLines(server->Requests().at(0));
        SCOPED_TRACE(testing::PrintToString(lines));
        // Written out as it stands, the name would end the referer line early and start a second
        // header; neither piece may arrive.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) {
                                    return l.starts_with("X-Injected") || l.starts_with("referer");
                                }),
                  0);
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("User-Agent: ") + Track::kUserAgent),
                  lines.end());
    }
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Header \"referer\" not sent to " +
                                                    stat.Url("/stat/catstage") +
                                                    ": its value holds a control character"));
}

TEST_F(TrackTest, DestroyingTheComponentEndsBothLoopsAndTheirRequests) {
    // Keeps the request unanswered, so the component is destroyed in the middle of a transfer.
    stat.Hold();
    auto& track = MakePing(stat.Url("/stat/catstage"), stat.Url("/ios"));
    ASSERT_TRUE(StepUntil([&] { return stat.RequestCount() == 1; }, 2000));
    engine->Destroy(track.Object());
    StepFrames(1);
    EXPECT_EQ(engine->GetServices().Get<platform::HttpClient>()->ActiveTransfers(), 0);
    stat.Release();
    // Longer than the 60 s wait, so a loop that had survived would have pinged again.
    StepSeconds(70);
    EXPECT_EQ(stat.RequestCount(), 1);
}

}  // namespace
