// The simulator's control API (include/DrvXSim.h): C functions, __cdecl,
// for tests and demos. Each hands over to the Machine or to one Card; no
// exception leaves them (a failure gives the documented 0, -1 or null).
//
// Threads: any; the Machine and the Card guard their own state.
#define DRVXSIM_BUILDING_DLL
#include "simulator/include/DrvXSim.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "Clock.h"
#include "DeviceFile.h"
#include "Machine.h"

using drvxsim::BlockMode;
using drvxsim::Card;
using drvxsim::Machine;

// Lets C callers steer and watch the simulated cards. Calls about the whole simulator go straight
// to the one Machine, while calls about a card pass through OnCard, which finds the card, runs a
// small lambda on it and turns a bad number or an exception into the fallback value. Texts leave
// through CopyOut, which reports the full length even when it had to cut. The asserts here stop
// the build when a limit published in the C header no longer equals the constant in the simulator.
static_assert(drvxsim::Outbox::kCapacity == DRVXSIM_OUTBOX_LINES_MAX, "the header states the outbox's bound");
static_assert(drvxsim::TrafficRecord::kCapacity == DRVXSIM_TRAFFIC_RECORD_MAX, "the header states the record's bound");
static_assert(drvxsim::CallRecord::kCapacity == DRVXSIM_CALL_RECORD_MAX, "the header states the record's bound");

