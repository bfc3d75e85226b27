// InstructionDecode: what an x86 (32-bit) instruction that touches memory
// moves, told from its first bytes: how many bytes (mov, movzx/movsx, the
// ALU group, test, xchg, the string instructions), and for the plain byte
// moves which register or immediate byte goes in or out, so that the byte
// written or read can be taken from the instruction itself rather than
// from memory the card may change at any moment. Pure functions; no state.
#pragma once

#include <windows.h>

#include <cstdint>

namespace drvxsim {

struct DecodedAccess {
  int size = 0;               // 1, 2 or 4; 0 when not known
  bool storesKnown = false;   // a byte store whose byte is `stored`
  std::uint8_t stored = 0;
  int loadRegister = -1;          // a byte load into this register (0..7 as encoded), -1 if none
  bool loadByteRegister = false;  // that register is a byte register (AL..BH), else a 32-bit one
};

// `code` points at the instruction (at least 15 readable bytes); `context`
// holds the registers before it runs.
DecodedAccess DecodeAccess(const std::uint8_t* code, const CONTEXT& context) noexcept;

// The byte a load decoded as `access` has left in its register (`context`
// after the instruction ran); false when the load's destination is unknown.
bool LoadedByte(const DecodedAccess& access, const CONTEXT& context, std::uint8_t& value) noexcept;

}  // namespace drvxsim
