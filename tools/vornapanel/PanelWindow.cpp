// The panel's window (see PanelWindow.h).
#include "PanelWindow.h"

#include <commctrl.h>
#include <commdlg.h>

#include "LampDraw.h"
#include "LineText.h"
#include "platform/Exceptions.h"
#include "resource.h"

namespace vornapanel {

namespace {

// Posted by Notify from the worker's threads and handled by OnUpdate on the window's thread, so
// the controls are touched on that thread alone.
constexpr UINT kUpdateMessage = WM_APP + 1;   // the worker has something new
constexpr UINT kColumnsMessage = WM_APP + 2;  // the DPI changed: size the table's columns anew
constexpr int kBits = 16;

// The value table's columns: title and width in dialog units.
struct Column {
  const char* title;
  int widthDlu;
};
// OnInit fills columns 1 to 3 from hex, decimal and rate by position, so the order here must match
// the cell arrays there and in ShowValues.
constexpr Column kColumns[] = {{"Value", 92}, {"Hex", 70}, {"Decimal", 70}, {"Rate /s", 70}};

std::string WordLine(const char* name, bool known, std::uint16_t value) {
  return std::string(name) + ": " + (known ? WordText(value) : std::string("-"));
}

bool Bit(std::uint16_t word, int bit) { return ((word >> bit) & 1u) != 0; }

}  // namespace

// The worker is only built here; its thread starts in OnInit, once hwnd_ is set and Notify has a
// window to post to.
PanelWindow::PanelWindow(int openAtStart) : openAtStart_(openAtStart), worker_(log_, [this] { Notify(); }) {}

// The body runs before the members are destroyed, so while the worker's destructor ends its
// threads a late Notify returns without posting.
PanelWindow::~PanelWindow() { closed_ = true; }

bool PanelWindow::Create(HINSTANCE instance, int show) {
  // WM_INITDIALOG is handled inside this call, so OnInit has already run when it returns; `this`
  // reaches DialogProc as the message's lParam.
  hwnd_ = CreateDialogParamA(instance, MAKEINTRESOURCEA(IDD_PANEL), nullptr, &PanelWindow::DialogProc,
                             reinterpret_cast<LPARAM>(this));
  if (hwnd_ == nullptr) {
    const std::string text = "The panel's window could not be created (error " + std::to_string(GetLastError()) + ").";
    MessageBoxA(nullptr, text.c_str(), "vornapanel", MB_ICONERROR | MB_OK);
    return false;
  }
  ShowWindow(hwnd_, show);
  return true;
}

int PanelWindow::Run() {
  MSG msg;
  // GetMessageA returns 0 for WM_QUIT and -1 on an error; both end the loop.
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Gives the window its dialog keys: Tab moves the focus, and Enter and Escape arrive in
    // OnCommand as IDOK and IDCANCEL.
    if (!IsDialogMessageA(hwnd_, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  return 0;
}

INT_PTR CALLBACK PanelWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    reinterpret_cast<PanelWindow*>(lParam)->hwnd_ = hwnd;
  }
  // Some messages, such as WM_SETFONT, come before WM_INITDIALOG; the stored pointer is still null
  // then and they get the default handling.
  auto* self = reinterpret_cast<PanelWindow*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  return self != nullptr ? self->Handle(message, wParam, lParam) : FALSE;
}

INT_PTR PanelWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      OnInit();
      return TRUE;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case kUpdateMessage:
      OnUpdate();
      return TRUE;
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      const int bit = static_cast<int>(item.CtlID) - IDC_LAMP0;
      if (bit < 0 || bit >= kBits) return FALSE;
      // Drawn from the last view taken by OnUpdate, so a repaint needs no call to the worker and
      // takes no lock.
      const bool known = shown_.open && shown_.values.ioValid;
      DrawLamp(item, bit, known && Bit(shown_.values.inputs, bit), known);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      if (reinterpret_cast<HWND>(lParam) == GetDlgItem(hwnd_, IDC_STATUS) && shown_.statusIsError) {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, RGB(180, 0, 0));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        // A dialog procedure returns the brush itself for this message; the text colour and
        // background set above go with it.
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
      }
      return FALSE;
    case WM_DPICHANGED:
      // The dialog manager scales the window, its controls and its font to
      // the new DPI; the table's columns follow once it has.
      PostMessageA(hwnd_, kColumnsMessage, 0, 0);
      return FALSE;
    case kColumnsMessage:
      SetColumns();
      return TRUE;
    case WM_CLOSE:
      // Set before the window goes, so the worker's threads stop posting to a handle about to
      // become invalid.
      closed_ = true;
      DestroyWindow(hwnd_);
      return TRUE;
    case WM_DESTROY:
      // Puts WM_QUIT in the queue, which ends Run.
      PostQuitMessage(0);
      return TRUE;
    default:
      return FALSE;
  }
}

