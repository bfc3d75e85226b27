// The handle table: slots, generations, calls in progress and the close
// protocol.
#include "capi/HandleTable.h"

#include <chrono>
#include <utility>

namespace capi {

namespace {

constexpr std::uint32_t kSlotMask = HandleTable::kMaxSlots;
constexpr std::uint32_t kGenerationMask = 0xFFFFFFFFu >> HandleTable::kSlotBits;
// How often closing repeats its abort while calls are still in progress: an
// abort releases one waiting reader, and a call may begin its wait just after
// an abort.
constexpr auto kAbortRepeat = std::chrono::milliseconds(10);

}  // namespace

struct HandleTable::Slot {
  enum class State { kFree, kOpen, kClosing };
  State state = State::kFree;
  std::uint32_t generation = 1;
  std::uint32_t calls = 0;
  std::unique_ptr<CardSession> session;
};

HandleTable& HandleTable::Instance() {
  static HandleTable* const table = new HandleTable();  // never destroyed: see the header
  return *table;
}

HandleTable::Call::Call(Call&& other) noexcept
    : table_(std::exchange(other.table_, nullptr)),
      slot_(std::exchange(other.slot_, nullptr)),
      session_(std::exchange(other.session_, nullptr)) {}

HandleTable::Call::~Call() {
  if (table_ != nullptr) table_->Leave(slot_);
}

HandleTable::Slot* HandleTable::OpenSlot_locked(vpci_handle handle) const noexcept {
  const std::uint32_t index = handle & kSlotMask;
  if (index == 0 || index > slots_.size()) return nullptr;
  Slot* slot = slots_[index - 1].get();
  if (slot->state != Slot::State::kOpen || slot->generation != (handle >> kSlotBits)) return nullptr;
  return slot;
}

HandleTable::Call HandleTable::Enter(vpci_handle handle) {
  const std::lock_guard<std::mutex> lock(lock_);
  Slot* slot = OpenSlot_locked(handle);
  if (slot == nullptr) return Call();
  ++slot->calls;
  return Call(this, slot, slot->session.get());
}

void HandleTable::Leave(void* slotAddress) noexcept {
  auto* slot = static_cast<Slot*>(slotAddress);
  bool drained = false;
  {
    const std::lock_guard<std::mutex> lock(lock_);
    drained = --slot->calls == 0 && slot->state == Slot::State::kClosing;
  }
  if (drained) left_.notify_all();
}

vpci_handle HandleTable::Add(std::unique_ptr<CardSession>& session) {
  const std::lock_guard<std::mutex> lock(lock_);
  std::size_t index = 0;
  while (index < slots_.size() && slots_[index]->state != Slot::State::kFree) ++index;
  if (index == slots_.size()) {
    if (slots_.size() == kMaxSlots) return VPCI_INVALID_HANDLE;
    slots_.push_back(std::make_unique<Slot>());
  }
  Slot& slot = *slots_[index];
  slot.state = Slot::State::kOpen;
  slot.calls = 0;
  slot.session = std::move(session);
  return (slot.generation << kSlotBits) | static_cast<std::uint32_t>(index + 1);
}

HandleTable::CloseResult HandleTable::Close(vpci_handle handle) {
  Slot* slot = nullptr;
  CardSession* session = nullptr;
  {
    const std::lock_guard<std::mutex> lock(lock_);
    slot = OpenSlot_locked(handle);
    if (slot == nullptr) return CloseResult::kNotOpen;
    session = slot->session.get();
    // The callback's own call is in progress and would never leave.
    if (CardSession::InCallbackOf(session)) return CloseResult::kFromOwnCallback;
    slot->state = Slot::State::kClosing;
  }
  session->BeginClose();
  std::unique_ptr<CardSession> closed;
  {
    std::unique_lock<std::mutex> lock(lock_);
    while (slot->calls > 0) {
      if (left_.wait_for(lock, kAbortRepeat, [slot] { return slot->calls == 0; })) break;
      lock.unlock();
      session->AbortWaits();
      lock.lock();
    }
    closed = std::move(slot->session);
  }
  closed.reset();  // frees the card; the slot stays closing meanwhile, so nothing reuses it
  {
    const std::lock_guard<std::mutex> lock(lock_);
    slot->generation = (slot->generation + 1) & kGenerationMask;
    slot->state = Slot::State::kFree;
  }
  return CloseResult::kClosed;
}

}  // namespace capi
