// DeviceFile: JSON to DeviceModel, with every check (see DeviceFile.h and the
// reference in simulator/README.md). Problems are thrown as Problem inside
// this file and turn into the one error line at the top.
#include "DeviceFile.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "BuiltinDevice.h"
#include "DeviceValue.h"

namespace drvxsim {

namespace {

using nlohmann::json;

// The mailbox text has kAnsTextCells places and the carriage return takes one of them. A line sent
// without its terminator may therefore be one character longer, kLineTextMax + 1, which ReadLine
// and TooLong both allow for.
constexpr std::size_t kLineTextMax = kAnsTextCells - 1;  // characters before the carriage return
// One hour, 3,600,000 ms. The same bound serves "delayMs", "afterMs" and "everyMs".
constexpr int kDelayMaxMs = 3600 * 1000;
constexpr std::size_t kFileMaxBytes = 1 << 20;
constexpr std::size_t kPathMax = 1023;          // characters of a device file's path
constexpr int kNestingMax = 64;                 // objects and lists inside each other
constexpr int kTimerPeriodMinMs = 10;           // the shortest "everyMs"
constexpr std::size_t kTimersMax = 100;         // timed lines of one file
constexpr std::size_t kPlaceholdersMax = 64;    // placeholders in one template
// What all of a file's patterns may cost together: each its instructions
// times (10 + its groups), about what matching a command takes (some 50 ms
// at this bound for a command that no rule matches).
constexpr std::size_t kRegexWorkMax = 700000;
// Bounds a "repeat" written as a plain number. A count given as a template has no value until a
// command is matched, so ReadLine cannot hold it to this bound.
constexpr long long kRepeatMax = 1000;

// ParseDevice joins the two parts as "source: where: what". It does not derive from
// std::exception, so it needs a catch of its own beside those for the JSON library's errors.
struct Problem {
  std::string where;
  std::string what;
};

// Being noreturn, it may stand as the last statement of a function that returns a value, as in
// ValueText, and code after a failed check can rely on the check having held.
[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw Problem{where, what}; }

// Puts a text from the file into an error message. Carriage return and line feed are spelled out
// and other control characters become "?", so that a name with a line break in it cannot split the
// message over two lines.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    if (static_cast<unsigned char>(c) < 0x20) {
      out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : "?";
      continue;
    }
    out.push_back(c);
  }
  return out + "\"";
}

// Refuses a misspelt key instead of ignoring it, and lists the keys that are known at this place.
// Callers check first that the value is an object.
void AllowKeys(const json& object, const std::string& where, std::initializer_list<const char*> keys) {
  for (const auto& item : object.items()) {
    bool known = false;
    for (const char* key : keys) known = known || item.key() == key;
    if (!known) {
      std::string list;
      for (const char* key : keys) list += std::string(list.empty() ? "" : ", ") + key;
      Fail(where, "unknown key " + Quoted(item.key()) + " (known here: " + list + ")");
    }
  }
}

