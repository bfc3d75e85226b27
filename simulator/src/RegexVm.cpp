// RegexVm: the Pike VM (see RegexVm.h). A thread list holds each program
// position once, in priority order, with its capture slots; the epsilon
// closure (splits, jumps, saves, assertions) is followed with an explicit
// stack whose depth is bounded by the program's size.
#include "RegexVm.h"

#include <cstddef>

namespace drvxsim {

namespace {

bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

class ThreadList {
public:
  ThreadList(std::size_t programSize, std::size_t slots)
      : slots_(slots), seen_(programSize, 0), order_(), caps_(programSize * slots) {
    order_.reserve(programSize);
  }
  void Clear(unsigned generation) {
    generation_ = generation;
    order_.clear();
  }
  // True the first time `pc` is reached in this generation.
  bool Visit(int pc) {
    unsigned& mark = seen_[static_cast<std::size_t>(pc)];
    if (mark == generation_) return false;
    mark = generation_;
    return true;
  }
  void Keep(int pc, const std::vector<int>& caps) {
    order_.push_back(pc);
    for (std::size_t k = 0; k < slots_; ++k) caps_[static_cast<std::size_t>(pc) * slots_ + k] = caps[k];
  }
  const std::vector<int>& Order() const { return order_; }
  const int* Caps(int pc) const { return caps_.data() + static_cast<std::size_t>(pc) * slots_; }

private:
  std::size_t slots_;
  std::vector<unsigned> seen_;  // generation in which each pc was reached
  std::vector<int> order_;      // threads (pcs that consume or match), by priority
  std::vector<int> caps_;       // slots per pc
  unsigned generation_ = 0;
};

class Machine {
public:
  Machine(const RegexProgram& program, const std::string& text)
      : program_(program),
        text_(text),
        slots_(static_cast<std::size_t>(2 * program.groupCount)),
        lists_{ThreadList(program.code.size(), slots_), ThreadList(program.code.size(), slots_)},
        caps_(slots_, -1) {}

  bool Run(std::vector<std::string>& groups) {
    unsigned generation = 1;
    ThreadList* current = &lists_[0];
    ThreadList* next = &lists_[1];
    current->Clear(generation);
    Follow(*current, 0, caps_, 0);
    for (std::size_t pos = 0;; ++pos) {
      next->Clear(++generation);
      for (const int pc : current->Order()) {
        const RegexInst& inst = program_.code[static_cast<std::size_t>(pc)];
        const int* caps = current->Caps(pc);
        if (inst.op == RegexInst::Op::Match) {
          if (pos != text_.size()) continue;  // the whole command or nothing
          groups.assign(static_cast<std::size_t>(program_.groupCount) + 1, std::string());
          groups[0] = text_;
          for (int g = 0; g < program_.groupCount; ++g) {
            const int from = caps[2 * g], to = caps[2 * g + 1];
            if (from >= 0 && to >= from) groups[static_cast<std::size_t>(g) + 1] = text_.substr(from, to - from);
          }
          return true;  // the first in priority order wins
        }
        if (pos < text_.size() && Consumes(inst, static_cast<unsigned char>(text_[pos]))) {
          caps_.assign(caps, caps + slots_);
          Follow(*next, pc + 1, caps_, pos + 1);
        }
      }
      if (pos >= text_.size() || next->Order().empty()) return false;
      std::swap(current, next);
    }
  }

private:
  bool Consumes(const RegexInst& inst, unsigned char c) const {
    switch (inst.op) {
      case RegexInst::Op::Byte: return c == inst.arg;
      case RegexInst::Op::Any: return c != '\n' && c != '\r';
      case RegexInst::Op::Class: return program_.classes[static_cast<std::size_t>(inst.arg)][c];
      default: return false;
    }
  }

  bool WordEdgeAt(std::size_t pos) const {
    const bool before = pos > 0 && IsWordByte(static_cast<unsigned char>(text_[pos - 1]));
    const bool after = pos < text_.size() && IsWordByte(static_cast<unsigned char>(text_[pos]));
    return before != after;
  }

  // Adds the threads reachable from `start` without consuming a byte, in
  // priority order. `caps` is changed while following and restored after.
  void Follow(ThreadList& list, int start, std::vector<int>& caps, std::size_t pos) {
    stack_.clear();
    stack_.push_back(Frame{start, 0, 0});
    while (!stack_.empty()) {
      const Frame f = stack_.back();
      stack_.pop_back();
      if (f.pc < 0) {
        caps[static_cast<std::size_t>(f.slot)] = f.old;
        continue;
      }
      if (!list.Visit(f.pc)) continue;
      const RegexInst& inst = program_.code[static_cast<std::size_t>(f.pc)];
      switch (inst.op) {
        case RegexInst::Op::Jump: stack_.push_back(Frame{inst.arg, 0, 0}); break;
        case RegexInst::Op::Split:
          stack_.push_back(Frame{inst.arg2, 0, 0});  // lower priority: followed second
          stack_.push_back(Frame{inst.arg, 0, 0});
          break;
        case RegexInst::Op::Save:
          stack_.push_back(Frame{-1, inst.arg, caps[static_cast<std::size_t>(inst.arg)]});
          caps[static_cast<std::size_t>(inst.arg)] = static_cast<int>(pos);
          stack_.push_back(Frame{f.pc + 1, 0, 0});
          break;
        case RegexInst::Op::AssertBegin:
          if (pos == 0) stack_.push_back(Frame{f.pc + 1, 0, 0});
          break;
        case RegexInst::Op::AssertEnd:
          if (pos == text_.size()) stack_.push_back(Frame{f.pc + 1, 0, 0});
          break;
        case RegexInst::Op::WordEdge:
        case RegexInst::Op::NotWordEdge:
          if (WordEdgeAt(pos) == (inst.op == RegexInst::Op::WordEdge)) stack_.push_back(Frame{f.pc + 1, 0, 0});
          break;
        default: list.Keep(f.pc, caps); break;  // Byte, Any, Class, Match
      }
    }
  }

  struct Frame {
    int pc;  // >= 0: follow from here; -1: put caps[slot] back to old
    int slot, old;
  };
  const RegexProgram& program_;
  const std::string& text_;
  std::size_t slots_;
  ThreadList lists_[2];
  std::vector<int> caps_;
  std::vector<Frame> stack_;
};

}  // namespace

bool RegexFullMatch(const RegexProgram& program, const std::string& text, std::vector<std::string>& groups) {
  if (program.code.empty()) return false;
  return Machine(program, text).Run(groups);
}

}  // namespace drvxsim