void PanelWindow::OnInit() {
  SendDlgItemMessageA(hwnd_, IDC_COMMAND, EM_LIMITTEXT, cardlines::kTypedCommandMax, 0);
  SendDlgItemMessageA(hwnd_, IDC_LOG, EM_LIMITTEXT, 0, 0);  // as much as the system allows

  const HWND table = GetDlgItem(hwnd_, IDC_VALUES);
  ListView_SetExtendedListViewStyle(table, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_DOUBLEBUFFER);
  for (int c = 0; c < static_cast<int>(sizeof kColumns / sizeof kColumns[0]); ++c) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_FMT;
    column.fmt = c == 0 ? LVCFMT_LEFT : LVCFMT_RIGHT;
    column.pszText = const_cast<char*>(kColumns[c].title);
    SendMessageA(table, LVM_INSERTCOLUMNA, c, reinterpret_cast<LPARAM>(&column));
  }
  SetColumns();
  // Kept as the record of what the table shows: ShowValues writes only the cells that differ from
  // it, so it must match the rows inserted here.
  shownRows_ = ValueRows(CardValues{});
  for (int r = 0; r < kValueRows; ++r) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = r;
    item.pszText = const_cast<char*>(shownRows_[r].name.c_str());
    SendMessageA(table, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    const std::string* cells[] = {&shownRows_[r].hex, &shownRows_[r].decimal, &shownRows_[r].rate};
    for (int c = 0; c < 3; ++c) {
      LVITEMA cell{};
      // Subitem 0 is the row's name, hence the shift by one.
      cell.iSubItem = c + 1;
      cell.pszText = const_cast<char*>(cells[c]->c_str());
      SendMessageA(table, LVM_SETITEMTEXTA, r, reinterpret_cast<LPARAM>(&cell));
    }
  }

  SetText(IDC_STATUS, "Looking for cards...");
  try {
    worker_.Start();
  } catch (const plat::Exception& e) {
    MessageBoxA(hwnd_, e.Message().c_str(), "vornapanel", MB_ICONERROR | MB_OK);
    // Posted, not sent, because the dialog is still being created here; Run takes the message up
    // and closes the window.
    PostMessageA(hwnd_, WM_CLOSE, 0, 0);
    return;
  }
  // The list is queued ahead of the open. A start card of -1 queues no open.
  worker_.RequestList();
  if (openAtStart_ >= 0) worker_.RequestOpen(static_cast<std::uint16_t>(openAtStart_));
}

void PanelWindow::SetColumns() {
  const HWND table = GetDlgItem(hwnd_, IDC_VALUES);
  for (int c = 0; c < static_cast<int>(sizeof kColumns / sizeof kColumns[0]); ++c) {
    RECT r{0, 0, kColumns[c].widthDlu, 8};
    // Turns dialog units into pixels by the dialog's current font, which is why the widths are set
    // again after a DPI change; only the right edge is used, the height of 8 is not.
    MapDialogRect(hwnd_, &r);
    SendMessageA(table, LVM_SETCOLUMNWIDTH, c, r.right);
  }
}

