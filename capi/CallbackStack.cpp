// The thread's chain of callback frames (see CallbackStack.h).
#include "capi/CallbackStack.h"

namespace capi {

namespace {
// The innermost frame of the calling thread; each frame links to the one
// around it.
thread_local const CallbackFrame* tlsInnermost = nullptr;
}  // namespace

CallbackFrame::CallbackFrame(const CardSession* session) noexcept : session_(session), outer_(tlsInnermost) {
  tlsInnermost = this;
}

CallbackFrame::~CallbackFrame() { tlsInnermost = outer_; }

bool CallbackFrame::Running(const CardSession* session) noexcept {
  for (const CallbackFrame* frame = tlsInnermost; frame != nullptr; frame = frame->outer_) {
    if (frame->session_ == session) return true;
  }
  return false;
}

bool CallbackFrame::AnyRunning() noexcept { return tlsInnermost != nullptr; }

}  // namespace capi
