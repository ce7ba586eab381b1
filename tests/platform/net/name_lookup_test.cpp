// Host name lookups that never answer: the frame's pump, a cancelled request, a connect timeout that ends
// during the lookup and the client's own shutdown must each return while the lookup is still blocked.
//
// The check is not a clock: a watchdog releases the blocked lookups after a long while, so a step that
// waited for the lookup returns only after that release, and the test sees it was released.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/net/Http.h"
#include "support/HangingLookup.h"

using platform::HttpClient;
using platform::HttpLimits;
using platform::HttpOutcome;
using platform::HttpRequest;
using testing_support::HangingLookup;

namespace {

class Watchdog {
  public:
    Watchdog() {
        thread_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::seconds(60), [this] { return finished_; }))
                HangingLookup::Release();
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
        HangingLookup::Release();
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// Pumps until `done` or the watchdog has released the lookups.
template <class Done>
void PumpUntil(HttpClient& client, Done done) {
    while (!done() && !HangingLookup::Released()) {
        client.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string HangingUrl() {
    return std::string("http://") + testing_support::kHangingHost + "/catalogue.json";
}

TEST(HttpNameLookup, ALookupThatNeverAnswersHoldsNoStepOfTheMainThread) {
    ASSERT_TRUE(HttpClient::ResolvesNamesInThread()) << HttpClient::TransportVersion();
    HangingLookup::Hold();
    Watchdog watchdog;
    int startedBefore = HangingLookup::Started();

    HttpLimits limits;
    limits.connectTimeoutSeconds = 0.5;
    auto client = std::make_unique<HttpClient>(limits);

    {
        SCOPED_TRACE("frames pump while the lookup hangs, and cancelling does not wait for it");
        HttpRequest request(client.get(), HangingUrl());
        request.Send();
        PumpUntil(*client, [&] { return HangingLookup::Started() > startedBefore; });
        for (int frame = 0; frame < 10; ++frame) client->Pump();
        EXPECT_FALSE(request.IsDone());
        request.Cancel();
        EXPECT_EQ(request.Outcome(), HttpOutcome::ConnectionFailed);
        EXPECT_EQ(client->ActiveTransfers(), 0);
        EXPECT_FALSE(HangingLookup::Released());
    }
    {
        SCOPED_TRACE("the connect timeout ends a request whose lookup hangs");
        HttpRequest request(client.get(), HangingUrl());
        request.Send();
        PumpUntil(*client, [&] { return request.IsDone(); });
        EXPECT_FALSE(HangingLookup::Released());
        EXPECT_EQ(request.Outcome(), HttpOutcome::ConnectionFailed);
        EXPECT_NE(request.ErrorText().find("Resolving timed out"), std::string::npos) << request.ErrorText();
    }
    {
        SCOPED_TRACE("the client shuts down with a lookup hanging");
        HttpRequest request(client.get(), HangingUrl());
        int started = HangingLookup::Started();
        request.Send();
        PumpUntil(*client, [&] { return HangingLookup::Started() > started; });
        client.reset();
        EXPECT_FALSE(HangingLookup::Released());
        EXPECT_EQ(request.Outcome(), HttpOutcome::ConnectionFailed);
    }
    EXPECT_GE(HangingLookup::Blocked(), 1) << "the lookups were still blocked at the end";
}

}  // namespace
