#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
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
    /// Makes room for the names of `families` beside those registered, so that adding them moves none.
    void reserve(std::span<const BuiltinFamily> families);
    /// Refuses the whole family, after logging why, when one of its names is taken.
    [[nodiscard]] bool add(const BuiltinFamily& family);

    /// Null for an unknown name.
    const builtin_entry* find(std::string_view name) const;

    /// The name of the first row that has the same function.
    const char* builtin_name_of(const builtin_entry& row) const;

    /// In the order in which they were added.
    std::span<const BuiltinFamily> families() const { return families_; }

private:
    /// One place of an open-addressed table of the names, which registers a thousand names as a program starts without
    /// allocating for each. It is small, since every page of the table is a fault at each start.
    struct Slot {
        uint32_t hash = 0;
        uint32_t row = 0;  // the row's number in rows_ and one, 0 for a free place; kRemoved marks a refused family's
    };
    /// A row of a refused family: passed over, never found.
    static constexpr uint32_t kRemoved = uint32_t{1} << 31;

    /// The place of the live row of that name, else the first free place where it would go.
    size_t place_of(std::string_view name, uint32_t hash) const;
    /// The same for a row's own name, which is compared as it stands: a start places a thousand rows, and few of them
    /// meet another's hash.
    size_t place_of(const char* name, uint32_t hash) const;
    void make_room(size_t names);

    std::vector<BuiltinFamily> families_;
    std::vector<const builtin_entry*> rows_;  // those that the places hold, in the order of their adding
    std::vector<Slot> slots_;                 // a power of two in size, at most two thirds in use
};

}  // namespace tarv
