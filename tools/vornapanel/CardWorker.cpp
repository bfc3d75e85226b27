// The panel's card worker and line pump (see CardWorker.h).
#include "CardWorker.h"

#include "LineText.h"
#include "PciCardIo.h"
#include "iface/If_PCIt.h"
#include "platform/Deadline.h"

namespace vornapanel {

using cardlines::OneLine;

TimeOfDay Now() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return TimeOfDay{t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

namespace {

std::string CardName(int number) { return "Card " + std::to_string(number); }

std::string OpenText(int number, bool interrupt) {
  return CardName(number) + " is open (" + (interrupt ? "interrupt" : "polling") + " service)";
}

}  // namespace

CardWorker::CardWorker(ConsoleLog& log, Notify notify) : log_(log), notify_(std::move(notify)) {}

CardWorker::~CardWorker() {
  // The flag goes up before the wake, so the woken worker sees it. The wait has no limit because
  // the worker uses this object until its own Close has finished.
  stop_ = true;
  wake_.SetEvent();
  if (worker_) WaitForSingleObject(worker_.get(), INFINITE);
  Close();  // nothing left to close once the worker has run
}

void CardWorker::Start() {
  if (worker_) return;
  worker_.reset(CreateThread(nullptr, 0, &CardWorker::WorkerEntry, this, 0, nullptr));
  if (!worker_) throw plat::Exception("cannot start the card worker thread");
}

void CardWorker::Queue(Request request) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // The number field carries the card for kOpen and the output bit for kOutput; requests are
    // handled in the order they were queued.
    requests_.push_back(std::move(request));
  }
  wake_.SetEvent();
}

void CardWorker::RequestList() { Queue(Request{Request::Kind::kList, 0, false, ""}); }
void CardWorker::RequestOpen(std::uint16_t card) { Queue(Request{Request::Kind::kOpen, card, false, ""}); }
void CardWorker::RequestClose() { Queue(Request{Request::Kind::kClose, 0, false, ""}); }
void CardWorker::RequestOutput(int bit, bool on) { Queue(Request{Request::Kind::kOutput, bit, on, ""}); }
void CardWorker::RequestCommand(const std::string& command) {
  Queue(Request{Request::Kind::kCommand, 0, false, command});
}

PanelView CardWorker::View() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  PanelView view = view_;
  // The identity is taken from the log on each call. This runs with mutex_ held, so the log must
  // not call back into a method here that locks it.
  if (view.open) view.identity = log_.Identity();
  return view;
}

DWORD WINAPI CardWorker::WorkerEntry(LPVOID self) {
  static_cast<CardWorker*>(self)->WorkerLoop();
  return 0;
}

DWORD WINAPI CardWorker::PumpEntry(LPVOID self) {
  static_cast<CardWorker*>(self)->PumpLoop();
  return 0;
}

// Sleeps until a request, a line from the pump or the next poll is due. Each pass handles the
// queued requests first, then polls if it is time, and last tries to send a waiting command.
// Without a card it wakes only for requests or the stop.
void CardWorker::WorkerLoop() {
  while (!stop_) {
    DWORD wait = INFINITE;
    if (card_) {
      // The signed difference stays right when the tick count wraps: a poll due at tick 5, seen 5
      // ticks before the wrap, is 10 ms away.
      const auto left = static_cast<std::int32_t>(nextPollMs_ - plat::TickCount());
      wait = left > 0 ? static_cast<DWORD>(left) : 0;
    }
    wake_.WaitFor(wait);
    if (stop_) break;

    std::deque<Request> todo;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      // Taken out in one swap so that Handle runs without the lock; Handle's methods lock mutex_
      // themselves and would deadlock.
      todo.swap(requests_);
    }
    for (const Request& r : todo) Handle(r);

    // Checked after the requests, since one of them may just have closed or opened the card.
    if (!card_) continue;
    const std::uint32_t now = plat::TickCount();
    // Requests and arriving lines also end the wait, so being awake does not mean that a poll is
    // due.
    if (static_cast<std::int32_t>(now - nextPollMs_) >= 0) {
      PollNow();
      nextPollMs_ = now + kPollPeriodMs;  // a late poll moves the next one, it does not crowd them
    }
    if (log_.Expire(now, Now())) notify_();
    SendNextCommand();
  }
  Close();
}

