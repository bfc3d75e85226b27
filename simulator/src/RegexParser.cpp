// RegexParser: pattern -> syntax tree -> program (see RegexParser.h). The
// tree lives in one vector (nodes refer to each other by index), so neither
// building nor freeing it recurses deeper than the pattern's nesting, which
// is checked before each descent.
#include "RegexParser.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace drvxsim {

namespace {

// One node of the tree. The children are indexes into Parser::nodes_, and the meaning of value
// depends on the kind.
struct Node {
  enum class Kind { Empty, Byte, Any, Class, Assert, Group, Concat, Alt, Repeat } kind = Kind::Empty;
  int value = 0;                // Byte: the byte; Class: class index; Assert: the op; Group: capture (-1 none)
  int min = 0, max = 0;         // Repeat: counts (max -1: no limit)
  bool greedy = true;           // Repeat
  std::vector<int> children;    // Group, Repeat: one; Concat, Alt: any
};

// Thrown by Parser::Fail and turned into the error text by CompileRegex, so that the nested parse
// functions need no error returns.
struct Failure {
  std::string what;
};

// Recursive descent over the pattern, then a size check, then code generation. An object serves
// for one Parse call: the tree, group count and names are not reset, and classes_ is moved out.
class Parser {
public:
  explicit Parser(const std::string& pattern) : p_(pattern) {}

  // All checks come before the first write to out, so a pattern that is refused leaves the
  // caller's program as it was.
  void Parse(RegexProgram& out) {
    const int root = ParseAlternation(0);
    if (at_ < p_.size()) Fail("a \")\" that closes no group", at_);  // the only way ParseAlternation stops early
    // References are checked only once the whole pattern is read, because the group may come
    // later, as in "\k<a>(?<a>x)". Either way the pattern is refused; the lookup only chooses the
    // message.
    for (const auto& ref : references_) {
      bool known = false;
      for (const std::string& name : names_) known = known || name == ref.first;
      if (!known) Fail("\\k<" + ref.first + "> names no group", ref.second);
      Fail("\\k<" + ref.first + "> is a backreference, which is not supported (it cannot be matched in bounded time)",
           ref.second);
    }
    // This must come before Emit, which writes out every copy of a counted repeat and has no limit
    // of its own.
    if (Size(root) > kRegexProgramMax) {
      Fail("the pattern is too large: its program would exceed " + std::to_string(kRegexProgramMax) +
           " instructions (fewer or smaller counted repeats)");
    }
    out = RegexProgram{};
    out.groupCount = groups_;
    out.groupNames = names_;
    out.classes = std::move(classes_);
    code_ = &out.code;
    Emit(root);
    code_->push_back(RegexInst{RegexInst::Op::Match, 0, 0});
  }

private:
  [[noreturn]] void Fail(const std::string& what, std::size_t at) const {
    // at is a zero-based index and the message counts from 1: for "a)" the index 1 is reported as
    // character 2.
    throw Failure{what + " at character " + std::to_string(at + 1)};
  }
  [[noreturn]] void Fail(const std::string& what) const { throw Failure{what}; }

  bool More() const { return at_ < p_.size(); }
  char Peek() const { return p_[at_]; }

  // Adding may move the whole vector, so the parse functions build a node locally and keep only
  // its index, never a reference held across this call.
  int Add(Node node) {
    nodes_.push_back(std::move(node));
    return static_cast<int>(nodes_.size()) - 1;
  }

  // Reads branches until the end or a ")", which is left for the caller to judge. A single branch
  // is returned as it is, without an Alt node around it.
  int ParseAlternation(int depth) {
    Node alt;
    alt.kind = Node::Kind::Alt;
    alt.children.push_back(ParseSequence(depth));
    while (More() && Peek() == '|') {
      ++at_;
      alt.children.push_back(ParseSequence(depth));
    }
    if (alt.children.size() == 1) return alt.children.front();
    return Add(std::move(alt));
  }

  // An empty sequence becomes a Concat without children, which compiles to nothing; that is how
  // "a|" matches either "a" or the empty string.
  int ParseSequence(int depth) {
    Node seq;
    seq.kind = Node::Kind::Concat;
    while (More() && Peek() != '|' && Peek() != ')') seq.children.push_back(ParseRepeat(depth));
    if (seq.children.size() == 1) return seq.children.front();
    return Add(std::move(seq));
  }

