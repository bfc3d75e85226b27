// The table of open handles. A handle is a slot number and the slot's
// generation, never a pointer: a closed, stale or made-up handle finds no
// open slot of its generation and is refused. Each slot counts the calls in
// progress on it, so that closing can wait until they have all left before
// the session is destroyed.
//
// Threads: any. One lock guards every slot's state, generation, call count
// and session pointer; it is held only for those bookkeeping steps, never
// while a session waits or a card operation runs. Slots are never removed,
// only reused (with a new generation), so a slot's address stays valid.
// The table lives as long as the process and is never destroyed: nothing
// runs at unload.
#pragma once

#include <condition_variable>
#include <cstdint>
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

  // Adds an open session; VPCI_INVALID_HANDLE when every slot is taken (the
  // session is then left with the caller).
  vpci_handle Add(std::unique_ptr<CardSession>& session);

  enum class CloseResult { kClosed, kNotOpen, kFromOwnCallback };
  // Refuses new calls on `handle`, releases the waiting readers until every
  // call in progress has left, then destroys the session and frees the slot.
  CloseResult Close(vpci_handle handle);

private:
  struct Slot;
  HandleTable() = default;
  Slot* OpenSlot_locked(vpci_handle handle) const noexcept;
  void Leave(void* slot) noexcept;

  std::mutex lock_;
  std::condition_variable left_;  // a call left a slot that is closing
  std::vector<std::unique_ptr<Slot>> slots_;  // guarded by lock_
};

}  // namespace capi
