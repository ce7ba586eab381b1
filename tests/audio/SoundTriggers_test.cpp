// The sound triggers: each of the eight events, raised the way the platform raises them (lifecycle steps, the
// contact layer's volumes, visibility changes, the object's button), plays exactly when it is the configured
// one and, for contacts and overlaps, only with a tagged object.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/AudioEvent.h"
#include "audio/AudioManager.h"
#include "audio/SoundTestSupport.h"
#include "audio/ZorvikAudio.h"
#include "platform/physics/ContactVolume.h"
#include "platform/ui/UiButton.h"

using audio_test::Sound;
using platform::SceneObject;
using platform::Vec3;

namespace {

class SoundTriggerTest : public audio_test::AudioFixture {
  protected:
    SoundTriggerTest() { manager = &MakeManager({Sound("ding", 20, 0.3f)}); }

    void RestartWithManager() {
        Restart();
        manager = &MakeManager({Sound("ding", 20, 0.3f)});
    }

    SceneObject& Mover(const std::string& name, const std::string& tag, bool zone, float parkedX) {
        auto& object = Make(name);
        object.tag = tag;
        object.GetTransform().localPosition = {parkedX, 0, 0};
        object.AddComponent<platform::ContactVolume>(
            [zone](platform::ContactVolume& v) { v.isTrigger = zone; });
        return object;
    }
    // Moves `other` onto `target` for one frame of the contact layer, then back to where it was parked.
    void Touch(SceneObject& other, SceneObject& target) {
        Vec3 parked = other.GetTransform().localPosition;
        other.GetTransform().localPosition = target.GetTransform().localPosition;
        StepFrames(1);
        other.GetTransform().localPosition = parked;
        StepFrames(1);
    }

    // Runs every event past a trigger on its own object, a stranger's contact and overlap before each tagged
    // one; returns the plays heard after each of the steps in kSteps.
    template <class Trigger, class Configure>
    std::vector<int> RunEvents(Configure configure) {
        auto& tagged = Mover("Cat", "Player", false, 50);
        auto& stranger = Mover("Crate", "Untagged", false, 60);
        auto& taggedZone = Mover("CatZone", "Player", true, 70);
        auto& strangerZone = Mover("CrateZone", "Untagged", true, 80);
        auto& object = Make("Trigger");
        object.AddComponent<platform::ContactVolume>();
        auto& button = object.AddComponent<platform::UiButton>();
        auto& trigger = object.AddComponent<Trigger>(configure);
        std::vector<int> heard;
        heard.push_back(InUse(*manager));  // created, and enabled with it
        StepFrames(1);
        heard.push_back(InUse(*manager));  // first frame
        Touch(stranger, object);
        Touch(tagged, object);
        heard.push_back(InUse(*manager));
        Touch(strangerZone, object);
        Touch(taggedZone, object);
        heard.push_back(InUse(*manager));
        engine->RaiseVisibilityChange(object, true);
        heard.push_back(InUse(*manager));
        engine->RaiseVisibilityChange(object, false);
        heard.push_back(InUse(*manager));
        button.Click();
        heard.push_back(InUse(*manager));
        trigger.SetEnabled(false);
        heard.push_back(InUse(*manager));
        button.Click();  // a disabled trigger hears no click
        heard.push_back(InUse(*manager));
        return heard;
    }