  // A whole number at at_ (digits only), at most kRegexCountMax.
  bool Count(int& value) {
    const std::size_t start = at_;
    long long v = 0;
    while (More() && std::isdigit(static_cast<unsigned char>(Peek()))) {
      v = v * 10 + (Peek() - '0');
      // Checked after every digit, so that a long run of digits stops here before v can overflow.
      if (v > kRegexCountMax) Fail("a count above " + std::to_string(kRegexCountMax), start);
      ++at_;
    }
    value = static_cast<int>(v);
    // False when there was no digit at all; value is then 0 and must not be taken for a count.
    return at_ > start;
  }

  // Reads one atom and its quantifier. The loop goes round again only to catch a second
  // quantifier: in "a**" the second pass finds a Repeat node and fails, while "(a*)*" passes
  // because the atom is a Group.
  int ParseRepeat(int depth) {
    const std::size_t atomAt = at_;
    int atom = ParseAtom(depth);
    while (More()) {
      const std::size_t quantAt = at_;
      // These are the bounds of "*"; "+" changes only the minimum and "?" only the maximum.
      int min = 0, max = -1;
      const char c = Peek();
      if (c == '*') {
        ++at_;
      } else if (c == '+') {
        min = 1;
        ++at_;
      } else if (c == '?') {
        max = 1;
        ++at_;
      } else if (c == '{') {
        ++at_;
        if (!Count(min)) Fail("\"{\" must begin a count such as {2} or {1,3} (write \\{ for the brace)", quantAt);
        // "{3}" gives 3 and 3, "{3,}" gives 3 and -1 (no limit), "{3,5}" gives 3 and 5.
        max = min;
        if (More() && Peek() == ',') {
          ++at_;
          max = -1;
          if (More() && Peek() != '}' && !Count(max)) Fail("a bad count", quantAt);
        }
        if (!More() || Peek() != '}') Fail("an unclosed count \"{\"", quantAt);
        ++at_;
        if (max >= 0 && max < min) Fail("a count whose maximum is below its minimum", quantAt);
      } else {
        break;
      }
      const Node::Kind kind = nodes_[static_cast<std::size_t>(atom)].kind;
      if (kind == Node::Kind::Assert || kind == Node::Kind::Repeat) {
        Fail(kind == Node::Kind::Repeat ? "a repeat of a repeat (put the inner one in a group)" : "nothing to repeat",
             kind == Node::Kind::Repeat ? quantAt : atomAt);
      }
      Node repeat;
      repeat.kind = Node::Kind::Repeat;
      repeat.min = min;
      repeat.max = max;
      // A "?" right after a quantifier makes it lazy. It is consumed here, so the next round does
      // not see it as a second quantifier.
      if (More() && Peek() == '?') {
        repeat.greedy = false;
        ++at_;
      }
      repeat.children.push_back(atom);
      atom = Add(std::move(repeat));
    }
    return atom;
  }

  int ByteNode(unsigned char c) {
    Node n;
    n.kind = Node::Kind::Byte;
    n.value = c;
    return Add(std::move(n));
  }

  // The node keeps the index of its set in classes_, which becomes the program's classes table
  // unchanged, so Emit can copy the index as it is.
  int ClassNode(const std::bitset<256>& set) {
    classes_.push_back(set);
    Node n;
    n.kind = Node::Kind::Class;
    n.value = static_cast<int>(classes_.size()) - 1;
    return Add(std::move(n));
  }

  // Expects one of d, w, s in either case, as Escape passes it; an upper-case letter gives the
  // complement.
  static std::bitset<256> Named(char letter) {
    std::bitset<256> set;
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (int c = 0; c < 256; ++c) {
      // isalnum depends on the locale, so the 0x80 limit keeps accented letters out of \w whatever
      // the locale is.
      const bool in = lower == 'd'   ? (c >= '0' && c <= '9')
                      : lower == 'w' ? (std::isalnum(c) != 0 && c < 0x80) || c == '_'
                                     : c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0;
      set[static_cast<std::size_t>(c)] = in;
    }
    if (std::isupper(static_cast<unsigned char>(letter))) set.flip();
    return set;
  }

