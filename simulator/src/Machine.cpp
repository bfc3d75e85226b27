// Machine: the toolkit's behaviour behind each entry point (see Machine.h for
// the threads and lock_).
#include "Machine.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Environment.h"

namespace drvxsim {

namespace {

// Holds the one machine behind the entry points: which cards are present and started, and which
// device handle holds which card. NewDevice makes a handle, ConnectDevice gives it a card by name,
// and only then can ranges be mapped and the interrupt be connected and enabled. A card must be
// present and started to be connected, and serves one device at a time. lock_ guards these tables;
// Detach and Disable, which can wait for a running callback, are called after it is released,
// because a callback may need lock_ in GetParentObject.
std::atomic<Machine*> g_machine{nullptr};
std::mutex g_machineCreation;

constexpr const char* kDeviceClass = "VornaPCI";

// Resources record as the simulator fills it: 32-bit little-endian fields.
enum ResourceField : int {
  kResSize = 0,           // 308, as given
  kResRangeCount = 1,     // 2
  kResRange0Base = 2,     // bus address of the bridge registers
  kResRange0Length = 3,   // 256
  kResRange1Base = 4,     // bus address of the DPRAM window
  kResRange1Length = 5,   // the host's DPRAM window, 16384 unless set shorter
  kResIrqCount = 6,       // 1 when the card offers interrupt service, else 0
  kResIrqLine = 7,        // 11
  kResBus = 8,            // 0
  kResSlot = 9,           // the card number
};

}  // namespace

Machine& Machine::Instance() {
  // The usual case takes no lock; acquire pairs with the release store below, so a caller that
  // sees the pointer also sees the finished object.
  Machine* m = g_machine.load(std::memory_order_acquire);
  if (m != nullptr) return *m;
  std::lock_guard<std::mutex> hold(g_machineCreation);
  // Tested again under the lock, since another thread may have created the machine between the
  // first test and here.
  if (g_machine.load() == nullptr) g_machine.store(new Machine, std::memory_order_release);
  return *g_machine.load();
}

// The pointer is cleared before the destructor runs, and a second call deletes null, which does
// nothing. References handed out by Instance are dead afterwards.
void Machine::DestroyInstance() { delete g_machine.exchange(nullptr); }

Machine::Machine() {
  std::lock_guard<std::mutex> hold(lock_);
  ReadEnvironment_locked();
}

void Machine::ReadEnvironment_locked() {
  std::vector<std::string> problems;
  defaults_ = CardDefaults::FromEnvironment(problems);
  EnvFlag("DRVXSIM_CONFIGURED", false, &problems);  // read where it is used; checked here
  std::string logPath;
  if (!EnvText("DRVXSIM_LOG", logPath) || logPath.empty()) logPath = LogPathBeside(state_.Path());
  // Set before the problems are written below, so that they land in the log just chosen.
  log_.SetPath(logPath);
  std::string list;
  // Card 0 stands when the variable is unset or its list refused, as ParseCardList then leaves
  // cards alone. A variable set to "" parses as an empty list and leaves no card present.
  std::vector<int> cards{0};
  if (EnvText("DRVXSIM_CARDS", list) && !ParseCardList(list, cards)) {
    problems.push_back(RefusedSetting("DRVXSIM_CARDS", list, "it takes card numbers from 0 to 65535, separated by commas",
                                      "the default 0"));
  }
  present_ = std::set<int>(cards.begin(), cards.end());
  failures_.Clear();
  std::string failing;
  if (EnvText("DRVXSIM_FAIL", failing)) {
    for (const std::string& name : SplitList(failing)) {
      // A bad name costs only itself; the other names in the list still take effect.
      if (!failures_.Set(name, true)) {
        problems.push_back("DRVXSIM_FAIL: \"" + name.substr(0, 40) + "\" refused: not one of the toolkit's entry points");
      }
    }
  }
  for (const std::string& problem : problems) {
    std::fprintf(stderr, "DRVX40 simulator: %s\n", problem.c_str());
    log_.Write(problem);
  }
  std::fflush(stderr);
}

std::shared_ptr<Card> Machine::CardFor_locked(int number) {
  if (number < 0 || number > 65535) return nullptr;
  auto it = cards_.find(number);
  // A card is made on first use, with the defaults of that moment, and stays in cards_ from then
  // on; Reset powers it on again instead of replacing it.
  if (it == cards_.end()) it = cards_.emplace(number, std::make_shared<Card>(number, defaults_, log_)).first;
  return it->second;
}

std::shared_ptr<Card> Machine::CardFor(int number) {
  std::lock_guard<std::mutex> hold(lock_);
  return CardFor_locked(number);
}

// The pointer leads into devices_ and is good only while the caller holds lock_, as DeleteDevice
// and Reset erase entries.
Machine::Device* Machine::Find_locked(drvx::DeviceHandle device) {
  auto it = devices_.find(device);
  return it == devices_.end() ? nullptr : &it->second;
}

// Hands out a shared owner, so the card stays alive after lock_ is released even if the device is
// disconnected meanwhile.
std::shared_ptr<Card> Machine::ConnectedCard(drvx::DeviceHandle device) {
  std::lock_guard<std::mutex> hold(lock_);
  Device* d = Find_locked(device);
  return d != nullptr ? d->card : nullptr;
}

bool Machine::ParseDeviceName(const char* name, int& number) const {
  if (name == nullptr) return false;
  const std::string cls = state_.DeviceClass();
  if (cls.empty() || std::strncmp(name, cls.c_str(), cls.size()) != 0) return false;
  const std::string digits(name + cls.size());
  // At most five digits reach stoi, so it cannot throw or overflow. With the class "VornaPCI",
  // "VornaPCI12" gives 12, while "VornaPCI" and "VornaPCI012" are refused.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  if (digits.size() > 1 && digits[0] == '0') return false;  // no leading zeros
  number = std::stoi(digits);
  return number <= 65535;
}

// ---- driver ----------------------------------------------------------------

std::int32_t Machine::CopyDriver() { return state_.SetDriverCopied() ? 1 : 0; }

std::int32_t Machine::ConfigureDriver() { return state_.SetDriverConfigured(true) ? 1 : 0; }

std::int32_t Machine::IsDriverConfigured() { return state_.DriverConfigured() ? 1 : 0; }

std::int32_t Machine::ConfigureDevice(const char* className, const void* record) {
  if (className == nullptr || *className == '\0' || record == nullptr) return 0;
  // ConfigureDriver has to come first; until then no device class is stored.
  if (!state_.DriverConfigured()) return 0;
  return state_.SetDeviceClass(className, record, drvx::kDeviceConfigRecordSize) ? 1 : 0;
}

// ---- devices by name ---------------------------------------------------------

std::int32_t Machine::StartDevice(const char* name) {
  int number = 0;
  if (!ParseDeviceName(name, number)) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  if (present_.count(number) == 0) return 0;
  started_.insert(number);
  return 1;
}

std::int32_t Machine::StopDevice(const char* name) {
  int number = 0;
  if (!ParseDeviceName(name, number)) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& entry : devices_) {
    // A card held by a device cannot be stopped; the device must be disconnected first.
    if (entry.second.card && entry.second.card->Number() == number) return 0;  // in use
  }
  return started_.erase(number) != 0 ? 1 : 0;
}

