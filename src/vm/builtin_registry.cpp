#include "vm/builtin_registry.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "env/log/log.h"

namespace tarv {

size_t BuiltinRegistry::place_of(std::string_view name, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.row == 0 || (slot.row < kRemoved && slot.hash == hash && rows_[slot.row - 1]->name == name)) return at;
    }
}

size_t BuiltinRegistry::place_of(const char* name, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.row == 0 ||
            (slot.row < kRemoved && slot.hash == hash && std::strcmp(rows_[slot.row - 1]->name, name) == 0))
            return at;
    }
}

void BuiltinRegistry::make_room(size_t names) {
    size_t size = std::max<size_t>(slots_.size(), 64);
    while (2 * size < 3 * names) size *= 2;
    if (size == slots_.size()) return;
    const std::vector<Slot> earlier = std::exchange(slots_, std::vector<Slot>(size));
    for (const Slot& slot : earlier) {
        if (slot.row == 0 || slot.row >= kRemoved) continue;
        slots_[place_of(rows_[slot.row - 1]->name, slot.hash)] = slot;
    }
}

void BuiltinRegistry::reserve(std::span<const BuiltinFamily> families) {
    size_t names = rows_.size();
    for (const BuiltinFamily& family : families) names += family.rows.size();
    rows_.reserve(names);
    make_room(names);
}

bool BuiltinRegistry::add(const BuiltinFamily& family) {
    make_room(rows_.size() + family.rows.size());
    for (size_t added = 0; added < family.rows.size(); ++added) {
        const builtin_entry& row = family.rows[added];
        const uint32_t hash = row.name_hash;
        Slot& slot = slots_[place_of(row.name, hash)];
        if (slot.row == 0) {
            rows_.push_back(&row);
            slot = {hash, static_cast<uint32_t>(rows_.size())};
            continue;
        }
        log_mesg("builtins", 0, "Built-in '%s' is registered twice", row.name);
        for (const builtin_entry& earlier : family.rows.first(added))
            slots_[place_of(earlier.name, earlier.name_hash)].row |= kRemoved;
        return false;
    }
    families_.push_back(family);
    return true;
}

const builtin_entry* BuiltinRegistry::find(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    const Slot& slot = slots_[place_of(name, builtin_name_hash(name))];
    return slot.row != 0 ? rows_[slot.row - 1] : nullptr;
}

const char* BuiltinRegistry::builtin_name_of(const builtin_entry& row) const {
    for (const BuiltinFamily& family : families_) {
        const auto first = std::ranges::find(family.rows, row.function, &builtin_entry::function);
        if (first != family.rows.end()) return first->name;
    }
    return row.name;
}

}  // namespace tarv
