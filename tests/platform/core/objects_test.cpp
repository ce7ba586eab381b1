/*
 * Checks how the engine carries objects and components through their lives: the order of lifecycle
 * steps, activation down a tree, destruction, scene loads, lookups and transforms. Tests build
 * objects through the fixture, step the engine by hand, then read a shared trace or `Ref` handles
 * that turn absent once their target is gone. `Destroy` only marks a target and removal comes at
 * the end of a frame, so a test has to step once more before it looks for the result. Components
 * get their data in a setup callback, which runs before their creation step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Template.h"
#include "support/EngineFixture.h"

using namespace platform;
using testing_support::EngineFixture;

namespace {

// Writes every lifecycle step it receives into a shared trace.
class Recorder : public Component {
  public:
    // Borrowed from the fixture and null until the setup callback fills it. `Note` writes through
    // it unchecked, so it has to be set before the creation step runs; setting it on the reference
    // `AddComponent` returns would be too late on an active object.
    std::vector<std::string>* trace = nullptr;
    std::string label = "r";
    int setting = 0;
    // Copy of `setting` taken in the creation step. The start value -1 tells a creation step that
    // never ran from one that saw the default 0.
    int settingSeenAtCreation = -1;

  protected:
    void Note(const char* step) { trace->push_back(label + ":" + step); }
    void OnCreated() override {
        settingSeenAtCreation = setting;
        Note("created");
    }
    void OnEnabled() override { Note("enabled"); }
    void OnFirstFrame() override { Note("first"); }
    void OnFrame() override { Note("frame"); }
    void OnDisabled() override { Note("disabled"); }
    void OnDestroyed() override { Note("destroyed"); }
};

class ObjectTest : public EngineFixture {
  protected:
    std::vector<std::string> trace;
    // On an active object the created and enabled steps are already in the trace when this
    // returns. On an inactive object, or inside a template's build, they are still to come, so a
    // field set on the returned reference is in time for them.
    Recorder& AddRecorder(SceneObject& object, const std::string& label) {
        return object.AddComponent<Recorder>([&](Recorder& r) {
            r.trace = &trace;
            r.label = label;
        });
    }
};

// Two frames give five entries: created, enabled, first and two frame steps. The third frame adds
// the disabled and destroyed steps but no "a:frame", since a marked object is no longer stepped.
TEST_F(ObjectTest, LifecycleOrder) {
    auto& object = Make("a");
    AddRecorder(object, "a");
    StepFrames(2);
    engine->Destroy(object);
    EXPECT_EQ(trace.size(), 5u) << "nothing runs at the mark";
    StepFrames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"a:created", "a:enabled", "a:first", "a:frame", "a:frame",
                                               "a:disabled", "a:destroyed"}));
}

TEST_F(ObjectTest, HandlesToDestroyedTargetsAreAbsent) {
    auto& object = Make("a");
    auto& recorder = AddRecorder(object, "a");
    Ref<SceneObject> objectRef(object);
    Ref<Recorder> componentRef(recorder);
    Ref<Component> baseRef = componentRef;
    EXPECT_TRUE(objectRef && componentRef && baseRef);
    engine->Destroy(object);
    StepFrames(1);
    EXPECT_FALSE(objectRef);
    EXPECT_FALSE(componentRef);
    EXPECT_FALSE(baseRef);
    EXPECT_EQ(componentRef.Get(), nullptr);
    EXPECT_EQ(engine->FindFirst<Recorder>(), nullptr);
}

// The child is switched off only through its parent, so its own flag stays true while its state in
// the hierarchy turns false. The trace is cleared after the first frame; on waking, the child gets
// no second created or first-frame step.
TEST_F(ObjectTest, DeactivationDisablesSubtreeAndReactivationEnables) {
    auto& parent = Make("p");
    auto& child = Make("c", &parent);
    AddRecorder(child, "c");
    StepFrames(1);
    trace.clear();
    parent.SetActive(false);
    EXPECT_FALSE(child.IsActiveInHierarchy());
    EXPECT_TRUE(child.IsActiveSelf());
    StepFrames(2);
    parent.SetActive(true);
    StepFrames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"c:disabled", "c:enabled", "c:frame"}));
}

// Attaching to an inactive object holds back even the creation step. Two frames leave the trace
// empty, and the first activation then runs the whole sequence from "created" on.
TEST_F(ObjectTest, InactiveObjectWakesOnFirstActivation) {
    auto& object = Make("a");
    object.SetActive(false);
    AddRecorder(object, "a");
    StepFrames(2);
    EXPECT_TRUE(trace.empty());
    object.SetActive(true);
    StepFrames(1);
    EXPECT_EQ(trace, (std::vector<std::string>{"a:created", "a:enabled", "a:first", "a:frame"}));
}

// `setting` becomes 7 only after `AddRecorder` has returned, so a creation step that ran while the
// tree was being built would have seen 0. The clone keeps the scale its builder set, but its local
// position is put back to zero under the new parent, whatever the builder chose.
TEST_F(ObjectTest, TemplateBuildsWholeTreeBeforeCreationSteps) {
    Template tmpl("Cat", [this](SceneObject& root) {
        root.GetTransform().localPosition = {5, 5, 0};
        root.GetTransform().localScale = {2, 2, 1};
        AddRecorder(root, "root").setting = 7;
        auto& child = engine->CreateObject("Tail", &root);
        AddRecorder(child, "tail");
    });
    auto& parent = Make("slot");
    SceneObject* clone = tmpl.Instantiate(*engine, &parent);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetTransform().Parent(), &parent);
    EXPECT_EQ(clone->GetTransform().localPosition, (Vec3{0, 0, 0}));
    EXPECT_EQ(clone->GetTransform().localScale, (Vec3{2, 2, 1}));
    EXPECT_EQ(clone->GetComponent<Recorder>()->settingSeenAtCreation, 7);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"root:created", "root:enabled", "tail:created", "tail:enabled"}));
    EXPECT_NE(clone->FindChild("Tail"), nullptr);
}

TEST_F(ObjectTest, DelayedDestroyHappensAtEndOfDueFrame) {
    auto& object = Make("effect");
    Ref<SceneObject> ref(object);
    StepFrames(1);
    engine->Destroy(object, 2.0);
    StepSeconds(2.0 - kStepSeconds);
    EXPECT_TRUE(ref);
    StepFrames(1);
    EXPECT_FALSE(ref);
}

TEST_F(ObjectTest, ObjectMadeByADestructionStepUnderADyingObjectGoesWithIt) {
    // On its way out the child makes an object under its parent, or under itself.
    struct Spawner : Component {
        bool underParent = true;
        Ref<SceneObject>* made = nullptr;
        void OnDestroyed() override {
            SceneObject* parent = underParent ? Object().GetTransform().Parent() : &Object();
            *made = GetEngine().CreateObject("leftover", parent);
        }
    };
    // Each case starts with a new engine, so the final count of 0 covers just this parent, its
    // child and the leftover object.
    for (bool underParent : {true, false}) {
        SCOPED_TRACE(underParent ? "under the parent" : "under itself");
        ResetEngine();
        Ref<SceneObject> made;
        auto& parent = Make("parent");
        Make("child", &parent).AddComponent<Spawner>([&](Spawner& s) {
            s.underParent = underParent;
            s.made = &made;
        });
        engine->Destroy(parent);
        StepFrames(1);
        // Reached only if the leftover outlived its parent. The walk would then go through a
        // parent that is gone, so a dangling link gets used here and not merely left unnoticed.
        if (made) made->GetTransform().WorldRotation();  // walks up to its parent
        EXPECT_FALSE(made);
        EXPECT_EQ(engine->ObjectCount(), 0u);
    }
}

// Runs an action when the routine frame holding it is destroyed.
struct OnRelease {
    std::function<void()> action;
    ~OnRelease() { action(); }
};

// Ties an action to the moment its routine is stopped. The endless wait never ends by itself, so
// `release` is destroyed, and the action run, only when the engine drops the routine's frame.
struct Holder : Component {
    std::function<void()> onRelease;
    Routine Hold() {
        OnRelease release{onRelease};
        for (;;) co_await NextFrame();
    }
    void OnCreated() override { StartRoutine(Hold()); }
};

TEST_F(ObjectTest, DestroySweepsSurviveDestructorsThatAddAChildOrAskForADestroy) {
    // Marking the parent stops the first child's routine, whose frame adds a child to that parent.
    auto& parent = Make("parent");
    Ref<SceneObject> late;
    Make("first", &parent).AddComponent<Holder>([&](Holder& h) {
        h.onRelease = [&] { late = engine->CreateObject("late", &parent); };
    });
    Ref<SceneObject> second(Make("second", &parent));
    StepFrames(1);
    engine->Destroy(parent);
    StepFrames(1);
    EXPECT_FALSE(late);
    EXPECT_FALSE(second);
    EXPECT_EQ(engine->ObjectCount(), 0u);

    // A delayed destroy coming due stops a routine whose frame asks for another delayed destroy.
    Ref<SceneObject> next(Make("next"));
    auto& due = Make("due");
    // Counted from the call at t, `due` goes at t + 0.25, and its release then asks for `next` to
    // go 0.5 s later, at t + 0.75. `later` goes at t + 1.0. The new request arrives while due
    // destroys are being handled, so it must neither be lost nor disturb the entry for `later`.
    due.AddComponent<Holder>([&](Holder& h) { h.onRelease = [&] { engine->Destroy(*next, 0.5); }; });
    Ref<SceneObject> dueRef(due), later(Make("later"));
    engine->Destroy(due, 0.25);
    engine->Destroy(*later, 1.0);
    StepSeconds(0.25);
    EXPECT_FALSE(dueRef);
    EXPECT_TRUE(next && later);
    StepSeconds(0.5);
    EXPECT_FALSE(next);
    EXPECT_TRUE(later);
    StepSeconds(0.25);
    EXPECT_FALSE(later);
}

// The hidden recorder's object is made first, so a search that ignored activity would return the
// wrong one and count two.
TEST_F(ObjectTest, FindsFirstActiveComponentAndTaggedObject) {
    auto& hidden = Make("hidden");
    AddRecorder(hidden, "hidden");
    hidden.SetActive(false);
    auto& shown = Make("shown");
    shown.tag = "CAT0_Idle";
    auto& second = AddRecorder(shown, "shown");
    EXPECT_EQ(engine->FindFirst<Recorder>(), &second);
    EXPECT_EQ(engine->FindAll<Recorder>().size(), 1u);
    EXPECT_EQ(engine->FindWithTag("CAT0_Idle"), &shown);
    EXPECT_TRUE(shown.CompareTag("CAT0_Idle"));
}

// The load falls at 2.5 s, between the second and third tick. One second later the count must be
// 3: the wait under way goes on to its old due time and is not started afresh by the load.
TEST_F(ObjectTest, SceneLoadKeepsSurvivorsAndTheirRoutines) {
    struct Ticker : Component {
        int ticks = 0;
        Routine Tick() {
            for (;;) {
                co_await WaitSeconds(1);
                ++ticks;
            }
        }
        void OnCreated() override { StartRoutine(Tick()); }
    };
    int builds = 0;
    engine->RegisterScene("zorvikon", [&](Engine& e) {
        ++builds;
        e.CreateObject("scenery");
    });
    ASSERT_TRUE(engine->LoadScene("zorvikon"));
    auto& keeper = Make("keeper");
    auto& ticker = keeper.AddComponent<Ticker>();
    keeper.KeepAcrossSceneLoads();
    Ref<SceneObject> scenery(engine->FindByName("scenery"));
    StepSeconds(2.5);
    EXPECT_EQ(ticker.ticks, 2);
    engine->LoadScene("zorvikon");  // outside a frame: at once
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(scenery);
    EXPECT_NE(engine->FindByName("scenery"), nullptr);
    StepSeconds(1);
    EXPECT_EQ(ticker.ticks, 3) << "the survivor's routine keeps its rhythm";
    EXPECT_FALSE(engine->LoadScene("nowhere"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Scene nowhere is not registered"));
}

// The loader asks for the scene from its own frame step. Loading at once would destroy the
// component while its method is running, so the request is held until the end of the frame, where
// the loader goes too because it was not marked to survive.
TEST_F(ObjectTest, SceneLoadRequestedInAFrameHappensAtItsEnd) {
    struct Loader : Component {
        void OnFrame() override { GetEngine().LoadScene("next"); }
    };
    bool built = false;
    engine->RegisterScene("next", [&](Engine&) { built = true; });
    auto& object = Make("loader");
    object.AddComponent<Loader>();
    Ref<SceneObject> ref(object);
    engine->Step(kStepSeconds);
    EXPECT_TRUE(built);
    EXPECT_FALSE(ref);
}

// The arm's earlier rotation about three axes must leave no trace. With the parent at 30 degrees
// about z, a world angle of -135 needs a local one of -135 - 30 = -165.
TEST_F(ObjectTest, WorldRotationFromEulerReplacesAnyRotation) {
    auto& parent = Make("p");
    parent.GetTransform().localRotation = Quat::FromEulerDegrees({0, 0, 30});
    auto& arm = Make("arm", &parent);
    arm.GetTransform().localRotation = Quat::FromEulerDegrees({10, 20, 40});
    arm.GetTransform().SetWorldEulerDegrees({0, 0, -135});
    Vec3 euler = arm.GetTransform().WorldEulerDegrees();
    EXPECT_NEAR(euler.x, 0, 1e-3);
    EXPECT_NEAR(euler.y, 0, 1e-3);
    EXPECT_NEAR(euler.z, -135, 1e-3);
    EXPECT_NEAR(arm.GetTransform().localRotation.ToEulerDegrees().z, -165, 1e-3);
}

// Passing false keeps the local position (1, 2, 0), so the object moves in the world to (101, 2,
// 0) under a canvas at x = 100. Destroying `a` closes the gap and leaves the order of the others
// alone.
TEST_F(ObjectTest, ChildrenKeepOrderAndParentingWithoutWorldPoseKeepsLocal) {
    auto& canvas = Make("canvas");
    canvas.GetTransform().localPosition = {100, 0, 0};
    auto& a = Make("a", &canvas);
    auto& b = Make("b", &canvas);
    auto& dragged = Make("dragged");
    dragged.GetTransform().localPosition = {1, 2, 0};
    dragged.GetTransform().SetParent(&canvas, false);
    EXPECT_EQ(canvas.GetTransform().Children(), (std::vector<SceneObject*>{&a, &b, &dragged}));
    EXPECT_EQ(dragged.GetTransform().localPosition, (Vec3{1, 2, 0}));
    EXPECT_EQ(dragged.GetTransform().WorldPosition(), (Vec3{101, 2, 0}));
    engine->Destroy(a);
    StepFrames(1);
    EXPECT_EQ(canvas.GetTransform().Children(), (std::vector<SceneObject*>{&b, &dragged}));
}

}  // namespace