std::int32_t Machine::IsDeviceRunning(const char* name) {
  int number = 0;
  if (!ParseDeviceName(name, number)) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  return started_.count(number) != 0 ? 1 : 0;
}

std::int32_t Machine::EnumerateDevices(char* buffer, std::uint32_t size) {
  const std::string cls = state_.DeviceClass();
  std::lock_guard<std::mutex> hold(lock_);
  std::int32_t count = 0;
  std::uint32_t used = 0;
  for (int number : started_) {
    const std::string name = cls + std::to_string(number);
    // Names are packed back to back, each with its 0 byte. With a class "Dev", cards 0 and 1 and a
    // size of 9, "Dev0" takes 5 bytes, "Dev1" would need 10, and the count is 1.
    if (buffer == nullptr || used + name.size() + 1 > size) break;  // only whole names
    std::memcpy(buffer + used, name.c_str(), name.size() + 1);
    used += static_cast<std::uint32_t>(name.size() + 1);
    ++count;
  }
  return count;
}

// ---- devices by handle -------------------------------------------------------

drvx::DeviceHandle Machine::NewDevice(drvx::InterruptCallback callback) {
  std::lock_guard<std::mutex> hold(lock_);
  // Handles only count up, also across Reset, so a stale one finds no device rather than someone
  // else's.
  const drvx::DeviceHandle handle = nextHandle_++;
  devices_[handle].callback = callback;
  return handle;
}

