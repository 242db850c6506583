// Long work cut into slices: a coroutine that gives its caller the thread back after each
// slice of work done, and that may await other sliced work, which then pauses for it.
#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <optional>
#include <utility>

namespace drav {

// Awaited by sliced work after a piece of it, with the bytes that piece went through. The
// work pauses once the bytes since its last pause reach SliceBytes; otherwise it goes on at
// once, so pieces may be small.
struct WorkDone {
  std::size_t bytes;
};
inline constexpr std::size_t SliceBytes = 16 * 1024;

namespace sliced_detail {

// What every coroutine of one sliced work shares: the innermost one, which a resume runs
// on, and the bytes gone through since the last pause.
struct Chain {
  std::coroutine_handle<> innermost;
  std::size_t bytesSincePause = 0;
};

}  // namespace sliced_detail

// Sliced work that ends with a value of T. It starts suspended; Resume runs it to its next
// pause or to its end. Sliced work awaited by other sliced work (co_await Step(...)) runs
// within the same resumes, and its value is the co_await's. Destroying the work ends it
// wherever it waits, with the work it awaits. An exception (out of memory) ends the work and
// comes out of Result, or out of the co_await of the work that awaited it.
template <typename T>
class [[nodiscard]] Sliced {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  // Hands the thread to the awaiting work once this one has ended; to the resumer at the top.
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle done) noexcept {
      promise_type& promise = done.promise();
      if (!promise.awaiter) return std::noop_coroutine();
      promise.chain->innermost = promise.awaiter;
      return promise.awaiter;
    }
    void await_resume() const noexcept {}
  };

  struct PauseAwaiter {
    bool pause;
    bool await_ready() const noexcept { return !pause; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
  };

  template <typename U>
  struct InnerAwaiter {
    Sliced<U> inner;
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle outer) noexcept {
      auto& promise = inner.handle_.promise();
      promise.chain = outer.promise().chain;
      promise.awaiter = outer;
      promise.chain->innermost = inner.handle_;
      return inner.handle_;
    }
    U await_resume() { return inner.Result(); }
  };

  struct promise_type {
    std::optional<T> value;
    std::exception_ptr failure;
    sliced_detail::Chain ownChain;
    sliced_detail::Chain* chain = &ownChain;
    std::coroutine_handle<> awaiter;  // the work that awaits this one; none at the top

    Sliced get_return_object() {
      const Handle handle = Handle::from_promise(*this);
      ownChain.innermost = handle;
      return Sliced(handle);
    }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void return_value(T result) { value.emplace(std::move(result)); }
    void unhandled_exception() noexcept { failure = std::current_exception(); }

    PauseAwaiter await_transform(WorkDone done) noexcept {
      chain->bytesSincePause += done.bytes;
      if (chain->bytesSincePause < SliceBytes) return {false};
      chain->bytesSincePause = 0;
      return {true};
    }
    template <typename U>
    InnerAwaiter<U> await_transform(Sliced<U>&& inner) noexcept {
      return InnerAwaiter<U>{std::move(inner)};
    }
  };

  Sliced(Sliced&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Sliced& operator=(Sliced&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Sliced(const Sliced&) = delete;
  Sliced& operator=(const Sliced&) = delete;
  ~Sliced() {
    if (handle_) handle_.destroy();
  }

  // Runs the work to its next pause; false once it has ended.
  bool Resume() {
    if (handle_.done()) return false;
    handle_.promise().chain->innermost.resume();
    return !handle_.done();
  }

  // The value the ended work gave (its exception, when it failed).
  T Result() {
    promise_type& promise = handle_.promise();
    if (promise.failure) std::rethrow_exception(promise.failure);
    return std::move(*promise.value);
  }

 private:
  template <typename U>
  friend class Sliced;
  explicit Sliced(Handle handle) : handle_(handle) {}
  Handle handle_;
};

// Runs sliced work to its end without pausing, for callers that have nobody to give the
// thread to, and gives its value.
template <typename T>
T RunToEnd(Sliced<T> work) {
  while (work.Resume()) {
  }
  return work.Result();
}

}  // namespace drav
