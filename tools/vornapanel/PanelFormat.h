// How the panel writes what it shows: words and counters in hex and decimal,
// counter rates, the log's time stamps and the card chooser's lines. Plain
// functions, no state, no threads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CardList.h"
#include "CardValues.h"

namespace vornapanel {

// "0x1A2B" (4 digits) for a 16-bit word, "0x010000" (6 digits) for a
// 24-bit counter: upper-case digits, leading zeros kept.
std::string Hex16(std::uint16_t value);
std::string Hex24(std::uint32_t value);

// "0x0008 (8)": a word as the I/O rows show it.
std::string WordText(std::uint16_t value);

// A rate per second: one decimal ("12.5", "-3.0", "0.0"); "-" while it is not
// known yet (fewer than two samples).
std::string RateText(bool known, double perSecond);

// A local time of day as the log shows it: "09:05:03.042".
struct TimeOfDay {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};
std::string StampText(const TimeOfDay& t);

// A line of the card chooser: "card 0: free", "card 3: held by another
// program", "card 1: open here".
std::string CardText(const CardEntry& card);

// One row of the value table: "Channel 0" .. "Channel 3", "Status 1" ..
// "Status 3", "Counter 1" .. "Counter 3"; hex, decimal and (counters only)
// the rate per second. A group not read is shown as "-".
struct ValueRow {
  std::string name, hex, decimal, rate;
  bool operator==(const ValueRow& o) const {
    return name == o.name && hex == o.hex && decimal == o.decimal && rate == o.rate;
  }
};
constexpr int kValueRows = 10;
std::vector<ValueRow> ValueRows(const CardValues& values);

}  // namespace vornapanel