std::int32_t Machine::ConnectDevice(drvx::DeviceHandle device, const char* name) {
  int number = 0;
  if (!ParseDeviceName(name, number)) return 0;
  std::shared_ptr<Card> card;
  drvx::InterruptCallback callback = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Device* d = Find_locked(device);
    // present_ is tested besides started_ because SetCards can take a card away and leave it in
    // started_.
    if (d == nullptr || d->card || started_.count(number) == 0 || present_.count(number) == 0) return 0;
    for (const auto& entry : devices_) {
      if (entry.second.card && entry.second.card->Number() == number) return 0;  // held by another device
    }
    card = CardFor_locked(number);
    d->card = card;  // reserved under lock_, attached outside it (lock order: see Machine.h)
    callback = d->callback;
  }
  if (card->Attach(device, callback)) return 1;
  std::lock_guard<std::mutex> hold(lock_);
  // Looked up again, since the device may have been deleted while lock_ was free; dropping the
  // card ends the reservation.
  if (Device* d = Find_locked(device)) d->card.reset();
  return 0;
}

void Machine::DisconnectDevice(drvx::DeviceHandle device) {
  std::shared_ptr<Card> card;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Device* d = Find_locked(device);
    if (d == nullptr) return;
    // Moved out under lock_, so of two callers disconnecting at once only one gets the card and
    // detaches it. The cleared flags make a later connection map its ranges anew.
    card = std::move(d->card);
    d->card.reset();
    d->mapped[0] = d->mapped[1] = false;
  }
  if (card) card->Detach();  // outside lock_: waits for a running callback
}

void Machine::DeleteDevice(drvx::DeviceHandle device) {
  // Called before lock_ is taken, because it takes that lock itself and the mutex is not
  // recursive.
  DisconnectDevice(device);  // also releases an interrupt connection never enabled
  std::lock_guard<std::mutex> hold(lock_);
  devices_.erase(device);
}

std::int32_t Machine::GetResources(drvx::DeviceHandle device, void* record) {
  if (record == nullptr) return 0;
  std::uint32_t fields[drvx::kResourcesRecordSize / 4];
  std::memcpy(fields, record, sizeof fields);
  // The caller must fill in the size beforehand; on a mismatch the record is left untouched. The
  // work is done on a local copy, so the record needs no particular alignment.
  if (fields[kResSize] != drvx::kResourcesRecordSize) return 0;
  const std::shared_ptr<Card> card = ConnectedCard(device);
  if (!card) return 0;
  std::memset(fields, 0, sizeof fields);
  const std::uint32_t slot = static_cast<std::uint32_t>(card->Number());
  fields[kResSize] = drvx::kResourcesRecordSize;
  fields[kResRangeCount] = 2;
  // Each card gets its own 0x10000 step, upwards here and downwards for the DPRAM window: card 2
  // has 0xFEB20000 and 0xFE9E0000.
  fields[kResRange0Base] = 0xFEB00000u + slot * 0x10000u;
  fields[kResRange0Length] = static_cast<std::uint32_t>(kRegsWindowSize);
  fields[kResRange1Base] = 0xFEA00000u - slot * 0x10000u;
  fields[kResRange1Length] = static_cast<std::uint32_t>(card->Dpram().HostSize());
  fields[kResIrqCount] = card->IrqOffered() ? 1 : 0;
  fields[kResIrqLine] = 11;
  fields[kResBus] = 0;
  fields[kResSlot] = slot;
  std::memcpy(record, fields, sizeof fields);
  return 1;
}

