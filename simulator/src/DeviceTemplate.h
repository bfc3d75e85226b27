// Templates of a device file: texts with placeholders, as replies and state
// changes write them. "{name}" stands for a captured group (by number, "{1}",
// or by the name a rule gives it), a state value, one of the card's values
// ({din}, {dout}, {channel0}..{channel3}, {status0}..{status2},
// {counter0}..{counter2}, {irq}, {identity}) or, inside a repeated line, the
// repetition's number {i}. "{name:d}" shows a number in decimal, "{name:xN}"
// in N upper-case hex digits; "{{" and "}}" are the braces themselves.
//
// Parsed once when a device file is read; the pieces are plain data, shared
// read-only. No threads, no state.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace drvxsim {

enum class CardValue { DigitalInputs, DigitalOutputs, Channel, Status, Counter, Irq, Identity };

struct Placeholder {
  enum class Kind { Group, State, Card, Index } kind = Kind::Group;
  int index = 0;  // group number, state index, or channel/status/counter number
  CardValue card = CardValue::DigitalInputs;
  int hexDigits = -1;  // -1: the value's own form; 0: decimal; N: N hex digits
};

struct TemplatePiece {
  std::string text;  // literal text, when !isPlaceholder
  bool isPlaceholder = false;
  Placeholder placeholder;
};

struct Template {
  std::vector<TemplatePiece> pieces;
  std::string source;  // as written
  // Characters the literal pieces alone take.
  std::size_t LiteralLength() const;
  bool HasPlaceholders() const;
};

// Resolves a placeholder's name ("1", "volts", "din", "i"); false with a
// message when the name means nothing here.
using PlaceholderResolver = std::function<bool(const std::string& name, Placeholder& out, std::string& error)>;

// Parses `text`; false with a message (an unclosed brace, a bad format, an
// unknown name) on error.
bool ParseTemplate(const std::string& text, const PlaceholderResolver& resolve, Template& out, std::string& error);

// The card values' names: true and the placeholder for "din", "channel2", ...
bool CardValueByName(const std::string& name, Placeholder& out);

}  // namespace drvxsim
