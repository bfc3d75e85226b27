// TIFACE_PCIT: the interface object of one Vorna-PCI card, reached through the
// driver toolkit, its PITA-2 bridge register window and its dual-ported RAM.
//
// Life cycle: created closed (no toolkit call, no thread, no mutex); Open
// claims the card with a named mutex, starts and maps the toolkit device,
// chooses interrupt or polling service, starts the reader thread and greets
// the card. A failed Open leaves the object half-open; only destruction is
// then meaningful. Open at most once per object. SetupDriver may be called
// on any object, open or not (the set-up program calls only that).
//
// Concurrency:
// - Threads: caller threads (Open, every operation, destruction; OnTrace and
//   OnWake run on them), the reader thread (one per opened object, owned by
//   the object: started by Open, ended and joined by the destructor; it moves
//   lines out of the answer mailbox and never runs caller code), and the
//   toolkit's interrupt thread (interrupt mode only: reads bridge register 2
//   and may set FIrqEvent).
// - Any number of threads may wait in ReadLine at once; each line goes to one.
// - A line is routed as an answer only while ReadAnswer runs. The reader
//   polls whenever any read is in progress, so while another thread waits in
//   ReadLine, a command's answer that the card posts before ReadAnswer has
//   begun goes to that ReadLine caller. Don't overlap a ReadLine wait with a
//   command whose answer matters, or begin ReadAnswer before the card can
//   answer (e.g. from a second thread) when they must overlap.
// - Only one thread at a time may be in ReadAnswer, and only one in
//   WriteLine (callers serialise their commands). An answer is tied to the
//   ReadAnswer that was waiting when the reader saw it: one that arrives
//   after its call gave up never satisfies a later call.
// - Abort, Cancel and Shutdown may be called from any thread at any time.
//   Abort releases exactly one thread waiting in ReadLine or ReadAnswer (it
//   raises EAbort); it is not remembered when nobody waits. Cancel abandons
//   the line the reader thread is copying out of the mailbox, which stays
//   there for its next poll; it ends no wait. Shutdown is sticky: every read
//   in progress and every later one (data-block waits included) raises
//   EAbort; it returns without waiting for them.
// - Each read has a time limit: its own argument (TIFACE_GER::kWaitForever
//   for none; 0 to look once: ReadLine then waits for one pass of the
//   reader over the mailbox, a few microseconds, so that a line the card
//   has posted is not missed), or for the forms without one FTimeout, which
//   Open, ClearInput() and the data-block reads without a limit store into
//   as they always have. The forms with a limit store nothing, so threads
//   that use them never race on FTimeout.
// - The digital I/O and data-block operations take no lock; callers that use
//   them from several threads serialise them.
// - Destruction runs Shutdown and waits until every read has left the
//   object before it frees anything; a waiter's OnTrace/OnWake handler that
//   is running is waited for too. Other operations must not overlap
//   destruction: no read may begin once it has begun, and it must never run
//   inside an OnTrace/OnWake handler of another thread's call (it would wait
//   for that call to leave).
//
// Shared state: the four holders (each with its own lock, never two held at
// once, never across a wait or a DPRAM access) and six auto-reset events.
// FTerminated, FIrqMode and the base's FAbortRequested/FAbortEnabled are
// one-byte atomics. FDevice, FRegs, FDpram and FIrqMode are written by Open
// before the reader thread starts and do not change while it runs.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "driverx/DrvXApi.h"
#include "iface/AbortGate.h"
#include "iface/SyncHolders.h"
#include "iface/if_Ger.h"
#include "platform/Event.h"
#include "platform/Handle.h"

// Which service Open chooses: Auto takes the interrupt when the card offers
// it and the toolkit can enable it, else polling; Polling never uses the
// interrupt; Interrupt makes Open fail (EInitIFACE) when it cannot have it.
enum class TServiceMode : std::uint8_t { Auto, Polling, Interrupt };

// What a look at a card number finds without claiming the card.
enum class TCardPresence { Absent, Free, Held };

class TIFACE_PCIT : public TIFACE_GER {
public:
  TIFACE_PCIT();
  ~TIFACE_PCIT() override;

