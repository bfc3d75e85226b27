// Soak support: the scale of a run, the figures a test reports and the
// bookkeeping that tells lost, duplicated and reordered lines apart.
//
// Scale: VORNA_SOAK_SCALE (a positive integer, default 1) multiplies every
// count of runs and lines; the suite runs at 1, run-long.sh at 100.
// Figures go to standard output as one line each, "FIGURE|name|key=value|...",
// which run-long.sh collects, and into the test's XML properties.
// Threads: a StreamCheck is filled by one thread at a time (callers lock or
// merge per-thread checks); the rest holds no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

int Scale();

struct Figures {
  std::string name;
  long long runs = 0;
  long long lines = 0;       // lines or answers moved
  long long faults = 0;      // faults injected (aborts, failed calls, bad inputs ...)
  long long lost = 0;
  long long duplicated = 0;
  long long misrouted = 0;   // a line or answer handed to the wrong reader, or wrong content
  long long leaked = 0;      // handles, threads, views, devices left behind
  std::string note;          // free text: timings, error counts
};

void Report(const Figures& f);

// Lines "U<number>\r" that the card is made to send; numbers count from 0.
std::string NumberedLine(int n);
// The number of such a line, or -1 for any other text.
int LineNumber(const std::string& line);

// Records which of 0..expected-1 arrived, how often and in which order.
class StreamCheck {
public:
  explicit StreamCheck(int expected) : seen_(static_cast<std::size_t>(expected), 0) {}
  void Seen(int n);  // -1 or out of range counts as foreign
  void Merge(const StreamCheck& other);
  int Received() const { return received_; }
  int Lost() const;
  int Duplicated() const;
  int OutOfOrder() const { return outOfOrder_; }
  int Foreign() const { return foreign_; }

private:
  std::vector<int> seen_;
  int last_ = -1;
  int received_ = 0;
  int outOfOrder_ = 0;
  int foreign_ = 0;
};

}  // namespace soak
