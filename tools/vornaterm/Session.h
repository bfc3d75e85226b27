// Session: one open card at the terminal. A line pump thread of its own is
// the only caller of ReadLine, so every line the card sends reaches it in the
// card's order; the pump shows each line as it arrives, the reply of the
// awaited command bare and the others marked [late] or [unasked]
// (ReplyTracker decides which). The owner's thread sends commands
// (WriteLine) and waits until the pump has seen the reply, the time limit
// has passed or Ctrl-C was pressed. ReadAnswer is never used: while it runs
// the interface hands answers to it apart from the other lines, and their
// order would be lost.
//
// Threads: the owner's thread (Start, Stop, Exchange, Send, Listen, Settle,
// ClearInput, destruction) and the pump thread (PumpLoop). mutex_ guards
// tracker_, replied_, reply_ and lastLine_; stop_ and clearWanted_ are
// atomics; replyEvent_, lineEvent_ and clearDone_ wake the owner. The
// card's rules are kept: WriteLine only on the owner's thread, ReadLine
// (in turns of at most 100 ms, so a :clear request that no abort reached is
// still seen) and ClearInput only on the pump, one Abort from ClearInput
// and Stop's Shutdown of the card to end the pump's ReadLine.
// The card must outlive the session (Stop joins the pump).
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "Console.h"
#include "Diagnostics.h"
#include "ReplyTracker.h"
#include "platform/Event.h"
#include "platform/Handle.h"

class TIFACE_PCIT;

namespace vornaterm {

struct Reply {
  enum class Outcome { kAnswered, kTimedOut, kInterrupted, kFailed };
  Outcome outcome = Outcome::kFailed;
  std::string line;   // kAnswered: the reply as the card sent it (carriage return included)
  CardError error;    // kFailed: what the interface raised
};

class Session {
public:
  // interrupt: a manual-reset event that ends any wait of the owner (Ctrl-C).
  Session(TIFACE_PCIT& card, Console& console, std::int32_t timeoutMs, HANDLE interrupt);
  ~Session() { Stop(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Start();  // starts the pump; throws plat::Exception if the thread cannot start
  // Ends and joins the pump; harmless when not started. It shuts the card's
  // reads down for good, so a session runs once per card.
  void Stop();

  // Sends the command (a carriage return is added) and waits for its reply;
  // the pump shows it. A reply that comes after the time limit is shown late.
  Reply Exchange(const std::string& command);
  // Sends the text (a carriage return is added) and awaits nothing; an
  // empty message when sent, else what the interface raised.
  CardError Send(const std::string& text);
  // Waits ms milliseconds while the pump shows what arrives; false when
  // interrupted.
  bool Listen(std::int32_t ms);
  // Waits until no line has come for a short while (at most about a second),
  // so that the lines following a reply are shown before the next prompt.
  void Settle();
  // Throws away the lines the card has sent that nobody has read yet: the
  // pump does it between two reads, so it stays the card's only reader.
  // Waits until done; false when interrupted first.
  bool ClearInput();
  // No reply is owed: the tracker can attribute the next reply.
  bool InStep();

private:
  static DWORD WINAPI PumpEntry(LPVOID self);
  void PumpLoop();
  void OnLine(const std::string& line);

  TIFACE_PCIT& card_;
  Console& console_;
  const std::int32_t timeoutMs_;
  const HANDLE interrupt_;
  std::atomic<bool> stop_{false};
  plat::TEvent replyEvent_{plat::TEvent::Reset::Manual};
  plat::TEvent lineEvent_{plat::TEvent::Reset::Automatic};
  std::atomic<bool> clearWanted_{false};  // ClearInput -> pump
  plat::TEvent clearDone_{plat::TEvent::Reset::Manual};
  plat::UniqueHandle pump_;

  std::mutex mutex_;
  cardlines::ReplyTracker tracker_;  // guarded by mutex_
  bool replied_ = false;       // guarded by mutex_: the awaited reply has come
  std::string reply_;          // guarded by mutex_
  std::uint32_t lastLine_ = 0; // guarded by mutex_: tick of the last line shown
};

}  // namespace vornaterm
