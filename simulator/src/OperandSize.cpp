// OperandSize: a small decoder of x86 (32-bit) memory operand sizes (see
// OperandSize.h).
#include "OperandSize.h"

namespace drvxsim {

namespace {

bool IsPrefix(std::uint8_t b) noexcept {
  switch (b) {
    case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:  // segments
    case 0x66: case 0x67: case 0xF0: case 0xF2: case 0xF3:
      return true;
    default:
      return false;
  }
}

}  // namespace

int OperandSize(const std::uint8_t* code) noexcept {
  bool operand16 = false;
  int i = 0;
  for (; i < 14 && IsPrefix(code[i]); ++i) {
    if (code[i] == 0x66) operand16 = true;
  }
  const int full = operand16 ? 2 : 4;
  const std::uint8_t op = code[i];
  if (op == 0x0F) {
    switch (code[i + 1]) {
      case 0xB6: case 0xBE: return 1;  // movzx / movsx from a byte
      case 0xB7: case 0xBF: return 2;  // movzx / movsx from a word
      default: return 0;
    }
  }
  if (op < 0x40 && (op & 7) < 4) return (op & 1) == 0 ? 1 : full;  // add, or, adc, sbb, and, sub, xor, cmp
  switch (op) {
    case 0x80: case 0x84: case 0x86: case 0x88: case 0x8A: case 0xA0: case 0xA2: case 0xA4: case 0xA6:
    case 0xAA: case 0xAC: case 0xAE: case 0xC0: case 0xC6: case 0xD0: case 0xD2: case 0xF6: case 0xFE:
      return 1;
    case 0x81: case 0x83: case 0x85: case 0x87: case 0x89: case 0x8B: case 0xA1: case 0xA3: case 0xA5:
    case 0xA7: case 0xAB: case 0xAD: case 0xAF: case 0xC1: case 0xC7: case 0xD1: case 0xD3: case 0xF7:
    case 0xFF:
      return full;
    default:
      return 0;
  }
}

}  // namespace drvxsim