  int HexDigits(int count, std::size_t escapeAt) {
    int value = 0;
    for (int i = 0; i < count; ++i, ++at_) {
      if (!More() || !std::isxdigit(static_cast<unsigned char>(Peek()))) {
        Fail("\\" + std::string(1, count == 2 ? 'x' : 'u') + " needs " + std::to_string(count) + " hex digits",
             escapeAt);
      }
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(Peek())));
      value = value * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
    }
    if (value > 0xFF) Fail("a character above \\u00FF, which no command holds", escapeAt);
    return value;
  }

  // An escape after '\' (at_ on the letter). Sets `byte` (>= 0) or `set`.
  void Escape(bool inClass, int& byte, std::bitset<256>& set) {
    const std::size_t escapeAt = at_ - 1;
    if (!More()) Fail("a \"\\\" at the end", escapeAt);
    const char c = p_[at_++];
    // A byte still at -1 on return tells the caller that the escape named a class and that set
    // holds it.
    byte = -1;
    switch (c) {
      case 'd': case 'D': case 'w': case 'W': case 's': case 'S': set = Named(c); return;
      case 't': byte = '\t'; return;
      case 'n': byte = '\n'; return;
      case 'r': byte = '\r'; return;
      case 'f': byte = '\f'; return;
      case 'v': byte = '\v'; return;
      // There are no octal escapes: "\012" is the byte 0 followed by the characters "1" and "2".
      case '0': byte = 0; return;
      case 'x': byte = HexDigits(2, escapeAt); return;
      case 'u': byte = HexDigits(4, escapeAt); return;
      // Inside a class \b is a backspace. Outside, ParseAtom has already taken it as a word edge
      // and does not come here.
      case 'b':
        if (inClass) {
          byte = '\b';
          return;
        }
        break;
      case 'k': {
        if (inClass || !More() || Peek() != '<') break;
        const std::size_t close = p_.find('>', at_);
        if (close == std::string::npos) Fail("an unclosed \\k<", escapeAt);
        references_.emplace_back(p_.substr(at_ + 1, close - at_ - 1), escapeAt);
        at_ = close + 1;
        byte = 0;  // never used: a reference always fails the pattern (see Parse)
        return;
      }
      default: break;
    }
    // Tested before the general alphanumeric check, which would also refuse the digit but with a
    // less helpful message.
    if (c >= '1' && c <= '9') {
      Fail("\\" + std::string(1, c) + " is a backreference, which is not supported (it cannot be matched in bounded time)",
           escapeAt);
    }
    if (std::isalnum(static_cast<unsigned char>(c))) Fail("an unknown escape \\" + std::string(1, c), escapeAt);
    byte = static_cast<unsigned char>(c);  // \. \* \\ \/ \- ...: the character itself
  }

  // Called with at_ just past the "[". Each round adds a named class, a range or a single byte to
  // one set.
  int ParseClass() {
    const std::size_t open = at_ - 1;
    std::bitset<256> set;
    bool negated = false;
    if (More() && Peek() == '^') {
      negated = true;
      ++at_;
    }
    for (;;) {
      if (!More()) Fail("an unclosed \"[\"", open);
      if (Peek() == ']') break;  // "[]" matches nothing and "[^]" anything, as ECMAScript has it
      int lo = -1;
      std::bitset<256> named;
      if (Peek() == '\\') {
        ++at_;
        Escape(true, lo, named);
      } else {
        lo = static_cast<unsigned char>(p_[at_++]);
      }
      // A named class cannot start a range, so the "-" in "[\d-x]" is read in the next round as a
      // plain character.
      if (lo < 0) {
        set |= named;
        continue;
      }
      // A "-" directly before the closing "]" is a plain character: "[a-]" holds "a" and "-".
      if (More() && Peek() == '-' && at_ + 1 < p_.size() && p_[at_ + 1] != ']') {
        const std::size_t dash = at_++;
        int hi = -1;
        if (Peek() == '\\') {
          ++at_;
          Escape(true, hi, named);
          if (hi < 0) Fail("a range that ends in a class such as \\d", dash);
        } else {
          hi = static_cast<unsigned char>(p_[at_++]);
        }
        if (hi < lo) Fail("a range whose end is below its start", dash);
        // The counter is an int because a byte counter could never pass an end of 255.
        for (int b = lo; b <= hi; ++b) set[static_cast<std::size_t>(b)] = true;
        continue;
      }
      set[static_cast<std::size_t>(lo)] = true;
    }
    ++at_;  // ']'
    // Flipped only after every member is in, so "[^a-c]" holds all the other 253 bytes, line ends
    // included.
    if (negated) set.flip();
    return ClassNode(set);
  }

  int ParseGroup(int depth) {
    const std::size_t open = at_ - 1;
    // This also bounds the recursion of Size and Emit, which descend the same tree.
    if (depth + 1 > kRegexNestingMax) {
      Fail("groups nested more than " + std::to_string(kRegexNestingMax) + " deep", open);
    }
    Node group;
    group.kind = Node::Kind::Group;
    group.value = -1;
    if (More() && Peek() == '?') {
      ++at_;
      if (More() && Peek() == ':') {
        ++at_;
      } else if (More() && Peek() == '<' && at_ + 1 < p_.size() && p_[at_ + 1] != '=' && p_[at_ + 1] != '!') {
        const std::size_t close = p_.find('>', at_);
        if (close == std::string::npos) Fail("an unclosed group name \"(?<\"", open);
        const std::string name = p_.substr(at_ + 1, close - at_ - 1);
        bool valid = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
        for (const char ch : name) valid = valid && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_');
        if (!valid) Fail("a bad group name \"" + name + "\" (a letter or _, then letters, digits or _)", open);
        // Unnamed groups have an empty entry in names_; they cannot clash, since an empty name was
        // refused above.
        for (const std::string& known : names_) {
          if (known == name) Fail("a second group named \"" + name + "\"", open);
        }
        at_ = close + 1;
        // The number is taken before the body is parsed, so groups count from 0 by their opening
        // bracket: in "((a)b)" the outer one is 0 and the inner one 1.
        group.value = NewGroup(open);
        names_[static_cast<std::size_t>(group.value)] = name;
      } else {
        Fail("lookahead and lookbehind (?= (?! (?<= (?<! are not supported", open);
      }
    } else {
      group.value = NewGroup(open);
    }
    group.children.push_back(ParseAlternation(depth + 1));
    // ParseAlternation returns at a ")" or at the end of the pattern; only the first closes this
    // group.
    if (!More() || Peek() != ')') Fail("a \"(\" that is not closed", open);
    ++at_;
    return Add(std::move(group));
  }

  int NewGroup(std::size_t at) {
    if (groups_ >= kRegexGroupsMax) Fail("more than " + std::to_string(kRegexGroupsMax) + " groups", at);
    // names_ grows together with groups_, so a group's number is also the index of its name.
    names_.emplace_back();
    return groups_++;
  }

  // Needs at least one character left; ParseSequence makes sure of that and keeps "|" and ")" for
  // itself. A stray "]" or "}" is a plain byte.
  int ParseAtom(int depth) {
    const char c = p_[at_++];
    switch (c) {
      case '(': return ParseGroup(depth);
      case '[': return ParseClass();
      case '.': {
        Node n;
        n.kind = Node::Kind::Any;
        return Add(std::move(n));
      }
      case '^':
      case '$': {
        Node n;
        n.kind = Node::Kind::Assert;
        // The instruction's op is kept as an int in value, and Emit casts it back.
        n.value = static_cast<int>(c == '^' ? RegexInst::Op::AssertBegin : RegexInst::Op::AssertEnd);
        return Add(std::move(n));
      }
      case '*':
      case '+':
      case '?':
      case '{': Fail("nothing to repeat", at_ - 1);
      case '\\': {
        if (More() && (Peek() == 'b' || Peek() == 'B')) {
          Node n;
          n.kind = Node::Kind::Assert;
          n.value = static_cast<int>(Peek() == 'b' ? RegexInst::Op::WordEdge : RegexInst::Op::NotWordEdge);
          ++at_;
          return Add(std::move(n));
        }
        int byte = -1;
        std::bitset<256> set;
        Escape(false, byte, set);
        return byte >= 0 ? ByteNode(static_cast<unsigned char>(byte)) : ClassNode(set);
      }
      default: return ByteNode(static_cast<unsigned char>(c));
    }
  }

  // Instructions a node compiles to, saturated just above the limit.
  std::size_t Size(int index) const {
    const Node& n = nodes_[static_cast<std::size_t>(index)];
    // One above the limit is enough to tell that a pattern is too large. Clamping at each level
    // keeps nested counts from multiplying into an overflow.
    const std::size_t cap = kRegexProgramMax + 1;
    auto clamp = [cap](unsigned long long v) { return v > cap ? cap : static_cast<std::size_t>(v); };
    switch (n.kind) {
      case Node::Kind::Empty: return 0;
      case Node::Kind::Byte:
      case Node::Kind::Any:
      case Node::Kind::Class:
      case Node::Kind::Assert: return 1;
      case Node::Kind::Group: return clamp(Size(n.children[0]) + (n.value >= 0 ? 2 : 0));
      case Node::Kind::Concat:
      case Node::Kind::Alt: {
        // Every branch but the last adds a Split and a Jump: "a|b|c" costs 3 + 4 = 7. This sum has
        // to stay in step with what Emit writes.
        unsigned long long total = n.kind == Node::Kind::Alt ? 2 * (n.children.size() - 1) : 0;
        for (const int child : n.children) total = clamp(total + Size(child));
        return clamp(total);
      }
      case Node::Kind::Repeat: {
        // A copy costs at least one (though "(?:)" compiles to nothing), so
        // that repeats of nothing inside each other cannot take the
        // compiler through billions of empty copies.
        const unsigned long long s = std::max<std::size_t>(Size(n.children[0]), 1);
        // For a single byte, "a*" costs 1 + 2 = 3 (Split, byte, Jump) and "a{3,}" costs 3 + 1 = 4
        // (three bytes and a Split).
        if (n.max < 0) return clamp(n.min == 0 ? s + 2 : static_cast<unsigned long long>(n.min) * s + 1);
        // "a{2,4}" costs 2 + 2 * 2 = 6: two plain copies, then two that each have a Split before
        // them.
        return clamp(static_cast<unsigned long long>(n.min) * s + static_cast<unsigned long long>(n.max - n.min) * (s + 1));
      }
    }
    return cap;
  }

  // The index of the next instruction to be written, used as the target of jumps.
  int Here() const { return static_cast<int>(code_->size()); }
  // Returns the index of the new instruction, so that a target not yet known can be filled in
  // later; a pointer would not survive the growth of the vector.
  int Put(RegexInst::Op op, int arg = 0, int arg2 = 0) {
    code_->push_back(RegexInst{op, arg, arg2});
    return Here() - 1;
  }

  void Emit(int index) {
    const Node& n = nodes_[static_cast<std::size_t>(index)];
    switch (n.kind) {
      case Node::Kind::Empty: return;
      case Node::Kind::Byte: Put(RegexInst::Op::Byte, n.value); return;
      case Node::Kind::Any: Put(RegexInst::Op::Any); return;
      case Node::Kind::Class: Put(RegexInst::Op::Class, n.value); return;
      case Node::Kind::Assert: Put(static_cast<RegexInst::Op>(n.value)); return;
      case Node::Kind::Group:
        // Group g saves its start in slot 2g and its end in slot 2g + 1.
        if (n.value >= 0) Put(RegexInst::Op::Save, 2 * n.value);
        Emit(n.children[0]);
        if (n.value >= 0) Put(RegexInst::Op::Save, 2 * n.value + 1);
        return;
      case Node::Kind::Concat:
        for (const int child : n.children) Emit(child);
        return;
      // "a|b" becomes 0: Split 1, 3; 1: a; 2: Jump 4; 3: b. The first target of a Split is the
      // preferred one, so branches further left win.
      case Node::Kind::Alt: {
        std::vector<int> jumps;
        for (std::size_t k = 0; k < n.children.size(); ++k) {
          const bool last = k + 1 == n.children.size();
          const int split = last ? -1 : Put(RegexInst::Op::Split);
          if (!last) (*code_)[static_cast<std::size_t>(split)].arg = Here();
          Emit(n.children[k]);
          if (!last) {
            jumps.push_back(Put(RegexInst::Op::Jump));
            (*code_)[static_cast<std::size_t>(split)].arg2 = Here();
          }
        }
        // The end of the alternation is known only now, so all the jumps get their target
        // together.
        for (const int jump : jumps) (*code_)[static_cast<std::size_t>(jump)].arg = Here();
        return;
      }
      case Node::Kind::Repeat: EmitRepeat(n); return;
    }
  }

  // A split that prefers `taken` when greedy, else the other way.
  void SetSplit(int split, int taken, int other, bool greedy) {
    RegexInst& s = (*code_)[static_cast<std::size_t>(split)];
    s.arg = greedy ? taken : other;
    s.arg2 = greedy ? other : taken;
  }

  void EmitRepeat(const Node& n) {
    const int child = n.children[0];
    // With no upper limit the loop below writes the last required copy itself: "e{3,}" needs 2
    // copies here, "e{2,5}" needs 2 and "e*" none. Copies of a group write to the same slots, so a
    // later round overwrites the earlier one.
    const int copies = n.max < 0 && n.min > 0 ? n.min - 1 : n.min;
    for (int k = 0; k < copies; ++k) Emit(child);
    if (n.max < 0) {
      if (n.min > 0) {  // e+: once more, then back while it may
        // "a+" becomes 0: a; 1: Split 0, 2. The lazy "a+?" swaps the two targets.
        const int start = Here();
        Emit(child);
        const int split = Put(RegexInst::Op::Split);
        SetSplit(split, start, Here(), n.greedy);
      } else {  // e*
        // "a*" becomes 0: Split 1, 3; 1: a; 2: Jump 0. The test comes first, so that no round at
        // all is possible.
        const int split = Put(RegexInst::Op::Split);
        Emit(child);
        Put(RegexInst::Op::Jump, split);
        SetSplit(split, split + 1, Here(), n.greedy);
      }
      return;
    }
    // The optional copies nested, (e(e(e)?)?)?: a copy left out leaves out
    // the ones after it too, so that fewer rounds are tried in one way only
    // and a lazy count prefers each further round exactly as ECMAScript does.
    std::vector<int> splits;
    for (int k = n.min; k < n.max; ++k) {
      splits.push_back(Put(RegexInst::Op::Split));
      Emit(child);
    }
    // All the splits leave to the same end: "a{1,3}" becomes 0: a; 1: Split 2, 5; 2: a; 3: Split
    // 4, 5; 4: a.
    for (const int split : splits) SetSplit(split, split + 1, Here(), n.greedy);
  }

  // Only a reference, so the pattern must outlive the parser; CompileRegex uses the parser within
  // a single statement.
  const std::string& p_;
  // The next character to read; the parse functions all advance this one position.
  std::size_t at_ = 0;
  std::vector<Node> nodes_;
  std::vector<std::bitset<256>> classes_;
  int groups_ = 0;
  std::vector<std::string> names_;
  std::vector<std::pair<std::string, std::size_t>> references_;  // \k<name>, where
  // Points at the output's code once Parse has passed its checks; Here, Put and Emit must not run
  // before that.
  std::vector<RegexInst>* code_ = nullptr;
};

}  // namespace

// The length is checked before parsing, which bounds the work and the tree. error is written only
// when the result is false. Only Failure is caught here; other exceptions, such as running out of
// memory, go on to the caller.
bool CompileRegex(const std::string& pattern, RegexProgram& out, std::string& error) {
  if (pattern.size() > kRegexPatternMax) {
    error = "the pattern is " + std::to_string(pattern.size()) + " characters long, at most " +
            std::to_string(kRegexPatternMax);
    return false;
  }
  try {
    Parser(pattern).Parse(out);
    return true;
  } catch (const Failure& f) {
    error = f.what;
    return false;
  }
}

}  // namespace drvxsim
