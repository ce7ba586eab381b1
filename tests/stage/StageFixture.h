// The real scene "zorvikon" built headless (off-line audio, no window), driven by real pointer events.
#pragma once

#include <string>

#include "app/AudioSetup.h"
#include "app/CommandLine.h"
#include "app/DisplaySetup.h"
#include "app/StageQueries.h"
#include "app/ZorvikonScene.h"
#include "platform/input/PointerInput.h"
#include "platform/ui/UiImage.h"
#include "stage/MusicManager.h"
#include "stage/UIControl.h"
#include "support/EngineFixture.h"

namespace testing_support {

// Builds the scene once per test and turns hand gestures into pointer events with frames between
// them. SetUp installs audio and display, registers and loads the scene, steps a frame and only
// then looks up the stage control, through which music is found. Both pointers are borrowed from
// the engine's scene and are stale once that engine is replaced. Point helpers record a failure
// and still return a point, so a test continues past a missing object.
class StageFixture : public EngineFixture {
  protected:
    // The scene's options; a test may override this to give the scene its own song layers.
    virtual AppOptions Options() {
        AppOptions options;
        options.headless = true;
        return options;
    }

    void SetUp() override {
        // Options is virtual and called here instead of in the constructor, where an override in a
        // test class would not yet be reached.
        AppOptions options = Options();
        ASSERT_TRUE(InstallAudio(*engine, options));
        ASSERT_TRUE(InstallDisplay(*engine, options));
        RegisterZorvikonScene(*engine, options);
        ASSERT_TRUE(engine->LoadScene(kMainSceneName));
        StepFrames(1);
        control = engine->FindFirst<UIControl>();
        ASSERT_NE(control, nullptr);
        music = control->musicManager.Get();
        ASSERT_NE(music, nullptr);
        // Lines written while the scene was built are dropped, so tests see what they caused
        // themselves.
        log.Clear();
    }

    platform::PointerInput& Pointer() { return *engine->GetServices().Get<platform::PointerInput>(); }
    platform::Vec2 PaletteAt(int i) {
        platform::Vec2 point;
        // This may scroll the palette, which makes screen points taken earlier out of date.
        EXPECT_TRUE(ScrollPaletteToImage(*engine, i, point)) << "palette image " << i;
        return point;
    }
    platform::Vec2 PositionAt(int j) {
        platform::Vec2 point;
        EXPECT_TRUE(PositionCenter(*engine, j, point)) << "position " << j;
        return point;
    }
    platform::Vec2 CenterOf(const std::string& name) {
        platform::Vec2 point;
        EXPECT_TRUE(NamedObjectCenter(*engine, name, point)) << name;
        return point;
    }
    platform::SceneObject& Position(int j) {
        return *control->CatsPositions.at(static_cast<size_t>(j)).Get();
    }
    platform::UiImage& Palette(int i) { return *control->draggableImages.at(static_cast<size_t>(i)).Get(); }

    // Each pointer event gets a frame of its own, as a hand's would.
    void Down(platform::Vec2 p) {
        Pointer().Down(p);
        StepFrames(1);
    }
    void MoveTo(platform::Vec2 p) {
        Pointer().Move(p);
        StepFrames(1);
    }
    void Up(platform::Vec2 p) {
        Pointer().Up(p);
        StepFrames(1);
    }
    void Drag(int paletteIndex, int positionIndex) {
        platform::Vec2 from = PaletteAt(paletteIndex);
        platform::Vec2 to = PositionAt(positionIndex);
        Down(from);
        MoveTo(from + (to - from) * 0.5f);
        MoveTo(to);
        Up(to);
    }
    void Tap(platform::Vec2 p) {
        Down(p);
        Up(p);
    }

    // The live, active children of a position, by name.
    std::vector<std::string> ShownOn(int j) {
        // A child marked for destruction can still be in the list, so it is left out along with
        // inactive ones.
        std::vector<std::string> names;
        for (auto* child : Position(j).GetTransform().Children())
            if (!child->IsMarkedForDestroy() && child->IsActiveSelf()) names.push_back(child->name);
        return names;
    }

    UIControl* control = nullptr;
    MusicManager* music = nullptr;
};

}  // namespace testing_support