void PanelWindow::OnCommand(int id, int code) {
  if (id >= IDC_OUT0 && id < IDC_OUT0 + kBits) {
    if (code != BN_CLICKED || !shown_.open) return;
    const int bit = id - IDC_OUT0;
    // Switches what the card reads back, not what the button happens to show.
    worker_.RequestOutput(bit, !(shown_.values.ioValid && Bit(shown_.values.outputs, bit)));
    return;
  }
  switch (id) {
    case IDOK: SendCommandLine(); break;
    case IDCANCEL: break;  // Escape does not close the panel
    case IDC_REFRESH: worker_.RequestList(); break;
    case IDC_OPEN: {
      // One button does both jobs, chosen by the view last shown, the same one that gave the
      // button its label.
      if (shown_.open) {
        worker_.RequestClose();
        break;
      }
      const LRESULT sel = SendDlgItemMessageA(hwnd_, IDC_CARDS, CB_GETCURSEL, 0, 0);
      if (sel == CB_ERR) break;
      const LRESULT number = SendDlgItemMessageA(hwnd_, IDC_CARDS, CB_GETITEMDATA, sel, 0);
      // The "no card found" line carries -1 as its data and is refused here.
      if (number >= 0 && number <= 65535) worker_.RequestOpen(static_cast<std::uint16_t>(number));
      break;
    }
    case IDC_CARDS:
      // The list has not changed, so this only sets the Open button anew for the line now chosen.
      if (code == CBN_SELCHANGE) ShowCards(shown_);
      break;
    case IDC_TRACE: log_.SetTrace(IsDlgButtonChecked(hwnd_, IDC_TRACE) == BST_CHECKED); break;
    case IDC_SAVELOG: SaveLog(); break;
    case IDC_CLEARLOG:
      // shownSeq_ stays as it is: entry numbers run on after a clear, so ShowLog continues with
      // the next new entry.
      log_.Clear();
      SetDlgItemTextA(hwnd_, IDC_LOG, "");
      break;
    default: break;
  }
}

void PanelWindow::Notify() {
  if (closed_) return;
  // At most one update message waits at a time, however many changes come, since OnUpdate fetches
  // the whole state anyway. If posting fails, the flag is taken back so that the next change tries
  // again.
  if (!updatePosted_.exchange(true) && !PostMessageA(hwnd_, kUpdateMessage, 0, 0)) updatePosted_ = false;
}

void PanelWindow::OnUpdate() {
  // Must come before View: a change made after the copy then posts a new message, whereas clearing
  // the flag afterwards could lose it.
  updatePosted_ = false;  // a change from now on posts again
  const PanelView view = worker_.View();
  const PanelView before = shown_;
  // Stored before any control is changed, because the repaints that follow read shown_ for the
  // lamps and the status colour.
  shown_ = view;
  ShowCards(view);
  ShowIo(view);
  ShowValues(view);
  SetText(IDC_IDENTITY, view.open && !view.identity.empty() ? view.identity : "-");
  SetText(IDC_SERVICE, view.open ? (view.interrupt ? "interrupt" : "polling") : "-");
  SetText(IDC_STATUS, view.status);
  // The colour comes from the WM_CTLCOLORSTATIC handling at repaint, so a change of error state
  // needs one even when the text stays the same.
  if (view.statusIsError != before.statusIsError) InvalidateRect(GetDlgItem(hwnd_, IDC_STATUS), nullptr, TRUE);
  ShowLog();
}

