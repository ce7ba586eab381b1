// The engine: owns scene objects, runs the frame in a fixed order, keeps game time, sweeps routines and loads
// scenes. One per run; tests make their own.
//
// Frame order: begin-frame hooks (audio pump), input hooks, first-frame steps, per-frame steps, routine
// sweep, render hooks, end of frame (delayed and marked destroys, then a pending scene load).
//
// A component's first-frame or per-frame step, or one of its routines, that throws is logged with the
// component's type and object name, and the frame goes on (a routine that throws has ended). Running out of
// memory (std::bad_alloc) is fatal: it is logged the same way and leaves Step, so the program can close what
// it writes and stop.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "platform/core/SceneObject.h"
#include "platform/core/Services.h"

namespace platform {

struct FrameTime {
    double time = 0;               // scaled game time of this frame, seconds
    double unscaledTime = 0;       // real (unscaled) time of this frame
    double deltaTime = 0;          // scaled time since the previous frame
    double unscaledDeltaTime = 0;  // unscaled time since the previous frame
    double timeScale = 1;
    std::uint64_t frameCount = 0;  // frames started so far; the first frame is 1
};

enum class FramePhase { BeginFrame, Input, Render, EndFrame };

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Objects
    SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
    // Marks the object and its subtree now (its routines stop) and removes them at the end of the frame; with
    // a delay, at the end of the first frame whose time is at least now + delay.
    void Destroy(SceneObject& object, double delaySeconds = 0);
    void Destroy(Component& component);
    // Runs every pending destroy now, outside the frame (tests and shutdown).
    void FlushDestroys();

    template <class T>
    T* FindFirst() const {
        for (auto* component : components_)
            if (!component->markedForDestroy_ && component->created_ && component->IsActiveAndEnabled())
                if (auto* typed = dynamic_cast<T*>(component)) return typed;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindAll() const {
        std::vector<T*> found;
        for (auto* component : components_)
            if (!component->markedForDestroy_ && component->created_ && component->IsActiveAndEnabled())
                if (auto* typed = dynamic_cast<T*>(component)) found.push_back(typed);
        return found;
    }
    SceneObject* FindWithTag(std::string_view tag) const;
    SceneObject* FindByName(std::string_view name) const;
    std::vector<SceneObject*> RootObjects() const;
    size_t ObjectCount() const { return objects_.size(); }
    // Components the next frame's passes visit (for tests: those with nothing to do each frame are left out).
    size_t SteppedComponentCount() const { return steppers_.size(); }

    // Creation steps of components added while a build scope is open run when the outermost scope closes, so
    // a builder can set every field of a tree before any of it wakes up.
    class BuildScope {
      public:
        explicit BuildScope(Engine& engine);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

      private:
        Engine& engine_;
    };

    // Scenes
    using SceneBuilder = std::function<void(Engine&)>;
    void RegisterScene(std::string name, SceneBuilder builder);
    bool HasScene(std::string_view name) const;
    // Replaces every object not kept across loads with the named scene at the end of the current frame, or at
    // once when no frame is running. Outside a frame, a load asked for by a running routine or creation step
    // waits, so nothing frees the owner of code that still runs: it happens as soon as the routine started
    // from outside has suspended or ended, when the outermost build scope closes, or else at the end of the
    // next frame. Unknown names log an error and return false.
    bool LoadScene(const std::string& name);
    const std::string& CurrentSceneName() const { return currentScene_; }

    // Frames and time
    void Step(double unscaledDeltaSeconds);
    const FrameTime& Time() const { return time_; }
    // Whether this frame's game time has reached `moment` (within kTimeTolerance).
    bool Reached(double moment) const { return time_.time >= moment - kTimeTolerance; }
    // The game time that the code running now stands for: while a routine runs on from a wait of seconds, the
    // moment that wait was due (a little before the frame's time at coarse or uneven steps), and the same for
    // routines it starts; otherwise the frame's time. Waits and delays are measured from it.
    double ScheduledTime() const { return scheduledTime_; }

    // Counts changes to the shape of the scene: an object made, reparented, marked or destroyed, a component
    // added, marked or destroyed. Caches of the object tree compare it to know they are still whole.
    std::uint64_t StructureVersion() const { return structureVersion_; }
    void NoteStructureChange() { ++structureVersion_; }
    void SetTimeScale(double scale) { time_.timeScale = scale < 0 ? 0 : scale; }
    bool InFrame() const { return inFrame_; }
    // Frames per second the real-time loop aims at; 0 or less: as fast as possible.
    void SetTargetFrameRate(int framesPerSecond) { targetFrameRate_ = framesPerSecond; }
    int TargetFrameRate() const { return targetFrameRate_; }
    void RequestQuit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }

    // Steps with a fixed delta until `seconds` of game time have run, or quit is requested.
    void RunHeadless(double seconds, double stepSeconds);
    // Paces frames to absolute deadlines on the steady clock at the target frame rate; each frame's delta is
    // the measured real time since the previous one. Stops when `keepRunning` returns false or quit is
    // requested.
    void RunRealtime(const std::function<bool()>& keepRunning);

    using Hook = std::function<void(Engine&)>;
    int AddFrameHook(FramePhase phase, Hook hook);
    void RemoveFrameHook(int id);