  // Line interface (the base's operations, in its order).
  void Open(std::int32_t Port, std::uint16_t DeviceNumber) override;
  void Cancel() override;
  void Abort() override;
  void ReadLine(std::string& S) override;
  void ReadLine(std::string& S, std::uint32_t TimeoutMs) override;
  void WriteLine(const std::string& S) override;
  void ReadAnswer(std::string& S) override;
  void ReadAnswer(std::string& S, std::uint32_t TimeoutMs) override;
  void ClearInput() override;
  // As ClearInput(), with a settle limit of its own (no store into
  // FTimeout); an abort or a shutdown during it is not swallowed: the queue
  // is cleared and EAbort passes out. Other read failures are dropped.
  void ClearInput(std::uint32_t SettleMs);
  void Reset(std::int32_t Param) override;
  void SetPriority(std::int32_t Priority) override;
  // Sticky: ends every read in progress and every later one with EAbort
  // (see the concurrency note). Any thread, any number of times.
  void Shutdown();

  // Set before Open: the service Open is to choose.
  TServiceMode FServiceRequest = TServiceMode::Auto;
  // After Open: whether the interrupt service runs (else polling).
  bool InterruptMode() const noexcept { return FIrqMode; }

  // Digital I/O and the data blocks.
  virtual std::int32_t ReadChannel(std::int32_t Channel);
  virtual std::uint16_t ReadDigitalInputs();
  virtual void WriteDigitalOutputs(std::uint16_t Value);
  virtual void ReadCounters(std::int32_t& Counter1, std::int32_t& Counter2, std::int32_t& Counter3);
  virtual void ReadStatusWords(std::uint16_t& Status1, std::uint16_t& Status2, std::uint16_t& Status3);
  virtual void SetDigitalOutput(std::int32_t Bit, std::uint8_t Value);
  // The data-block waits with a limit of their own (ms, or kWaitForever),
  // which store nothing into FTimeout. The forms above wait 500 ms and store
  // that into FTimeout.
  std::int32_t ReadChannel(std::int32_t Channel, std::uint32_t TimeoutMs);
  void ReadCounters(std::int32_t& Counter1, std::int32_t& Counter2, std::int32_t& Counter3, std::uint32_t TimeoutMs);
  void ReadStatusWords(std::uint16_t& Status1, std::uint16_t& Status2, std::uint16_t& Status3, std::uint32_t TimeoutMs);

  // Installs (Install true) or checks the toolkit driver and registers the
  // card's device class. Raises EInitIFACE. Touches no field of the object.
  void SetupDriver(bool Install);

  // The name of card DeviceNumber's toolkit device and of its mutex:
  // "VornaPCI" and the number in decimal (VornaPCI0, VornaPCI12).
  static std::string DeviceName(std::uint16_t DeviceNumber);

  // Whether card DeviceNumber is there and whether it is held (open in an
  // object of this or another program), without claiming it: present when
  // the toolkit starts its device, held when its named mutex cannot be
  // taken for a moment by a thread of its own (it is given back at once).
  // Nothing is opened or sent, but an Open of the same card elsewhere in
  // that moment finds the mutex taken and fails as HeldByOther. The toolkit
  // must be bound; without it every card is absent.
  static TCardPresence ProbeCard(std::uint16_t DeviceNumber);

  // The texts of the ETimeoutIFACE raised when a wait runs out: a line or an
  // answer not come in time, and the data block's or the counters'
  // semaphore not set in time.
  static const char* const kReadTimeoutText;
  static const char* const kBlockTimeoutText;

  // DPRAM cells 0..255 (EReadIFACE / EWriteIFACE "PCI read/write error!!"
  // outside them or before the DPRAM is mapped) and bridge registers.
  std::uint8_t ReadDpram(std::int32_t Index);
  void WriteDpram(std::int32_t Index, std::uint8_t Value);
  std::uint16_t ReadDpramWord(std::int32_t Index);   // high cell first
  void WriteDpramWord(std::int32_t Index, std::uint16_t Value);  // low cell first
  std::uint8_t ReadBridgeReg(std::uint8_t Index);
  void WriteBridgeReg(std::uint8_t Index, std::uint8_t Value);

protected:
  // Reader thread.
  bool PollAnswer(std::string& S);
  void ReaderLoop();
  void HandleInterrupt();
  // Re-arms the card's interrupt; the reader form also frees the answer mailbox.
  void RearmInterrupt(bool ReaderForm);
  // The counter block's cells (DPR_COUNTER_SEM..DPR_COUNTER_LAST) only.
  std::uint8_t ReadCounterCell(std::int32_t Index);
  void WriteCounterCell(std::int32_t Index, std::uint8_t Value);
  // Takes `window` as the mapped DPRAM and asks the system once how far the
  // mapping reaches from it; cells beyond are refused like cells outside
  // the map. Open's one use; null for none.
  void SetDpramWindow(volatile std::uint8_t* window);
  // Routes a line the reader took: to FAnswer, tied to the waiting
  // ReadAnswer's serial, or to FLines.
  void RouteLine(const std::string& line);
  // Test seam: runs on the reader thread between deciding that a line
  // answers the waiting ReadAnswer and storing it. Does nothing here; a
  // test overrides it to hold that window open.
  virtual void BeforeAnswerStored() {}

