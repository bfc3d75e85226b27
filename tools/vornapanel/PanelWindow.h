// PanelWindow: the panel's window, a dialog made from the resource template
// (so Tab, the mnemonics and Enter for the default button "Send" work
// through IsDialogMessage in the message loop). It shows what the card
// worker publishes and turns the user's clicks into the worker's requests;
// it never calls the card itself.
//
// Threads: everything here runs on the window's thread, except Notify, which
// the worker and the line pump call: it posts the update message once until the
// window has handled it (updatePosted_, an atomic). The log and the worker
// guard their own state.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "CardWorker.h"
#include "ConsoleLog.h"
#include "PanelFormat.h"

namespace vornapanel {

class PanelWindow {
public:
  // openAtStart: the card to open once the window is up, -1 for none.
  explicit PanelWindow(int openAtStart);
  ~PanelWindow();
  PanelWindow(const PanelWindow&) = delete;
  PanelWindow& operator=(const PanelWindow&) = delete;

  // Creates and shows the window; false when it cannot (a message box said why).
  bool Create(HINSTANCE instance, int show);
  // The message loop; returns when the window was closed.
  int Run();

private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnInit();
  void OnCommand(int id, int code);
  void OnUpdate();
  void Notify();

  void SetColumns();
  void ShowCards(const PanelView& view);
  void ShowIo(const PanelView& view);
  void ShowValues(const PanelView& view);
  void ShowLog();
  void SendCommandLine();
  void SaveLog();
  void SetText(int id, const std::string& text);  // only when it differs

  HWND hwnd_ = nullptr;
  const int openAtStart_;
  // Declared before the worker, whose threads call Notify until it is gone.
  std::atomic<bool> updatePosted_{false};
  std::atomic<bool> closed_{false};
  ConsoleLog log_;
  CardWorker worker_;  // after the log it writes to: ends first

  PanelView shown_;                  // what the controls show now
  std::vector<ValueRow> shownRows_;  // the value table as shown
  std::uint64_t shownSeq_ = 0;       // the last log entry shown
  std::vector<CardEntry> shownCards_;  // the chooser's items
  bool cardsShown_ = false;
};

}  // namespace vornapanel