// Texts are UTF-8; a line's bytes 0x80..0xFF are written as the characters
// U+0080..U+00FF, which stand for those single bytes.
std::string Bytes(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      // The lead byte's low two bits become the top two bits of the result, the next byte gives
      // the other six. For U+00E9, stored as C3 A9, that is 0xC0 | 0x29 = 0xE9. Characters above
      // U+00FF have other lead bytes and keep their UTF-8 bytes as they are, so they count as
      // several characters in the length checks.
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string Text(const json& value, const std::string& where) {
  if (!value.is_string()) Fail(where, "must be a text");
  return Bytes(value.get<std::string>());
}

// The bounds are inclusive. A number written with a fraction, such as 5.0, is refused too, since
// JSON parsing makes it a floating-point value. An unsigned number beyond long long turns negative
// in the conversion, so it falls below `lo` as long as `lo` is not negative, which holds for the
// callers here.
int Integer(const json& value, const std::string& where, int lo, int hi) {
  if (!value.is_number_integer() || value.get<long long>() < lo || value.get<long long>() > hi) {
    Fail(where, "must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  }
  return static_cast<int>(value.get<long long>());
}

bool Boolean(const json& value, const std::string& where) {
  if (!value.is_boolean()) Fail(where, "must be true or false");
  return value.get<bool>();
}

// A value written as a JSON text, number or boolean, as the text a template
// would render.
std::string ValueText(const json& value, const std::string& where) {
  if (value.is_string()) return Bytes(value.get<std::string>());
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  // Unsigned has to be asked first: the library's is_number_integer is true for unsigned values as
  // well, and one above the long long range would come out negative from the next line.
  if (value.is_number_unsigned()) return std::to_string(value.get<unsigned long long>());
  if (value.is_number_integer()) return std::to_string(value.get<long long>());
  if (value.is_number()) return ShortestNumber(value.get<double>());
  Fail(where, "must be a text, a number or true/false");
}

// ASCII-style names of 1 to 32 characters. As a name cannot start with a digit, a placeholder made
// of digits alone, such as {1}, can never be mistaken for a state value or a named group.
bool IsIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 32) return false;
  if (!(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (const char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

// What the names in a template may refer to at one place of the file.
struct Scope {
  // Points at the Reader's stateIndex_, so it is valid only while that Reader lives. ReadTemplate
  // follows it without a null check, so a new Scope must have it set.
  const std::map<std::string, int>* state = nullptr;
  // Entry g names group g + 1. An empty entry is a group without a name, which can still be
  // reached by its number.
  std::vector<std::string> groupNames;
  int groupCount = 0;
  bool index = false;  // {i} allowed (inside a repeated line)
};

// Fills one DeviceModel from one parsed file. Names are turned into indexes while reading, so a
// template, a change or a timer holds a position in model_.state and not a name. The lists are
// appended to and regexWork_ adds up, so a Reader is meant for a single Read. When a check throws,
// the model is left half filled and ParseDevice drops it.
class Reader {
public:
  explicit Reader(DeviceModel& model) : model_(model) {}

  void Read(const json& root) {
    if (!root.is_object()) Fail("the file", "must hold one JSON object");
    AllowKeys(root, "the file",
              {"format", "identity", "interrupts", "state", "rules", "unasked", "default", "logUnmatched",
               "digitalInputs", "channels", "status", "counters"});
    ReadFormat(root);
    if (root.contains("identity")) {
      model_.identity = Text(root["identity"], "\"identity\"");
      if (model_.identity.size() > kLineTextMax) Fail("\"identity\"", TooLong(model_.identity.size()));
    }
    if (root.contains("interrupts")) model_.interrupts = Boolean(root["interrupts"], "\"interrupts\"");
    if (root.contains("logUnmatched")) model_.logUnmatched = Boolean(root["logUnmatched"], "\"logUnmatched\"");
    // The state must be read before the rules, timers and default reply: their templates, "set"
    // targets and "while" names are looked up in stateIndex_, and literal changes are checked
    // against model_.state.
    if (root.contains("state")) ReadState(root["state"]);
    ReadCardValues(root);
    // Timers and the default reply belong to no pattern, so this scope has no groups: {1} in one
    // of their lines is an error. {i} still works there inside a line that has its own "repeat",
    // as ReadLine switches it on.
    Scope top;
    top.state = &stateIndex_;
    if (root.contains("rules")) {
      const json& rules = root["rules"];
      if (!rules.is_array()) Fail("\"rules\"", "must be a list of rules");
      for (std::size_t i = 0; i < rules.size(); ++i) model_.rules.push_back(ReadRule(rules[i], i));
    }
    if (root.contains("unasked")) {
      const json& timers = root["unasked"];
      if (!timers.is_array()) Fail("\"unasked\"", "must be a list");
      if (timers.size() > kTimersMax) {
        Fail("\"unasked\"", "has " + std::to_string(timers.size()) + " timed lines, at most " + std::to_string(kTimersMax));
      }
      for (std::size_t i = 0; i < timers.size(); ++i) {
        model_.timers.push_back(ReadTimer(timers[i], "unasked[" + std::to_string(i) + "]", top));
      }
    }
    // The greeting rules are kept apart from the file's own rules but go through the same
    // ReadRule, so they get the same template and pattern handling. The second has no reply, so a
    // command it matches has no lines to send.
    model_.greeting.push_back(ReadRule(json{{"match", "?ver"}, {"reply", "{identity}"}}, 0));
    model_.greeting.push_back(ReadRule(json{{"regex", "!intcom [01]"}}, 1));
    // A missing "default" gives the stock line, while "default": null or [] gives an empty list,
    // because ReadLines returns no lines for either.
    if (root.contains("default")) {
      model_.defaultReply = ReadLines(root["default"], "\"default\"", top);
    } else {
      model_.defaultReply = ReadLines(json("---- unknown command"), "\"default\"", top);
    }
  }

private:
  // `n` is the length found; `terminator` picks which of the two limits the message quotes, and
  // has to agree with the limit the caller tested.
  static std::string TooLong(std::size_t n, bool terminator = true) {
    return "is too long for the answer mailbox: " + std::to_string(n) + " characters, at most " +
           (terminator ? std::to_string(kLineTextMax) + " before the carriage return"
                       : std::to_string(kLineTextMax + 1) + " without one");
  }

  void ReadFormat(const json& root) {
    if (!root.contains("format")) {
      Fail("the file", std::string("has no \"format\" (write \"format\": \"") + kDeviceFormat + "/1\")");
    }
    const std::string format = Text(root["format"], "\"format\"");
    const std::string prefix = std::string(kDeviceFormat) + "/";
    // Compares just the leading part, so what follows the slash is left for the version check. A
    // text shorter than the prefix compares unequal as well.
    if (format.compare(0, prefix.size(), prefix) != 0) {
      Fail("\"format\"", Quoted(format) + " is not a device file format (expected " + Quoted(prefix + "1") + ")");
    }
    const std::string version = format.substr(prefix.size());
    // With no dot, find gives npos and substr takes the whole version. "1.7" and "1" both give the
    // major "1", so a minor version never stops a file from being read.
    const std::string major = version.substr(0, version.find('.'));
    if (major.empty() || major.find_first_not_of("0123456789") != std::string::npos) {
      Fail("\"format\"", "bad version " + Quoted(version));
    }
    // Compared as text, so a major with a leading zero such as "01" does not equal "1" and is
    // refused.
    if (major != std::to_string(kDeviceFormatMajor)) {
      Fail("\"format\"", "version " + version + " is not supported (this simulator reads version " +
                             std::to_string(kDeviceFormatMajor) + ")");
    }
  }

  void ReadState(const json& state) {
    if (!state.is_object()) Fail("\"state\"", "must be an object of named values");
    // The JSON library keeps an object's keys sorted, so the state values get their indexes in
    // name order, not in the order of the file.
    for (const auto& item : state.items()) {
      const std::string where = "state " + Quoted(item.key());
      Placeholder ignored;
      if (!IsIdentifier(item.key())) Fail(where, "a name is a letter or _ followed by letters, digits or _");
      // Templates and "set" look for {i} and the card's values before the state, so a state value
      // with such a name could never be reached.
      if (item.key() == "i" || CardValueByName(item.key(), ignored)) Fail(where, "the name is the card's own");
      const json& decl = item.value();
      if (!decl.is_object()) Fail(where, "must be an object with \"type\"");
      AllowKeys(decl, where, {"type", "initial", "min", "max", "values"});
      StateVar s;
      s.name = item.key();
      const std::string type = decl.contains("type") ? Text(decl["type"], where + " \"type\"") : "";
      if (type == "int") {
        s.type = ValueType::Int;
      } else if (type == "number") {
        s.type = ValueType::Number;
      } else if (type == "bool") {
        s.type = ValueType::Bool;
      } else if (type == "string") {
        s.type = ValueType::String;
      } else {
        Fail(where, "\"type\" must be \"int\", \"number\", \"bool\" or \"string\"");
      }
      const bool numeric = s.type == ValueType::Int || s.type == ValueType::Number;
      for (const char* limit : {"min", "max"}) {
        if (!decl.contains(limit)) continue;
        if (!numeric) Fail(where, std::string("\"") + limit + "\" needs an int or number");
        if (!decl[limit].is_number()) Fail(where, std::string("\"") + limit + "\" must be a number");
        (std::string(limit) == "min" ? s.min : s.max) = decl[limit].get<double>();
      }
      // Equal bounds pass and leave a single allowed value.
      if (s.min && s.max && *s.min > *s.max) Fail(where, "\"min\" is above \"max\"");
      if (decl.contains("values")) {
        if (s.type != ValueType::String) Fail(where, "\"values\" needs a string");
        if (!decl["values"].is_array() || decl["values"].empty()) Fail(where, "\"values\" must be a list of texts");
        for (const json& v : decl["values"]) s.values.push_back(Text(v, where + " \"values\""));
      }
      // The starting value when the file gives none: the first of "values" for a string that has
      // them, an empty text for other strings, and 0 for the rest.
      std::string initial = s.type == ValueType::String ? (s.values.empty() ? "" : s.values.front()) : "0";
      if (decl.contains("initial")) {
        initial = ValueText(decl["initial"], where + " \"initial\"");
      } else if (numeric && s.min && *s.min > 0) {
        initial = ValueText(json(*s.min), where);
      } else if (numeric && s.max && *s.max < 0) {
        initial = ValueText(json(*s.max), where);
      }
      std::string why;
      // Given and derived values both pass this check, and what is stored is the canonical text it
      // produces. A value that does not suit its own declaration thus stops the load instead of
      // the first command.
      if (!NormaliseValue(s, initial, s.initial, why)) Fail(where, "the initial value " + Quoted(initial) + " " + why);
      // Taken before the push_back, when the size is still the index the new entry will get. The
      // name is used here because the next line moves `s` away.
      stateIndex_[s.name] = static_cast<int>(model_.state.size());
      model_.state.push_back(std::move(s));
    }
  }

  // Goes through ValueText, so a card value may be written as a JSON number or as a text, and both
  // are held to the same `max`.
  std::uint32_t Word(const json& value, const std::string& where, std::uint32_t max) {
    std::uint32_t v = 0;
    std::string why;
    if (!ParseCardWord(ValueText(value, where), max, v, why)) Fail(where, why);
    return v;
  }

  template <typename T, std::size_t N>
  void ReadWords(const json& root, const char* key, std::array<std::optional<T>, N>& out, std::uint32_t max) {
    if (!root.contains(key)) return;
    const std::string where = std::string("\"") + key + "\"";
    const json& list = root[key];
    // N comes from the model's own array, so the longest list allowed follows that array's size. A
    // shorter list is fine and leaves the remaining entries unset.
    if (!list.is_array() || list.size() > N) Fail(where, "must be a list of at most " + std::to_string(N) + " values");
    for (std::size_t i = 0; i < list.size(); ++i) {
      // A null skips its place and keeps the entry empty: [null, 7] sets entry 1 and leaves entry
      // 0 alone.
      if (!list[i].is_null()) out[i] = static_cast<T>(Word(list[i], where + "[" + std::to_string(i) + "]", max));
    }
  }

  void ReadCardValues(const json& root) {
    if (root.contains("digitalInputs")) {
      const json& din = root["digitalInputs"];
      // The one text with a special meaning here. Any other text goes to Word like a number and
      // fails there if it is not a card word.
      if (din.is_string() && din.get<std::string>() == "loopback") {
        model_.card.inputsLoopback = true;
      } else {
        model_.card.inputsLoopback = false;
        model_.card.inputsValue = static_cast<std::uint16_t>(Word(din, "\"digitalInputs\"", 0xFFFF));
      }
    }
    ReadWords(root, "channels", model_.card.channels, 0xFFFF);
    ReadWords(root, "status", model_.card.status, 0xFFFF);
    ReadWords(root, "counters", model_.card.counters, 0xFFFFFF);
  }

  // Parses a template and settles what its placeholders refer to, so an unknown name is reported
  // when the file is loaded. The resolver tries group numbers, group names, {i}, card values and
  // state values in that order. ReadState and ReadRule refuse names that would clash, so the order
  // hides none of them.
  Template ReadTemplate(const std::string& text, const std::string& where, const Scope& scope) {
    const PlaceholderResolver resolve = [&](const std::string& name, Placeholder& out, std::string& error) {
      out = Placeholder{};
      // A name of digits alone is a group number, counted from 1. With a pattern of two groups {1}
      // and {2} work, while {0} and {3} are refused. Names such as {2a} go on to the lookups
      // below.
      if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) {
        out.kind = Placeholder::Kind::Group;
        out.index = std::atoi(name.c_str());
        if (name.size() > 2 || out.index < 1 || out.index > scope.groupCount) {
          error = "{" + name + "}: the rule's pattern has " + std::to_string(scope.groupCount) + " group(s)";
          return false;
        }
        return true;
      }
      for (std::size_t g = 0; g < scope.groupNames.size(); ++g) {
        if (scope.groupNames[g] == name) {
          out.kind = Placeholder::Kind::Group;
          out.index = static_cast<int>(g) + 1;
          return true;
        }
      }
      if (name == "i") {
        if (!scope.index) {
          error = "{i} is only known inside a line with \"repeat\"";
          return false;
        }
        out.kind = Placeholder::Kind::Index;
        return true;
      }
      if (CardValueByName(name, out)) return true;
      const auto it = scope.state->find(name);
      if (it != scope.state->end()) {
        out.kind = Placeholder::Kind::State;
        out.index = it->second;
        return true;
      }
      error = "unknown name {" + name + "} (not a group, a state value or a card value)";
      return false;
    };
    Template t;
    std::string error;
    if (!ParseTemplate(text, resolve, t, error)) Fail(where, error);
    std::size_t placeholders = 0;
    for (const TemplatePiece& piece : t.pieces) placeholders += piece.isPlaceholder ? 1 : 0;
    if (placeholders > kPlaceholdersMax) {
      Fail(where, "has " + std::to_string(placeholders) + " placeholders, at most " + std::to_string(kPlaceholdersMax));
    }
    return t;
  }

  // Reads one line, plain text or object, and applies the rule's fault to it. The two fault flags
  // come from ReadRule and are passed for "reply" lines alone.
  OutgoingLine ReadLine(const json& item, const std::string& where, const Scope& scope, bool overlongFault,
                    bool noTerminatorFault) {
    OutgoingLine line;
    std::string text;
    if (item.is_string()) {
      text = Bytes(item.get<std::string>());
    } else if (item.is_object()) {
      AllowKeys(item, where, {"line", "delayMs", "terminator", "repeat"});
      if (!item.contains("line")) Fail(where, "has no \"line\"");
      text = Text(item["line"], where + " \"line\"");
      if (item.contains("delayMs")) line.delayMs = Integer(item["delayMs"], where + " \"delayMs\"", 0, kDelayMaxMs);
      if (item.contains("terminator")) line.terminator = Boolean(item["terminator"], where + " \"terminator\"");
      if (item.contains("repeat")) {
        Scope outer = scope;
        // The count is needed before the first repetition starts, so {i} has no value in it,
        // whatever the surrounding scope allowed.
        outer.index = false;
        line.repeat = ReadTemplate(ValueText(item["repeat"], where + " \"repeat\""), where + " \"repeat\"", outer);
        const std::string count = line.repeat->source;
        // A literal count is checked now. The tests run left to right: at most four characters,
        // all of them digits, so std::stoll is reached with a small number and cannot throw.
        // "1000" passes, "1001" fails on its value, "10000" on its length, and 2.5 on its point.
        if (!line.repeat->HasPlaceholders() &&
            (count.empty() || count.size() > 4 || count.find_first_not_of("0123456789") != std::string::npos ||
             std::stoll(count) > kRepeatMax)) {
          Fail(where + " \"repeat\"", "must be a whole number from 0 to " + std::to_string(kRepeatMax) + " (or a template)");
        }
      }
    } else {
      Fail(where, "a line is a text or an object with \"line\"");
    }
    Scope inner = scope;
    // {i} is known exactly when this line repeats.
    inner.index = line.repeat.has_value();
    line.text = ReadTemplate(text, where, inner);
    line.overlong = overlongFault;
    // Comes after the object's own "terminator" has been read, so the fault wins even over
    // "terminator": true.
    if (noTerminatorFault) line.terminator = false;
    // The limits below use the literal length, because what a placeholder becomes is known only
    // when the line is rendered. A line that passes here can still grow longer through its
    // placeholders.
    const std::size_t literal = line.text.LiteralLength();
    if (line.overlong) {
      // The fixed text alone has to be too long. Placeholders do not count towards it, so the line
      // is overlong whatever they render to.
      if (literal <= kLineTextMax) {
        Fail(where, "an \"overlong\" line needs more than " + std::to_string(kLineTextMax) + " characters");
      }
      // The 1 is the carriage return, which must fit in kOverlongLineMax together with the text.
      if (literal + 1 > static_cast<std::size_t>(kOverlongLineMax)) {
        Fail(where, "an \"overlong\" line takes at most " + std::to_string(kOverlongLineMax - 1) + " characters");
      }
    } else if (literal > (line.terminator ? kLineTextMax : kLineTextMax + 1)) {
      Fail(where, Quoted(text) + " " + TooLong(literal, line.terminator));
    }
    return line;
  }

  // A line list: one text, a list of texts and line objects, or null/[] (none).
  std::vector<OutgoingLine> ReadLines(const json& value, const std::string& where, const Scope& scope,
                                  bool overlongFault = false, bool noTerminatorFault = false) {
    std::vector<OutgoingLine> lines;
    // Null means no lines for the whole value alone. A null inside a list reaches ReadLine and is
    // refused there, as it is neither a text nor an object.
    if (value.is_null()) return lines;
    if (value.is_array()) {
      for (std::size_t i = 0; i < value.size(); ++i) {
        const std::string at = where + "[" + std::to_string(i) + "]";
        lines.push_back(ReadLine(value[i], at, scope, overlongFault, noTerminatorFault));
      }
    } else {
      lines.push_back(ReadLine(value, where, scope, overlongFault, noTerminatorFault));
    }
    return lines;
  }

  // Finds what a "set" name changes. Card values come first, as in ReadTemplate, so a name means
  // the same thing on both sides of a change. Card values without a case below can be rendered but
  // not set.
  Target ReadTarget(const std::string& name, const std::string& where) {
    Target t;
    Placeholder card;
    if (CardValueByName(name, card)) {
      switch (card.card) {
        case CardValue::DigitalInputs: t.kind = Target::Kind::DigitalInputs; break;
        case CardValue::Channel: t.kind = Target::Kind::Channel; break;
        case CardValue::Status: t.kind = Target::Kind::Status; break;
        case CardValue::Counter: t.kind = Target::Kind::Counter; break;
        default: Fail(where, Quoted(name) + " is read-only");
      }
      t.index = card.index;
      return t;
    }
    const auto it = stateIndex_.find(name);
    if (it == stateIndex_.end()) Fail(where, "unknown state name " + Quoted(name));
    t.kind = Target::Kind::State;
    t.index = it->second;
    return t;
  }

  // A change whose value has no placeholder is checked now: it could never work.
  void CheckLiteralChange(const Change& change, const std::string& where) {
    // A value with placeholders depends on the command, so it has to wait until the rule is
    // applied. DeviceEngine::ApplyChanges then takes the rule's changes together or not at all.
    if (change.value.HasPlaceholders()) return;
    const std::string text = change.value.source;
    std::string why, canonical;
    std::uint32_t word = 0;
    bool ok = true;
    // Each kind is held to the limit its card value has elsewhere in the file: 16 bits for inputs,
    // channels and status, 24 bits for counters. "loopback" is accepted for the inputs, as in
    // "digitalInputs". When adding a kind, add it here too, since `ok` starts as true.
    switch (change.target.kind) {
      case Target::Kind::State: ok = NormaliseValue(model_.state[change.target.index], text, canonical, why); break;
      case Target::Kind::DigitalInputs: ok = text == "loopback" || ParseCardWord(text, 0xFFFF, word, why); break;
      case Target::Kind::Channel:
      case Target::Kind::Status: ok = ParseCardWord(text, 0xFFFF, word, why); break;
      case Target::Kind::Counter: ok = ParseCardWord(text, 0xFFFFFF, word, why); break;
    }
    if (!ok) Fail(where, "the value " + Quoted(text) + " " + why);
  }

  Rule ReadRule(const json& item, std::size_t n) {
    std::string where = "rules[" + std::to_string(n) + "]";
    if (!item.is_object()) Fail(where, "a rule is an object with \"match\" or \"regex\"");
    Rule rule;
    // Equal means both keys are there or neither is; both cases are refused. From here on
    // `isRegex` alone tells which one was given.
    if (item.contains("match") == item.contains("regex")) Fail(where, "a rule has one of \"match\" and \"regex\"");
    rule.isRegex = item.contains("regex");
    rule.label = Text(item[rule.isRegex ? "regex" : "match"], where);
    // A long pattern is named by its start.
    where += " (" + Quoted(rule.label.size() > 40 ? rule.label.substr(0, 40) + "..." : rule.label) + ")";
    AllowKeys(item, where, {"match", "regex", "groups", "set", "reply", "unasked", "error", "uses", "reset", "fault"});
    Scope scope;
    scope.state = &stateIndex_;
    if (rule.isRegex) {
      std::string why;
      if (!CompileRegex(rule.label, rule.pattern, why)) Fail(where, "bad regular expression: " + why);
      // The sum runs over the patterns read so far, so the pattern that crosses the bound is the
      // one named. A pattern of 200 instructions and 3 groups adds 200 * 13 = 2600, and 269 of
      // those fit in the bound.
      regexWork_ += rule.pattern.code.size() * (10 + static_cast<std::size_t>(rule.pattern.groupCount));
      if (regexWork_ > kRegexWorkMax) {
        Fail(where, "the file's patterns together are too large to match in bounded time: their instructions times "
                    "(10 + their groups) come to " + std::to_string(regexWork_) + ", at most " +
                    std::to_string(kRegexWorkMax) + " (fewer or smaller patterns)");
      }
      scope.groupCount = rule.pattern.groupCount;
    } else {
      rule.exact = rule.label;
    }
    if (item.contains("groups")) {
      const json& groups = item["groups"];
      if (!groups.is_array()) Fail(where, "\"groups\" must be a list of names");
      // An exact "match" has a groupCount of 0, so naming even one group there is an error. Naming
      // fewer groups than the pattern has is allowed.
      if (static_cast<int>(groups.size()) > scope.groupCount) {
        Fail(where, "\"groups\" names " + std::to_string(groups.size()) + " group(s), the pattern has " +
                        std::to_string(scope.groupCount));
      }
      for (const json& g : groups) scope.groupNames.push_back(Text(g, where + " \"groups\""));
    }
    // Groups the pattern names itself, (?<name>...), are known by that name too.
    scope.groupNames.resize(static_cast<std::size_t>(scope.groupCount));
    for (std::size_t g = 0; g < rule.pattern.groupNames.size(); ++g) {
      const std::string& own = rule.pattern.groupNames[g];
      if (own.empty()) continue;
      // Naming a group in both places is fine when the names agree.
      if (!scope.groupNames[g].empty() && scope.groupNames[g] != own) {
        Fail(where, "group " + std::to_string(g + 1) + " is named " + Quoted(own) + " in the pattern and " +
                        Quoted(scope.groupNames[g]) + " in \"groups\"");
      }
      scope.groupNames[g] = own;
    }
    for (std::size_t g = 0; g < scope.groupNames.size(); ++g) {
      const std::string& name = scope.groupNames[g];
      if (name.empty()) continue;
      Placeholder ignored;
      bool repeated = false;
      // Looks back at earlier groups only, so of two equal names the second is the one reported.
      for (std::size_t k = 0; k < g; ++k) repeated = repeated || scope.groupNames[k] == name;
      if (!IsIdentifier(name) || name == "i" || CardValueByName(name, ignored) || stateIndex_.count(name) != 0 ||
          repeated) {
        Fail(where, "the group name " + Quoted(name) + " is not a free name");
      }
    }
    std::string fault;
    if (item.contains("fault")) {
      fault = Text(item["fault"], where + " \"fault\"");
      if (fault != "no-answer" && fault != "no-terminator" && fault != "overlong") {
        Fail(where, "unknown fault " + Quoted(fault) + " (known: no-answer, no-terminator, overlong)");
      }
    }
    if (item.contains("set")) {
      const json& set = item["set"];
      if (!set.is_object()) Fail(where, "\"set\" must be an object of names and values");
      // Sorted by name like other JSON objects, so the changes are stored in name order, whatever
      // order the file has.
      for (const auto& change : set.items()) {
        const std::string at = where + " \"set\"";
        Change c;
        c.target = ReadTarget(change.key(), at);
        c.value = ReadTemplate(ValueText(change.value(), at), at, scope);
        CheckLiteralChange(c, at);
        rule.changes.push_back(std::move(c));
      }
    }
    if (fault == "no-answer") {
      // Refused even when the list is empty or null, as the key itself contradicts the fault. An
      // "error" list is still accepted with it.
      if (item.contains("reply") || item.contains("unasked")) Fail(where, "a rule that is never answered has no reply");
    } else {
      const bool overlong = fault == "overlong", noEnd = fault == "no-terminator";
      if (item.contains("reply")) rule.reply = ReadLines(item["reply"], where + " \"reply\"", scope, overlong, noEnd);
      // The rule's fault is left out here, and for "error" below: those lines are read as ordinary
      // ones and must keep within the mailbox.
      if (item.contains("unasked")) rule.unasked = ReadLines(item["unasked"], where + " \"unasked\"", scope);
    }
    if (item.contains("error")) {
      // Kept apart from the list because "error": [] gives no lines either. This flag tells an
      // empty error answer from a rule that has none.
      rule.hasError = true;
      rule.error = ReadLines(item["error"], where + " \"error\"", scope);
    }
    if (item.contains("uses")) rule.uses = Integer(item["uses"], where + " \"uses\"", 1, 1000000);
    if (item.contains("reset")) rule.reset = Boolean(item["reset"], where + " \"reset\"");
    return rule;
  }

  TimedLine ReadTimer(const json& item, const std::string& where, const Scope& scope) {
    if (!item.is_object()) Fail(where, "must be an object with \"line\"");
    AllowKeys(item, where, {"line", "afterMs", "everyMs", "while", "terminator"});
    TimedLine timer;
    // Builds a line object so that ReadLine's checks apply to timers too. A missing "line" becomes
    // null, which ReadLine refuses because it is not a text. "delayMs" and "repeat" were already
    // refused by the key check above.
    json line = json::object();
    line["line"] = item.contains("line") ? item["line"] : json();
    if (item.contains("terminator")) line["terminator"] = item["terminator"];
    timer.line = ReadLine(line, where, scope, false, false);
    if (item.contains("afterMs")) timer.afterMs = Integer(item["afterMs"], where + " \"afterMs\"", 0, kDelayMaxMs);
    if (item.contains("everyMs")) {
      timer.everyMs = Integer(item["everyMs"], where + " \"everyMs\"", kTimerPeriodMinMs, kDelayMaxMs);
    }
    // Negative stands for "not given": a value read above is at least 0 for "afterMs" and at least
    // kTimerPeriodMinMs for "everyMs". This relies on a new TimedLine starting with both below
    // zero.
    if (timer.afterMs < 0 && timer.everyMs < 0) Fail(where, "needs \"afterMs\", \"everyMs\" or both");
    if (item.contains("while")) {
      const std::string name = Text(item["while"], where + " \"while\"");
      // Only state values can control a timer, not card values. What is kept is the index into
      // model_.state.
      const auto it = stateIndex_.find(name);
      if (it == stateIndex_.end()) Fail(where, "\"while\": unknown state name " + Quoted(name));
      timer.whileState = it->second;
    }
    return timer;
  }

  DeviceModel& model_;
  std::map<std::string, int> stateIndex_;
  std::size_t regexWork_ = 0;  // what the patterns read so far cost (see kRegexWorkMax)
};

// Line and column (from 1) of a byte offset into text.
void Position(const std::string& text, std::size_t byte, std::size_t& line, std::size_t& column) {
  line = 1;
  column = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
}

// Follows the JSON parser through the file (its callback sees every key,
// value and container as it is read) to know where it is: refuses a key
// given twice in one object and nesting beyond kNestingMax, and names the
// place of a number too large to read. Throws Problem.
class ParseWatch {
public:
  bool operator()(int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        // The library reports the outermost container with depth 0, so depths 0 to 63 pass and the
        // 65th level is refused, before a frame is made for it.
        if (depth >= kNestingMax) {
          Fail(Where(), "objects and lists nested more than " + std::to_string(kNestingMax) + " deep");
        }
        frames_.push_back(Frame{event == json::parse_event_t::array_start, 0, std::string(), {}});
        break;
      case json::parse_event_t::key: {
        Frame& top = frames_.back();
        top.key = parsed.get<std::string>();
        // The parsed object would hold one entry per key and hide the repetition, so it has to be
        // caught during parsing. The key is stored first, so that Where() names it.
        if (!top.keys.insert(top.key).second) Fail(Where(), "given twice (each key once in an object)");
        break;
      }
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        // The closed container's frame goes first, so that Next() counts the container as a
        // finished element of the list around it.
        frames_.pop_back();
        Next();
        break;
      case json::parse_event_t::value: Next(); break;
    }
    // True tells the parser to keep the value; false would leave it out of the result.
    return true;
  }

  // The place being read: rules[2] "reply"[0] "line".
  std::string Where() const {
    std::string where;
    for (const Frame& f : frames_) {
      if (f.array) {
        where += "[" + std::to_string(f.index) + "]";
      } else if (!f.key.empty() || !f.keys.empty()) {
        where += where.empty() ? f.key : " " + Quoted(f.key);
      }
    }
    // Before the first key or list is opened there is no place to name, so the message speaks of
    // the file as a whole.
    return where.empty() ? "the file" : where;
  }

private:
  // One open object or list. frames_ holds them from the outermost to the innermost, and Where()
  // walks them in that order.
  struct Frame {
    bool array;
    std::size_t index;      // array: the element being read
    std::string key;        // object: the key being read
    std::set<std::string> keys;
  };
  void Next() {
    // Called after a finished value. Inside an object nothing moves on, since the next key event
    // sets the place; at the top level there is no frame at all.
    if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
  }
  std::vector<Frame> frames_;
};

// nlohmann's message without its own prefix and position.
std::string SyntaxMessage(const std::string& what) {
  const std::size_t at = what.find(": ", what.find("parse error"));
  return at == std::string::npos ? what : what.substr(at + 2);
}

}  // namespace

// Runs in two steps: the JSON is parsed with ParseWatch looking on, then Reader checks the result
// and builds the model. On failure it returns null with one line in `error`; on success `error` is
// left untouched, so callers should go by the pointer.
std::shared_ptr<const DeviceModel> ParseDevice(const std::string& text, const std::string& source, std::string& error) {
  json root;
  ParseWatch watch;
  try {
    // The lambda holds `watch` by reference because the library takes the callback by value. Its
    // frames are thus still here when parsing throws, and the too-large-number case below can ask
    // where the parser stood.
    root = json::parse(
        text, [&watch](int depth, json::parse_event_t event, json& parsed) { return watch(depth, event, parsed); },
        true, /*ignore_comments=*/true);
  } catch (const Problem& p) {
    error = source + ": " + p.where + ": " + p.what;
    return nullptr;
  } catch (const json::out_of_range& e) {  // a number too large for a double
    const std::string what = e.what();
    const std::size_t quote = what.find('\'');
    // The library quotes the number in its message, so the text between the first and the last
    // quote mark is the number as written in the file.
    const std::string token = quote == std::string::npos ? "" : what.substr(quote + 1, what.rfind('\'') - quote - 1);
    error = source + ": " + watch.Where() + ": the number " + token + " is too large (at most about 1.8e308)";
    return nullptr;
  } catch (const json::parse_error& e) {
    // byte is one past the character that failed (1-based).
    std::size_t line = 0, column = 0;
    Position(text, e.byte > 0 ? e.byte - 1 : 0, line, column);
    error = source + ": line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
            SyntaxMessage(e.what());
    return nullptr;
  }
  // Returned as a pointer to const once it is complete, so it can be shared without being changed.
  // When Reader throws, this pointer is the only owner and the unfinished model goes with it.
  auto model = std::make_shared<DeviceModel>();
  model->source = source;
  try {
    Reader(*model).Read(root);
  } catch (const Problem& p) {
    error = source + ": " + p.where + ": " + p.what;
    return nullptr;
  } catch (const std::exception& e) {
    error = source + ": " + e.what();
    return nullptr;
  }
  return model;
}

std::shared_ptr<const DeviceModel> LoadDeviceFile(const std::string& path, std::string& error) {
  // Checked before the file is opened, and the message quotes only the first 40 characters to stay
  // readable.
  if (path.size() > kPathMax) {
    error = path.substr(0, 40) + "...: a device file path of " + std::to_string(path.size()) +
            " characters is too long (at most " + std::to_string(kPathMax) + ")";
    return nullptr;
  }
  // Binary keeps line ends as they are, so the byte offsets in parse errors match the file.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read (no such file, or no access)";
    return nullptr;
  }
  std::string text;
  char buffer[4096];
  // The last, shorter block makes read() fail but still leaves its bytes in gcount(), and the
  // second test saves them. A file of 5000 bytes gives 4096, then 904 with a failed read, then 0,
  // which ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Tested after each block, so a huge file is given up at most one buffer past the limit
    // instead of being read whole. Exactly kFileMaxBytes is still accepted.
    if (text.size() > kFileMaxBytes) {
      error = path + ": larger than " + std::to_string(kFileMaxBytes) + " bytes, too large for a device file";
      return nullptr;
    }
  }
  return ParseDevice(text, path, error);
}

// The built-in text takes the same path as a file from disk, so it must pass the same checks, and
// a mistake in it shows up as an ordinary error line.
std::shared_ptr<const DeviceModel> BuiltinDevice(std::string& error) {
  return ParseDevice(BuiltinDeviceText(), "built-in device", error);
}

}  // namespace drvxsim
