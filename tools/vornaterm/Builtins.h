// vornaterm's built-in commands: lines that begin with ':' are not sent to
// the card as they stand but run one of the card interface's own operations
// (digital I/O, data block, counters), or send without awaiting a reply
// (:send), show what arrives (:read) and clear the input (:clear), which the
// session does (its line pump is the card's only reader). Parse turns a line into a Builtin; Run performs a card operation on
// an open card on the calling thread (the digital I/O operations take no
// lock: one caller at a time).
#pragma once

#include <cstdint>
#include <string>

class TIFACE_PCIT;

namespace vornaterm {

enum class BuiltinKind {
  kHelp,
  kQuit,
  kSend,
  kRead,
  kDigitalInputs,
  kDigitalOutputs,
  kSetBit,
  kChannel,
  kStatus,
  kCounters,
  kClear
};

struct Builtin {
  BuiltinKind kind = BuiltinKind::kHelp;
  std::uint32_t first = 0;   // :dout value, :bit number, :chan channel
  std::uint32_t second = 0;  // :bit value
  bool given = false;        // :read: a time was given (in first)
  std::string text;          // :send: the text as typed after ":send "
};

// True when the line is meant as a built-in command (begins with ':').
bool IsBuiltin(const std::string& line);

// Parses a built-in command line. On a bad one returns false and sets error
// to one line saying what was wrong.
bool ParseBuiltin(const std::string& line, Builtin& builtin, std::string& error);

// Runs a card operation (not kHelp, kQuit, kSend, kRead or kClear) and returns the line to show.
// Exceptions of the card interface pass out.
std::string RunBuiltin(TIFACE_PCIT& card, const Builtin& builtin);

// The list of built-in commands, several lines.
std::string BuiltinHelp();

}  // namespace vornaterm