  friend DWORD WINAPI ReaderThreadProc(LPVOID Parameter);
  friend void WINAPI InterruptCallback(drvx::DeviceHandle Device);

  DWORD FThreadId = 0;
  plat::UniqueHandle FThread;  // the reader thread; none before Open
  plat::UniqueHandle FMutex;   // the card's named mutex; none before Open
  std::atomic<bool> FTerminated{false};
  std::unique_ptr<plat::TEvent> FLineEvent;    // reader -> ReadLine: a line was queued
  std::unique_ptr<plat::TEvent> FAbortEvent;   // Abort -> ReadLine/ReadAnswer
  std::unique_ptr<plat::TEvent> FAnswerEvent;  // reader -> ReadAnswer: an answer was stored
  std::unique_ptr<plat::TEvent> FStopEvent;    // destructor -> idle reader
  std::unique_ptr<plat::TEvent> FDemandEvent;  // read call, or command while one waits -> reader
  std::unique_ptr<plat::TEvent> FIrqEvent;     // interrupt -> polling reader
  std::unique_ptr<TSyncString> FAnswer;        // the last answer line
  std::unique_ptr<TSyncStringQueue> FLines;    // other lines, oldest first
  std::unique_ptr<TSyncRefCounter> FReaders;   // read calls in progress
  std::atomic<bool> FIrqMode{false};
  drvx::DeviceHandle FDevice = 0;
  volatile std::uint8_t* FRegs = nullptr;   // bridge register window (range 0)
  volatile std::uint8_t* FDpram = nullptr;  // DPRAM window (range 1)
  std::int32_t FDpramCells = 0;             // cells the mapping of FDpram reaches
  std::int32_t FDeviceNumber = 0;
  std::string FDeviceName;

private:
  // The settings as wait lengths; a negative setting counts as 0. Each is
  // loaded once: another thread may change it at any time.
  static DWORD WaitLength(const std::atomic<std::int32_t>& setting) noexcept {
    const std::int32_t ms = setting.load();
    return ms > 0 ? static_cast<DWORD>(ms) : 0;
  }
  DWORD PollIntervalMs() const noexcept { return WaitLength(FPollInterval); }
  DWORD TimeoutMs() const noexcept { return WaitLength(FTimeout); }
  void CheckNotShutDown() const;  // EAbort once Shutdown has been called
  // The stored answer, when it is the one for ReadAnswer number `serial`.
  bool TakeAnswer(std::uint32_t serial, std::string& answer);
  bool TryReleaseMailbox();  // interrupt mode: re-arm and free the mailbox once the interrupt was taken
  void WaitForSemaphore(std::uint8_t (TIFACE_PCIT::*readCell)(std::int32_t), std::int32_t cell, std::uint32_t limitMs);
  void Greet();  // Open's last steps: the version query and its reply

  std::unique_ptr<TSyncFlag> FAnswerPendingOwner;  // the flag FAnswerPending points to
  TAbortGate FAbortGate;                           // one Abort ends one waiting read; Shutdown all
  // ReadAnswer serial numbers (0: none). FAnswerSerial: the last one given
  // out (callers only); FAwaitedSerial: the call waiting now, read by the
  // reader; FAnswerFor: the call the line in FAnswer was routed for,
  // written by the reader after the line.
  std::atomic<std::uint32_t> FAnswerSerial{0};
  std::atomic<std::uint32_t> FAwaitedSerial{0};
  std::atomic<std::uint32_t> FAnswerFor{0};
  // The reader's passes over the mailbox (written by the reader only), and
  // the reads with a limit of 0 that wait for its next passes; the reader
  // sets FLineEvent after each pass while one waits.
  std::atomic<std::uint32_t> FPollPasses{0};
  std::atomic<std::int32_t> FLookers{0};
};

// Entry of the reader thread; Parameter is the object.
DWORD WINAPI ReaderThreadProc(LPVOID Parameter);
// Handed to the toolkit as the device's interrupt callback.
void WINAPI InterruptCallback(drvx::DeviceHandle Device);
// A line has the shape of an answer: more than four characters, the first
// four each one of - @ C F J S T.
bool IsAnswerLine(const std::string& S);
