#include "vm/builtin_registry.h"

#include "env/log/log.h"

namespace tarv {

bool BuiltinRegistry::add(const BuiltinFamily& family) {
    for (size_t added = 0; added < family.rows.size(); ++added) {
        const builtin_entry& row = family.rows[added];
        if (by_name_.emplace(row.name, &row).second) continue;
        log_mesg("builtins", 0, "Built-in '%s' is registered twice", row.name);
        for (const builtin_entry& earlier : family.rows.first(added)) by_name_.erase(earlier.name);
        return false;
    }
    families_.push_back(family);
    return true;
}

const builtin_entry* BuiltinRegistry::find(std::string_view name) const {
    const auto found = by_name_.find(name);
    return found == by_name_.end() ? nullptr : found->second;
}

const char* BuiltinRegistry::builtin_name_of(const builtin_entry& row) const {
    for (const BuiltinFamily& family : families_) {
        const auto first = std::ranges::find(family.rows, row.function, &builtin_entry::function);
        if (first != family.rows.end()) return first->name;
    }
    return row.name;
}

}  // namespace tarv
