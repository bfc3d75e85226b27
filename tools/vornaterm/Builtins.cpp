// Built-in commands of vornaterm (see Builtins.h).
#include "Builtins.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "LineText.h"
#include "iface/DpramMap.h"
#include "iface/If_PCIt.h"

namespace vornaterm {

namespace {

// Splits at any run of white space, so a blank line gives an empty list and leading blanks do not
// matter.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Decimal, or hexadecimal with 0x, within 0..max.
bool ParseValue(const std::string& text, std::uint32_t max, std::uint32_t& value) {
  // At least one character has to follow the prefix; a bare "0x" is treated as decimal and refused
  // for its x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  // Checking the characters first keeps out the signs and leading blanks that strtoul would
  // accept. Eight digits fit 32 bits in either base (FFFFFFFF or 99999999), so the conversion
  // cannot overflow; leading zeros count towards the eight.
  if (digits.empty() || digits.size() > 8 ||
      digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos) {
    return false;
  }
  errno = 0;
  const unsigned long v = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
  if (errno != 0 || v > max) return false;
  // Written only on success; a refused text leaves value as it was.
  value = static_cast<std::uint32_t>(v);
  return true;
}

// Shows the low 16 bits only, so a negative number appears in two's complement: -2 gives FFFE.
// Four digits and the ending zero fit the buffer.
std::string Hex4(std::uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value & 0xFFFFu));
  return text;
}

// Negative, so it cannot be mistaken for a real number of arguments.
constexpr int kRestOfLine = -1;

// A null usage keeps an entry out of the :help list while the command still works.
struct Entry {
  const char* name;
  BuiltinKind kind;
  int fewest;  // arguments, or kRestOfLine: the rest of the line is one text
  int most;
  const char* usage;
};

// Names are compared with the whole first word, colon included and case as written. The order here
// is the order of the :help list. A new command needs its entry here, a case in RunBuiltin, and
// one in ParseBuiltin when it takes values.
const Entry kEntries[] = {
    {":help", BuiltinKind::kHelp, 0, 0, ":help             this list"},
    {":quit", BuiltinKind::kQuit, 0, 0, ":quit             leave (also :exit, Ctrl-C at the prompt, or end of input)"},
    {":exit", BuiltinKind::kQuit, 0, 0, nullptr},
    {":send", BuiltinKind::kSend, kRestOfLine, kRestOfLine, ":send TEXT        send TEXT to the card and await no reply"},
    {":read", BuiltinKind::kRead, 0, 1, ":read [MS]        show what the card sends within MS (default: --timeout)"},
    {":din", BuiltinKind::kDigitalInputs, 0, 0, ":din              read the digital inputs word"},
    {":dout", BuiltinKind::kDigitalOutputs, 1, 1, ":dout VALUE       write the digital outputs word (0..0xFFFF)"},
    {":bit", BuiltinKind::kSetBit, 2, 2, ":bit N 0|1        set output bit N (0..15) to 0 or 1"},
    {":chan", BuiltinKind::kChannel, 1, 1, ":chan N           read channel N (0..3) of the data block"},
    {":status", BuiltinKind::kStatus, 0, 0, ":status           read the three status words"},
    {":counters", BuiltinKind::kCounters, 0, 0, ":counters         read the three counters"},
    {":clear", BuiltinKind::kClear, 0, 0, ":clear            throw pending input away"},
};

// The text after the command word and one blank, as typed.
std::string RestOfLine(const std::string& line, const std::string& word) {
  // The word is the first one on the line, so find meets it right after any leading blanks. Only
  // one separator is dropped: with two blanks after :send, the second belongs to the text.
  const std::size_t start = line.find(word) + word.size();
  return start < line.size() ? line.substr(start + 1) : "";
}

}  // namespace

bool IsBuiltin(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  return first != std::string::npos && line[first] == ':';
}

