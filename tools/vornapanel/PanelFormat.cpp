// The panel's display texts (see PanelFormat.h).
#include "PanelFormat.h"

#include <cstdio>

namespace vornapanel {

// Four digits are enough for every 16-bit value, so the text and its terminator take 7 of the 8
// bytes.
std::string Hex16(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
  return text;
}

std::string Hex24(std::uint32_t value) {
  char text[12];
  // The mask drops the top byte, which keeps the text at six digits: 0x01000005 gives "0x000005".
  std::snprintf(text, sizeof text, "0x%06X", static_cast<unsigned>(value & 0xFFFFFFu));
  return text;
}

std::string WordText(std::uint16_t value) { return Hex16(value) + " (" + std::to_string(value) + ")"; }

// Rounding comes before the test for minus zero, because -0.04 is not zero itself but prints as
// "-0.0".
std::string RateText(bool known, double perSecond) {
  if (!known) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", perSecond);
  // A small negative rate rounds to "-0.0": a counter that stood still.
  return std::string(text) == "-0.0" ? "0.0" : text;
}

std::string StampText(const TimeOfDay& t) {
  char text[16];
  // With each field in its normal range the stamp takes 12 characters and the terminator.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.millisecond);
  return text;
}

std::string CardText(const CardEntry& card) {
  // Free is the default: a state other than the two tested below is shown as free.
  const char* state = "free";
  if (card.state == CardState::kHeld) state = "held by another program";
  if (card.state == CardState::kOpenHere) state = "open here";
  return "card " + std::to_string(card.number) + ": " + state;
}

// Builds 4 channel, 3 status and 3 counter rows in fixed order, kValueRows in all; the window
// addresses its table rows by these positions, so order and count must stay in step with it.
std::vector<ValueRow> ValueRows(const CardValues& v) {
  std::vector<ValueRow> rows;
  // Words have no rate, so that cell stays empty whether or not the value was read.
  const auto word = [&rows](const std::string& name, bool valid, std::uint16_t value) {
    rows.push_back(valid ? ValueRow{name, Hex16(value), std::to_string(value), ""} : ValueRow{name, "-", "-", ""});
  };
  for (int i = 0; i < 4; ++i) word("Channel " + std::to_string(i), v.blockValid, v.channels[i]);
  for (int i = 0; i < 3; ++i) word("Status " + std::to_string(i + 1), v.blockValid, v.status[i]);
  for (int i = 0; i < 3; ++i) {
    const std::string name = "Counter " + std::to_string(i + 1);
    // Masked once, so that hex and decimal agree: 0x010000 stands beside 65536.
    const std::uint32_t c = v.counters[i] & 0xFFFFFFu;
    rows.push_back(v.countersValid
                       ? ValueRow{name, Hex24(c), std::to_string(c), RateText(v.rateKnown[i], v.ratePerSecond[i])}
                       : ValueRow{name, "-", "-", "-"});
  }
  return rows;
}

}  // namespace vornapanel
