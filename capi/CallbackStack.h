// The callbacks running on the calling thread: every trace or wake callback
// the library calls pushes a frame naming its session for as long as it
// runs, so that a call made from inside any of them (however deeply nested,
// X's callback calling Y whose callback calls back) can tell which handles
// have a callback on its own thread's stack.
//
// Threads: each thread has its own stack (thread-local frames on the
// thread's own call stack); nothing is shared, so no lock.
#pragma once

namespace capi {

class CardSession;

class CallbackFrame {
public:
  explicit CallbackFrame(const CardSession* session) noexcept;
  ~CallbackFrame();
  CallbackFrame(const CallbackFrame&) = delete;
  CallbackFrame& operator=(const CallbackFrame&) = delete;

  // Whether a callback of `session` runs on the calling thread, at any depth.
  static bool Running(const CardSession* session) noexcept;
  // Whether any callback runs on the calling thread.
  static bool AnyRunning() noexcept;

private:
  const CardSession* session_;
  const CallbackFrame* outer_;
};

}  // namespace capi
