// OperandSize: how many bytes of memory an x86 instruction reads or writes,
// told from its first bytes, for the common data-moving and arithmetic
// instructions (mov, movzx/movsx, the ALU group, test, xchg, the string
// instructions). Pure function; no state, no threads.
#pragma once

#include <cstdint>

namespace drvxsim {

// `code` points at the instruction (at least 15 readable bytes). Returns 1,
// 2 or 4, or 0 when the instruction is not one of those known here.
int OperandSize(const std::uint8_t* code) noexcept;

}  // namespace drvxsim
