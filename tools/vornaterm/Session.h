// Session: one open card at the terminal. A line pump thread of its own calls
// ReadLine in a loop, so that lines the card sends unasked are shown as they
// arrive, marked [unasked]; the caller's thread sends commands (WriteLine)
// and waits for their answers (ReadAnswer).
//
// The reply of a command is its answer-shaped line. Lines that arrive while a
// command waits are held back and shown, marked, after the reply; when no
// answer comes in time, the first of them is taken as the reply (the card's
// version line, for one, is not answer-shaped). A line beginning with "V" after "?ver"
// ends the wait at once: the pump aborts the caller's ReadAnswer.
//
// Threads: the owner's thread (Start, Stop, Exchange, Listen, destruction)
// and the pump thread (PumpLoop). mutex_ guards state_, held_ and claimed_;
// stop_ is an atomic. The card's rules are kept: ReadAnswer and WriteLine
// only on the owner's thread; Abort from the pump only while the owner waits
// for a reply, and from Stop to end the pump's ReadLine. The card must
// outlive the session (Stop joins the pump).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Console.h"
#include "platform/Event.h"
#include "platform/Handle.h"

class TIFACE_PCIT;

namespace vornaterm {

struct Reply {
  bool ok = false;
  std::string line;   // the reply as the card sent it (carriage return included)
  std::string error;  // the interface's message when !ok
};

class Session {
public:
  Session(TIFACE_PCIT& card, Console& console, std::int32_t timeoutMs);
  ~Session() { Stop(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Start();  // starts the pump; throws plat::Exception if the thread cannot start
  void Stop();   // ends and joins the pump; harmless when not started

  // Sends the command (a carriage return is added), waits for its reply and
  // shows it; the caller reports a failure.
  Reply Exchange(const std::string& command);
  // Puts the reply time limit back into the card (built-ins change it).
  void RestoreTimeout();
  // Waits ms milliseconds while the pump shows what arrives.
  void Listen(std::int32_t ms);

private:
  enum class State { kIdle, kAwaiting, kClaimed };
  static DWORD WINAPI PumpEntry(LPVOID self);
  void PumpLoop();
  void OnLine(const std::string& line);
  void ShowUnasked_locked(const std::string& line);

  TIFACE_PCIT& card_;
  Console& console_;
  const std::int32_t timeoutMs_;
  std::atomic<bool> stop_{false};
  plat::TEvent stopEvent_{plat::TEvent::Reset::Manual};
  plat::UniqueHandle pump_;

  std::mutex mutex_;
  State state_ = State::kIdle;      // guarded by mutex_
  bool versionQuery_ = false;       // guarded by mutex_
  std::vector<std::string> held_;   // guarded by mutex_
  std::string claimed_;             // guarded by mutex_
};

}  // namespace vornaterm
