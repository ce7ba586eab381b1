// The routine scheduler: starting, resuming, waking and stopping the routines components run, and the
// per-frame sweep that resumes every routine whose wait is over.
#include <algorithm>
#include <exception>
#include <memory>

#include "platform/core/Engine.h"
#include "platform/core/RoutineRecord.h"
#include "platform/core/Sanitizers.h"

namespace platform {

namespace {

// Released routine frames kept for the next routine of the same size, per thread (a routine's frame is
// made and freed on the thread that runs its engine). Under AddressSanitizer every frame goes back to the
// heap, so a frame used after its routine ended is still caught.
#if defined(CATSTAGE_ADDRESS_SANITIZER)
constexpr bool kPoolFrames = false;
#else
constexpr bool kPoolFrames = true;
#endif
constexpr std::size_t kFrameGrain = 64;
constexpr std::size_t kPooledFrameBytes = 2048;  // larger frames are never kept
constexpr std::size_t kFramesKeptPerSize = 8;

std::size_t FrameClass(std::size_t size) { return (size + kFrameGrain - 1) / kFrameGrain; }

// Plain data, so it stays usable on its thread to the very end: a frame freed after the closer below has run
// (an engine destroyed late at exit) goes straight back to the heap.
struct FramePool {
    void* frames[kPooledFrameBytes / kFrameGrain + 1][kFramesKeptPerSize];
    std::size_t count[kPooledFrameBytes / kFrameGrain + 1];
    bool open;
    bool closed;
};
thread_local constinit FramePool tFramePool{};

// Frees the thread's kept frames when the thread ends; made on the thread's first pooled frame.
struct FramePoolCloser {
    FramePoolCloser() { tFramePool.open = true; }
    ~FramePoolCloser() {
        tFramePool.open = false;
        tFramePool.closed = true;
        for (std::size_t sizeClass = 0; sizeClass <= kPooledFrameBytes / kFrameGrain; ++sizeClass) {
            for (std::size_t i = 0; i < tFramePool.count[sizeClass]; ++i)
                ::operator delete(tFramePool.frames[sizeClass][i]);
            tFramePool.count[sizeClass] = 0;
        }
    }
};

void* TakeFrame(std::size_t size) {
    if (!kPoolFrames || size > kPooledFrameBytes) return ::operator new(size);
    if (!tFramePool.open && !tFramePool.closed) {
        thread_local FramePoolCloser closer;
        (void)closer;
    }
    const std::size_t sizeClass = FrameClass(size);
    std::size_t& kept = tFramePool.count[sizeClass];
    if (tFramePool.open && kept > 0) return tFramePool.frames[sizeClass][--kept];
    const std::size_t rounded = sizeClass * kFrameGrain;
    return ::operator new(rounded);
}

void GiveFrame(void* frame, std::size_t size) noexcept {
    if (kPoolFrames && size <= kPooledFrameBytes && tFramePool.open) {
        const std::size_t sizeClass = FrameClass(size);
        std::size_t& kept = tFramePool.count[sizeClass];
        if (kept < kFramesKeptPerSize) {
            tFramePool.frames[sizeClass][kept++] = frame;
            return;
        }
    }
    ::operator delete(frame);
}

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) { return TakeFrame(size); }

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    GiveFrame(frame, size);
}

void BeginWaitSeconds(const Engine& engine, Routine::promise_type& promise, double seconds) {
    promise.waitKind = WaitKind::Seconds;
    if (!(seconds > 0)) seconds = 0;  // negative or NaN: the next frame
    double deadline = engine.ScheduledTime() + seconds;
    // A due time this frame has already passed (a stall of several seconds, or a wait shorter than the step)
    // would let a chain of waits catch up one frame at a time: count from the frame instead.
    if (engine.Reached(deadline)) deadline = engine.Time().time + seconds;
    promise.deadlineSeconds = deadline;
}

RoutineHandle Engine::StartRoutine(Component& owner, Routine routine) {
    RoutineHandle result = StartRoutineNow(owner, std::move(routine));
    // A scene load the routine asked for before its first wait runs now that it has let go.
    RunDeferredLoad();
    return result;
}

RoutineHandle Engine::StartRoutineNow(Component& owner, Routine routine) {
    Routine::Handle handle = routine.Release();
    if (!handle) return {};
    Busy busy(*this);
    std::unique_ptr<RoutineRecord> record;
    if (spareRoutineRecords_.empty()) {
        record = std::make_unique<RoutineRecord>();
    } else {
        record = std::move(spareRoutineRecords_.back());
        spareRoutineRecords_.pop_back();
    }
    record->handle = handle;
    record->owner = &owner;
    if (!record->control) record->control = std::make_shared<RoutineControl>();
    handle.promise().engine = this;
    RoutineRecord* raw = record.get();
    routines_.push_back(std::move(record));
    RoutineHandle result(raw->control);
    // Its first steps run in the time of whoever started it.
    ResumeRoutine(*raw, scheduledTime_);
    // An owner that is already going away keeps nothing past the first wait.
    if (!raw->finished &&
        (owner.IsMarkedForDestroy() || !owner.Object().IsActiveInHierarchy() || shuttingDown_))
        KillRoutine(*raw);
    return result;
}

