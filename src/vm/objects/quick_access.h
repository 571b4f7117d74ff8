#pragma once

#include <cstdint>
#include <string_view>

#include "vm/objects/quick_access_table.h"
#include "vm/process/process.h"

namespace tarv {

/// An index into mir_process::quick_access. A name that has no slot does not compile.
consteval size_t quick_slot(std::string_view name) {
    size_t slot = 0;
    while (kQuickAccessTable[slot].name != name) ++slot;
    return slot;
}

/// The variable `e`, which holds the last error.
inline constexpr size_t kErrorSlot = quick_slot("e");

/// Fills the current process's empty slots from its globals, after an object has brought new ones.
void link_quick_access(const char* object_name);

/// Whether link_quick_access may make the symbol share the value of another.
bool is_quick_access_alias(const mir_symbol& symbol);

/// Does nothing when the process has no such variable.
void mir_set_predefined_long(mir_process& process, size_t slot, int32_t number);

}  // namespace tarv
