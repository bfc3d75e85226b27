// Firmware: the card-side protocol loop (see Firmware.h).
#include "Firmware.h"

#include <cstdio>
#include <stdexcept>

#include "Card.h"
#include "Clock.h"
#include "DeviceFile.h"
#include "SimLog.h"

namespace drvxsim {

namespace {
// Plays the card's side of the mailbox protocol on a thread of its own. Start makes a fresh engine
// and the thread; Run then repeats Cycle until Stop or a second failure. A command goes from the
// mailbox cells to the engine, its replies into the card's outbox, and from there one line at a
// time into the answer mailbox, followed by an interrupt. The mailbox and block steps act only on
// a semaphore cell at kSemFree and hand over with kSemSet. passLock_ is held during a pass but not
// during the wait after it.
constexpr std::int64_t kAlertMicros = 5000;  // stay quick this long after activity
constexpr std::int64_t kSoonMicros = 2000;   // a due interrupt this close keeps it quick
constexpr std::int64_t kDropReportMicros = 1000000;  // dropped lines are reported at most once a second
// What a card whose firmware failed answers every command with.
constexpr const char* kStoppedReply = "---- firmware stopped\r";
}  // namespace

Firmware::Firmware(Card& card) : card_(card), stopEvent_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  if (!stopEvent_) throw std::runtime_error("simulator: cannot create the firmware stop event");
}

void Firmware::Start(std::shared_ptr<const DeviceModel> device, SimLog& log) {
  if (thread_.Running()) return;
  stop_ = false;
  ResetEvent(stopEvent_.get());
  lineInterruptDue_ = -1;
  lastActive_ = 0;
  log_ = &log;
  dropped_ = 0;
  // One full interval in the past, so the first drops are reported at once even if the clock still
  // reads near 0.
  lastDropReport_ = -kDropReportMicros;
  failed_ = false;
  engine_ = std::make_unique<DeviceEngine>(std::move(device), card_, log, NowMicros());
  thread_ = WorkerThread([this] { Run(); });
}

void Firmware::Stop() {
  // The flag ends the loop and the event cuts its 1 ms wait short. The event is manual-reset and
  // stays set, which is why Start resets it.
  stop_ = true;
  SetEvent(stopEvent_.get());
  thread_.Join();
}

void Firmware::Run() {
  while (!stop_) {
    const std::int64_t now = NowMicros();
    {
      std::lock_guard<std::mutex> pass(passLock_);
      try {
        // halted is read under passLock_: a caller that sets it and then waits in AwaitPassEnd
        // knows that later passes see it and leave the cells alone.
        if (!card_.settings.halted && Cycle(now)) lastActive_ = now;
      } catch (const std::exception& e) {
        if (!Fail(e.what())) return;
      } catch (...) {
        if (!Fail("an unknown failure")) return;
      }
    }
    if (now - lastActive_ < kAlertMicros || SoonBusy(now)) {
      SwitchToThread();
    } else {
      WaitForSingleObject(stopEvent_.get(), 1);
    }
  }
}

// Taking the lock once is enough to outlast the current pass. From inside a pass this would
// deadlock, as the mutex is not recursive.
void Firmware::AwaitPassEnd() { std::lock_guard<std::mutex> pass(passLock_); }

bool Firmware::Fail(const std::string& why) {
  const bool first = !failed_;
  const std::string message = "card " + std::to_string(card_.Number()) + ": the firmware " +
                              (first ? "failed" : "failed again, and its thread ends") + ": " + why +
                              (first ? "; every command gets \"---- firmware stopped\" until the next connect" : "");
  std::fprintf(stderr, "DRVX40 simulator: %s\n", message.c_str());
  std::fflush(stderr);
  log_->Write(message);
  card_.NoteFirmwareFailure(message);
  failed_ = true;
  engine_.reset();
  // Lines the failed device still had waiting go too, so the host next reads the stopped reply to
  // a new command.
  card_.outbox.Clear();
  return first;
}