std::int32_t Machine::MapMemoryRange(drvx::DeviceHandle device, std::int32_t range) {
  // The range is also the index into mapped, so other values are turned away before it is used.
  if (range != drvx::kRangeBridgeRegs && range != drvx::kRangeDpram) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  Device* d = Find_locked(device);
  if (d == nullptr || !d->card) return 0;
  d->mapped[range] = true;
  return 1;
}

void* Machine::GetMemoryRangePointer(drvx::DeviceHandle device, std::int32_t range) {
  if (range != drvx::kRangeBridgeRegs && range != drvx::kRangeDpram) return nullptr;
  std::lock_guard<std::mutex> hold(lock_);
  Device* d = Find_locked(device);
  // The pointer is given out only between mapping and unmapping; connecting alone is not enough.
  if (d == nullptr || !d->card || !d->mapped[range]) return nullptr;
  SharedWindow& window = range == drvx::kRangeDpram ? d->card->Dpram() : d->card->Regs();
  return const_cast<std::uint8_t*>(window.HostView());
}

std::int32_t Machine::UnmapMemoryRange(drvx::DeviceHandle device, std::int32_t range) {
  if (range != drvx::kRangeBridgeRegs && range != drvx::kRangeDpram) return 0;
  std::shared_ptr<Card> card;
  {
    std::lock_guard<std::mutex> hold(lock_);
    Device* d = Find_locked(device);
    if (d == nullptr || !d->mapped[range]) return 0;
    d->mapped[range] = false;
    card = d->card;
  }
  if (card) card->SetAccessTrace(false);  // an unmapped window is left open, never protected
  return 1;
}

std::int32_t Machine::ConnectDeviceInterrupt(drvx::DeviceHandle device) {
  const std::shared_ptr<Card> card = ConnectedCard(device);
  if (!card || !card->IrqOffered()) return 0;
  card->irq.Connect();
  return 1;
}

std::int32_t Machine::EnableIsr(drvx::DeviceHandle device) {
  const std::shared_ptr<Card> card = ConnectedCard(device);
  if (!card || card->settings.isrEnableFails) return 0;
  // Enable itself refuses while the interrupt is not connected, so ConnectDeviceInterrupt has to
  // come first.
  return card->irq.Enable() ? 1 : 0;
}

void Machine::DisableIsr(drvx::DeviceHandle device) {
  const std::shared_ptr<Card> card = ConnectedCard(device);
  if (card) card->irq.Disable();  // outside lock_: waits for a running callback
}

std::int32_t Machine::DisconnectInterrupt(drvx::DeviceHandle device) {
  const std::shared_ptr<Card> card = ConnectedCard(device);
  // A second call finds nothing connected and returns 0.
  if (!card || !card->irq.Connected()) return 0;
  card->irq.Disconnect();
  return 1;
}

void Machine::SetParentObject(drvx::DeviceHandle device, void* parent) {
  std::lock_guard<std::mutex> hold(lock_);
  if (Device* d = Find_locked(device)) d->parent = parent;
}

void* Machine::GetParentObject(drvx::DeviceHandle device) {
  std::lock_guard<std::mutex> hold(lock_);
  Device* d = Find_locked(device);
  return d != nullptr ? d->parent : nullptr;
}

// ---- control -----------------------------------------------------------------

bool Machine::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  // Checked before anything changes, so a refused reset leaves settings, devices and cards as they
  // were.
  for (const auto& entry : devices_) {
    if (entry.second.card) return false;
  }
  ReadEnvironment_locked();
  calls_.Clear();
  started_.clear();
  devices_.clear();
  // Comes after the environment was read, so the cards start with the new defaults.
  for (const auto& entry : cards_) entry.second->PowerOn(defaults_);
  return true;
}

bool Machine::SetCards(const std::string& list) {
  std::vector<int> cards;
  if (!ParseCardList(list, cards)) return false;
  std::lock_guard<std::mutex> hold(lock_);
  // Only the set of present cards changes: a device already connected keeps its card, and a card
  // taken off the list is refused at the next ConnectDevice.
  present_ = std::set<int>(cards.begin(), cards.end());
  return true;
}

}  // namespace drvxsim
