// LineProtocol: the server's line protocol, apart from any socket or card.
// A client's bytes are cut into lines at LF (a CR before it is dropped); a
// line goes to the card only when the card can take it, else it is answered
// with a line of the server's own. Card lines go to the client ended by LF,
// escaped so that they never hold a control byte and never begin with '#',
// which marks the server's own lines:
//
//   #ERROR <kind>: <text>
//
// Kinds: too-long, control-byte (a command the card cannot take; the
// connection goes on), line-limit, flood (the client is disconnected),
// in-use (a second client; disconnected), dropped (card lines lost because
// the client did not read), card (the card refused a command), closing (the
// server stops). Plain functions and one value type; no threads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "LineText.h"

namespace vornaserver {

// The longest command text the card takes (its carriage return is added).
constexpr std::size_t kCommandMax = cardlines::kTypedCommandMax;
// Bytes a client may send without a newline before it is disconnected.
constexpr std::size_t kLineLimit = 4096;

// A server line, "#ERROR kind: text" ended by LF.
std::string ServerLine(const std::string& kind, const std::string& text);

// The card's line as the client gets it: its carriage return dropped, bytes
// below 0x20, 0x7F and '\' written \xHH, a leading '#' as \x23, and an LF
// at the end.
std::string ClientLine(const std::string& cardLine);

// Empty when the card can take the line as a command, else the server line
// that refuses it.
std::string CheckCommand(const std::string& line);

class LineSplitter {
public:
  // Adds bytes and appends each line they complete to lines (without its LF
  // and a CR before it). False once the bytes after the last LF exceed
  // kLineLimit: the client is then to be disconnected.
  bool Feed(const char* data, std::size_t size, std::vector<std::string>& lines);
  std::size_t Pending() const noexcept { return partial_.size(); }

private:
  std::string partial_;
};

}  // namespace vornaserver