namespace {

// Runs `body` on the card `number` (created on first use); `fallback` when
// the number is invalid or anything fails.
template <typename Body, typename Result>
Result OnCard(int number, Result fallback, Body body) {
  try {
    // The shared_ptr is held until the body returns, so the card cannot be destroyed by another
    // thread in the middle of a call.
    const std::shared_ptr<Card> card = Machine::Instance().CardFor(number);
    if (!card) return fallback;
    return body(*card);
  } catch (...) {
    return fallback;
  }
}

template <typename Body>
void OnCard(int number, Body body) {
  // For calls that return nothing: the body is wrapped to yield a dummy 0, so lookup and exception
  // handling stay in the other overload. A failure is therefore invisible to the caller.
  OnCard(number, 0, [&](Card& card) {
    body(card);
    return 0;
  });
}

// Copies `text` into a caller's buffer (at most size-1 characters and a 0
// byte); returns the full length.
int CopyOut(const std::string& text, char* buffer, int size) {
  // A null buffer or a size of 0 or less copies nothing, so a caller can ask for the length first.
  // With "HELLO" and size 4 the buffer gets "HEL" and a 0 byte, and 5 is returned; a result of
  // size or more means the text was cut.
  if (buffer != nullptr && size > 0) {
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<int>(text.size());
}

BlockMode ToBlockMode(int mode) {
  switch (mode) {
    case DRVXSIM_BLOCK_FROZEN: return BlockMode::Frozen;
    case DRVXSIM_BLOCK_TIMEOUT: return BlockMode::Timeout;
    // A number that is no known mode counts as Live instead of being refused.
    default: return BlockMode::Live;
  }
}

}  // namespace

extern "C" {

// ---- machine ----

int DRVXSIM_CALL DrvXSim_Reset(void) {
  try {
    return Machine::Instance().Reset() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int DRVXSIM_CALL DrvXSim_SetCards(const char* cardList) {
  if (cardList == nullptr) return 0;
  return Machine::Instance().SetCards(cardList) ? 1 : 0;
}

int DRVXSIM_CALL DrvXSim_SetDriverConfigured(int configured) {
  return Machine::Instance().State().SetDriverConfigured(configured != 0) ? 1 : 0;
}

int DRVXSIM_CALL DrvXSim_StateFilePath(char* buffer, int size) {
  return CopyOut(Machine::Instance().State().Path(), buffer, size);
}

int DRVXSIM_CALL DrvXSim_LogPath(char* buffer, int size) {
  return CopyOut(Machine::Instance().Log().Path(), buffer, size);
}

// ---- device files ----

int DRVXSIM_CALL DrvXSim_SetDeviceFile(int card, const char* path) {
  // The 1 says that the card was found and the call did not throw, not that the file loaded;
  // DrvXSim_DeviceError gives the card's message.
  return OnCard(card, 0, [&](Card& c) {
    c.SetDeviceFile(path != nullptr ? path : "");
    return 1;
  });
}

int DRVXSIM_CALL DrvXSim_DeviceError(int card, char* buffer, int size) {
  // The fallback is -1 because 0 is a real result here: the length of an empty message.
  return OnCard(card, -1, [&](Card& c) { return CopyOut(c.DeviceError(), buffer, size); });
}

int DRVXSIM_CALL DrvXSim_CheckDeviceFile(const char* path, char* message, int size) {
  try {
    // Checks a file without giving it to a card: the loaded model is dropped on return. In each
    // outcome the message says what happened, and its full length is not returned, so a cut
    // message goes unnoticed.
    if (path == nullptr || *path == '\0') {
      CopyOut("no device file named", message, size);
      return 0;
    }
    std::string error;
    const std::shared_ptr<const drvxsim::DeviceModel> device = drvxsim::LoadDeviceFile(path, error);
    if (!device) {
      CopyOut(error, message, size);
      return 0;
    }
    CopyOut(std::string(path) + ": a good device file: " + std::to_string(device->rules.size()) + " rule(s), " +
                std::to_string(device->state.size()) + " state value(s), " + std::to_string(device->timers.size()) +
                " timed line(s)",
            message, size);
    return 1;
  } catch (...) {
    CopyOut("the device file could not be checked", message, size);
    return 0;
  }
}

// ---- call record and failures ----

int DRVXSIM_CALL DrvXSim_CallCount(void) { return static_cast<int>(Machine::Instance().Calls().Count()); }

int DRVXSIM_CALL DrvXSim_GetCall(int index, char* buffer, int size) {
  std::string line;
  // A negative index has to be caught before the cast, which would turn it into a huge unsigned
  // one. An index the record does not hold also gives -1.
  if (index < 0 || !Machine::Instance().Calls().Get(static_cast<std::size_t>(index), line)) return -1;
  return CopyOut(line, buffer, size);
}

int DRVXSIM_CALL DrvXSim_GetCalls(char* buffer, int size) {
  std::string all;
  // Each line gets its own newline, the last one too. Calls can be recorded between asking for the
  // length and fetching the text, so the second result may be longer than the first.
  for (const std::string& line : Machine::Instance().Calls().Lines()) all += line + "\n";
  return CopyOut(all, buffer, size);
}

void DRVXSIM_CALL DrvXSim_ClearCalls(void) { Machine::Instance().Calls().Clear(); }

int DRVXSIM_CALL DrvXSim_LastConfigRecord(void* buffer104) {
  return Machine::Instance().Calls().LastConfigRecord(buffer104) ? 1 : 0;
}

int DRVXSIM_CALL DrvXSim_SetFailure(const char* entryPoint, int fail) {
  if (entryPoint == nullptr) return 0;
  return Machine::Instance().Failures().Set(entryPoint, fail != 0) ? 1 : 0;
}

void DRVXSIM_CALL DrvXSim_ClearFailures(void) { Machine::Instance().Failures().Clear(); }

// ---- card behaviour ----

int DRVXSIM_CALL DrvXSim_SetDpramLength(int card, int bytes) {
  // Refused before the cast to size_t, where -1 would become an enormous length. The upper bound
  // is left to the card, whose refusal also comes back as 0.
  if (bytes <= 0) return 0;
  return OnCard(card, 0, [&](Card& c) { return c.SetDpramLength(static_cast<std::size_t>(bytes)) ? 1 : 0; });
}

void DRVXSIM_CALL DrvXSim_SetIrqOffered(int card, int offered) {
  OnCard(card, [&](Card& c) { c.SetIrqOffered(offered != 0); });
}

void DRVXSIM_CALL DrvXSim_SetIsrEnableFails(int card, int fails) {
  OnCard(card, [&](Card& c) { c.settings.isrEnableFails = fails != 0; });
}

void DRVXSIM_CALL DrvXSim_SetFirmwareHalted(int card, int halted) {
  OnCard(card, [&](Card& c) { c.SetFirmwareHalted(halted != 0); });
}

void DRVXSIM_CALL DrvXSim_SetSilent(int card, int silent) {
  OnCard(card, [&](Card& c) { c.settings.silent = silent != 0; });
}

void DRVXSIM_CALL DrvXSim_SetReplyDelay(int card, int milliseconds) {
  // A negative delay is taken as none, so the stored value is never below 0.
  OnCard(card, [&](Card& c) { c.settings.replyDelayMs = std::max(0, milliseconds); });
}

void DRVXSIM_CALL DrvXSim_SetCommandMailboxStuck(int card, int stuck) {
  OnCard(card, [&](Card& c) { c.SetCommandMailboxStuck(stuck != 0); });
}

void DRVXSIM_CALL DrvXSim_SetVersionLine(int card, const char* text) {
  OnCard(card, [&](Card& c) {
    // Null removes the override and the device's own identity applies again. An empty text is
    // still an override, since the optional then holds a value.
    c.settings.SetVersionLine(text != nullptr ? std::optional<std::string>(text) : std::nullopt);
  });
}

int DRVXSIM_CALL DrvXSim_PostLine(int card, const void* bytes, int length) {
  // The length must fit the answer mailbox, 1 to 33 bytes. The bytes go in as they are, counted
  // and not ended at a 0 byte, and no carriage return is added, so a test can post malformed
  // lines.
  if (bytes == nullptr || length < 1 || length > drvxsim::kAnsTextCells) return 0;
  return OnCard(card, 0, [&](Card& c) {
    return c.outbox.Push(std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(length)), 0) ? 1 : 0;
  });
}

int DRVXSIM_CALL DrvXSim_PendingLines(int card) {
  return OnCard(card, 0, [](Card& c) { return c.outbox.Pending(); });
}

void DRVXSIM_CALL DrvXSim_SetInterruptDelay(int card, int microseconds) {
  OnCard(card, [&](Card& c) { c.settings.interruptDelayUs = std::max(0, microseconds); });
}

void DRVXSIM_CALL DrvXSim_RaiseInterrupt(int card) {
  // Only files a request for one interrupt with the outbox; unlike DrvXSim_InterruptFlood, it
  // touches no register or cell itself.
  OnCard(card, [](Card& c) { c.outbox.RequestInterrupts(1); });
}

void DRVXSIM_CALL DrvXSim_InterruptFlood(int card, int count) {
  OnCard(card, [&](Card& c) {
    // Nothing happens while the host has interrupts disabled, not even the register change.
    if (count <= 0 || !c.irq.Enabled()) return;
    // The pending register and the acknowledge cell are set before Deliver, so a host handler that
    // runs at once already finds them. They are set once for the whole burst, and the traffic
    // record gets a single entry, whatever the count.
    c.SetReg(drvxsim::kRegIrqStatus, drvxsim::kRegPending);
    c.SetCell(drvxsim::kCellIrqAck, 1);
    c.traffic.Add(drvxsim::TrafficKind::Interrupt, drvxsim::NowMicros());
    c.irq.Deliver(count);
  });
}

int DRVXSIM_CALL DrvXSim_InterruptCount(int card) {
  return OnCard(card, 0, [](Card& c) { return c.irq.Delivered(); });
}

int DRVXSIM_CALL DrvXSim_FirmwareRunning(int card) {
  return OnCard(card, 0, [](Card& c) { return c.Attached() ? 1 : 0; });
}

// ---- windows ----

volatile unsigned char* DRVXSIM_CALL DrvXSim_DpramWindow(int card) {
  // The cast gives the fallback the pointer type; a bare nullptr would make Result nullptr_t,
  // which cannot carry the window's address. The pointer addresses bytes, not cells: cell 5 is at
  // offset 20.
  return OnCard(card, static_cast<volatile unsigned char*>(nullptr),
                [](Card& c) { return c.Dpram().CardView(); });
}

volatile unsigned char* DRVXSIM_CALL DrvXSim_RegsWindow(int card) {
  return OnCard(card, static_cast<volatile unsigned char*>(nullptr), [](Card& c) { return c.Regs().CardView(); });
}

int DRVXSIM_CALL DrvXSim_ReadCell(int card, int cell) {
  // The fallback -1 lies outside 0 to 255, so it cannot be mistaken for a cell's content.
  if (cell < 0 || cell >= drvxsim::kCellCount) return -1;
  return OnCard(card, -1, [&](Card& c) { return static_cast<int>(c.Cell(cell)); });
}

void DRVXSIM_CALL DrvXSim_WriteCell(int card, int cell, int value) {
  // Only the low byte is stored: 0x1FF writes 0xFF.
  OnCard(card, [&](Card& c) { c.SetCell(cell, static_cast<std::uint8_t>(value)); });
}

// ---- traffic ----

int DRVXSIM_CALL DrvXSim_TrafficCount(int card) {
  return OnCard(card, 0, [](Card& c) { return static_cast<int>(c.traffic.Count()); });
}

int DRVXSIM_CALL DrvXSim_GetTraffic(int card, int index, DrvXSimTraffic* entry) {
  if (entry == nullptr || index < 0) return 0;
  return OnCard(card, 0, [&](Card& c) {
    drvxsim::TrafficEntry e;
    // When there is no such entry, 0 is returned and the caller's struct is left untouched.
    if (!c.traffic.Get(static_cast<std::size_t>(index), e)) return 0;
    entry->kind = static_cast<int>(e.kind);
    entry->timeMicros = e.timeMicros;
    const std::size_t n = std::min(e.text.size(), static_cast<std::size_t>(DRVXSIM_TRAFFIC_TEXT_MAX));
    // Clearing the whole array first keeps bytes of an earlier, longer entry from showing behind a
    // shorter one. The text may itself contain 0 bytes, so length, not the first 0, tells where it
    // ends; it is the length after cutting.
    std::memset(entry->text, 0, sizeof entry->text);
    std::memcpy(entry->text, e.text.data(), n);
    entry->length = static_cast<int>(n);
    return 1;
  });
}

void DRVXSIM_CALL DrvXSim_ClearTraffic(int card) {
  OnCard(card, [](Card& c) { c.traffic.Clear(); });
}

long long DRVXSIM_CALL DrvXSim_NowMicros(void) { return drvxsim::NowMicros(); }

// ---- host access trace ----

int DRVXSIM_CALL DrvXSim_SetAccessTrace(int card, int on) {
  return OnCard(card, 0, [&](Card& c) {
    c.SetAccessTrace(on != 0);
    return 1;
  });
}

int DRVXSIM_CALL DrvXSim_AccessCount(int card) {
  return OnCard(card, 0, [](Card& c) { return static_cast<int>(c.accesses.Count()); });
}

int DRVXSIM_CALL DrvXSim_GetAccess(int card, int index, DrvXSimAccess* entry) {
  if (entry == nullptr || index < 0) return 0;
  return OnCard(card, 0, [&](Card& c) {
    drvxsim::AccessEntry e;
    if (!c.accesses.Get(static_cast<std::size_t>(index), e)) return 0;
    const bool dpram = e.window == drvxsim::WindowKind::Dpram;
    // DPRAM offset 20 is cell 5, while offset 22 lies between cells and gets index -1, with the
    // offset field still telling where it was. Registers are bytes side by side, so their index is
    // the offset itself.
    const bool betweenCells = dpram && e.offset % drvxsim::kCellStride != 0;
    entry->window = dpram ? DRVXSIM_WINDOW_DPRAM : DRVXSIM_WINDOW_REGS;
    entry->index = betweenCells ? -1 : static_cast<int>(dpram ? e.offset / drvxsim::kCellStride : e.offset);
    entry->offset = static_cast<int>(e.offset);
    entry->size = e.size;
    entry->write = e.write ? 1 : 0;
    entry->value = e.value;
    entry->threadId = e.threadId;
    entry->timeMicros = e.timeMicros;
    return 1;
  });
}

int DRVXSIM_CALL DrvXSim_AccessesDropped(int card) {
  return OnCard(card, 0, [](Card& c) { return static_cast<int>(c.accesses.Dropped()); });
}

void DRVXSIM_CALL DrvXSim_ClearAccesses(int card) {
  OnCard(card, [](Card& c) { c.accesses.Clear(); });
}

// ---- digital I/O and blocks ----

void DRVXSIM_CALL DrvXSim_SetDigitalInputs(int card, int value) {
  OnCard(card, [&](Card& c) {
    // The value is stored before loop-back is switched off. In the other order the firmware thread
    // could find loop-back off and publish the previous value.
    c.settings.digInValue = static_cast<std::uint16_t>(value);
    c.settings.digInLoopback = false;
  });
}

void DRVXSIM_CALL DrvXSim_SetDigitalLoopback(int card) {
  OnCard(card, [](Card& c) { c.settings.digInLoopback = true; });
}

int DRVXSIM_CALL DrvXSim_GetDigitalOutputs(int card) {
  return OnCard(card, 0, [](Card& c) { return static_cast<int>(c.Word(drvxsim::kCellDigOut)); });
}

void DRVXSIM_CALL DrvXSim_SetChannel(int card, int channel, int value) {
  if (channel < 0 || channel >= drvxsim::kChannelCount) return;
  // The low 16 bits are kept, so -1 becomes 0xFFFF. The channel is checked above because the array
  // itself has no bounds check.
  OnCard(card, [&](Card& c) { c.settings.channels[channel] = static_cast<std::uint16_t>(value); });
}

void DRVXSIM_CALL DrvXSim_SetStatusWord(int card, int index, int value) {
  if (index < 0 || index >= drvxsim::kStatusCount) return;
  OnCard(card, [&](Card& c) { c.settings.status[index] = static_cast<std::uint16_t>(value); });
}

void DRVXSIM_CALL DrvXSim_SetCounter(int card, int index, int value) {
  if (index < 0 || index >= drvxsim::kCounterCount) return;
  // Counters have 24 bits on the card: -1 becomes 0xFFFFFF and 0x1000000 becomes 0.
  OnCard(card, [&](Card& c) { c.settings.counters[index] = static_cast<std::uint32_t>(value) & 0xFFFFFFu; });
}

void DRVXSIM_CALL DrvXSim_SetDataBlockMode(int card, int mode) {
  OnCard(card, [&](Card& c) {
    c.settings.dataMode = ToBlockMode(mode);
    // Freeing the semaphore withdraws a block already offered to the host. The mode is stored
    // first, so the card does not meet a free semaphore while the old mode still tells it to
    // refill.
    if (c.settings.dataMode == BlockMode::Timeout) c.SetCell(drvxsim::kCellDataSem, drvxsim::kSemFree);
  });
}

void DRVXSIM_CALL DrvXSim_SetCounterBlockMode(int card, int mode) {
  OnCard(card, [&](Card& c) {
    c.settings.counterMode = ToBlockMode(mode);
    // Same order as for the data block: mode first, then the counter block's own semaphore.
    if (c.settings.counterMode == BlockMode::Timeout) c.SetCell(drvxsim::kCellCounterSem, drvxsim::kSemFree);
  });
}

int DRVXSIM_CALL DrvXSim_DataBlockRefreshes(int card) {
  // The explicit load gives the lambda a plain int to return; an atomic cannot be copied.
  return OnCard(card, 0, [](Card& c) { return c.dataRefreshes.load(); });
}

int DRVXSIM_CALL DrvXSim_CounterBlockRefreshes(int card) {
  return OnCard(card, 0, [](Card& c) { return c.counterRefreshes.load(); });
}

}  // extern "C"