void PanelWindow::ShowCards(const PanelView& view) {
  const HWND combo = GetDlgItem(hwnd_, IDC_CARDS);
  // The box is refilled only when the list differs, so an ordinary update from a poll leaves an
  // opened list and the user's choice alone.
  if (view.listed && (!cardsShown_ || view.cards != shownCards_)) {
    // The choice is kept by card number, not by position: if cards 0 and 2 become 0, 1 and 2,
    // chosen card 2 moves from position 1 to 2. With no choice yet, the start card is looked for;
    // without a match the first line is taken.
    LRESULT selected = -1;
    const LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    if (sel != CB_ERR) selected = SendMessageA(combo, CB_GETITEMDATA, sel, 0);
    if (selected < 0) selected = openAtStart_;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const CardEntry& card : view.cards) {
      const LRESULT i = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(CardText(card).c_str()));
      SendMessageA(combo, CB_SETITEMDATA, i, card.number);
    }
    if (view.cards.empty()) {
      const std::string none = "no card found (cards 0 to " + std::to_string(kLastListedCard) + ")";
      const LRESULT i = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none.c_str()));
      SendMessageA(combo, CB_SETITEMDATA, i, static_cast<LPARAM>(-1));
    }
    int pick = 0;
    for (std::size_t i = 0; i < view.cards.size(); ++i) {
      if (view.cards[i].number == selected) pick = static_cast<int>(i);
    }
    SendMessageA(combo, CB_SETCURSEL, pick, 0);
    shownCards_ = view.cards;
    cardsShown_ = true;
  }
  // The card open here, or one being opened, is chosen; another is chosen once it is closed.
  if (view.card >= 0) {
    for (std::size_t i = 0; i < view.cards.size(); ++i) {
      if (view.cards[i].number == view.card) SendMessageA(combo, CB_SETCURSEL, i, 0);
    }
  }
  // view.card is set while open is still false during opening; both the box and the button are
  // then disabled, so no second open can be asked for.
  EnableWindow(combo, !view.open && view.card < 0);
  SetText(IDC_OPEN, view.open ? "&Close" : "&Open");
  const LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  const bool chosen = sel != CB_ERR && SendMessageA(combo, CB_GETITEMDATA, sel, 0) >= 0;
  EnableWindow(GetDlgItem(hwnd_, IDC_OPEN), view.open || (view.card < 0 && chosen));
}

void PanelWindow::ShowIo(const PanelView& view) {
  const bool known = view.open && view.values.ioValid;
  for (int bit = 0; bit < kBits; ++bit) {
    const bool lit = known && Bit(view.values.inputs, bit);
    const std::string lamp = "in " + std::to_string(bit) + ": " + (!known ? "unknown" : lit ? "on" : "off");
    char current[32] = {};
    // The control's own text serves as the record of what was last drawn: "in 3: on" turning to
    // "in 3: off" leads to a repaint, an equal text does not.
    GetDlgItemTextA(hwnd_, IDC_LAMP0 + bit, current, sizeof current);
    if (lamp != current) {
      SetDlgItemTextA(hwnd_, IDC_LAMP0 + bit, lamp.c_str());
      // No erasing is asked for, since DrawLamp fills the whole rectangle itself; this avoids
      // flicker.
      InvalidateRect(GetDlgItem(hwnd_, IDC_LAMP0 + bit), nullptr, FALSE);
    }
    const UINT check = known && Bit(view.values.outputs, bit) ? BST_CHECKED : BST_UNCHECKED;
    // Puts the button back to what the card reads back, whatever a click made it show.
    if (IsDlgButtonChecked(hwnd_, IDC_OUT0 + bit) != check) CheckDlgButton(hwnd_, IDC_OUT0 + bit, check);
    const HWND toggle = GetDlgItem(hwnd_, IDC_OUT0 + bit);
    if ((IsWindowEnabled(toggle) != FALSE) != view.open) EnableWindow(toggle, view.open);
  }
  SetText(IDC_IN_WORD, WordLine("Inputs", known, view.values.inputs));
  SetText(IDC_OUT_WORD, WordLine("Outputs (read back)", known, view.values.outputs));
}

