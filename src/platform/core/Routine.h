// Frame routines: C++20 coroutines resumed by the engine once per frame at most.
//
//   Routine Blink() { while (true) { co_await WaitSeconds(0.5); Toggle(); } }
//   StartRoutine(Blink());   // runs at once up to its first wait
//
// A routine belongs to the component that started it; the engine destroys its frame (running the destructors
// of everything it holds) when that component's object is deactivated or destroyed.
//
// g++ 12 destroys a lambda's closure written inside a co_await operand twice. Capture only `this` (or other
// trivially destructible values) in a lambda written inside `co_await WaitWhile(...)`, and name any lambda
// that captures more before awaiting on it: `auto busy = [v] {...}; co_await WaitWhile(busy);`.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

class Engine;

enum class WaitKind : std::uint8_t { None, Seconds, NextFrame, While, Routine, Poll };

// Something a routine can wait on that the engine polls once per frame (a web request, for example).
class Pollable {
  public:
    virtual ~Pollable() = default;
    virtual bool PollReady() = 0;
};

// Shared between the engine's record of a routine and every handle to it.
struct RoutineControl {
    bool ended = false;  // finished, failed or stopped
};

class Routine {
  public:
    struct promise_type {
        Engine* engine = nullptr;
        WaitKind waitKind = WaitKind::None;
        double deadlineSeconds = 0;
        const std::function<bool()>* condition = nullptr;
        const RoutineControl* awaited = nullptr;
        Pollable* pollable = nullptr;
        std::exception_ptr failure;  // what the routine threw; the engine reports it with the routine's owner

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { failure = std::current_exception(); }
        // Frames come from a small pool of released ones of their size, so a routine that starts another
        // as it ends (a timer's next round) allocates nothing once it has run.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    template <class R>
    requires std::is_same_v<R, Routine> Routine(R&) {
        static_assert(!std::is_same_v<R, R>, "Routine is move-only: pass std::move(routine)");
    }
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    // Hands the coroutine frame to the engine.
    Handle Release() { return std::exchange(handle_, {}); }
    explicit operator bool() const { return static_cast<bool>(handle_); }

  private:
    explicit Routine(Handle handle) : handle_(handle) {}
    Handle handle_;
};

// A handle to a started routine; awaiting it waits until that routine ends.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineControl> control) : control_(std::move(control)) {}
    bool IsRunning() const { return control_ && !control_->ended; }
    const RoutineControl* Control() const { return control_.get(); }

    bool await_ready() const noexcept { return !IsRunning(); }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().waitKind = WaitKind::Routine;
        h.promise().awaited = control_.get();
    }
    void await_resume() const noexcept {}

  private:
    std::shared_ptr<RoutineControl> control_;
};

// A frame's game time counts as having reached a moment when it is at most this much short of it. Sums of
// frame steps such as 1/60 s land a hair short of whole seconds; a microsecond is far below any frame.
inline constexpr double kTimeTolerance = 1e-6;

// Sets the routine's deadline for a wait of `seconds` (see WaitSeconds).
void BeginWaitSeconds(const Engine& engine, Routine::promise_type& promise, double seconds);

// Resumes on the first frame whose scaled game time has reached the start of the wait plus `seconds`
// (within kTimeTolerance). A wait begun as the previous one ended starts where that one was due, not at the
// frame that noticed it, so a chain of waits keeps its rhythm at any frame step; the same holds for a routine
// started there. Only a wait whose due time the frame has already passed starts from the frame's own time.
struct WaitSeconds {
    explicit WaitSeconds(double seconds) : seconds(seconds) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        BeginWaitSeconds(*h.promise().engine, h.promise(), seconds);
    }
    void await_resume() const noexcept {}
};

// Resumes in the next frame's routine sweep.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().waitKind = WaitKind::NextFrame; }
    void await_resume() const noexcept {}
};

// Checks the condition at once; suspends while it holds, checking again once per frame.
struct WaitWhile {
    explicit WaitWhile(std::function<bool()> condition) : condition(std::move(condition)) {}
    std::function<bool()> condition;
    bool await_ready() const { return !condition(); }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().waitKind = WaitKind::While;
        h.promise().condition = &condition;
    }
    void await_resume() const noexcept {}
};

// Waits until a Pollable reports ready; the target must outlive the wait (keep it in the routine's frame).
struct WaitPoll {
    explicit WaitPoll(Pollable& target) : target(&target) {}
    Pollable* target;
    bool await_ready() const { return target->PollReady(); }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().waitKind = WaitKind::Poll;
        h.promise().pollable = target;
    }
    void await_resume() const noexcept {}
};

}  // namespace platform
