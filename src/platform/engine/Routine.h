#pragma once
// Waiting routines: C++20 coroutines stepped by the engine once per frame on the main thread.
// A routine is lazy: it runs nothing until started on an object, and starting it runs it up to
// its first wait.
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace zv {

enum class WaitKind { None, NextFrame, GameSeconds, RealSeconds, Until };

struct WaitRequest {
  WaitKind kind = WaitKind::None;
  double seconds = 0;
  std::function<bool()> until;
};

class Routine {
 public:
  struct promise_type {
    WaitRequest wait;
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      Reset();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  bool Valid() const { return static_cast<bool>(handle_); }
  bool Done() const { return !handle_ || handle_.done(); }
  // Runs the routine up to its next wait; returns the wait it asked for (None when it ended).
  WaitRequest Resume() {
    if (Done()) return {};
    handle_.promise().wait = {};
    handle_.resume();
    if (handle_.done()) return {};
    return std::move(handle_.promise().wait);
  }

 private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

namespace detail {
struct WaitAwaiter {
  WaitRequest request;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) { h.promise().wait = std::move(request); }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Game-time wait: runs at the time scale, stands still while it is 0.
inline detail::WaitAwaiter WaitGameSeconds(double s) { return {{WaitKind::GameSeconds, s, {}}}; }
// Real-time wait: runs through a paused game.
inline detail::WaitAwaiter WaitRealSeconds(double s) { return {{WaitKind::RealSeconds, s, {}}}; }
inline detail::WaitAwaiter NextFrame() { return {{WaitKind::NextFrame, 0, {}}}; }
// Checked once per frame; used for scene loads and web requests. g++ 12 destroys a lambda
// written inside the co_await operand twice, so build the wait first and await it after:
//   auto done = WaitUntil([r] { return r->IsDone(); });
//   co_await std::move(done);
inline detail::WaitAwaiter WaitUntil(std::function<bool()> done) {
  return {{WaitKind::Until, 0, std::move(done)}};
}

}  // namespace zv
