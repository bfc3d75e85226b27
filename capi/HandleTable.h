// The table of open handles. A handle is a slot number and the slot's
// generation, never a pointer: a closed, stale or made-up handle finds no
// open slot of its generation and is refused. Each slot counts the calls in
// progress on it, so that closing can wait until they have all left before
// the session is destroyed, and names its card, so that a card is open at
// most once in the process.
//
// Closing: the closing call refuses new calls, ends the session's waits,
// waits until the calls in progress have left and destroys the session.
// Called from inside a callback (whose thread may hold a call that the
// close would wait for, directly or through another thread that waits for
// this one), it does not wait: the last call to leave destroys the session.
// A second close of a handle that is closing waits until the card is free
// (or, from inside a callback, says that the close is in progress).
//
// Threads: any. One lock guards every slot's state, generation, call count,
// card and session pointer; it is held only for those bookkeeping steps,
// never while a session waits, a card operation runs or a session is
// destroyed. Slots are never removed, only reused (with a new generation),
// so a slot's address stays valid. The table lives as long as the process
// and is never destroyed: nothing runs at unload.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "capi/CardSession.h"
#include "capi/vornapci.h"

namespace capi {

class HandleTable {
public:
  static HandleTable& Instance();

  // Most slots at once; a handle holds slot + 1 in its low bits.
  static constexpr std::uint32_t kSlotBits = 12;
  static constexpr std::uint32_t kMaxSlots = (1u << kSlotBits) - 1;

  // One call in progress on a handle, counted while this lives.
  class Call {
  public:
    Call() noexcept = default;
    Call(Call&& other) noexcept;
    Call& operator=(Call&&) = delete;
    ~Call();
    explicit operator bool() const noexcept { return session_ != nullptr; }
    CardSession& Session() const noexcept { return *session_; }

  private:
    friend class HandleTable;
    Call(HandleTable* table, void* slot, CardSession* session) noexcept
        : table_(table), slot_(slot), session_(session) {}
    HandleTable* table_ = nullptr;
    void* slot_ = nullptr;
    CardSession* session_ = nullptr;
  };

  // Enters a call on `handle`; an empty Call when the handle is not open.
  Call Enter(vpci_handle handle);

  enum class OpenResult { kOpened, kAlreadyOpen, kTableFull };
  // Opens card `card` with `open` (which makes the session and throws what
  // opening throws) unless the card is open or being opened or closed in
  // this process; `handle` is then that handle. The table's lock is not
  // held while `open` runs.
  OpenResult Open(std::uint16_t card, const std::function<std::unique_ptr<CardSession>()>& open,
                  vpci_handle& handle);

  enum class CloseResult {
    kClosed,            // the card is free
    kPending,           // from inside a callback: closing, the last call to leave frees the card
    kNotOpen,
    kFromOwnCallback,   // a callback of this handle runs on the calling thread
    kClosedElsewhere,   // another call closed it; the card is free
    kClosingElsewhere,  // another call is closing it (from inside a callback: not waited for)
  };
  // See "Closing" above.
  CloseResult Close(vpci_handle handle);

  // Whether card `card` is open in this process.
  bool CardOpen(std::uint16_t card);

private:
  struct Slot;
  HandleTable() = default;
  // The slot of `handle` in any state but free, with its generation.
  Slot* SlotOf_locked(vpci_handle handle) const noexcept;
  void Leave(void* slot) noexcept;
  // Destroys the closed slot's session and frees the slot; the lock is not
  // held.
  void Destroy(Slot& slot) noexcept;
  static vpci_handle HandleOf(const Slot& slot, std::size_t index) noexcept;

  std::mutex lock_;
  std::condition_variable left_;   // a call left a slot that is closing
  std::condition_variable freed_;  // a slot was freed, or an open ended
  std::vector<std::unique_ptr<Slot>> slots_;  // guarded by lock_
  std::vector<std::uint16_t> opening_;        // guarded by lock_: cards being opened
};

}  // namespace capi
