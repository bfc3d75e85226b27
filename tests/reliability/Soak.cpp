// Scale, figures and stream bookkeeping of the soak suite (see Soak.h).
#include "Soak.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace soak {

int Scale() {
  const char* text = std::getenv("VORNA_SOAK_SCALE");
  // atoi gives 0 for text that does not start with a number, so unset, unreadable, zero and
  // negative values alike mean 1.
  const int scale = text != nullptr ? std::atoi(text) : 1;
  return scale > 0 ? scale : 1;
}

void Report(const Figures& f) {
  std::printf("FIGURE|%s|runs=%lld|lines=%lld|faults=%lld|lost=%lld|duplicated=%lld|misrouted=%lld|leaked=%lld|%s\n",
              f.name.c_str(), f.runs, f.lines, f.faults, f.lost, f.duplicated, f.misrouted, f.leaked, f.note.c_str());
  // Flushed now, since a Watchdog that terminates the process later would lose buffered output.
  std::fflush(stdout);
  ::testing::Test::RecordProperty("figure", f.name + " runs=" + std::to_string(f.runs) + " lines=" +
                                                std::to_string(f.lines) + " lost=" + std::to_string(f.lost) +
                                                " duplicated=" + std::to_string(f.duplicated));
}

std::string NumberedLine(int n) { return "U" + std::to_string(n) + "\r"; }

int LineNumber(const std::string& line) {
  // The shortest valid line is "U0\r", three characters. For "U12\r" the middle size - 2
  // characters are "12". The cap of nine digits keeps atoi's result within int.
  if (line.size() < 3 || line.front() != 'U' || line.back() != '\r') return -1;
  const std::string digits = line.substr(1, line.size() - 2);
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return -1;
  return std::atoi(digits.c_str());
}

void StreamCheck::Seen(int n) {
  if (n < 0 || n >= static_cast<int>(seen_.size())) {
    ++foreign_;
    return;
  }
  ++received_;
  // last_ is the highest number so far, so a repeat counts as out of order too: 0, 2, 1, 2 gives
  // two out of order and one duplicate.
  if (n <= last_) ++outOfOrder_;
  last_ = n > last_ ? n : last_;
  ++seen_[static_cast<std::size_t>(n)];
}

// last_ is not merged: order has meaning only within one reader's stream, so each check's own
// count is added as it stands.
void StreamCheck::Merge(const StreamCheck& other) {
  for (std::size_t i = 0; i < seen_.size() && i < other.seen_.size(); ++i) seen_[i] += other.seen_[i];
  received_ += other.received_;
  outOfOrder_ += other.outOfOrder_;
  foreign_ += other.foreign_;
}

int StreamCheck::Lost() const {
  int lost = 0;
  for (int count : seen_) lost += count == 0 ? 1 : 0;
  return lost;
}

int StreamCheck::Duplicated() const {
  int duplicated = 0;
  // Only the extra arrivals count: a number seen three times adds 2.
  for (int count : seen_) duplicated += count > 1 ? count - 1 : 0;
  return duplicated;
}

}  // namespace soak
