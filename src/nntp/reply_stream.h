// A command's reply as a coroutine: it yields its reply lines one at a time, and may pause
// its own connection or offer the loop a checkpoint inside long work that yields no line.
#pragma once

#include <coroutine>
#include <string>
#include <utility>

namespace drav {

// Awaited by a command: its connection waits that many milliseconds, nobody else does.
struct PauseFor {
  int milliseconds;
};

// Awaited inside long work that yields no line: the connection's driver may hand the loop
// to other connections here, when this one's slice of time is used up.
struct Checkpoint {};

// The reply of one command. It starts suspended; each Advance runs it to its next line,
// pause, checkpoint or end. Destroying it ends the command wherever it waits, releasing
// what its frame holds (open bases included): that is how a vanished peer's command ends.
class ReplyStream {
 public:
  enum class StepKind { Line, Pause, Checkpoint, Done, Failed };
  struct Step {
    StepKind kind = StepKind::Done;
    const std::string* line = nullptr;  // for Line: valid until the next Advance
    int pauseMs = 0;                    // for Pause
  };

  struct promise_type {
    Step step;

    ReplyStream get_return_object() {
      return ReplyStream(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    // A temporary yielded lives until the command resumes, so a pointer to it serves.
    std::suspend_always yield_value(const std::string& line) noexcept {
      step = {StepKind::Line, &line, 0};
      return {};
    }
    std::suspend_always await_transform(PauseFor pause) noexcept {
      step = {StepKind::Pause, nullptr, pause.milliseconds};
      return {};
    }
    std::suspend_always await_transform(Checkpoint) noexcept {
      step = {StepKind::Checkpoint, nullptr, 0};
      return {};
    }
    void return_void() noexcept { step = {StepKind::Done, nullptr, 0}; }
    // A command that fails (out of memory) ends its reply; the driver ends the connection.
    void unhandled_exception() noexcept { step = {StepKind::Failed, nullptr, 0}; }
  };

  ReplyStream() = default;
  ReplyStream(ReplyStream&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  ReplyStream& operator=(ReplyStream&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ReplyStream(const ReplyStream&) = delete;
  ReplyStream& operator=(const ReplyStream&) = delete;
  ~ReplyStream() { Reset(); }

  // True while the command has not ended.
  bool Running() const { return handle_ && !handle_.done(); }

  // Runs the command to its next step; Done once it has ended (and for an empty stream).
  Step Advance() {
    if (!Running()) return {};
    handle_.resume();
    return handle_.promise().step;
  }

  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }

 private:
  explicit ReplyStream(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
  std::coroutine_handle<promise_type> handle_;
};

}  // namespace drav
