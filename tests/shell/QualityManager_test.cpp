/*
 * Drives the governor through simulated time and checks when its level moves and what a level does
 * to the graphics settings. A steady rate of 20 or 16 costs one level every 5 s, while a rate
 * whose whole part is above 30 wins one back every 70 s, up to level 5. Tests of the timing write
 * counter->FPS and call Run; tests of the settings write QUALITY_INDEX and call UpdateSettings
 * themselves. After ResetEngine, Build has to run again before the fixture's pointers are used.
 */
#include "shell/QualityManager.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/render/GraphicsSettings.h"
#include "platform/ui/ScreenSize.h"
#include "platform/ui/UiText.h"
#include "shell/FPSCounter.h"
#include "support/EngineFixture.h"

namespace {

using platform::GraphicsSettings;
using platform::ShadowResolution;
using platform::ShadowType;
using Timetable = std::map<int, int>;  // second -> level from then on

// The governor on a 540 x 960 screen with one light, reading a counter whose rate the test sets (its interval
// never ends); steps of 1/64 s make every check fall exactly on its second.
class QualityManagerTest : public testing_support::EngineFixture {
  protected:
    QualityManagerTest() { Build(); }

    // Points settings, counter, qualityText and governor at the new engine's objects, but leaves
    // resolutionAt and resolutionThen as they were. The huge default interval keeps the counter
    // from overwriting the FPS a test has written; a short one lets it measure for itself.
    void Build(float measuringInterval = 1e9f) {
        auto& services = engine->GetServices();
        services.Set(std::make_shared<platform::ScreenSize>(platform::ScreenSize{540, 960}));
        settings = &services.Set(std::make_shared<GraphicsSettings>());
        settings->Lights().push_back(platform::Light{"Stage Light"});
        auto& object = Make("Governor");
        counter =
            &object.AddComponent<FPSCounter>([=](FPSCounter& c) { c.updateInterval = measuringInterval; });
        qualityText = &Make("Quality Text").AddComponent<platform::UiText>();
        governor = &object.AddComponent<QualityManager>(
            [this](QualityManager& q) { q.qualityUIText = platform::Ref<platform::UiText>(qualityText); });
    }

    // Runs from the first frame to `seconds` and returns the seconds at which the level changed.
    Timetable Run(int seconds, double stepSeconds = kStepSeconds) {
        Timetable changes;
        if (engine->Time().frameCount == 0) StepFrames(1, stepSeconds);
        int level = governor->QUALITY_INDEX;
        // Seconds count on the game clock, not from the call: after Run(25), a Run(150) passes 1
        // to 25 without stepping and then goes on to 150. The level is compared once a second, so
        // a change is booked under the whole second that ends its interval.
        for (int s = 1; s <= seconds; ++s) {
            while (Now() < s) StepFrames(1, stepSeconds);
            if (governor->QUALITY_INDEX != level) changes[s] = governor->QUALITY_INDEX;
            level = governor->QUALITY_INDEX;
            EXPECT_EQ(qualityText->text, std::to_string(level)) << "at " << s << " s";
            // A second Run in the same test passes this second again and overwrites the note, so
            // resolutionThen has to be checked before it.
            if (s == resolutionAt)
                resolutionThen = {settings->ResolutionWidth(), settings->ResolutionHeight()};
        }
        return changes;
    }

