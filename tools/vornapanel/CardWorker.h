// CardWorker: the panel's card work, off the window's thread. It owns the
// card interface object and two threads:
// - the worker thread: lists the cards, opens and closes the card, polls it
//   (Poller, every kPollPeriodMs while open: a wait on its wake event with
//   the time to the next poll as limit, never a busy loop), switches outputs
//   and sends the console's commands one at a time, each once the reply of
//   the one before has come or was given up;
// - the line pump (while a card is open): the only caller of ReadLine, so
//   the console sees the card's lines in the card's order (ReadAnswer is
//   never used, as in vornaterm).
// The window calls the Request* functions (they queue and return at once)
// and View (a copy of what to show). `notify` runs on the worker or the
// pump whenever the view or the log changed; it must not block (the window
// posts itself a message).
//
// Locks: mutex_ guards requests_ and view_; the ConsoleLog has its own;
// neither is held while the card is called. stop_ is an atomic. The card
// object is touched by the worker thread only (and by the pump, through
// ReadLine, between Open and Shutdown); closing runs Shutdown first, so the
// pump's ReadLine ends, and joins the pump before the object is freed.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CardList.h"
#include "CardValues.h"
#include "ConsoleLog.h"
#include "Poller.h"
#include "platform/Event.h"
#include "platform/Handle.h"

class TIFACE_PCIT;

namespace vornapanel {

struct PanelView {
  bool open = false;
  int card = -1;            // the open card (or the one being opened), -1 none
  bool interrupt = false;   // interrupt service (else polling), while open
  std::string identity;     // the card's reply to ?ver
  CardValues values;
  std::vector<CardEntry> cards;
  bool listed = false;      // the card list has been made once
  std::string status;       // the status line
  bool statusIsError = false;
};

class CardWorker {
public:
  using Notify = std::function<void()>;

  // The most commands the console queues while one awaits its reply.
  static constexpr std::size_t kMaxQueuedCommands = 16;

  CardWorker(ConsoleLog& log, Notify notify);
  ~CardWorker();  // closes the card and ends both threads
  CardWorker(const CardWorker&) = delete;
  CardWorker& operator=(const CardWorker&) = delete;

  void Start();  // starts the worker thread; throws plat::Exception if it cannot

  void RequestList();
  void RequestOpen(std::uint16_t card);
  void RequestClose();
  void RequestOutput(int bit, bool on);
  void RequestCommand(const std::string& command);

  PanelView View() const;

private:
  struct Request {
    enum class Kind { kList, kOpen, kClose, kOutput, kCommand } kind;
    int number = 0;  // kOpen: card; kOutput: bit
    bool on = false;
    std::string text;
  };

  static DWORD WINAPI WorkerEntry(LPVOID self);
  static DWORD WINAPI PumpEntry(LPVOID self);
  void WorkerLoop();
  void PumpLoop();

  void Queue(Request request);
  void Handle(const Request& request);
  void List();
  void Open(std::uint16_t number);
  void Close();
  void SwitchOutput(int bit, bool on);
  void SendNextCommand();
  void PollNow();
  // Sets the status line; logs it too (errors are, unless logged already).
  void SetStatus(const std::string& text, bool isError) { SetStatus(text, isError, isError); }
  void SetStatus(const std::string& text, bool isError, bool logIt);

  ConsoleLog& log_;
  const Notify notify_;
  std::atomic<bool> stop_{false};
  plat::TEvent wake_{plat::TEvent::Reset::Automatic};
  plat::UniqueHandle worker_;

  // Worker thread only.
  std::unique_ptr<TIFACE_PCIT> card_;
  plat::UniqueHandle pump_;
  Poller poller_;
  std::deque<std::string> commands_;  // waiting to be sent, oldest first
  std::uint32_t nextPollMs_ = 0;
  std::string lastPollError_;  // what the status line last said of the polls

  mutable std::mutex mutex_;
  std::deque<Request> requests_;  // guarded by mutex_
  PanelView view_;                // guarded by mutex_
};

// The local time of day now.
TimeOfDay Now();

}  // namespace vornapanel