void Firmware::Queue(const ScheduledLine& line, std::int64_t notBefore, Outbox::Queue queue) {
  if (!card_.outbox.Push(line.bytes, notBefore, queue)) ++dropped_;
}

void Firmware::ReportDrops(std::int64_t now) {
  if (engine_) dropped_ += engine_->TakeDroppedLines();
  if (dropped_ == 0 || now - lastDropReport_ < kDropReportMicros) return;
  log_->Write("card " + std::to_string(card_.Number()) + ": the outbox is full (" +
              std::to_string(Outbox::kCapacity) + " lines wait to be read): " + std::to_string(dropped_) +
              " line(s) dropped");
  dropped_ = 0;
  lastDropReport_ = now;
}

// An overdue interrupt still waiting for the host to re-arm gives a negative difference and counts
// as soon, too.
bool Firmware::SoonBusy(std::int64_t now) const { return lineInterruptDue_ >= 0 && lineInterruptDue_ - now < kSoonMicros; }

bool Firmware::Cycle(std::int64_t now) {
  RefreshDigitalInputs();
  // |= does not short-circuit, so the later steps run even when an earlier one was busy. Commands
  // come before PostLine so that a reply due at once can go out in the same pass.
  bool busy = TakeCommand(now);
  busy |= SendTimerLines(now);
  busy |= PostLine(now);
  // Takes a fresh time: PostLine stamps the due time after now was read, so with no delay set the
  // older now could miss it until the next pass.
  busy |= RaiseInterrupt(NowMicros());
  busy |= ServeDataBlock();
  busy |= ServeCounterBlock();
  ReportDrops(now);
  return busy;
}

void Firmware::RefreshDigitalInputs() {
  const std::uint16_t value = card_.settings.digInLoopback ? card_.Word(kCellDigOut) : card_.settings.digInValue.load();
  if (card_.Word(kCellDigIn) != value) card_.SetWord(kCellDigIn, value);
}