void PanelWindow::ShowValues(const PanelView& view) {
  // With the card closed the rows are those of an empty CardValues, as at the start, so old
  // readings do not stay on screen.
  const std::vector<ValueRow> rows = ValueRows(view.open ? view.values : CardValues{});
  const HWND table = GetDlgItem(hwnd_, IDC_VALUES);
  for (int r = 0; r < kValueRows; ++r) {
    const std::string* now[] = {&rows[r].hex, &rows[r].decimal, &rows[r].rate};
    const std::string* was[] = {&shownRows_[r].hex, &shownRows_[r].decimal, &shownRows_[r].rate};
    for (int c = 0; c < 3; ++c) {
      if (*now[c] == *was[c]) continue;
      LVITEMA cell{};
      cell.iSubItem = c + 1;
      cell.pszText = const_cast<char*>(now[c]->c_str());
      SendMessageA(table, LVM_SETITEMTEXTA, r, reinterpret_cast<LPARAM>(&cell));
    }
  }
  shownRows_ = rows;
}

void PanelWindow::ShowLog() {
  bool gap = false;
  const std::vector<LogEntry> entries = log_.Since(shownSeq_, gap);
  // A gap alone still goes on: the pane then holds entries the log has dropped and must be
  // rewritten.
  if (entries.empty() && !gap) return;
  const HWND pane = GetDlgItem(hwnd_, IDC_LOG);
  std::string text;
  for (const LogEntry& e : entries) {
    if (!text.empty()) text += "\r\n";
    text += ConsoleLog::Format(e);
  }
  if (gap) {
    // After a gap Since returns everything kept, so replacing the whole text neither repeats nor
    // omits a kept entry.
    SetWindowTextA(pane, text.c_str());
  } else {
    const int end = GetWindowTextLengthA(pane);
    // The separator goes in front of new text, and only if the pane has some, so the log neither
    // starts nor ends with an empty line.
    if (end > 0) text = "\r\n" + text;
    SendMessageA(pane, EM_SETSEL, end, end);
    // With the empty selection at the end this appends; FALSE keeps the insertion out of the undo
    // buffer.
    SendMessageA(pane, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SendMessageA(pane, EM_SCROLLCARET, 0, 0);
  // Without entries the position stays, as there is no newer number to take.
  if (!entries.empty()) shownSeq_ = entries.back().seq;
}

void PanelWindow::SendCommandLine() {
  char text[256] = {};
  GetDlgItemTextA(hwnd_, IDC_COMMAND, text, sizeof text);
  // An empty line is not queued, so Enter in an empty box has no effect.
  if (text[0] == '\0') return;
  worker_.RequestCommand(text);
  SetDlgItemTextA(hwnd_, IDC_COMMAND, "");
  SetFocus(GetDlgItem(hwnd_, IDC_COMMAND));
}

void PanelWindow::SaveLog() {
  // Goes in as the suggested name and comes back as the full path chosen.
  char path[MAX_PATH] = "vornapanel-log.txt";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = hwnd_;
  // The list must end with two null characters: the one written last and the one the literal adds.
  ofn.lpstrFilter = "Text files (*.txt)\0*.txt\0All files (*.*)\0*.*\0";
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  ofn.lpstrDefExt = "txt";
  ofn.lpstrTitle = "Save the console log";
  // SaveTo replaces an existing file, hence the overwrite prompt; OFN_NOCHANGEDIR keeps the
  // process's current directory as it was.
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  if (!GetSaveFileNameA(&ofn)) return;  // cancelled
  const std::string error = log_.SaveTo(path);
  if (!error.empty()) {
    MessageBoxA(hwnd_, error.c_str(), "Save log", MB_ICONERROR | MB_OK);
    return;
  }
  // Noted after the writing, so the saved file does not contain this line.
  log_.Note(std::string("Log saved to ") + path, Now());
  // Note does not call Notify, so the pane is brought up to date directly.
  ShowLog();
}

void PanelWindow::SetText(int id, const std::string& text) {
  char current[512] = {};
  GetDlgItemTextA(hwnd_, id, current, sizeof current);
  // Setting a text repaints the control, so equal text is skipped to avoid flicker. Only 511
  // characters are read back; a longer text never compares equal and is set each time.
  if (text != current) SetDlgItemTextA(hwnd_, id, text.c_str());
}

}  // namespace vornapanel