    GraphicsSettings* settings = nullptr;
    FPSCounter* counter = nullptr;
    QualityManager* governor = nullptr;
    platform::UiText* qualityText = nullptr;
    int resolutionAt = -1;  // Run notes the resolution at this second
    std::pair<int, int> resolutionThen{-1, -1};
};

TEST_F(QualityManagerTest, FirstFrameTakesTheScreenAndAimsAtSixty) {
    // Starts from 0 so that the 60 expected below can only have been set during the first frame.
    engine->SetTargetFrameRate(0);
    StepFrames(1);
    EXPECT_EQ(governor->w, 540);
    EXPECT_EQ(governor->h, 960);
    EXPECT_EQ(engine->TargetFrameRate(), 60);
    EXPECT_EQ(qualityText->text, "5");
    EXPECT_EQ(settings->QualityLevel(), 5);  // the level itself waits for the first change
}

TEST_F(QualityManagerTest, SteadyTwentyFpsFallsEveryFiveSecondsAndHalvesTheResolutionAtZero) {
    counter->FPS = 20;
    // Level 1 is reached at 20 s and level 0 at 25 s, so second 24 still shows what level 1 set.
    resolutionAt = 24;
    EXPECT_EQ(Run(25), (Timetable{{5, 4}, {10, 3}, {15, 2}, {20, 1}, {25, 0}}));
    EXPECT_EQ(resolutionThen, std::make_pair(540, 960)) << "level 1 sets w x h";
    EXPECT_EQ(settings->ResolutionWidth(), 270);
    EXPECT_EQ(settings->ResolutionHeight(), 480);
    EXPECT_TRUE(settings->FullScreenRequested());
    EXPECT_EQ(settings->QualityLevel(), 0);
    // The width staying at 270, not 135, shows that the halving belongs to the change to level 0
    // and is not repeated by the later checks at 0.
    EXPECT_TRUE(Run(150).empty()) << "stays at 0";
    EXPECT_EQ(settings->ResolutionWidth(), 270);
}

TEST_F(QualityManagerTest, RaisingCheckEverySeventySeconds) {
    struct Row {
        const char* name;
        int startLevel;
        float fps;
        Timetable expected;
    };
    // The rate is cut to a whole number and must exceed 30: 30.99 counts as 30 and stays, 31.0
    // rises. The row at level 5 with exactly 30.0 also shows that 30 is not low enough to fall.
    const Row rows[] = {
        {"45 fps at level 5: nowhere to rise", 5, 45, {}},
        {"exactly 30.0 at level 5", 5, 30.0f, {}},
        {"exactly 30.0 at level 0", 0, 30.0f, {}},
        {"30.99 at level 0: still 30", 0, 30.99f, {}},
        {"45 fps at level 0", 0, 45, {{70, 1}, {140, 2}, {210, 3}}},
        {"31.0 at level 4", 4, 31.0f, {{70, 5}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ResetEngine();
        Build();
        governor->QUALITY_INDEX = row.startLevel;
        settings->SetResolution(270, 480, true);  // as level 0 left it
        counter->FPS = row.fps;
        resolutionAt = 70;
        // 215 s takes in the checks at 70, 140 and 210 s, hence three rises from level 0 at 45
        // fps.
        EXPECT_EQ(Run(215), row.expected);
        // Only the rise from 0 to 1 brings the screen size back; going from 4 to 5 leaves the
        // resolution alone, so that row still has 270 x 480.
        auto expectedResolution = row.startLevel == 0 && !row.expected.empty() ? std::make_pair(540, 960)
                                                                               : std::make_pair(270, 480);
        EXPECT_EQ(resolutionThen, expectedResolution) << "at 70 s";
    }
}

TEST_F(QualityManagerTest, EachLevelsOverrides) {
    struct Row {
        int level;
        ShadowResolution shadowResolution;
        int antiAliasing;
        bool shadowsHidden;
        std::pair<int, int> resolution;
    };
    const auto& table = GraphicsSettings::Levels();
    // Levels 4 and below override the table's shadow resolution and anti-aliasing, while 5 takes
    // its own entry. Index 9 lies past the last level and gets the settings of 5, though the text
    // still shows 9.
    const Row rows[] = {
        {0, ShadowResolution::Low, 0, true, {400, 300}},  // halved from the 800 x 600 drawn now
        {1, ShadowResolution::Low, 0, true, {540, 960}},
        {2, ShadowResolution::Low, 0, true, {800, 600}},
        {3, ShadowResolution::Low, 2, true, {800, 600}},
        {4, ShadowResolution::Low, 6, false, {800, 600}},  // 6 handed on as it is
        {5, table[5].shadowResolution, table[5].antiAliasing, false, {800, 600}},
        {9, table[5].shadowResolution, table[5].antiAliasing, false, {800, 600}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.level);
        // A fresh light for each row is needed because shadows hidden by one level are not given
        // back by a later one.
        ResetEngine();
        Build();
        // The first frame reads the screen into w and h, which level 1 applies. The 800 x 600 set
        // afterwards differs from that, so halved, restored and untouched resolutions can be told
        // apart.
        StepFrames(1);
        settings->SetResolution(800, 600, false);
        governor->QUALITY_INDEX = row.level;
        governor->UpdateSettings();
        EXPECT_EQ(settings->GetShadowResolution(), row.shadowResolution);
        EXPECT_EQ(settings->AntiAliasing(), row.antiAliasing);
        EXPECT_EQ(settings->Lights()[0].shadows == ShadowType::None, row.shadowsHidden);
        EXPECT_EQ(std::make_pair(settings->ResolutionWidth(), settings->ResolutionHeight()), row.resolution);
        EXPECT_EQ(qualityText->text, std::to_string(row.level));
    }
}

TEST_F(QualityManagerTest, ShadowsOnceHiddenStayOffWhenTheLevelRises) {
    StepFrames(1);
    // The order of both loops matters: 5 and 4 must come before 3, since the same light is used
    // throughout and level 3 takes its shadows for good.
    for (int level : {5, 4}) {
        governor->QUALITY_INDEX = level;
        governor->UpdateSettings();
        EXPECT_NE(settings->Lights()[0].shadows, ShadowType::None) << "level " << level << " keeps them";
    }
    for (int level : {3, 4, 5}) {
        governor->QUALITY_INDEX = level;
        governor->UpdateSettings();
        EXPECT_EQ(settings->Lights()[0].shadows, ShadowType::None) << "level " << level;
    }
}

TEST_F(QualityManagerTest, MeasuredSixteenFpsLowersTheLevel) {
    ResetEngine();
    // Here the counter really measures: 8 frames of 1/16 s fill its 0.5 s interval, giving 8 / 0.5
    // = 16 fps, which is low enough for a fall at 5 s and at 10 s.
    Build(0.5f);
    EXPECT_EQ(Run(10, 1.0 / 16), (Timetable{{5, 4}, {10, 3}}));
    EXPECT_FLOAT_EQ(counter->FPS, 16);
}

}  // namespace