    AudioManager* manager = nullptr;
};

// Plays heard after each step of RunEvents when the one play comes at step `playStep`.
std::vector<int> OnePlayFrom(int playStep) {
    std::vector<int> heard(9, 0);
    for (int i = playStep; i < 9; ++i) heard[static_cast<size_t>(i)] = 1;
    return heard;
}

TEST_F(SoundTriggerTest, EachEventPlaysOnlyWhenConfiguredAndContactsNeedTheTag) {
    struct Row {
        std::string name;
        int playStep;  // RunEvents order: enable, start, contact, overlap, visible, invisible, click, disable
    };
    // Indexed by the event's stored value, shared by both components.
    const Row rows[] = {
        {"OnStart", 1},        {"OnEnable", 0},        {"OnDisable", 7},         {"OnCollisionEnter", 2},
        {"OnTriggerEnter", 3}, {"OnBecameVisible", 4}, {"OnBecameInvisible", 5}, {"OnClick", 6},
    };
    for (int value = 0; value < 8; ++value) {
        const Row& row = rows[value];
        SCOPED_TRACE(row.name);
        RestartWithManager();
        auto zorvik = RunEvents<ZorvikAudio>([value](ZorvikAudio& z) {
            z.triggerEvent = static_cast<ZorvikAudio::Events>(value);
            z.audioName = "ding";
            z.otherColliderTag = "Player";
        });
        EXPECT_EQ(zorvik, OnePlayFrom(row.playStep)) << "ZorvikAudio";
        RestartWithManager();
        auto event = RunEvents<AudioEvent>([value](AudioEvent& e) {
            e.Event = static_cast<AudioEvent::Events>(value);
            e.Audio = "ding";
            e.OtherColliderTag = "Player";
        });
        EXPECT_EQ(event, OnePlayFrom(row.playStep)) << "AudioEvent";
    }
}

TEST_F(SoundTriggerTest, VolumesFollowEachComponentsRule) {
    struct Row {
        std::string name;
        std::function<void(SceneObject&)> add;
        float expected;
    };
    const Row rows[] = {
        {"ZorvikAudio at its default volume 1 ignores the sound's lower own volume",
         [](SceneObject& o) { o.AddComponent<ZorvikAudio>([](ZorvikAudio& z) { z.audioName = "ding"; }); },
         1.0f},
        {"ZorvikAudio at -1 uses the sound's own volume",
         [](SceneObject& o) {
             o.AddComponent<ZorvikAudio>([](ZorvikAudio& z) {
                 z.audioName = "ding";
                 z.volume = -1;
             });
         },
         0.3f},
        {"AudioEvent always uses the sound's own volume",
         [](SceneObject& o) { o.AddComponent<AudioEvent>([](AudioEvent& e) { e.Audio = "ding"; }); }, 0.3f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        manager->StopAllSounds();
        row.add(Make("Trigger"));
        StepFrames(1);  // OnStart
        auto voices = VoicesInUse(*manager);
        ASSERT_EQ(voices.size(), 1u);
        EXPECT_FLOAT_EQ(voices[0]->volume, row.expected);
    }
}

TEST_F(SoundTriggerTest, PlaysOutliveTheTriggersObject) {
    auto& leaving = Make("Leaving");
    leaving.AddComponent<AudioEvent>([](AudioEvent& e) {
        e.Audio = "ding";
        e.Event = AudioEvent::Events::OnDisabled;
    });
    auto& delayed = Make("Delayed");
    delayed.AddComponent<ZorvikAudio>([](ZorvikAudio& z) {
        z.audioName = "ding";
        z.delay = 1.5f;
    });
    StepFrames(1);  // the delayed trigger's OnStart
    const double start = Now();
    delayed.SetActive(false);
    engine->Destroy(leaving);
    StepFrames(1);
    ASSERT_EQ(InUse(*manager), 1) << "destroying an object switches its trigger off first";
    ASSERT_TRUE(StepUntil([&] { return InUse(*manager) == 2; }));
    EXPECT_NEAR(Now() - start, 1.5, kStepSeconds) << "the wait runs on the audio manager";
    StepSeconds(1);
    for (auto* voice : VoicesInUse(*manager)) EXPECT_TRUE(voice->IsPlaying());
}

TEST_F(SoundTriggerTest, EveryContactStartsAPlayOfItsOwn) {
    auto& target = Make("Drum");
    target.AddComponent<ZorvikAudio>([](ZorvikAudio& z) {
        z.audioName = "ding";
        z.triggerEvent = ZorvikAudio::Events::OnCollisionEnter;
        z.otherColliderTag = "Player";
    });
    auto& cat = Make("Cat");
    cat.tag = "Player";
    for (int i = 0; i < 10; ++i) engine->RaiseContactBegin(target, cat, platform::Engine::ContactKind::Solid);
    EXPECT_EQ(InUse(*manager), 10);
}

TEST_F(SoundTriggerTest, AClickTriggerHearsAButtonAddedAfterItAndSaysSoWhenThereIsNone) {
    auto& late = Make("Late");
    late.AddComponent<AudioEvent>([](AudioEvent& e) {
        e.Audio = "ding";
        e.Event = AudioEvent::Events::OnClick;
    });
    auto& button = late.AddComponent<platform::UiButton>();
    auto& bare = Make("Bare");
    bare.AddComponent<ZorvikAudio>([](ZorvikAudio& z) {
        z.audioName = "ding";
        z.triggerEvent = ZorvikAudio::Events::OnClick;
    });
    StepFrames(1);
    button.Click();
    EXPECT_EQ(InUse(*manager), 1);
    EXPECT_TRUE(log.Contains(platform::LogLevel::Warning, "No button on Bare to play ding on its click"));
}

}  // namespace
