#pragma once

#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vm/builtin.h"

namespace tarv {

/// A table of built-ins. Both the name and the rows are constants of the program.
struct BuiltinFamily {
    std::string_view name;
    std::span<const builtin_entry> rows;
};

/// The built-ins that a program has. An object's names are looked up when it is loaded, so register them first.
class BuiltinRegistry {
public:
    /// Refuses the whole family, after logging why, when one of its names is taken.
    [[nodiscard]] bool add(const BuiltinFamily& family);

    /// Null for an unknown name.
    const builtin_entry* find(std::string_view name) const;

    /// The name of the first row that has the same function.
    const char* builtin_name_of(const builtin_entry& row) const;

    /// In the order in which they were added.
    std::span<const BuiltinFamily> families() const { return families_; }

private:
    std::vector<BuiltinFamily> families_;
    std::unordered_map<std::string_view, const builtin_entry*> by_name_;
};

}  // namespace tarv
