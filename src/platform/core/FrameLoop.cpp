// The frame and the loops that drive it: one Step runs the frame in its fixed order; RunHeadless steps a
// fixed delta, RunRealtime paces frames to the steady clock.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "platform/core/Engine.h"

namespace platform {

namespace {

// Adds `value` to `sum`, keeping the rounding error in `compensation` (Neumaier's form of Kahan summation).
double CompensatedAdd(double sum, double value, double& compensation) {
    double next = sum + value;
    if (std::abs(sum) >= std::abs(value)) {
        compensation += (sum - next) + value;
    } else {
        compensation += (value - next) + sum;
    }
    return next;
}

}  // namespace

int Engine::AddFrameHook(FramePhase phase, Hook hook) {
    hooks_.push_back({nextHookId_, phase, std::move(hook)});
    return nextHookId_++;
}

void Engine::RemoveFrameHook(int id) {
    std::erase_if(hooks_, [id](const HookEntry& h) { return h.id == id; });
}

void Engine::RunHooks(FramePhase phase) {
    for (size_t i = 0; i < hooks_.size(); ++i)
        if (hooks_[i].phase == phase) hooks_[i].hook(*this);
}

void Engine::Step(double unscaledDeltaSeconds) {
    if (unscaledDeltaSeconds < 0) unscaledDeltaSeconds = 0;
    inFrame_ = true;
    // A fatal failure leaves the frame half-done; the engine is only shut down after it.
    struct FrameEnd {
        bool& inFrame;
        ~FrameEnd() { inFrame = false; }
    } frameEnd{inFrame_};
    time_.unscaledDeltaTime = unscaledDeltaSeconds;
    time_.deltaTime = unscaledDeltaSeconds * time_.timeScale;
    // The first frame stands at time 0; every later one advances by its delta.
    if (time_.frameCount > 0) {
        timeSum_ = CompensatedAdd(timeSum_, time_.deltaTime, timeCompensation_);
        unscaledSum_ = CompensatedAdd(unscaledSum_, unscaledDeltaSeconds, unscaledCompensation_);
        time_.time = timeSum_ + timeCompensation_;
        time_.unscaledTime = unscaledSum_ + unscaledCompensation_;
    }
    ++time_.frameCount;
    scheduledTime_ = time_.time;

    RunHooks(FramePhase::BeginFrame);
    RunHooks(FramePhase::Input);
    RunFirstFrames();
    RunFrames();
    SweepRoutines();
    RunHooks(FramePhase::Render);
    RunHooks(FramePhase::EndFrame);

    DestroyMarked();
    if (!pendingScene_.empty()) {
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        LoadSceneNow(name);
    }
    CompactRoutines();
}

bool Engine::StepAsleep(const Component& component) {
    return !component.created_ || component.markedForDestroy_ || component.object_->markedForDestroy_ ||
           !component.IsActiveAndEnabled();
}

namespace {

// Marks a pass over the steppers as running; a fatal failure thrown out of it ends the mark too.
struct StepPass {
    explicit StepPass(bool& running) : running(running) { running = true; }
    ~StepPass() { running = false; }
    StepPass(const StepPass&) = delete;
    StepPass& operator=(const StepPass&) = delete;
    bool& running;
};

}  // namespace

// Both passes visit the components attached before the pass began, in attach order, as a walk over every
// component would: one woken during the pass is visited if the pass has not yet reached its place.
void Engine::RunFirstFrames() {
    StepPass pass(inStepPass_);
    stepPassFirstNew_ = nextAttachIndex_;
    stepEnd_ = steppers_.size();
    for (stepAt_ = 0; stepAt_ < stepEnd_; ++stepAt_) {
        Component* component = steppers_[stepAt_];
        if (component->firstFrameDone_) continue;
        if (StepAsleep(*component)) {
            component->leavingSteps_ = true;
            continue;
        }
        component->firstFrameDone_ = true;
        RunStep(*component, "first-frame step", &Component::OnFirstFrame);
    }
}

void Engine::RunFrames() {
    {
        StepPass pass(inStepPass_);
        stepPassFirstNew_ = nextAttachIndex_;
        stepEnd_ = steppers_.size();
        for (stepAt_ = 0; stepAt_ < stepEnd_; ++stepAt_) {
            Component* component = steppers_[stepAt_];
            component->leavingSteps_ = StepAsleep(*component);
            if (component->leavingSteps_) continue;
            if (!component->firstFrameDone_) continue;  // attached during this frame's first-frame pass
            RunStep(*component, "frame step", &Component::OnFrame);
            if (component->framesIdle_) component->leavingSteps_ = true;
        }
    }
    DropLeavingSteps();
}

void Engine::WakeSteps(Component& component) {
    if (component.markedForDestroy_ || (component.framesIdle_ && component.firstFrameDone_)) return;
    if (component.stepping_) {
        component.leavingSteps_ = false;
        return;
    }
    auto at = std::lower_bound(
        steppers_.begin(), steppers_.end(), component.attachIndex_,
        [](const Component* entry, std::uint64_t index) { return entry->attachIndex_ < index; });
    const std::size_t place = static_cast<std::size_t>(at - steppers_.begin());
    steppers_.insert(at, &component);
    component.stepping_ = true;
    component.leavingSteps_ = false;
    if (!inStepPass_) return;
    if (place <= stepAt_) {
        // Before the entry the pass is at (or in its place): passed already, as it would have been.
        ++stepAt_;
        ++stepEnd_;
    } else if (component.attachIndex_ < stepPassFirstNew_) {
        ++stepEnd_;  // still ahead of the pass
    }
}

void Engine::DropLeavingSteps() {
    std::erase_if(steppers_, [](Component* component) {
        if (!component->leavingSteps_) return false;
        component->leavingSteps_ = false;
        component->stepping_ = false;
        return true;
    });
}

void Engine::RunHeadless(double seconds, double stepSeconds) {
    if (stepSeconds <= 0) stepSeconds = 1.0 / 60;
    do {
        Step(stepSeconds);
    } while (!quitRequested_ && (seconds < 0 || !Reached(seconds)));
}

void Engine::RunRealtime(const std::function<bool()>& keepRunning) {
    using Clock = std::chrono::steady_clock;
    auto previous = Clock::now();
    auto deadline = previous;
    bool first = true;
    while (!quitRequested_ && (!keepRunning || keepRunning())) {
        auto now = Clock::now();
        double delta = first ? 0.0 : std::chrono::duration<double>(now - previous).count();
        first = false;
        previous = now;
        Step(delta);
        if (targetFrameRate_ <= 0) continue;
        auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1.0 / targetFrameRate_));
        deadline += period;
        // Far behind (a stall): start counting again from now instead of racing to catch up.
        auto after = Clock::now();
        if (after - deadline > period * 4) deadline = after;
        std::this_thread::sleep_until(deadline);
    }
}

}  // namespace platform