void Engine::ResumeRoutine(RoutineRecord& record, double scheduledTime) {
    Busy busy(*this);
    double outerScheduledTime = scheduledTime_;
    scheduledTime_ = scheduledTime;
    record.executing = true;
    record.handle.promise().waitKind = WaitKind::None;
    record.handle.resume();
    record.executing = false;
    scheduledTime_ = outerScheduledTime;
    record.suspendFrame = time_.frameCount;
    if (record.handle.done()) {
        std::exception_ptr failure = std::move(record.handle.promise().failure);
        FinishRoutine(record);
        if (failure) ReportFailure(*record.owner, "frame routine", failure);
    } else if (record.killed) {
        record.handle.destroy();
        record.finished = true;
        WakeWaitersOf(*record.control);
    }
}

void Engine::FinishRoutine(RoutineRecord& record) {
    record.handle.destroy();
    record.finished = true;
    record.control->ended = true;
    WakeWaitersOf(*record.control);
}

bool Engine::OwnerCanRun(const RoutineRecord& record) const {
    const Component& owner = *record.owner;
    if (owner.markedForDestroy_) return false;
    // Up the whole chain: while a subtree is being marked or deactivated, its lower objects do not know yet.
    for (const SceneObject* object = owner.object_; object; object = object->transform_.parent_)
        if (!object->activeSelf_ || object->markedForDestroy_) return false;
    return true;
}

void Engine::WakeWaitersOf(const RoutineControl& control) {
    // Whoever waits on an ended or stopped routine goes on in the same frame.
    if (shuttingDown_) return;
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineRecord* waiter = routines_[i].get();
        if (waiter->finished || waiter->executing || waiter->killed) continue;
        auto& promise = waiter->handle.promise();
        // It goes on in the time of the routine that just ended.
        if (promise.waitKind == WaitKind::Routine && promise.awaited == &control && OwnerCanRun(*waiter))
            ResumeRoutine(*waiter, scheduledTime_);
    }
}

void Engine::KillRoutine(RoutineRecord& record) {
    if (record.finished) return;
    record.control->ended = true;
    if (record.executing) {
        record.killed = true;  // its waiters wake once it suspends
        return;
    }
    record.handle.destroy();
    record.finished = true;
    WakeWaitersOf(*record.control);
}

void Engine::StopRoutinesOf(const Component& owner) {
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineRecord* record = routines_[i].get();
        if (record->owner == &owner && !record->finished) KillRoutine(*record);
    }
}

size_t Engine::RunningRoutineCount() const {
    return static_cast<size_t>(std::count_if(routines_.begin(), routines_.end(),
                                             [](const auto& r) { return !r->finished && !r->killed; }));
}

bool Engine::RoutineReady(const RoutineRecord& record) const {
    const auto& promise = record.handle.promise();
    switch (promise.waitKind) {
        case WaitKind::None:
        case WaitKind::NextFrame:
            return true;
        case WaitKind::Seconds:
            return Reached(promise.deadlineSeconds);
        case WaitKind::While:
            return !(*promise.condition)();
        case WaitKind::Routine:
            return !promise.awaited || promise.awaited->ended;
        case WaitKind::Poll:
            return promise.pollable->PollReady();
    }
    return true;
}

void Engine::SweepRoutines() {
    size_t count = routines_.size();
    for (size_t i = 0; i < count; ++i) {
        RoutineRecord* record = routines_[i].get();
        if (record->finished || record->executing || record->killed) continue;
        // Routines that suspended during this frame wait for the next sweep.
        if (record->suspendFrame >= time_.frameCount) continue;
        if (!RoutineReady(*record)) continue;
        const auto& promise = record->handle.promise();
        // Woken by a wait of seconds, it runs on in the moment that wait was due.
        double scheduled = promise.waitKind == WaitKind::Seconds ? promise.deadlineSeconds : time_.time;
        ResumeRoutine(*record, scheduled);
    }
}

void Engine::CompactRoutines() {
    // Only at the top of the frame's stack: no resume is in progress here.
    // Finished records are kept for the next routines started, with their control where no handle holds it
    // any more.
    for (auto& record : routines_) {
        if (!record->finished || spareRoutineRecords_.size() >= kSpareRoutineRecords) continue;
        std::shared_ptr<RoutineControl> control;
        if (record->control.use_count() == 1) {
            control = std::move(record->control);
            control->ended = false;
        }
        *record = RoutineRecord{};
        record->control = std::move(control);
        if (spareRoutineRecords_.capacity() < kSpareRoutineRecords)
            spareRoutineRecords_.reserve(kSpareRoutineRecords);
        spareRoutineRecords_.push_back(std::move(record));
    }
    std::erase_if(routines_, [](const std::unique_ptr<RoutineRecord>& r) { return !r || r->finished; });
}

}  // namespace platform
