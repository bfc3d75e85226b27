// Standard input line by line on a reader thread (see LineInput.h).
#include "LineInput.h"

#include "platform/Exceptions.h"

namespace vornaterm {

LineInput::LineInput() {
  // The thread owns one reference to the state; it drops it when it ends.
  auto* shared = new std::shared_ptr<State>(state_);
  thread_.reset(CreateThread(nullptr, 0, &LineInput::ReaderEntry, shared, 0, nullptr));
  if (!thread_) {
    delete shared;
    throw plat::Exception("cannot start the input thread");
  }
}

LineInput::~LineInput() = default;

DWORD WINAPI LineInput::ReaderEntry(LPVOID parameter) {
  const std::unique_ptr<std::shared_ptr<State>> owned(static_cast<std::shared_ptr<State>*>(parameter));
  State& state = **owned;
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  std::string pending;
  char chunk[4096];
  DWORD got = 0;
  while (state.wanted.WaitFor(INFINITE) == WAIT_OBJECT_0 && ReadFile(input, chunk, sizeof chunk, &got, nullptr) &&
         got > 0) {
    pending.append(chunk, got);
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const std::lock_guard<std::mutex> lock(state.mutex);
      state.lines.push_back(std::move(line));
    }
    state.changed.SetEvent();
  }
  const std::lock_guard<std::mutex> lock(state.mutex);
  if (!pending.empty() && pending.back() == '\r') pending.pop_back();
  if (!pending.empty()) state.lines.push_back(pending);  // a last line without its line end
  state.ended = true;
  state.changed.SetEvent();
  return 0;
}

LineInput::Result LineInput::Next(std::string& line, HANDLE interrupt) {
  const HANDLE events[2] = {interrupt, state_->changed.Handle()};
  for (;;) {
    if (WaitForSingleObject(interrupt, 0) == WAIT_OBJECT_0) return Result::kInterrupted;
    {
      const std::lock_guard<std::mutex> lock(state_->mutex);
      if (!state_->lines.empty()) {
        line = std::move(state_->lines.front());
        state_->lines.pop_front();
        return Result::kLine;
      }
      if (state_->ended) return Result::kEnd;
    }
    state_->wanted.SetEvent();
    WaitForMultipleObjects(2, events, FALSE, INFINITE);
  }
}

}  // namespace vornaterm
