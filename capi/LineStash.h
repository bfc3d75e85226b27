// Lines handed out through callers' buffers, and the lines kept when a
// buffer was too small, so that no line is lost: the next call of the same
// kind returns a kept line before it reads a new one.
//
// Threads: a stash is shared by the threads reading one handle and guarded
// by its own lock, held only while a line is put in or taken out.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace capi {

class LineStash {
public:
  // Takes the oldest kept line; false when none is kept.
  bool Take(std::string& line);
  void Keep(const std::string& line);
  void Clear();

private:
  std::mutex lock_;
  std::deque<std::string> lines_;  // guarded by lock_
};

// Copies `line` and its terminating 0 into (buf, size) and sets *needed
// (when not null) to line length + 1. A buffer that is too small, or none,
// gets a terminated prefix where size > 0; the line then goes into `stash`
// and VPCI_ERROR_BUFFER_TOO_SMALL is returned with a message naming
// `function`.
int DeliverLine(const std::string& line, char* buf, std::uint32_t size, std::uint32_t* needed, LineStash& stash,
                const char* function);

}  // namespace capi
