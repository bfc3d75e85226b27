// LineInput: the lines of standard input, read on a thread of its own so that
// the main thread can wait for the next line and for Ctrl-C at once. The
// thread reads only while the main thread asks for a line (after the prompt
// is drawn): a console's line editor echoes from where the read began. The
// reading is linear in the input, and a line is kept to at most kLineMax
// bytes.
//
// Threads: the reader thread (ReadFile on standard input, line splitting)
// and the main thread (Next). They share a State block, held by both through
// a shared_ptr, so that a reader still blocked in ReadFile when the object
// goes (a console or a pipe nobody writes to) touches nothing freed; that
// thread then ends with the process. State::mutex guards lines and ended;
// `wanted` tells the reader to read, `changed` tells the main thread that
// lines or ended changed.
#pragma once

#include <windows.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Event.h"
#include "platform/Handle.h"

namespace vornaterm {

class LineInput {
public:
  enum class Result { kLine, kEnd, kInterrupted };
  // The longest line kept; a longer one is given cut to this length (far
  // more than any command takes, so it is still refused as too long).
  static constexpr std::size_t kLineMax = 4096;

  LineInput();   // starts reading; throws plat::Exception if the thread cannot start
  ~LineInput();  // closes the thread handle; the reader ends at end of input or with the process
  LineInput(const LineInput&) = delete;
  LineInput& operator=(const LineInput&) = delete;

  // The next line without its line end; kEnd at end of input (or a read
  // failure), kInterrupted once `interrupt` is set.
  Result Next(std::string& line, HANDLE interrupt);

private:
  struct State {
    std::mutex mutex;
    std::deque<std::string> lines;  // guarded by mutex
    bool ended = false;             // guarded by mutex
    plat::TEvent wanted{plat::TEvent::Reset::Automatic};
    plat::TEvent changed{plat::TEvent::Reset::Automatic};
  };
  static DWORD WINAPI ReaderEntry(LPVOID state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
  plat::UniqueHandle thread_;
};

}  // namespace vornaterm
