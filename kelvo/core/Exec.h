// The instruction handlers: computing instructions (binary and BCD
// arithmetic, logic, negation, shifts in 8-bit, 16-bit, multi-byte and memory
// forms) and transfers (loads, stores, stacks, jumps, block moves and
// searches, register-class moves, LCD transfers). They are reached only
// through the first-byte table of the decoder (Decoder.h); this header
// exposes the arithmetic rules they share.
#pragma once

#include <cstdint>

namespace kelvo {

// BCD addition of bytes x and y; y may already include an incoming carry.
// The result byte is the low 8 bits; a carry is a value above 0xFF.
std::uint32_t BcdAdd(std::uint32_t x, std::uint32_t y);
// BCD subtraction x - y; y may include an incoming borrow. The result byte is
// the low 8 bits; a borrow is a value above 0xFF (unsigned).
std::uint32_t BcdSub(std::uint32_t x, std::uint32_t y);

}  // namespace kelvo
