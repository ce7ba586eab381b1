// The frame kept between frames: a frame drawn over the last one (only where something changed) has the same
// pixels as the same frame drawn whole, through the whole life of the real scene "zorvikon"; and what does
// not change is not drawn again. And the same on a canvas of plain boxes made to settle, change, move and
// swap.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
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
#include "platform/ui/UiImage.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/ui_support.h"
#include "support/EngineFixture.h"
#include "support/Pictures.h"
#include "support/ShippedScene.h"

namespace {

using platform::Renderer;
using platform::Vec2;

constexpr double kPlayerStep = 1.0 / 60;

// The frame as drawn over the last one, then the same frame drawn whole: not one pixel may differ.
void ExpectKeptFrameIsWhole(Renderer& renderer, platform::Engine& engine, const testing_support::TempDir& dir,
                            const std::string& moment) {
    SCOPED_TRACE(moment);
    std::string kept = dir.File("kept.png"), whole = dir.File("whole.png");
    ASSERT_TRUE(renderer.SaveScreenshot(engine, kept));
    renderer.SetRedrawEverything(true);
    ASSERT_TRUE(renderer.SaveScreenshot(engine, whole));
    renderer.SetRedrawEverything(false);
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
        std::filesystem::copy_file(kept, "/tmp/kept.png", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(whole, "/tmp/whole.png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_EQ(differing, 0) << "pixels differ from the frame drawn whole, the first at (" << firstX << ", "
                            << firstY << ")";
}

class KeptFrameTest : public testing_support::EngineFixture {
  protected:
    void Start(const std::function<void(nlohmann::json&)>& edit) {
        testing_support::StartShippedScene(*engine, dataDir, kSeed, edit, true);
        if (HasFatalFailure()) return;
        renderer = engine->GetServices().Get<Renderer>();
        ASSERT_NE(renderer, nullptr);
    }
    // The stage after the first interstitial has closed, with five cats placed at once.
    void StartWithFiveCats() {
        Start([](nlohmann::json& config) { config["consent"]["headlessAnswer"] = "consent"; });
        if (HasFatalFailure()) return;
        Play(10);
        auto* network = engine->GetServices().Get<platform::TestAdNetwork>();
        ASSERT_NE(network, nullptr);
        for (int i = 0; i < 60 * 30 && network->CoverShowing(); ++i) Play(kPlayerStep);
        ASSERT_TRUE(MixStageCode(*engine, EncodeStageCode({"1", {0, 1, 2, 3, 4}})));
    }
    // Steps at the players' frame step, drawing every frame as a window does.
    void Play(double seconds) {
        int frames = static_cast<int>(std::lround(seconds / kPlayerStep));
        for (int i = 0; i < frames; ++i) {
            engine->Step(kPlayerStep);
            renderer->DrawFrame(*engine);
        }
    }
    void ExpectKeptFrameIsWhole(const std::string& moment) {
        ::ExpectKeptFrameIsWhole(*renderer, *engine, dataDir, moment);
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

TEST_F(KeptFrameTest, DancingCatsDrawnFromTheirKeptPosesMatchTheCatsSampledAgain) {
    StartWithFiveCats();
    if (HasFatalFailure()) return;
    // The idle cats' poses are let go once unused for a few seconds; a sway lasts two beats (1 s), and
    // from the second one the poses met again are kept.
    Play(7);
    renderer->ResetDrawStats();
    for (int frame = 0; frame < 45; ++frame) {
        Play(kPlayerStep);
        if (frame % 9 != 0) continue;
        SCOPED_TRACE(frame);
        std::string kept = dataDir.File("posed.png"), sampled = dataDir.File("sampled.png");
        ASSERT_TRUE(renderer->SaveScreenshot(*engine, kept));
        renderer->SetKeepPoses(false);
        renderer->SetRedrawEverything(true);
        ASSERT_TRUE(renderer->SaveScreenshot(*engine, sampled));
        renderer->SetRedrawEverything(false);
        renderer->SetKeepPoses(true);
        auto a = testing_support::LoadPicture(kept), b = testing_support::LoadPicture(sampled);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->h * a->pitch, b->h * b->pitch);
        EXPECT_EQ(std::memcmp(a->pixels, b->pixels, static_cast<size_t>(a->h) * a->pitch), 0)
            << "a kept pose differs from the pose sampled again";
    }
    Renderer::DrawStats stats = renderer->Drawing();
    // (Frames where the beat clock stood still change nothing and draw no cat.)
    EXPECT_GT(stats.posedDraws, 100u) << "the five cats' poses come back every sway";
    EXPECT_GT(renderer->Held().posed, 0u);
    EXPECT_LE(renderer->Held().posed, 20u << 20);
}

TEST_F(KeptFrameTest, WhatDoesNotChangeIsNotDrawnAgain) {
    StartWithFiveCats();
    if (HasFatalFailure()) return;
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

// Boxes on a plain canvas, half transparent so that their order shows wherever they overlap, and an opaque
// picture scaled by SDL (drawn whole or not at all). The settled ones are kept drawn once; the frame made
// from them and the others must be the frame drawn whole while boxes settle, change, move under and over
// settled ones, swap places and go.
class KeptBoxesTest : public testing_support::EngineFixture {
  protected:
    static constexpr int kWidth = 240, kHeight = 160;
    static constexpr int kSettle = 30;  // frames an unchanged drawing takes to settle, and more

    KeptBoxesTest() {
        renderer = Renderer::OpenOffscreen(kWidth, kHeight);
        canvas = &ui_support::MakeCanvas(*engine, kWidth, kHeight, kWidth, kHeight);
        Box("Floor", 0, 0, kWidth, kHeight, {0.1f, 0.1f, 0.3f, 1});
    }
    platform::UiImage& Box(const std::string& name, float x, float y, float w, float h,
                           platform::Color color) {
        auto& object = ui_support::MakeBox(*engine, canvas->Object(), name, x, y, w, h);
        return object.AddComponent<platform::UiImage>([&](platform::UiImage& image) { image.color = color; });
    }
    // An opaque picture of 16 x 16 texels shown at another size: SDL scales it.
    platform::UiImage& ScaledPicture(float x, float y, float w, float h) {
        std::string path = dataDir.File("checks.png");
        SDL_Surface* checks = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
        for (int py = 0; py < 16; ++py)
            for (int px = 0; px < 16; ++px)
                static_cast<Uint32*>(checks->pixels)[py * checks->pitch / 4 + px] =
                    ((px + py) % 2 ? 0xFF20C0E0u : 0xFFE0A020u);
        EXPECT_EQ(IMG_SavePNG(checks, path.c_str()), 0);
        SDL_FreeSurface(checks);
        auto& object = ui_support::MakeBox(*engine, canvas->Object(), "Checks", x, y, w, h);
        return object.AddComponent<platform::UiImage>([&](platform::UiImage& image) { image.sprite = path; });
    }
    static platform::UiRect& Rect(platform::UiImage& image) {
        return *image.Object().GetComponent<platform::UiRect>();
    }
    // Draws `frames` frames at the players' step, calling `each` (with the frame's number) before each.
    void Frames(int frames, const std::function<void(int)>& each = {}) {
        for (int i = 0; i < frames; ++i) {
            if (each) each(i);
            engine->Step(kPlayerStep);
            renderer->DrawFrame(*engine);
        }
    }
    void ExpectWhole(const std::string& moment) {
        ExpectKeptFrameIsWhole(*renderer, *engine, dataDir, moment);
    }

    std::unique_ptr<Renderer> renderer;
    platform::Canvas* canvas = nullptr;
};

TEST_F(KeptBoxesTest, SettledBoxesKeepTheirOrderWithTheBoxesThatMoveChangeAndSwap) {
    // Under everything else: a box that moves across the ones drawn after it.
    auto& under = Box("Under", -40, 10, 30, 30, {0.9f, 0.9f, 0.2f, 0.7f});
    auto& a = Box("A", 20, 20, 80, 60, {0.9f, 0.1f, 0.1f, 0.6f});
    auto& b = Box("B", 60, 40, 80, 60, {0.1f, 0.9f, 0.1f, 0.6f});
    auto& c = Box("C", 120, 30, 60, 60, {0.2f, 0.3f, 0.9f, 0.6f});
    auto& checks = ScaledPicture(150, 95, 37, 29);
    Box("Far", 10, 110, 50, 30, {0.8f, 0.5f, 0.9f, 0.5f});
    Frames(3 * kSettle);
    ExpectWhole("everything settled");

    // A box over the settled ones, moving.
    auto& over = Box("Over", 0, 60, 24, 24, {1, 1, 1, 0.5f});
    // Across the canvas, over whatever the static layers hold there.
    auto moveOver = [&](float y) {
        Frames(40, [&](int i) { Rect(over).anchoredPosition = {6.0f * static_cast<float>(i), y}; });
    };
    moveOver(60);
    ExpectWhole("a box moving over settled ones");

    // The box under them moves through: each one it meets leaves the static layers (and those over that one),
    // the picture under the scaled copy included.
    for (int step = 0; step < 6; ++step) {
        Frames(kSettle / 2 + 7, [&](int i) {
            Rect(under).anchoredPosition = {-40.0f + 45.0f * static_cast<float>(step) + static_cast<float>(i),
                                            10.0f + 14.0f * static_cast<float>(step)};
        });
        ExpectWhole("a box moving under settled ones, step " + std::to_string(step));
    }
    Frames(2 * kSettle);
    ExpectWhole("the box under them stopped: they settle again");
    moveOver(40);
    ExpectWhole("a box moving over the ones settled again");

    // A settled box changes once: it and the boxes over it leave, and settle again after.
    a.color = {0.9f, 0.5f, 0.1f, 0.6f};
    Frames(1);
    ExpectWhole("a settled box changed");
    Frames(kSettle + 1);
    ExpectWhole("a changed box settles again");

    // An earlier box keeps changing: the box over it cannot settle while it does, and settles once it stops.
    Frames(2 * kSettle, [&](int i) { a.color.a = 0.3f + 0.005f * static_cast<float>(i); });
    ExpectWhole("an earlier box keeps changing");
    Frames(kSettle + 2);
    ExpectWhole("the earlier box stopped; the one over it settled after it");

    // Swapped: B comes last, over C and the picture.
    b.Object().GetTransform().SetParent(&canvas->Object());
    Frames(1);
    ExpectWhole("a settled box moved to the top");
    Frames(2 * kSettle);
    ExpectWhole("settled again in the new order");
    moveOver(70);
    ExpectWhole("a box moving over them in the new order");

    // The scaled picture grows and one box goes.
    Rect(checks).sizeDelta = {45, 33};
    c.Object().SetActive(false);
    Frames(1);
    ExpectWhole("a box gone and the scaled picture resized");
    Frames(2 * kSettle);
    ExpectWhole("what is left settled");
    moveOver(100);
    ExpectWhole("a box moving over what is left");
}

}  // namespace
