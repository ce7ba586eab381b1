// The stage's interstitial timer: one request every `timer` seconds from creation, across scene loads, with
// one cadence however many copies the scene holds.
#include "stage/GameManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/ZorvikManager.h"
#include "support/AdsFixture.h"

namespace {

class GameManagerTest : public testing_support::AdsFixture {
  protected:
    // A scene with an app manager and `copies` stage timers, loaded at once.
    void LoadTimerScene(int copies) {
        // The copy count is captured by value because the engine keeps the builder and runs it
        // again on a later LoadScene, long after this call has returned.
        engine->RegisterScene("zorvikon", [copies](platform::Engine& e) {
            platform::Engine::BuildScope scope(e);
            e.CreateObject("ZorvikManager").AddComponent<Zorvikon::Framework::ZorvikManager>();
            for (int i = 0; i < copies; ++i) e.CreateObject("GameManager").AddComponent<GameManager>();
        });
        // A failed ASSERT leaves this helper only; the calling test runs on.
        ASSERT_TRUE(engine->LoadScene("zorvikon"));
    }
    std::vector<double> Requests() const { return timed.TimesOf("CALL INTERSTITIAL"); }
};

TEST_F(GameManagerTest, RequestsEveryTenSecondsFromCreation) {
    LoadTimerScene(1);
    StepSeconds(35);
    // No request is made at 0 s: the first comes after a full wait.
    EXPECT_EQ(Requests(), (std::vector<double>{10, 20, 30}));
}

TEST_F(GameManagerTest, TheTenSecondPeriodHoldsForAnHourAtPlayersFrameSteps) {
    for (double step : {1.0 / 60, 0.0173}) {
        SCOPED_TRACE("step " + std::to_string(step));
        ResetEngine();
        // Keeps the requests of the previous step size out of this row's count.
        timed.lines.clear();
        LoadTimerScene(1);
        // The 5 s beyond the hour leave room for the 360th request, due at 3600 s. Restarting the
        // wait from each firing frame would fail here: at 0.0173 s it takes 579 frames, or 10.0167
        // s, which puts the 360th at about 3606 s.
        StepSeconds(3600 + 5, step);
        std::vector<double> requests = Requests();
        ASSERT_EQ(requests.size(), 360u);
        for (size_t k = 0; k < requests.size(); ++k) {
            double due = 10.0 * static_cast<double>(k + 1);
            // The first frame that reaches each multiple of 10 s, and no later.
            ASSERT_GE(requests[k], due - platform::kTimeTolerance) << "request " << k + 1;
            // One frame earlier the clock had not yet reached the due time.
            ASSERT_LT(requests[k] - step, due - platform::kTimeTolerance) << "request " << k + 1;
        }
    }
}

TEST_F(GameManagerTest, TimerChangedDuringAWaitTakesEffectFromTheNextWait) {
    LoadTimerScene(1);
    StepSeconds(5);
    // The wait already running still ends at 10 s; the new 30 s apply from there, giving 40 and
    // 70.
    GameManager::Instance->timer = 30;
    StepSeconds(70);
    EXPECT_EQ(Requests(), (std::vector<double>{10, 40, 70}));
}

TEST_F(GameManagerTest, TwoCopiesInTheFirstSceneGiveOneRequestPerInterval) {
    LoadTimerScene(2);
    StepFrames(1);
    EXPECT_EQ(engine->FindAll<GameManager>().size(), 1u);
    StepSeconds(25);
    // Two running timers would have given each time twice.
    EXPECT_EQ(Requests(), (std::vector<double>{10, 20}));
}

TEST_F(GameManagerTest, SceneReloadAt25SecondsKeepsTheRhythmOfTheFirstStart) {
    LoadTimerScene(1);
    GameManager* first = nullptr;
    StepFrames(1);
    first = GameManager::Instance.Get();
    StepSeconds(25);
    // The builder adds another timer, which has to give way to the one that survived the load. Had
    // the cadence restarted here at 25 s, the next requests would come at 35 and 45 s instead of
    // 30 and 40.
    ASSERT_TRUE(engine->LoadScene("zorvikon"));
    StepSeconds(20);
    EXPECT_EQ(GameManager::Instance.Get(), first) << "the surviving timer is the first one";
    EXPECT_EQ(engine->FindAll<GameManager>().size(), 1u);
    EXPECT_EQ(Requests(), (std::vector<double>{10, 20, 30, 40}));
}

}  // namespace
