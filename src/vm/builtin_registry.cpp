#include "vm/builtin_registry.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "env/log/log.h"

namespace tarv {

namespace {

size_t hash_of(std::string_view name) {
    return std::hash<std::string_view>()(name);
}

}  // namespace

size_t BuiltinRegistry::place_of(std::string_view name, size_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (!slot.row || (!slot.removed && slot.hash == hash && slot.row->name == name)) return at;
    }
}

void BuiltinRegistry::make_room(size_t names) {
    size_t size = std::max<size_t>(slots_.size(), 64);
    while (size < 2 * names) size *= 2;
    if (size == slots_.size()) return;
    std::vector<Slot> earlier = std::exchange(slots_, std::vector<Slot>(size));
    used_ = 0;
    for (const Slot& slot : earlier) {
        if (!slot.row || slot.removed) continue;
        slots_[place_of(slot.row->name, slot.hash)] = slot;
        ++used_;
    }
}

void BuiltinRegistry::reserve(std::span<const BuiltinFamily> families) {
    size_t names = used_;
    for (const BuiltinFamily& family : families) names += family.rows.size();
    make_room(names);
}

bool BuiltinRegistry::add(const BuiltinFamily& family) {
    make_room(used_ + family.rows.size());
    for (size_t added = 0; added < family.rows.size(); ++added) {
        const builtin_entry& row = family.rows[added];
        const size_t hash = hash_of(row.name);
        Slot& slot = slots_[place_of(row.name, hash)];
        if (!slot.row) {
            slot = {hash, &row};
            ++used_;
            continue;
        }
        log_mesg("builtins", 0, "Built-in '%s' is registered twice", row.name);
        for (const builtin_entry& earlier : family.rows.first(added))
            slots_[place_of(earlier.name, hash_of(earlier.name))].removed = true;
        return false;
    }
    families_.push_back(family);
    return true;
}

const builtin_entry* BuiltinRegistry::find(std::string_view name) const {
    return slots_.empty() ? nullptr : slots_[place_of(name, hash_of(name))].row;
}

const char* BuiltinRegistry::builtin_name_of(const builtin_entry& row) const {
    for (const BuiltinFamily& family : families_) {
        const auto first = std::ranges::find(family.rows, row.function, &builtin_entry::function);
        if (first != family.rows.end()) return first->name;
    }
    return row.name;
}

}  // namespace tarv