void CardWorker::PumpLoop() {
  TIFACE_PCIT& card = *card_;  // set before the pump starts, freed only after it has been joined
  for (;;) {
    std::string line;
    try {
      card.ReadLine(line, TIFACE_GER::kWaitForever);
    } catch (const EAbort&) {
      return;  // the card is being closed
    } catch (const plat::Exception& e) {
      SetStatus("Reading from the card stopped: " + OneLine(e.Message()), true);
      // Only the pump ends here; card_ stays until Close joins the finished thread and frees it.
      return;
    }
    // Logged before the wake, so that the worker's Awaiting check already takes this line into
    // account.
    log_.CardLine(line, Now());
    wake_.SetEvent();  // the next queued command may go now
    notify_();
  }
}

void CardWorker::Handle(const Request& r) {
  switch (r.kind) {
    case Request::Kind::kList: List(); break;
    case Request::Kind::kOpen: Open(static_cast<std::uint16_t>(r.number)); break;
    case Request::Kind::kClose: Close(); break;
    case Request::Kind::kOutput: SwitchOutput(r.number, r.on); break;
    case Request::Kind::kCommand: {
      if (r.text.empty()) break;
      // An empty string means the length is accepted; otherwise it is the text to show.
      const std::string refused = cardlines::CheckCommandLength(r.text);
      if (!refused.empty()) {
        SetStatus(refused, true);
      } else if (!card_) {
        SetStatus("No card is open: open one to send \"" + r.text + "\"", true);
      } else if (commands_.size() >= kMaxQueuedCommands) {
        SetStatus("\"" + r.text + "\" refused: " + std::to_string(kMaxQueuedCommands) +
                      " commands already wait for the card",
                  true);
      } else {
        // If the log still awaits an answer, the command stays queued and WorkerLoop tries again
        // on its later passes.
        commands_.push_back(r.text);
        SendNextCommand();
      }
      break;
    }
  }
}

void CardWorker::List() {
  std::vector<CardEntry> cards;
  std::string error;
  int openHere = -1;
  {
    // Held only to read the open card; probing the cards happens unlocked, so View need not wait
    // for it.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (view_.open) openHere = view_.card;
  }
  try {
    TIFACE_PCIT().SetupDriver(false);  // only checks that the driver is configured
    cards = FindCards(openHere);
  } catch (const plat::Exception& e) {
    error = OneLine(e.Message());
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // After a failure cards is empty, so the previous list is replaced by none, yet it still
    // counts as listed.
    view_.cards = cards;
    view_.listed = true;
  }
  if (!error.empty()) SetStatus("The cards could not be listed: " + error, true);
  notify_();
}

void CardWorker::Open(std::uint16_t number) {
  // Must come before view_.card is set, as closing an open card puts it back to -1.
  Close();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    view_.card = number;
  }
  SetStatus("Opening card " + std::to_string(number) + "...", false);

  auto card = std::make_unique<TIFACE_PCIT>();
  // Hooked up before Open, so that traces raised during the opening reach the log too.
  card->OnTrace = [this](TIFACE_GER*, std::int32_t direction, const std::string& text) {
    log_.Trace(direction, text, Now());
  };
  std::string failure;
  try {
    card->Open(0, number);
  } catch (const EInitIFACE& e) {
    failure = (e.Reason() == TInitReason::HeldByOther ? CardName(number) + " is held by another program: "
                                                      : CardName(number) + " could not be opened: ") +
              OneLine(e.Message());
  } catch (const plat::Exception& e) {
    failure = CardName(number) + " could not be opened: " + OneLine(e.Message());
  }
  if (failure.empty()) {
    // Forgotten before the pump starts, so that a line from the new card cannot be wiped out
    // afterwards.
    log_.ForgetIdentity();
    card_ = std::move(card);
    pump_.reset(CreateThread(nullptr, 0, &CardWorker::PumpEntry, this, 0, nullptr));
    if (!pump_) {
      // No pump is running, so the card can be freed without the Shutdown and join that Close
      // does.
      card_.reset();
      failure = CardName(number) + " could not be opened: cannot start the line pump thread";
    }
  }
  if (!failure.empty()) {
    card.reset();  // a half-open card is only destroyed
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      view_.card = -1;
    }
    List();  // the card may be held now, or gone
    SetStatus(failure, true);  // the status line tells the open's failure, not the list's
    return;
  }

  const bool interrupt = card_->InterruptMode();
  poller_.Reset();
  // Cleared so that the new card's first failure is reported even if its text equals the previous
  // card's last one.
  lastPollError_.clear();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set only once the card and its pump are both in place; until then View reports no open card.
    view_.open = true;
    view_.interrupt = interrupt;
    view_.values = CardValues{};
  }
  log_.Note(OpenText(number, interrupt), Now());
  SetStatus(OpenText(number, interrupt), false);
  commands_.clear();
  commands_.push_back("?ver");  // the identity line
  SendNextCommand();
  PollNow();
  nextPollMs_ = plat::TickCount() + kPollPeriodMs;
  // Listed again so that this card appears as open here.
  List();
}

