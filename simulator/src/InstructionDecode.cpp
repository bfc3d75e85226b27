// InstructionDecode: a small decoder of x86 (32-bit) memory accesses (see
// InstructionDecode.h).
#include "InstructionDecode.h"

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

int OperandSize(std::uint8_t op, std::uint8_t next, bool operand16) noexcept {
  const int full = operand16 ? 2 : 4;
  if (op == 0x0F) {
    switch (next) {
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

// Bytes of a ModRM operand (ModRM, SIB, displacement) in 32-bit addressing.
int ModRmLength(const std::uint8_t* modrm) noexcept {
  const int mod = *modrm >> 6;
  const int rm = *modrm & 7;
  int length = 1;
  if (mod != 3 && rm == 4) {
    ++length;  // SIB
    if (mod == 0 && (modrm[1] & 7) == 5) length += 4;
  }
  if (mod == 0 && rm == 5) length += 4;
  if (mod == 1) length += 1;
  if (mod == 2) length += 4;
  return length;
}

DWORD Register32(const CONTEXT& c, int index) noexcept {
  const DWORD registers[8] = {c.Eax, c.Ecx, c.Edx, c.Ebx, c.Esp, c.Ebp, c.Esi, c.Edi};
  return registers[index & 7];
}

// AL, CL, DL, BL, AH, CH, DH, BH.
std::uint8_t Register8(const CONTEXT& c, int index) noexcept {
  const DWORD full = Register32(c, index & 3);
  return static_cast<std::uint8_t>(index < 4 ? full : full >> 8);
}

}  // namespace

DecodedAccess DecodeAccess(const std::uint8_t* code, const CONTEXT& context) noexcept {
  DecodedAccess access;
  bool operand16 = false;
  bool address16 = false;
  int i = 0;
  for (; i < 14 && IsPrefix(code[i]); ++i) {
    if (code[i] == 0x66) operand16 = true;
    if (code[i] == 0x67) address16 = true;
  }
  const std::uint8_t op = code[i];
  access.size = OperandSize(op, code[i + 1], operand16);
  if (address16) return access;  // operands of 16-bit addressing are not decoded
  const std::uint8_t* modrm = code + i + 1;
  const int reg = (*modrm >> 3) & 7;
  switch (op) {
    case 0x88:  // mov r/m8, r8
      access.storesKnown = true;
      access.stored = Register8(context, reg);
      break;
    case 0xC6:  // mov r/m8, imm8
      if (reg == 0) {
        access.storesKnown = true;
        access.stored = modrm[ModRmLength(modrm)];
      }
      break;
    case 0x8A:  // mov r8, r/m8
      access.loadRegister = reg;
      access.loadByteRegister = true;
      break;
    case 0x0F:  // movzx / movsx r32, r/m8
      if (code[i + 1] == 0xB6 || code[i + 1] == 0xBE) access.loadRegister = (code[i + 2] >> 3) & 7;
      break;
    default:
      break;
  }
  return access;
}

bool LoadedByte(const DecodedAccess& access, const CONTEXT& context, std::uint8_t& value) noexcept {
  if (access.loadRegister < 0) return false;
  value = access.loadByteRegister ? Register8(context, access.loadRegister)
                                  : static_cast<std::uint8_t>(Register32(context, access.loadRegister));
  return true;
}

}  // namespace drvxsim
