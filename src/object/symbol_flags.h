#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tarv::object {

/// The bits of a symbol's flag word, as the compiler keeps it and an object stores it. The machine numbers some of
/// them differently and converts on loading.
namespace flag {

inline constexpr uint32_t kLong = 0x1;
inline constexpr uint32_t kDouble = 0x2;
inline constexpr uint32_t kString = 0x4;
inline constexpr uint32_t kExtern = 0x8;
inline constexpr uint32_t kArray = 0x10;
inline constexpr uint32_t kFixed = 0x20;
inline constexpr uint32_t kBased = 0x40;
inline constexpr uint32_t kTssString = 0x80;
inline constexpr uint32_t kCommon = 0x100;
inline constexpr uint32_t kFunction = 0x200;
inline constexpr uint32_t kDdName = 0x400;  // a table field or a record buffer
inline constexpr uint32_t kKeyword = 0x800;
inline constexpr uint32_t kCombined = 0x1000;
inline constexpr uint32_t kConstant = 0x2000;
inline constexpr uint32_t kBoolExpr = 0x4000;
inline constexpr uint32_t kMacro = 0x8000;
inline constexpr uint32_t kBoolean = 0x10000;
inline constexpr uint32_t kExtended = 0x20000;  // of a type that only has a name
inline constexpr uint32_t kTable = 0x40000;
inline constexpr uint32_t kDomain = 0x80000;
inline constexpr uint32_t kStatic = 0x100000;
inline constexpr uint32_t kEnum = 0x200000;
inline constexpr uint32_t kBitset = 0x400000;
inline constexpr uint32_t kLabelName = 0x800000;
inline constexpr uint32_t kWhereUsed = 0x4000000;
inline constexpr uint32_t kRefArg = 0x8000000;
inline constexpr uint32_t kIdentName = 0x10000000;  // a name that the source gave
inline constexpr uint32_t kGlobal = 0x20000000;     // provided by the runtime
inline constexpr uint32_t kConstArg = 0x40000000;

// In a stored symbol these two tell the width of its sizes.
inline constexpr uint32_t kTwoByteSizes = 0x800;
inline constexpr uint32_t kFourByteSizes = 0x1000;

}  // namespace flag

/// A variable's flags as an object holds them: enumerates, bitsets and booleans are longs to the machine, the
/// runtime's variables are external, and what only the compiler needs is gone.
uint32_t stored_symbol_flags(uint32_t flags);

/// Whether a symbol is bound to the process's globals when its object is loaded. Any other symbol comes to life when
/// a function that lists it is first entered.
constexpr bool is_bound_on_load(uint32_t flags) {
    return (flags & (flag::kExtern | flag::kDdName | flag::kTable)) == flag::kExtern;
}

/// The flag words that a 6.1 object can hold; it stores one byte, an index into this table.
std::span<const uint32_t> b_flags();

/// The first index of `flags` in b_flags().
std::optional<uint8_t> b_flags_index(uint32_t flags);

}  // namespace tarv::object