void CardWorker::Close() {
  if (!card_) return;
  // Shutdown, join, free, in this order: the pump would otherwise block the join for good, or go
  // on using a freed card.
  card_->Shutdown();  // ends the pump's ReadLine and every later read
  if (pump_) {
    WaitForSingleObject(pump_.get(), INFINITE);
    pump_.reset();
  }
  card_.reset();  // gives the device and the card's mutex back
  commands_.clear();
  int number = -1;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Saved for the closing messages before the view forgets it.
    number = view_.card;
    view_.open = false;
    view_.card = -1;
    view_.identity.clear();
    view_.values = CardValues{};
  }
  if (stop_) return;  // the panel is closing: nobody looks any more
  log_.Note(CardName(number) + " closed", Now());
  SetStatus(CardName(number) + " closed", false);
  List();
}

void CardWorker::SwitchOutput(int bit, bool on) {
  if (!card_) return;
  try {
    card_->SetDigitalOutput(bit, on ? 1 : 0);
  } catch (const plat::Exception& e) {
    // A failed switch does not return: the read below still runs, so the panel shows what the
    // outputs really are.
    SetStatus("Output " + std::to_string(bit) + " could not be switched: " + OneLine(e.Message()), true);
  }
  // Shown as the card reads it back, at once.
  CardValues values;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Copy, read unlocked, write back: view_.values changes only on the worker's thread, so
    // nothing is lost between the two locks.
    values = view_.values;
  }
  PciCardIo io(*card_);
  Poller::PollIo(io, values);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    view_.values = values;
  }
  notify_();
}

void CardWorker::SendNextCommand() {
  // One command is under way at a time; the next waits until the log no longer awaits an answer.
  if (!card_ || commands_.empty() || log_.Awaiting()) return;
  const std::string command = commands_.front();
  // Removed before the attempt, so a command that fails to send is reported once and not repeated.
  commands_.pop_front();
  log_.Sent(command, plat::TickCount(), Now());  // awaited before it is sent: the card may answer at once
  try {
    card_->WriteLine(command + "\r");
  } catch (const plat::Exception& e) {
    log_.NotSent(command, OneLine(e.Message()), Now());  // logs it
    SetStatus("\"" + command + "\" not sent: " + OneLine(e.Message()), true, false);
  }
  notify_();
}

void CardWorker::PollNow() {
  CardValues values;
  int number = -1;
  bool interrupt = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    values = view_.values;
    number = view_.card;
    interrupt = view_.interrupt;
  }
  // The card is read without the lock, so View never waits for a slow card.
  PciCardIo io(*card_);
  poller_.Poll(io, plat::TickCount(), values);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    view_.values = values;
  }
  // A failing group is told once in the status line, and again when it recovers.
  std::string error;
  // Only the first failing group is told. When digital I/O recovers while the data block still
  // fails, the text changes and the block's error is shown next.
  if (!values.ioError.empty()) error = "Digital I/O: " + OneLine(values.ioError);
  else if (!values.blockError.empty()) error = "Data block: " + OneLine(values.blockError);
  else if (!values.countersError.empty()) error = "Counters: " + OneLine(values.countersError);
  if (error != lastPollError_) {
    lastPollError_ = error;
    if (error.empty()) SetStatus(OpenText(number, interrupt), false);
    else SetStatus(CardName(number) + ": " + error, true);
  }
  notify_();
}

void CardWorker::SetStatus(const std::string& text, bool isError, bool logIt) {
  {
    // Both the worker and the pump come here, so the text and its error flag change together under
    // the lock.
    const std::lock_guard<std::mutex> lock(mutex_);
    view_.status = text;
    view_.statusIsError = isError;
  }
  // Logging and notifying come after the lock is released; a notify_ that called View would
  // otherwise lock mutex_ twice.
  if (logIt) log_.Note(text, Now());
  notify_();
}

}  // namespace vornapanel
