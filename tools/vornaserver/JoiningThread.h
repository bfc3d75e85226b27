// JoiningThread: a thread that is joined when its owner is destroyed (or
// by Join, which is harmless when it never started or has been joined).
// Start and Join on one owning thread; the body runs on the new thread.
#pragma once

#include <thread>
#include <utility>

namespace vornaserver {

class JoiningThread {
public:
  JoiningThread() = default;
  ~JoiningThread() { Join(); }
  JoiningThread(const JoiningThread&) = delete;
  JoiningThread& operator=(const JoiningThread&) = delete;

  template <class Body>
  void Start(Body&& body) {
    thread_ = std::thread(std::forward<Body>(body));
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

private:
  std::thread thread_;
};

}  // namespace vornaserver
