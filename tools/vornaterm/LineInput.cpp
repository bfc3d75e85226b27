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
  std::string pending;  // the line being read, at most kLineMax bytes of it
  bool cut = false;     // the line being read is longer than kLineMax
  char chunk[4096];
  DWORD got = 0;
  const auto finish = [&] {
    if (!cut && !pending.empty() && pending.back() == '\r') pending.pop_back();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.lines.push_back(std::move(pending));
    pending.clear();
    cut = false;
  };
  while (state.wanted.WaitFor(INFINITE) == WAIT_OBJECT_0 && ReadFile(input, chunk, sizeof chunk, &got, nullptr) &&
         got > 0) {
    // Each byte is looked at once, so a line of any length costs its length.
    for (DWORD i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        finish();
      } else if (pending.size() < kLineMax) {
        pending.push_back(chunk[i]);
      } else {
        cut = true;  // kept long enough to be refused as too long; the rest is not kept
      }
    }
    state.changed.SetEvent();
  }
  if (!pending.empty()) finish();  // a last line without its line end
  const std::lock_guard<std::mutex> lock(state.mutex);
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
