// The loading screen's timetable: the bar follows the seconds, the consent form, the first interstitial and
// the banner come at 5 s in that order, and the loading canvas goes down at 10 s.
#include "shell/Loading.h"

#include <gtest/gtest.h>

#include "platform/ui/UiSlider.h"
#include "support/AdsFixture.h"

namespace {

class LoadingTest : public testing_support::AdsFixture {
  protected:
    // The app manager, the ad manager (consent not needed, interstitials never fill) and the loading screen
    // with a bar that runs from 0 to `barMax`.
    void Start(bool disableAllAds, float barMax = 10) {
        platform::TestAdSettings settings = FixedDelay();
        settings.fill[1] = false;
        InstallAds(settings);
        manager = &MakeManager();
        ads = &MakeAdmob([disableAllAds](AdmobManager& a) { a.disableAllAds = disableAllAds; });
        platform::Engine::BuildScope scope(*engine);
        canvas = engine->FindByName("LoadingCanvas");
        bar = &Make("Bar", canvas).AddComponent<platform::UiSlider>([barMax](platform::UiSlider& s) {
            s.maxValue = barMax;
            s.interactable = false;
        });
        canvas->AddComponent<Loading>(
            [this](Loading& l) { l.slide = platform::Ref<platform::UiSlider>(*bar); });
    }
    platform::SceneObject& Backdrop() { return *engine->FindByName("BannerBG"); }

    platform::SceneObject* canvas = nullptr;
    platform::UiSlider* bar = nullptr;
};

TEST_F(LoadingTest, AtFiveSecondsConsentFormThenInterstitialThenBannerAndAtTenTheCanvasGoesDown) {
    Start(false);
    // What each line saw of the banner's backdrop when it was written.
    std::vector<std::pair<std::string, bool>> seen;
    auto previous = platform::Log::SetSink([&](platform::LogLevel, std::string_view text) {
        seen.emplace_back(std::string(text), Backdrop().IsActiveSelf());
    });
    StepSeconds(1);
    EXPECT_NEAR(bar->Value(), 1.0f, 2 * kStepSeconds) << "about one second (the first frame counts its step)";
    StepSeconds(3.5);
    ASSERT_TRUE(ads->bannerView) << "the start-up requested the banner";
    manager->HideBanner();  // so the start sequence's ShowBanner can be seen
    seen.clear();
    StepSeconds(0.5 - kStepSeconds);
    EXPECT_TRUE(seen.empty()) << seen.front().first;
    StepFrames(1);
    ASSERT_EQ(Now(), 5);
    platform::Log::SetSink(std::move(previous));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].first, "Showing consent form...NOT_NEEDED");
    EXPECT_EQ(seen[1].first, "CALL INTERSTITIAL");
    EXPECT_EQ(seen[2].first, "Interstitial is not ready yet");
    EXPECT_FALSE(seen[2].second) << "the banner comes after the interstitial request";
    EXPECT_TRUE(Backdrop().IsActiveSelf());
    EXPECT_TRUE(ads->bannerView->IsVisible());

    StepSeconds(4.5);
    EXPECT_LT(bar->Value(), 10);
    StepSeconds(0.5 - kStepSeconds);
    EXPECT_TRUE(canvas->IsActiveSelf());
    StepFrames(1);
    ASSERT_EQ(Now(), 10);
    EXPECT_FALSE(canvas->IsActiveSelf());
    EXPECT_FLOAT_EQ(bar->Value(), 10) << "a bar of 10 is full as the canvas goes down";
}

TEST_F(LoadingTest, AdsDisabledAtStartUpSkipTheSequenceButTheCanvasStillGoesDown) {
    Start(true);
    StepSeconds(10 - kStepSeconds);
    EXPECT_TRUE(manager->DISABLEADS);
    EXPECT_TRUE(canvas->IsActiveSelf());
    StepFrames(1);
    EXPECT_FALSE(canvas->IsActiveSelf());
    EXPECT_FALSE(timed.Has("Showing consent form..."));
    EXPECT_EQ(timed.Count("CALL INTERSTITIAL"), 0);
    EXPECT_FALSE(Backdrop().IsActiveSelf());
}

TEST_F(LoadingTest, BarCountsFrameTimeModuloAMinuteAndASmallBarStaysFull) {
    Start(true, 3);
    StepFrames(1);
    float before = canvas->GetComponent<Loading>()->CurrentTime();
    engine->Step(61);
    EXPECT_FLOAT_EQ(canvas->GetComponent<Loading>()->CurrentTime() - before, 1.0f) << "61 s add only 1 s";
    StepSeconds(3);
    EXPECT_FLOAT_EQ(bar->Value(), 3);
}

}  // namespace
