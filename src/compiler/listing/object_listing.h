#pragma once

#include <cstdint>
#include <string>

#include "compiler/diagnostics.h"
#include "compiler/object_input.h"

namespace tarv::compiler {

/// What zuv_info is to show of an object. Some parts appear only with kListAll.
using ListingMask = uint32_t;

inline constexpr ListingMask kListCode = 0x1;
inline constexpr ListingMask kListUsedDlls = 0x2;
inline constexpr ListingMask kListPrototypes = 0x4;
inline constexpr ListingMask kListSymbols = 0x8;
inline constexpr ListingMask kListHeader = 0x10;
inline constexpr ListingMask kListIdents = 0x20;
inline constexpr ListingMask kCheckChecksum = 0x40;  // shows nothing
inline constexpr ListingMask kListFlags = 0x100;
inline constexpr ListingMask kListDescriptions = 0x200;
inline constexpr ListingMask kListAll = ~ListingMask{0};

/// Whether the flags are a part of their own; otherwise they are at most a line of the header.
constexpr bool lists_flags_apart(ListingMask mask) {
    return (mask & (kListFlags | kListHeader)) == kListFlags;
}

/// Appends the parts that `mask` selects. Damaged code ends the compilation, and `out` then holds what came before.
void list_object_info(const LoadedObject& object, ListingMask mask, Diagnostics& diagnostics, std::string& out);

}  // namespace tarv::compiler
