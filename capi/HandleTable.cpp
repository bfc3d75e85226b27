// The handle table: slots, generations, calls in progress, one open per
// card, and the close protocol.
#include "capi/HandleTable.h"

#include <algorithm>
#include <utility>

#include "capi/CallbackStack.h"

namespace capi {

namespace {

// Turns handles into counted calls on sessions. Open reserves the card, makes the session and puts
// it in a free slot; Enter raises that slot's count and Leave lowers it. Close marks the slot
// closing, ends the session's waits, and once the count is zero Destroy runs, in Close itself or
// in the last Leave. Slots change under lock_, but sessions are made and destroyed outside it.
constexpr std::uint32_t kSlotMask = HandleTable::kMaxSlots;
// The 12 slot bits leave 20 for the generation, so this is 0xFFFFF.
constexpr std::uint32_t kGenerationMask = 0xFFFFFFFFu >> HandleTable::kSlotBits;

}  // namespace

struct HandleTable::Slot {
  enum class State { kFree, kOpen, kClosing };
  State state = State::kFree;
  std::uint32_t generation = 1;
  std::uint32_t calls = 0;
  std::uint16_t card = 0;
  bool destroyOnLeave = false;  // a close from inside a callback left the destruction to the last call
  std::unique_ptr<CardSession> session;
};

HandleTable& HandleTable::Instance() {
  static HandleTable* const table = new HandleTable();  // never destroyed: see the header
  return *table;
}

// Emptying the source gives each entered call one Leave; a second would bring the count to zero
// too early.
HandleTable::Call::Call(Call&& other) noexcept
    : table_(std::exchange(other.table_, nullptr)),
      slot_(std::exchange(other.slot_, nullptr)),
      session_(std::exchange(other.session_, nullptr)) {}

HandleTable::Call::~Call() {
  if (table_ != nullptr) table_->Leave(slot_);
}

vpci_handle HandleTable::HandleOf(const Slot& slot, std::size_t index) noexcept {
  // Slot 0 in generation 1 gives 0x1001; index + 1 keeps the low bits from being 0.
  return (slot.generation << kSlotBits) | static_cast<std::uint32_t>(index + 1);
}

HandleTable::Slot* HandleTable::SlotOf_locked(vpci_handle handle) const noexcept {
  const std::uint32_t index = handle & kSlotMask;
  if (index == 0 || index > slots_.size()) return nullptr;
  Slot* slot = slots_[index - 1].get();
  if (slot->state == Slot::State::kFree || slot->generation != (handle >> kSlotBits)) return nullptr;
  return slot;
}

HandleTable::Call HandleTable::Enter(vpci_handle handle) {
  const std::lock_guard<std::mutex> lock(lock_);
  Slot* slot = SlotOf_locked(handle);
  // SlotOf_locked also finds closing slots, which Close needs; turning them away here means their
  // count can only fall.
  if (slot == nullptr || slot->state != Slot::State::kOpen) return Call();
  ++slot->calls;
  return Call(this, slot, slot->session.get());
}

void HandleTable::Leave(void* slotAddress) noexcept {
  auto* slot = static_cast<Slot*>(slotAddress);
  bool drained = false;
  bool destroy = false;
  {
    const std::lock_guard<std::mutex> lock(lock_);
    drained = --slot->calls == 0 && slot->state == Slot::State::kClosing;
    destroy = drained && slot->destroyOnLeave;
  }
  if (destroy) {
    Destroy(*slot);
  } else if (drained) {
    // Closers of different slots share left_, so waking just one could wake the wrong one.
    left_.notify_all();
  }
}

HandleTable::OpenResult HandleTable::Open(std::uint16_t card,
                                          const std::function<std::unique_ptr<CardSession>()>& open,
                                          vpci_handle& handle) {
  handle = VPCI_INVALID_HANDLE;
  {
    const std::lock_guard<std::mutex> lock(lock_);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      const Slot& slot = *slots_[i];
      if (slot.state != Slot::State::kFree && slot.card == card) {
        handle = HandleOf(slot, i);
        return OpenResult::kAlreadyOpen;
      }
    }
    if (std::find(opening_.begin(), opening_.end(), card) != opening_.end()) return OpenResult::kAlreadyOpen;
    opening_.push_back(card);
  }
  // Declared before the session and the later lock, so it ends after both: its destructor can take
  // lock_, and a session refused by a full table is gone before the card can be opened again. If
  // open() throws, the card is released too.
  struct Reservation {
    HandleTable& table;
    std::uint16_t card;
    ~Reservation() {
      const std::lock_guard<std::mutex> lock(table.lock_);
      table.opening_.erase(std::find(table.opening_.begin(), table.opening_.end(), card));
    }
  } const reservation{*this, card};

