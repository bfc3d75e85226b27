// WorkerThread: a move-only owner of one simulator thread (a card's firmware
// or its interrupt line). The thread holds a reference on the simulator DLL
// while it runs and drops it as it exits (FreeLibraryAndExitThread), so the
// DLL cannot be unmapped under a running thread even if the host frees the
// library with a device still connected.
//
// Start and Join are called by the owner's thread only (under the owner's
// lock discipline); the body runs on the new thread. Join waits without a
// time limit: the body must end once its owner has asked it to stop.
#pragma once

#include <windows.h>

#include <functional>

#include "platform/Handle.h"

namespace drvxsim {

class WorkerThread {
public:
  WorkerThread() = default;
  ~WorkerThread() { Join(); }
  WorkerThread(WorkerThread&&) noexcept = default;
  WorkerThread& operator=(WorkerThread&& other) noexcept {
    if (this != &other) {
      Join();
      handle_ = std::move(other.handle_);
      id_ = other.id_;
    }
    return *this;
  }

  // Starts `body` on a new thread. Throws std::runtime_error if the system
  // cannot create it.
  explicit WorkerThread(std::function<void()> body);

  // Waits for the thread to end and releases it; harmless when none runs.
  // Called on the thread itself it only releases the handle.
  void Join() noexcept;

  bool Running() const noexcept { return static_cast<bool>(handle_); }
  bool IsCurrent() const noexcept { return handle_ && GetCurrentThreadId() == id_; }

private:
  plat::UniqueHandle handle_;
  DWORD id_ = 0;
};

}  // namespace drvxsim
