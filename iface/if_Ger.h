// TIFACE_GER: the device-independent base of a host interface to a controller
// that talks in text lines (send a command, read an answer, wait for
// unsolicited lines, abort a wait), and the exceptions every interface raises.
//
// Threads: the base takes no lock. OnTrace and OnWake run synchronously on the
// thread that called the operation that fires them. FAbortRequested and
// FAbortEnabled are one-byte atomics, FTimeout and FPollInterval 32-bit
// atomics, because a derived interface's own thread reads them without a
// lock while callers may write them. OnTrace, OnWake and FWakeHandle are set
// by the owner before the interface is used and not changed afterwards.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/Exceptions.h"

class TSyncFlag;
class TIFACE_GER;

// Why setting up the driver or opening a card failed, for callers that act
// on the cause (the message text is for people and may change):
// - NotConfigured: the toolkit is there, its driver is not set up;
// - NoSuchCard: the toolkit knows no device of that card number;
// - HeldByOther: another program (or another object) has the card open;
// - NoResponse: the card was reached but did not answer the greeting;
// - ToolkitMissing: the toolkit library DRVX40.DLL was not found;
// - DeviceFileRefused: the toolkit refused the card's device description
//   (the simulated toolkit's device file) and can say why;
// - Other: any other step failed.
enum class TInitReason { Other, NotConfigured, NoSuchCard, HeldByOther, NoResponse, ToolkitMissing, DeviceFileRefused };

// Setting up the driver or opening the card failed.
class EInitIFACE : public plat::Exception {
public:
  explicit EInitIFACE(const std::string& Msg, TInitReason Reason = TInitReason::Other)
      : plat::Exception(Msg), FReason(Reason) {}
  TInitReason Reason() const noexcept { return FReason; }

private:
  TInitReason FReason;
};

// A read failed or timed out.
class EReadIFACE : public plat::Exception {
public:
  explicit EReadIFACE(const std::string& Msg) : plat::Exception(Msg) {}
};

// A wait ran out: no line or answer, or no data block, within the limit.
// Every other EReadIFACE is a read failure.
class ETimeoutIFACE : public EReadIFACE {
public:
  explicit ETimeoutIFACE(const std::string& Msg) : EReadIFACE(Msg) {}
};

// A write failed or was refused.
class EWriteIFACE : public plat::Exception {
public:
  explicit EWriteIFACE(const std::string& Msg) : plat::Exception(Msg) {}
};

using plat::EAbort;

// Trace hook: (Sender, Direction, Text). Direction 0 is what came from the
// controller, 1 what went to it. Empty when unassigned.
using TTraceEvent = std::function<void(TIFACE_GER* Sender, std::int32_t Direction, const std::string& Text)>;
// Called when the wake handle is signalled during an answer wait.
using TWakeEvent = std::function<void()>;

// Binds an object and one of its methods into an event, e.g.
//   iface.OnTrace = BindEvent(&log, &Log::Trace);
// The object must outlive the interface's use of the event.
template <class Object, class Method>
auto BindEvent(Object* object, Method method) {
  return [object, method](auto&&... args) { return (object->*method)(std::forward<decltype(args)>(args)...); };
}

class TIFACE_GER {
public:
  TIFACE_GER() = default;
  virtual ~TIFACE_GER() = default;
  TIFACE_GER(const TIFACE_GER&) = delete;
  TIFACE_GER& operator=(const TIFACE_GER&) = delete;

  // A wait limit that never runs out. A limit of 0 means "look once".
  static constexpr std::uint32_t kWaitForever = 0xFFFFFFFF;

  // Fires OnTrace with this object, Direction and Text when it is assigned.
  // An exception from the handler passes out unchanged.
  void DoTrace(std::int32_t Direction, const std::string& Text);

  // The operations of a line interface; the base versions do nothing or next
  // to nothing, a concrete interface overrides what its transport needs.
  virtual void Open(std::int32_t Port, std::uint16_t DeviceNumber);
  virtual void Cancel();  // abandons the line being copied in (the card interface); ends no wait
  virtual void Abort();  // sets FAbortRequested
  virtual std::int32_t GetStatus();
  virtual std::int32_t GetExtStatus();
  virtual void ReadLine(std::string& S);  // S becomes empty
  virtual void WriteLine(const std::string& S);
  virtual void ReadAnswer(std::string& S);  // ReadLine(S), dispatched
  // The reads with a limit of their own (ms, or kWaitForever), which neither
  // reads nor stores FTimeout; the base versions do as the ones above.
  virtual void ReadLine(std::string& S, std::uint32_t TimeoutMs);         // S becomes empty
  virtual void ReadAnswer(std::string& S, std::uint32_t TimeoutMs);       // ReadLine(S, TimeoutMs), dispatched
  virtual void ClearInput();
  virtual void Reset(std::int32_t Param);  // ClearInput(), dispatched
  virtual void SetPriority(std::int32_t Priority);

  TTraceEvent OnTrace;
  std::uint8_t FInterfaceKind = 0;  // 0: base; the PCI card interface stores 3
  std::atomic<bool> FAbortRequested{false};
  std::atomic<bool> FAbortEnabled{true};
  std::int32_t FLinkHandle = -1;  // -1: no link
  // ms, wait limit of the reads without a limit of their own
  std::atomic<std::int32_t> FTimeout{500};
  std::atomic<std::int32_t> FPollInterval{10};  // ms, pause between two polls
  TWakeEvent OnWake;
  HANDLE FWakeHandle = nullptr;  // third object of the answer wait; not owned
  // Set while an answer is awaited. Created, owned and freed by the derived
  // interface; null in the base.
  TSyncFlag* FAnswerPending = nullptr;
};
