// Kept lines and the copy into callers' buffers.
#include "capi/LineStash.h"

#include <cstring>

#include "capi/Guard.h"
#include "capi/vornapci.h"

namespace capi {

// Copies nothing into `line` when the stash is empty, so the caller's string stays as it was.
bool LineStash::Take(std::string& line) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (lines_.empty()) return false;
  line = std::move(lines_.front());
  lines_.pop_front();
  return true;
}

// Goes to the back while Take removes from the front, so kept lines come out in the order they
// were kept.
void LineStash::Keep(const std::string& line) {
  const std::lock_guard<std::mutex> guard(lock_);
  lines_.push_back(line);
}

void LineStash::Clear() {
  const std::lock_guard<std::mutex> guard(lock_);
  lines_.clear();
}

int DeliverLine(const std::string& line, char* buf, std::uint32_t size, std::uint32_t* needed, LineStash& stash,
                const char* function) {
  // Set before the size is tested, so *needed is right on success and on failure alike; an empty
  // line needs 1.
  const auto need = static_cast<std::uint32_t>(line.size() + 1);
  if (needed != nullptr) *needed = need;
  if (buf != nullptr && size >= need) {
    std::memcpy(buf, line.data(), line.size());
    buf[line.size()] = '\0';
    return VPCI_OK;
  }
  if (buf != nullptr && size > 0) {
    std::memcpy(buf, line.data(), size - 1);
    buf[size - 1] = '\0';
  }
  // Kept before the message is built, so the line is already in the stash when the caller learns
  // of the failure. Keep takes the stash's lock itself.
  stash.Keep(line);
  return Fail(VPCI_ERROR_BUFFER_TOO_SMALL, std::string(function) + ": the line needs " + std::to_string(need) +
                                               " bytes, the buffer holds " + std::to_string(buf != nullptr ? size : 0) +
                                               "; it is kept for the next call");
}

}  // namespace capi
