// The frame kept between frames: a frame drawn over the last one (only where something changed) has the same
// pixels as the same frame drawn whole, through the whole life of the real scene "zorvikon"; and what does
// not change is not drawn again.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "app/AudioSetup.h"
#include "app/CoreSetup.h"
#include "app/DisplaySetup.h"
#include "app/StageCode.h"
#include "app/StageQueries.h"
#include "app/StageShare.h"
#include "app/ZorvikonScene.h"
#include "app/scene/Ads.h"
#include "platform/ads/ConsentKeeper.h"
#include "platform/ads/TestAdNetwork.h"
#include "platform/input/KeyInput.h"
#include "platform/input/PointerInput.h"
#include "platform/render/GraphicsSettings.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiRect.h"
#include "support/EngineFixture.h"
#include "support/Pictures.h"
#include "support/ShippedScene.h"

namespace {

using platform::Renderer;
using platform::Vec2;

constexpr double kPlayerStep = 1.0 / 60;

class KeptFrameTest : public testing_support::EngineFixture {
  protected:
    void Start(const std::function<void(nlohmann::json&)>& edit) {
        testing_support::StartShippedScene(*engine, dataDir, kSeed, edit, true);
        if (HasFatalFailure()) return;
        renderer = engine->GetServices().Get<Renderer>();
        ASSERT_NE(renderer, nullptr);
    }
    // Steps at the players' frame step, drawing every frame as a window does.
    void Play(double seconds) {
        int frames = static_cast<int>(std::lround(seconds / kPlayerStep));
        for (int i = 0; i < frames; ++i) {
            engine->Step(kPlayerStep);
            renderer->DrawFrame(*engine);
        }
    }
    // The frame as drawn over the last one, then the same frame drawn whole: not one pixel may differ.
    void ExpectKeptFrameIsWhole(const std::string& moment) {
        SCOPED_TRACE(moment);
        std::string kept = dataDir.File("kept.png"), whole = dataDir.File("whole.png");
        ASSERT_TRUE(renderer->SaveScreenshot(*engine, kept));
        renderer->SetRedrawEverything(true);
        ASSERT_TRUE(renderer->SaveScreenshot(*engine, whole));
        renderer->SetRedrawEverything(false);
        auto a = testing_support::LoadPicture(kept), b = testing_support::LoadPicture(whole);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->w, b->w);
        ASSERT_EQ(a->h, b->h);
        int differing = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < a->h; ++y)
            for (int x = 0; x < a->w; ++x) {
                const auto* pa = static_cast<const Uint8*>(a->pixels) + y * a->pitch + x * 4;
                const auto* pb = static_cast<const Uint8*>(b->pixels) + y * b->pitch + x * 4;
                if (pa[0] != pb[0] || pa[1] != pb[1] || pa[2] != pb[2]) {
                    if (differing++ == 0) firstX = x, firstY = y;
                }
            }
        if (differing && std::getenv("KEEP_DIFF")) {
            std::filesystem::copy_file(kept, "/tmp/kept.png",
                                       std::filesystem::copy_options::overwrite_existing);
            std::filesystem::copy_file(whole, "/tmp/whole.png",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        EXPECT_EQ(differing, 0) << "pixels differ from the frame drawn whole, the first at (" << firstX
                                << ", " << firstY << ")";
    }
    platform::ScreenRect RectOf(const char* name) {
        platform::ScreenRect rect;
        auto* object = engine->FindByName(name);
        EXPECT_NE(object, nullptr) << name;
        if (object) {
            EXPECT_TRUE(platform::ScreenRectOf(*object, platform::FindCanvas(*object)->Camera(), rect));
        }
        return rect;
    }
    void Tap(Vec2 p) {
        auto& pointer = *engine->GetServices().Get<platform::PointerInput>();
        pointer.Down(p);
        Play(kPlayerStep);
        pointer.Up(p);
        Play(kPlayerStep);
    }
    void Drag(int paletteIndex, int positionIndex) {
        Vec2 from, to;
        ASSERT_TRUE(ScrollPaletteToImage(*engine, paletteIndex, from));
        ASSERT_TRUE(PositionCenter(*engine, positionIndex, to));
        auto& pointer = *engine->GetServices().Get<platform::PointerInput>();
        pointer.Down(from);
        Play(kPlayerStep);
        for (int i = 1; i <= 6; ++i) {
            pointer.Move(from + (to - from) * (static_cast<float>(i) / 6));
            Play(kPlayerStep);
        }
        ExpectKeptFrameIsWhole("a cat dragged halfway");
        pointer.Up(to);
        Play(kPlayerStep);
    }
    void PressEscape() {
        engine->GetServices().Get<platform::KeyInput>()->Press(platform::Key::Escape);
        Play(kPlayerStep);
    }
    Renderer* renderer = nullptr;
};

TEST_F(KeptFrameTest, EveryFrameOfAPlayedSessionMatchesTheFrameDrawnWhole) {
    Start([](nlohmann::json& config) { config["consent"]["headlessAnswer"] = "consent"; });
    Play(2.5);
    ExpectKeptFrameIsWhole("the loading screen filling");
    Play(3);
    ExpectKeptFrameIsWhole("the ad overlay");
    Play(1.5);
    ExpectKeptFrameIsWhole("the interstitial");
    auto* network = engine->GetServices().Get<platform::TestAdNetwork>();
    ASSERT_NE(network, nullptr);
    for (int i = 0; i < 60 * 30 && network->CoverShowing(); ++i) Play(kPlayerStep);
    Play(1);
    ExpectKeptFrameIsWhole("the stage after the interstitial, banner up");
    Drag(0, 0);
    Drag(1, 1);
    Play(0.4);
    ExpectKeptFrameIsWhole("two cats, a drop's sparkles");
    ASSERT_TRUE(MixStageCode(*engine, EncodeStageCode({"1", {0, 1, 2, 3, 4}})));
    Play(2);
    ExpectKeptFrameIsWhole("five cats bobbing, the record turning");
    Tap(RectOf(kSettingsButtonName).Center());
    Play(0.5);
    ExpectKeptFrameIsWhole("the settings panel");
    PressEscape();
    Play(0.5);
    ExpectKeptFrameIsWhole("the settings panel closed");

    auto* settings = engine->GetServices().Get<platform::GraphicsSettings>();
    ASSERT_NE(settings, nullptr);
    struct Look {
        const char* name;
        int level, samples;
    };
    for (Look look : {Look{"quality 0, half resolution", 0, 0}, Look{"quality 3, hard shadows", 3, 0},
                      Look{"4 samples: a canvas twice the frame", 5, 4},
                      Look{"2 samples: between whole scales", 5, 2}, Look{"back to the best", 5, 0}}) {
        settings->SetQualityLevel(look.level);
        settings->SetAntiAliasing(look.samples);
        Play(0.5);
        ExpectKeptFrameIsWhole(look.name);
    }
    renderer->SetOffscreenSize(387, 688);
    Play(0.5);
    ExpectKeptFrameIsWhole("a smaller screen");
    renderer->SetOffscreenSize(1920, 1080);
    Play(0.5);
    ExpectKeptFrameIsWhole("a wide screen");
}

TEST_F(KeptFrameTest, WhatDoesNotChangeIsNotDrawnAgain) {
    Start([](nlohmann::json& config) { config["consent"]["headlessAnswer"] = "consent"; });
    Play(10);
    auto* network = engine->GetServices().Get<platform::TestAdNetwork>();
    for (int i = 0; i < 60 * 30 && network->CoverShowing(); ++i) Play(kPlayerStep);
    ASSERT_TRUE(MixStageCode(*engine, EncodeStageCode({"1", {0, 1, 2, 3, 4}})));
    Play(2);
    renderer->ResetDrawStats();
    renderer->SetTimeOperations(true);
    Play(2);
    renderer->SetTimeOperations(false);
    Renderer::DrawStats playing = renderer->Drawing();
    EXPECT_EQ(playing.frames, 120u);
    EXPECT_LT(playing.damagedPixels / playing.canvasPixels, 0.35)
        << "the record and the cats move; the rest of the stage stays as drawn";

    // The song stopped (the stage reset): only the idle cats breathe.
    Vec2 reset;
    ASSERT_TRUE(ResetControlCenter(*engine, reset));
    Tap(reset);
    Play(3);
    renderer->ResetDrawStats();
    Play(2);
    Renderer::DrawStats idle = renderer->Drawing();
    EXPECT_EQ(idle.frames, 120u);
    EXPECT_LT(idle.damagedPixels / idle.canvasPixels, 0.35) << "the idle cats breathe; nothing else moves";
}

TEST_F(KeptFrameTest, NothingBehindTheConsentFormIsDrawnAgain) {
    Start([](nlohmann::json&) {});
    auto* consent = engine->GetServices().Get<platform::ConsentKeeper>();
    for (int i = 0; i < 60 * 10 && !consent->SheetShowing(); ++i) Play(kPlayerStep);
    ASSERT_TRUE(consent->SheetShowing());
    Play(11);  // past the loading screen (it goes down at 10 s): the sheet stands over the stage
    renderer->ResetDrawStats();
    Play(3);
    Renderer::DrawStats standing = renderer->Drawing();
    EXPECT_EQ(standing.frames, 180u);
    EXPECT_EQ(standing.framesChanged, 0u) << "an unchanging picture is drawn once";
    ExpectKeptFrameIsWhole("the consent form");
}

}  // namespace
