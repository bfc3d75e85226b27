// Template parsing (see DeviceTemplate.h).
#include "DeviceTemplate.h"

#include <cstdlib>

#include "CardMap.h"

namespace drvxsim {

namespace {

bool ParseFormat(const std::string& format, int& hexDigits) {
  if (format == "d") {
    hexDigits = 0;
    return true;
  }
  // The width is one digit from 1 to 8, so "x4" gives 4 while "x", "x0", "x10" and "X4" are
  // refused.
  if (format.size() == 2 && format[0] == 'x' && format[1] >= '1' && format[1] <= '8') {
    hexDigits = format[1] - '0';
    return true;
  }
  return false;
}

// "channel2" -> 2 when the prefix matches and the number is below count.
bool Numbered(const std::string& name, const char* prefix, int count, int& n) {
  const std::string p(prefix);
  // Exactly one character may follow the prefix, so "channel10" fails on its length; the range
  // test below then drops a character that is not a digit under count.
  if (name.size() != p.size() + 1 || name.compare(0, p.size(), p) != 0) return false;
  n = name.back() - '0';
  return n >= 0 && n < count;
}

}  // namespace

// Escaped braces count once: "V={volts}}}" has the literals "V=" and "}", so 3, and whatever the
// placeholder renders to comes on top.
std::size_t Template::LiteralLength() const {
  std::size_t n = 0;
  for (const TemplatePiece& piece : pieces) {
    if (!piece.isPlaceholder) n += piece.text.size();
  }
  return n;
}

bool Template::HasPlaceholders() const {
  for (const TemplatePiece& piece : pieces) {
    if (piece.isPlaceholder) return true;
  }
  return false;
}

bool CardValueByName(const std::string& name, Placeholder& out) {
  // The reset happens before the name is known to match, so a resolver that tries other names
  // after a false must fill out anew.
  out = Placeholder{};
  out.kind = Placeholder::Kind::Card;
  int n = 0;
  if (name == "din") {
    out.card = CardValue::DigitalInputs;
  } else if (name == "dout") {
    out.card = CardValue::DigitalOutputs;
  } else if (name == "irq") {
    out.card = CardValue::Irq;
  } else if (name == "identity") {
    out.card = CardValue::Identity;
  } else if (Numbered(name, "channel", kChannelCount, n)) {
    out.card = CardValue::Channel;
    out.index = n;
  } else if (Numbered(name, "status", kStatusCount, n)) {
    out.card = CardValue::Status;
    out.index = n;
  } else if (Numbered(name, "counter", kCounterCount, n)) {
    out.card = CardValue::Counter;
    out.index = n;
  } else {
    return false;
  }
  return true;
}

bool ParseTemplate(const std::string& text, const PlaceholderResolver& resolve, Template& out, std::string& error) {
  out = Template{};
  out.source = text;
  std::string literal;
  auto flush = [&] {
    // Nothing is added for an empty literal, so "{1}{2}" becomes two pieces, not five.
    if (literal.empty()) return;
    TemplatePiece piece;
    piece.text = std::move(literal);
    out.pieces.push_back(std::move(piece));
    // A moved-from string has an unspecified value, so it is emptied before the next literal
    // collects in it.
    literal.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        literal.push_back('}');
        ++i;
        continue;
      }
      error = "a lone \"}\" in \"" + text + "\" (write \"}}\" for the brace itself)";
      return false;
    }
    if (c != '{') {
      literal.push_back(c);
      continue;
    }
    // Doubled braces are tested before a placeholder opens: "{{{1}}}" yields "{", then group 1,
    // then "}".
    if (i + 1 < text.size() && text[i + 1] == '{') {
      literal.push_back('{');
      ++i;
      continue;
    }
    const std::size_t close = text.find('}', i + 1);
    if (close == std::string::npos) {
      error = "an unclosed \"{\" in \"" + text + "\"";
      return false;
    }
    std::string name = text.substr(i + 1, close - i - 1);
    std::string format;
    const std::size_t colon = name.find(':');
    if (colon != std::string::npos) {
      format = name.substr(colon + 1);
      name.resize(colon);
    }
    TemplatePiece piece;
    piece.isPlaceholder = true;
    if (!resolve(name, piece.placeholder, error)) return false;
    // The format goes in after the name is resolved, because a resolver may replace the whole
    // placeholder, as CardValueByName does, and that would put hexDigits back to -1.
    if (!format.empty() && !ParseFormat(format, piece.placeholder.hexDigits)) {
      error = "bad format \":" + format + "\" in \"{" + name + ":" + format + "}\" (use :d or :x1 .. :x8)";
      return false;
    }
    flush();
    out.pieces.push_back(std::move(piece));
    i = close;
  }
  flush();
  return true;
}

}  // namespace drvxsim