bool Firmware::TakeCommand(std::int64_t now) {
  if (card_.settings.commandMailboxStuck) return false;
  if (card_.Cell(kCellCmdSem) != kSemFree || card_.Cell(kCellDoorbell) != 0xFF) return false;
  std::string text;
  for (int i = 0; i < kCmdTextCells; ++i) {
    const std::uint8_t c = card_.Cell(kCellCmdText + i);
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  // The text is copied by now and the doorbell cleared before the semaphore is set; in the other
  // order a host reacting quickly could have its new text missed or its new doorbell wiped.
  card_.SetCell(kCellDoorbell, 0);
  card_.SetCell(kCellCmdSem, kSemSet);  // mailbox free for the next command
  card_.traffic.Add(TrafficKind::CommandTaken, now, text);
  const std::vector<ScheduledLine> replies =
      engine_ ? engine_->Execute(text, now) : std::vector<ScheduledLine>{ScheduledLine{kStoppedReply, now}};
  if (!card_.settings.silent) {
    // The delay is a floor, not an addition. With now at 1000000 and 50 ms, a line due at 1020000
    // waits until 1050000, while one due at 1200000 keeps its time.
    const std::int64_t slowest = now + static_cast<std::int64_t>(card_.settings.replyDelayMs) * 1000;
    for (const ScheduledLine& line : replies) {
      Queue(line, line.notBeforeMicros > slowest ? line.notBeforeMicros : slowest, Outbox::Queue::Rules);
    }
  }
  return true;
}

bool Firmware::SendTimerLines(std::int64_t now) {
  if (!engine_) return false;
  const std::vector<ScheduledLine> lines = engine_->DueTimers(now);
  for (const ScheduledLine& line : lines) Queue(line, line.notBeforeMicros, Outbox::Queue::Timers);
  return false;  // only posting the line counts as activity: a timer alone keeps the firmware idle
}

bool Firmware::PostLine(std::int64_t now) {
  if (card_.Cell(kCellAnsSem) != kSemFree) return false;
  std::string line;
  if (!card_.outbox.TakeDue(now, line)) return false;
  // Only a device's "overlong" fault posts more than the mailbox holds.
  if (line.size() > static_cast<std::size_t>(kOverlongLineMax)) line.resize(kOverlongLineMax);
  for (std::size_t i = 0; i < line.size(); ++i) {
    card_.SetCell(kCellAnsText + static_cast<int>(i), static_cast<std::uint8_t>(line[i]));
  }
  card_.SetCell(kCellAnsSem, kSemSet);  // text first, then the semaphore
  const std::int64_t posted = NowMicros();
  card_.traffic.Add(TrafficKind::LinePosted, posted, line);
  if (card_.irq.Enabled() && lineInterruptDue_ < 0) {
    lineInterruptDue_ = posted + card_.settings.interruptDelayUs;
  }
  return true;
}

bool Firmware::RaiseInterrupt(std::int64_t now) {
  if (!card_.irq.Enabled()) {  // no service: requests die, as on a masked line
    lineInterruptDue_ = -1;
    card_.outbox.ClearInterruptRequests();
    return false;
  }
  const bool armed = card_.Reg(kRegIrqControl) == kRegArmed && card_.Reg(kRegIrqStatus) == kRegArmed;
  if (!armed) return false;  // held until the host re-arms
  // A posted line's interrupt goes first; while it waits out its delay, requests in the outbox
  // stay there.
  if (lineInterruptDue_ >= 0 && now >= lineInterruptDue_) {
    lineInterruptDue_ = -1;
  } else if (lineInterruptDue_ >= 0 || !card_.outbox.TakeInterruptRequest()) {
    return false;
  }
  // Register and acknowledge cell are written before Deliver, so the callback finds them set. The
  // status is no longer armed, which holds back the next interrupt.
  card_.SetReg(kRegIrqStatus, kRegPending);
  card_.SetCell(kCellIrqAck, 1);
  card_.traffic.Add(TrafficKind::Interrupt, NowMicros());
  card_.irq.Deliver(1);
  return true;
}

bool Firmware::ServeDataBlock() {
  const BlockMode mode = card_.settings.dataMode;
  if (mode == BlockMode::Timeout || card_.Cell(kCellDataSem) != kSemFree) return false;
  // In a mode other than Live and Timeout the semaphore is still set, but the block keeps its old
  // contents.
  if (mode == BlockMode::Live) {
    for (int c = 0; c < kChannelCount; ++c) card_.SetWord(kCellChannels + 2 * c, card_.settings.channels[c]);
    for (int s = 0; s < kStatusCount; ++s) card_.SetWord(kCellStatus + 2 * s, card_.settings.status[s]);
  }
  card_.SetCell(kCellDataSem, kSemSet);
  ++card_.dataRefreshes;
  return true;
}

bool Firmware::ServeCounterBlock() {
  const BlockMode mode = card_.settings.counterMode;
  if (mode == BlockMode::Timeout || card_.Cell(kCellCounterSem) != kSemFree) return false;
  if (mode == BlockMode::Live) {
    for (int k = 0; k < kCounterCount; ++k) {
      // Counters are 24 bits wide in three cells: 0x123456 is stored as the word 0x3456 and then
      // the byte 0x12.
      const std::uint32_t value = card_.settings.counters[k] & 0xFFFFFFu;
      card_.SetWord(kCellCounters + 3 * k, static_cast<std::uint16_t>(value & 0xFFFF));
      card_.SetCell(kCellCounters + 3 * k + 2, static_cast<std::uint8_t>(value >> 16));
    }
  }
  card_.SetCell(kCellCounterSem, kSemSet);
  ++card_.counterRefreshes;
  return true;
}

}  // namespace drvxsim
