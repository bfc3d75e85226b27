// CardRelay: what the three threads of one served card share: the client
// that holds the card now (its output), the commands it sent that wait for
// the card (at most kCommandBacklog), who is writing to the card (a command
// goes straight from the network thread when nothing waits before it, else
// the writer thread sends it in turn), and the settling after a client left.
// A client that only ended its sending leaves its waiting commands behind
// it: they go out first (draining), their lines to it, and the card settles
// after the last of them.
// While the card settles no command goes to it, and its lines go to the
// client that left when that one only ended its sending (it may still read:
// `printf ... | nc -N`), else nowhere; settling ends once the card has been
// quiet for the settle time (at the latest after kSettleRounds settle
// times, for a card that never falls quiet). So a late answer meant for a
// client that left never reaches the next one.
//
// Threads: the network thread attaches, detaches and submits; the pump
// delivers lines and asks for its read limit (which ends settling when its
// time has come, and then sets the settled event for the network thread);
// the writer takes commands. mutex_ guards every field; ready_ wakes the
// writer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "ClientOutput.h"
#include "platform/Event.h"

namespace vornaserver {

constexpr std::size_t kCommandBacklog = 1024;  // commands of a client waiting for the card
constexpr std::uint32_t kSettleRounds = 4;    // settling lasts at most this many settle times
constexpr std::uint32_t kPumpTurnMs = 250;    // the pump's longest read while nothing else is due

class CardRelay {
public:
  explicit CardRelay(std::uint32_t settleMs) : settleMs_(settleMs) {}

  enum class Delivery { kSent, kFirstDrop, kDropped, kLate, kNoClient };

  enum class Submitted { kWriteNow, kQueued, kFull };

  // Network thread. Attach: the card's lines go to out from now on (once
  // settled). Detach: the client left; settling begins, the card's lines
  // going to `leaving` meanwhile (null: nowhere; while the card still
  // settles after an earlier client, its lines stay that one's). Its
  // waiting commands are dropped, except those of a `leaving` client
  // (which only ended its sending): they still go to the card (after the
  // settling for an earlier client), their lines to it, and settling
  // begins after the last of them. Submit: kWriteNow when the caller is to write the
  // command itself now (mayWriteNow, nothing waits before it and nobody
  // writes; call CommandSent after it), kQueued when the writer will, kFull
  // when kCommandBacklog commands wait (the command is dropped). The
  // network thread writes only the first few commands of a read itself, so
  // that a burst queues (and meets the backlog's bound) instead of holding
  // the network thread in the card's mailbox waits.
  void Attach(std::shared_ptr<ClientOutput> out);
  void Detach(std::shared_ptr<ClientOutput> leaving);
  // Set (auto-reset) when settling has ended: the client that left may be
  // closed now.
  HANDLE SettledEvent() const noexcept { return settled_.Handle(); }
  Submitted Submit(std::string& command, bool mayWriteNow);
  // Ends the writer's wait for good.
  void Stop();

  // Pump: a line from the card (kLate: it came while the card settled),
  // and the limit of its next read.
  Delivery Deliver(const std::string& cardLine);
  std::uint32_t NextReadLimitMs();

  // Writer: waits for a command to send and the output of the client that
  // sent it; false once stopped. CommandSent after each write (the
  // writer's or the network thread's): while settling, the quiet time
  // counts from it.
  bool NextCommand(std::string& command, std::shared_ptr<ClientOutput>& from);
  void CommandSent();

private:
  // Settling begins now, in the same hold of mutex_ as the change that
  // starts it, so that no card line falls between (at once over when the
  // settle time is 0: SettledAtOnce, after mutex_ is released, tells so).
  void BeginSettlingLocked();
  void SettledAtOnce();

  const std::uint32_t settleMs_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::shared_ptr<ClientOutput> client_;  // guarded by mutex_; null while nobody holds the card
  std::shared_ptr<ClientOutput> leaving_; // guarded by mutex_: gets the lines while settling or draining
  std::shared_ptr<ClientOutput> drainingLeaver_;  // guarded by mutex_: becomes leaving_ when settling ends
  std::deque<std::string> commands_;      // guarded by mutex_
  bool settling_ = false;                 // guarded by mutex_
  bool draining_ = false;                 // guarded by mutex_: a leaver's commands still go out
  std::size_t leaverCommands_ = 0;        // guarded by mutex_: the first of commands_ that are the leaver's
  std::uint32_t settleStart_ = 0;         // guarded by mutex_: tick of the leave
  std::uint32_t quietSince_ = 0;          // guarded by mutex_: tick of the leave or the last line or command since
  bool writing_ = false;                  // guarded by mutex_: a command is being written
  bool stopped_ = false;                  // guarded by mutex_
  plat::TEvent settled_{plat::TEvent::Reset::Automatic};
};

}  // namespace vornaserver