// Looks up the first word, then checks the number of arguments and their values. On false, error
// holds one line for the user, and builtin may already have been reset and partly filled, so it
// must not be run.
bool ParseBuiltin(const std::string& line, Builtin& builtin, std::string& error) {
  const std::vector<std::string> words = Words(line);
  if (words.empty()) {
    error = "empty built-in command";
    return false;
  }
  const Entry* entry = nullptr;
  for (const Entry& e : kEntries) {
    if (words[0] == e.name) entry = &e;
  }
  if (entry == nullptr) {
    error = "unknown built-in command " + cardlines::DisplayLine(words[0]) + " (:help lists them)";
    return false;
  }
  const std::string usage = entry->usage != nullptr ? entry->usage : entry->name;
  builtin = Builtin{};
  builtin.kind = entry->kind;
  // Handled before the arguments are counted, since the text may hold any number of words and its
  // inner blanks must survive, which the split words no longer show.
  if (entry->fewest == kRestOfLine) {
    builtin.text = RestOfLine(line, words[0]);
    if (builtin.text.empty()) error = "usage: " + usage;
    return !builtin.text.empty();
  }
  // The command word itself is in words and does not count.
  const int arguments = static_cast<int>(words.size()) - 1;
  if (arguments < entry->fewest || arguments > entry->most) {
    error = "usage: " + usage;
    return false;
  }
  bool ok = true;
  switch (entry->kind) {
    case BuiltinKind::kRead:
      // given tells a typed time from a missing one, so that :read 0 differs from plain :read,
      // where first stays at its initial value. The limit of 600000 ms is ten minutes.
      builtin.given = arguments == 1;
      ok = !builtin.given || ParseValue(words[1], 600000, builtin.first);
      break;
    case BuiltinKind::kDigitalOutputs: ok = ParseValue(words[1], 0xFFFF, builtin.first); break;
    case BuiltinKind::kSetBit: ok = ParseValue(words[1], 15, builtin.first) && ParseValue(words[2], 1, builtin.second); break;
    case BuiltinKind::kChannel:
      // Any 32-bit number is let through first so that a wrong channel gets a message of its own:
      // ":chan 7" reports that channel 7 is out of range, while ":chan x" gets the usage line.
      ok = ParseValue(words[1], 0xFFFFFFFFu, builtin.first);
      if (ok && builtin.first > 3) {
        error = "channel " + words[1] + " is out of range (0..3)";
        return false;
      }
      break;
    default: break;
  }
  if (!ok) error = "usage: " + usage;
  return ok;
}

// Expects a builtin that ParseBuiltin accepted: the narrowing casts below rely on its limits,
// 0xFFFF for the outputs word, 15 for a bit number and 1 for its value.
std::string RunBuiltin(TIFACE_PCIT& card, const Builtin& builtin) {
  switch (builtin.kind) {
    case BuiltinKind::kDigitalInputs: return "DIN " + Hex4(card.ReadDigitalInputs());
    case BuiltinKind::kDigitalOutputs:
      card.WriteDigitalOutputs(static_cast<std::uint16_t>(builtin.first));
      return "DOUT " + Hex4(builtin.first);
    case BuiltinKind::kSetBit:
      card.SetDigitalOutput(static_cast<std::int32_t>(builtin.first), static_cast<std::uint8_t>(builtin.second));
      // The command changes one bit, so the whole outputs word is read back from the card's memory
      // to show the result; :dout can repeat the value it was given.
      return "DOUT " + Hex4(card.ReadDpramWord(dpram::DPR_DIGOUT));
    case BuiltinKind::kChannel: {
      const std::int32_t value = card.ReadChannel(static_cast<std::int32_t>(builtin.first));
      return "CH" + std::to_string(builtin.first) + " " + Hex4(static_cast<std::uint32_t>(value));
    }
    case BuiltinKind::kStatus: {
      std::uint16_t s1 = 0, s2 = 0, s3 = 0;
      card.ReadStatusWords(s1, s2, s3);
      return "STATUS " + Hex4(s1) + " " + Hex4(s2) + " " + Hex4(s3);
    }
    case BuiltinKind::kCounters: {
      std::int32_t c1 = 0, c2 = 0, c3 = 0;
      card.ReadCounters(c1, c2, c3);
      return "COUNTERS " + std::to_string(c1) + " " + std::to_string(c2) + " " + std::to_string(c3);
    }
    case BuiltinKind::kHelp: return BuiltinHelp();
    // These do nothing to the card here and give an empty text; carrying them out is left to the
    // caller.
    case BuiltinKind::kQuit:
    case BuiltinKind::kClear:
    case BuiltinKind::kSend:
    case BuiltinKind::kRead: return "";
  }
  return "";
}

std::string BuiltinHelp() {
  std::string text = "Built-in commands (anything else is sent to the card):\n";
  for (const Entry& e : kEntries) {
    // Skips :exit, which is mentioned in the line for :quit.
    if (e.usage != nullptr) text += std::string("  ") + e.usage + "\n";
  }
  return text;
}

}  // namespace vornaterm
