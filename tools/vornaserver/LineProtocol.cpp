// The server's line protocol (see LineProtocol.h).
#include "LineProtocol.h"

#include <cstdio>

namespace vornaserver {

namespace {

// "\\x07" (escape) or "0x07" (message).
std::string Hex(unsigned char byte, const char* prefix = "\\x") {
  char text[8];
  std::snprintf(text, sizeof text, "%s%02X", prefix, byte);
  return text;
}

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

std::string ServerLine(const std::string& kind, const std::string& text) {
  std::string line = "#ERROR " + kind + ": ";
  // Control bytes become spaces, so the text cannot end the line early; the newline appended below
  // does.
  for (const char c : cardlines::OneLine(text)) line.push_back(IsControl(static_cast<unsigned char>(c)) ? ' ' : c);
  return line + "\n";
}

std::string ClientLine(const std::string& cardLine) {
  std::size_t end = cardLine.size();
  if (end > 0 && cardLine[end - 1] == '\r') --end;
  std::string line;
  line.reserve(end + 1);
  for (std::size_t i = 0; i < end; ++i) {
    const auto byte = static_cast<unsigned char>(cardLine[i]);
    // A leading '#' is escaped so that a card line cannot pass for a server line, and a backslash
    // so that escapes stay unambiguous: `#a\b` goes out as `\x23a\x5Cb`. Bytes from 0x80 up pass
    // unchanged.
    if (IsControl(byte) || byte == '\\' || (i == 0 && byte == '#')) {
      line += Hex(byte);
    } else {
      line.push_back(static_cast<char>(byte));
    }
  }
  line.push_back('\n');
  return line;
}

std::string CheckCommand(const std::string& line) {
  if (line.size() > kCommandMax) {
    return ServerLine("too-long", "command of " + std::to_string(line.size()) + " bytes refused: the card takes at most " +
                                      std::to_string(kCommandMax));
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if (IsControl(byte)) {
      // Columns count from 1: a tab at index 2 is reported as byte 0x09 at column 3.
      return ServerLine("control-byte", "command refused: byte " + Hex(byte, "0x") + " at column " +
                                            std::to_string(i + 1) + " cannot go to the card");
    }
  }
  return "";
}

bool LineSplitter::Feed(const char* data, std::size_t size, std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (c == '\n') {
      // Drops one '\r' before the newline, even when the two came in separate reads, since
      // partial_ lasts between calls.
      if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
      lines.push_back(std::move(partial_));
      partial_.clear();
      continue;
    }
    // Tested after the newline case, so a line of exactly kLineLimit bytes is still accepted, a
    // closing '\r' counting as one. On false, lines cut earlier stay in `lines` and the rest of
    // data is not looked at.
    if (partial_.size() >= kLineLimit) return false;
    partial_.push_back(c);
  }
  return true;
}

}  // namespace vornaserver
