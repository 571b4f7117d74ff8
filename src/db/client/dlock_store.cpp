#include "db/client/dlock_store.h"

#include "db/dictionary/keys.h"

namespace tarv {
namespace {

/// Ids are positive. They begin again here, between two transactions, when the old ones are long forgotten.
constexpr int32_t kLastStart = 1 << 30;

std::string key_of(const qpd_table& table, ConstRow row) {
    return qpd_key_from_row(row, qpd_index_parts(table, kPrimaryIndex));
}

}  // namespace

std::pair<dlock_entry&, bool> dlock_header::put(const qpd_table& table, ConstRow row) {
    const auto [place, added] = index_.try_emplace(key_of(table, row));
    if (added) {
        place->second = &entries_.emplace_back();
        place->second->id = start_ + static_cast<int32_t>(entries_.size());
    }
    place->second->row = as_text(row.first(table.real_len));
    return {*place->second, added};
}

void dlock_header::replace(const qpd_table& table, dlock_entry& entry, ConstRow row) {
    const auto old_place = index_.find(key_of(table, entry.row));
    if (old_place != index_.end() && old_place->second == &entry) index_.erase(old_place);
    entry.row = as_text(row.first(table.real_len));
    index_.insert_or_assign(key_of(table, row), &entry);
}

dlock_entry* dlock_header::find(int32_t id) {
    if (carried_ && carried_->id == id) return &*carried_;
    if (id <= start_ || static_cast<size_t>(id - start_) > entries_.size()) return nullptr;
    return &entries_[static_cast<size_t>(id - start_ - 1)];
}

dlock_entry* dlock_header::find_by_key(const qpd_table& table, ConstRow row) {
    const auto place = index_.find(key_of(table, row));
    return place != index_.end() ? place->second : nullptr;
}

std::vector<const dlock_entry*> dlock_header::entries() const {
    std::vector<const dlock_entry*> all;
    if (carried_) all.push_back(&*carried_);
    for (const dlock_entry& entry : entries_) all.push_back(&entry);
    return all;
}

void dlock_header::remember(int32_t id) {
    current_id_ = id;
    if (dlock_entry* const entry = find(id)) entry->reusable = false;
}

dlock_entry* dlock_header::commit(const qpd_table& table) {
    dlock_entry* const remembered = find(current_id_);
    dlock_entry kept;
    if (remembered) {
        kept.id = remembered->id;
        kept.row = std::move(remembered->row);
    }
    clear();
    if (kept.id == 0) return nullptr;
    current_id_ = kept.id;
    carried_ = std::move(kept);
    return index_[key_of(table, carried_->row)] = &*carried_;
}

void dlock_header::clear() {
    current_id_ = 0;
    if (entries_.empty() && !carried_) return;
    start_ += static_cast<int32_t>(entries_.size());
    if (start_ > kLastStart) start_ = 0;
    entries_.clear();
    carried_.reset();
    index_ = StringMap<dlock_entry*>();
}

}  // namespace tarv