    // Event entry points for the contact layer and the renderer: every live component of `target` hears it.
    enum class ContactKind { Solid, Trigger };
    void RaiseContactBegin(SceneObject& target, SceneObject& other, ContactKind kind);
    void RaiseVisibilityChange(SceneObject& target, bool visible);

    Services& GetServices() { return services_; }
    const Services& GetServices() const { return services_; }

    // Routines (components call these through StartRoutine / StopAllRoutines)
    RoutineHandle StartRoutine(Component& owner, Routine routine);
    void StopRoutinesOf(const Component& owner);
    size_t RunningRoutineCount() const;

  private:
    friend class SceneObject;
    friend class Component;
    struct RoutineRecord;

    void Register(Component& component);
    void RunCreation(Component& component);
    void MarkSubtree(SceneObject& object);
    void DestroyMarked();
    void DestroyObjectNow(SceneObject& object);
    void DestroyChildrenNow(SceneObject& object);
    // Runs one step of a component. An exception it throws is logged with the component and its object, and
    // the frame goes on; a fatal one (out of memory) is logged and thrown on, out of Step.
    void RunStep(Component& component, const char* step, void (Component::*call)());
    void ReportFailure(const Component& component, const std::string& what,
                       const std::exception_ptr& failure);
    void RunHooks(FramePhase phase);
    void RunFirstFrames();
    void RunFrames();
    // Puts a component that may have a step to run back in the list of those stepped each frame (it was
    // created, activated or enabled).
    void WakeSteps(Component& component);
    // Not to be stepped now: not created, destroyed, inactive or disabled.
    static bool StepAsleep(const Component& component);
    // Takes out of that list the components a pass found asleep or with nothing to do each frame.
    void DropLeavingSteps();
    void SweepRoutines();
    RoutineHandle StartRoutineNow(Component& owner, Routine routine);
    // `scheduledTime`: what ScheduledTime() reads while the routine runs.
    void ResumeRoutine(RoutineRecord& record, double scheduledTime);
    void FinishRoutine(RoutineRecord& record);
    void KillRoutine(RoutineRecord& record);
    void WakeWaitersOf(const RoutineControl& control);
    bool OwnerCanRun(const RoutineRecord& record) const;
    bool RoutineReady(const RoutineRecord& record) const;
    void CompactRoutines();
    void LoadSceneNow(const std::string& name);
    void RunDeferredLoad();

    // Open while a routine runs or a creation step runs: a scene load outside a frame waits for it.
    struct Busy {
        explicit Busy(Engine& engine) : engine(engine) { ++engine.busyDepth_; }
        ~Busy() { --engine.busyDepth_; }
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;
        Engine& engine;
    };

    Services services_;
    std::vector<std::unique_ptr<SceneObject>> objects_;  // creation order
    std::vector<Component*> components_;                 // attach order
    // The components the frame's passes visit, in attach order: those that may still have a first frame
    // to run or an OnFrame of their own. One that a pass finds not created, destroyed, inactive or disabled
    // leaves until it is created, activated or enabled; one whose OnFrame is the empty one leaves for good.
    // A steady frame so touches only the components that do something each frame, not every widget.
    std::vector<Component*> steppers_;
    std::uint64_t nextAttachIndex_ = 0;
    // While a pass runs: the entry it is at, the end of what it visits (components attached before it
    // began), and the first attach index of the components attached since.
    bool inStepPass_ = false;
    std::size_t stepAt_ = 0, stepEnd_ = 0;
    std::uint64_t stepPassFirstNew_ = 0;
    std::vector<std::unique_ptr<RoutineRecord>> routines_;  // start order
    // Records of finished routines, kept for the next ones started (at most kSpareRoutineRecords).
    static constexpr std::size_t kSpareRoutineRecords = 16;
    std::vector<std::unique_ptr<RoutineRecord>> spareRoutineRecords_;
    std::vector<Component*> pendingCreation_;
    struct DelayedDestroy {
        Ref<SceneObject> object;
        double dueTime;
    };
    std::vector<DelayedDestroy> delayedDestroys_;
    std::vector<Ref<SceneObject>> markedObjects_;
    std::vector<Ref<Component>> markedComponents_;
    std::map<std::string, SceneBuilder, std::less<>> scenes_;
    std::string pendingScene_;
    std::string currentScene_;
    struct HookEntry {
        int id;
        FramePhase phase;
        Hook hook;
    };
    std::vector<HookEntry> hooks_;
    int nextHookId_ = 1;
    FrameTime time_;
    // Running error of the two time sums (compensated summation), so that a long run of equal steps stays on
    // the exact sum: an hour of 1/60 s steps ends on 3600, not a few ulps off.
    double timeSum_ = 0;
    double timeCompensation_ = 0;
    double unscaledSum_ = 0;
    double unscaledCompensation_ = 0;
    double scheduledTime_ = 0;
    std::uint64_t nextCreationIndex_ = 1;
    std::uint64_t structureVersion_ = 0;
    int buildDepth_ = 0;
    int busyDepth_ = 0;
    int targetFrameRate_ = 60;
    bool inFrame_ = false;
    bool quitRequested_ = false;
    bool shuttingDown_ = false;
};

}  // namespace platform