  std::unique_ptr<CardSession> session = open();
  const std::lock_guard<std::mutex> lock(lock_);
  std::size_t index = 0;
  while (index < slots_.size() && slots_[index]->state != Slot::State::kFree) ++index;
  if (index == slots_.size()) {
    if (slots_.size() == kMaxSlots) return OpenResult::kTableFull;  // the session ends on the way out
    slots_.push_back(std::make_unique<Slot>());
  }
  Slot& slot = *slots_[index];
  slot.state = Slot::State::kOpen;
  slot.calls = 0;
  slot.card = card;
  slot.destroyOnLeave = false;
  slot.session = std::move(session);
  handle = HandleOf(slot, index);
  return OpenResult::kOpened;
}

HandleTable::CloseResult HandleTable::Close(vpci_handle handle) {
  Slot* slot = nullptr;
  CardSession* session = nullptr;
  {
    std::unique_lock<std::mutex> lock(lock_);
    slot = SlotOf_locked(handle);
    if (slot == nullptr) return CloseResult::kNotOpen;
    session = slot->session.get();
    // The callback's own call is in progress and would never leave.
    if (CallbackFrame::Running(session)) return CloseResult::kFromOwnCallback;
    if (slot->state == Slot::State::kClosing) {
      if (CallbackFrame::AnyRunning()) return CloseResult::kClosingElsewhere;
      const std::uint32_t generation = slot->generation;
      // Waits for the generation, not the state: the slot may be freed and opened again before
      // this thread wakes.
      freed_.wait(lock, [&] { return slot->generation != generation; });
      return CloseResult::kClosedElsewhere;
    }
    slot->state = Slot::State::kClosing;
  }
  // Called without lock_, which the calls it wakes need in order to leave.
  session->BeginClose();
  {
    std::unique_lock<std::mutex> lock(lock_);
    // Count and flag are handled under one lock, so the last Leave either comes before the check
    // or sees the flag.
    if (slot->calls > 0 && CallbackFrame::AnyRunning()) {
      // Waiting here could wait for a call that waits for this thread.
      slot->destroyOnLeave = true;
      return CloseResult::kPending;
    }
    left_.wait(lock, [slot] { return slot->calls == 0; });
  }
  Destroy(*slot);
  return CloseResult::kClosed;
}

void HandleTable::Destroy(Slot& slot) noexcept {
  std::unique_ptr<CardSession> closed;
  {
    const std::lock_guard<std::mutex> lock(lock_);
    closed = std::move(slot.session);
  }
  closed.reset();  // frees the card; the slot stays closing meanwhile, so nothing reuses it
  {
    const std::lock_guard<std::mutex> lock(lock_);
    // The mask keeps the generation comparable with handle >> kSlotBits: after 0xFFFFF comes 0.
    slot.generation = (slot.generation + 1) & kGenerationMask;
    slot.state = Slot::State::kFree;
    slot.destroyOnLeave = false;
  }
  freed_.notify_all();
}

bool HandleTable::CardOpen(std::uint16_t card) {
  const std::lock_guard<std::mutex> lock(lock_);
  return std::any_of(slots_.begin(), slots_.end(), [card](const std::unique_ptr<Slot>& slot) {
    // A closing slot counts as well, as its card is not yet free.
    return slot->state != Slot::State::kFree && slot->card == card;
  });
}

}  // namespace capi
