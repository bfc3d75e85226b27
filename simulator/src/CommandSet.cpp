// The firmware's command interpreter (see CommandSet.h). Success replies
// begin with "@@@@ ", errors with "---- "; both are answer-shaped for the
// host. "?ver" and the lines of "!send" are not.
#include "CommandSet.h"

#include <cstdio>
#include <cstdlib>

#include "Card.h"

namespace drvxsim {

namespace {

// Splits a command text into a verb and one argument, tests the verbs in turn and builds the reply
// lines, falling through to an error when none fits. Replies pass through Line, which bounds their
// length and ends them, mostly by way of Answer or Error, which add the prefix. The card is read
// at the moment of the command; the only thing changed on it here is its intcom flag.
constexpr std::size_t kMaxText = 32;  // characters before the carriage return
constexpr int kMaxSendLines = 100;

std::string Line(std::string text) {
  // Cutting before the carriage return is added keeps the line end on a long text: 32 characters
  // plus one fill the 33 answer cells. With the five-character prefix, 27 are left for an answer's
  // own text.
  if (text.size() > kMaxText) text.resize(kMaxText);
  text.push_back(kLineEnd);
  return text;
}

std::string Answer(const std::string& text) { return Line("@@@@ " + text); }
std::string Error(const std::string& text) { return Line("---- " + text); }

std::string Hex4(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%04X", value & 0xFFFFu);
  return buffer;
}

// A decimal number in lo..hi, else false.
bool ParseNumber(const std::string& text, int lo, int hi, int& value) {
  // The limit of six digits comes before atoi, so the conversion cannot overflow. Signs and blanks
  // are refused, leading zeros are accepted.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::atoi(text.c_str());
  return value >= lo && value <= hi;
}

}  // namespace

std::vector<std::string> ExecuteCommand(Card& card, const std::string& raw) {
  std::string text = raw;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
  // Only the first blank separates, so "?echo a b" has the argument "a b". Without a blank, substr
  // takes the whole text as the verb.
  const std::string::size_type blank = text.find(' ');
  const std::string verb = text.substr(0, blank);
  const std::string arg = blank == std::string::npos ? std::string() : text.substr(blank + 1);
  int n = 0;

  if (verb.empty()) return {Error("empty command")};
  if (verb == "?ver" && arg.empty()) return {Line(card.settings.VersionLine())};
  if (verb == "!intcom") {
    if (arg == "1" || arg == "0") {
      card.intcom = arg == "1";
      return {};  // accepted silently: the host reads no reply to it
    }
    return {Error("bad argument")};
  }
  if (verb == "?echo") return {Answer(arg)};
  if (verb == "?din" && arg.empty()) return {Answer("DIN " + Hex4(card.Word(kCellDigIn)))};
  if (verb == "?dout" && arg.empty()) return {Answer("DOUT " + Hex4(card.Word(kCellDigOut)))};
  if (verb == "?chan") {
    if (!ParseNumber(arg, 0, kChannelCount - 1, n)) return {Error("bad channel")};
    return {Answer("CH" + std::to_string(n) + " " + Hex4(card.settings.channels[n]))};
  }
  if (verb == "?state" && arg.empty()) {
    return {Answer(std::string("IRQ ") + (card.irq.Enabled() ? "1" : "0") + " INTCOM " + (card.intcom ? "1" : "0"))};
  }
  if (verb == "!send") {
    if (!ParseNumber(arg, 0, kMaxSendLines, n)) return {Error("bad count")};
    std::vector<std::string> lines{Answer("SEND " + std::to_string(n))};
    // "!send 2" gives three lines: SEND 2, MSG 1 OF 2 and MSG 2 OF 2; "!send 0" gives the SEND
    // line alone.
    for (int i = 1; i <= n; ++i) lines.push_back(Line("MSG " + std::to_string(i) + " OF " + std::to_string(n)));
    return lines;
  }
  return {Error("unknown command")};
}

}  // namespace drvxsim
