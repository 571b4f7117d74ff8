#include "db/client/dlock_store.h"

#include "db/dictionary/keys.h"

namespace tarv {
namespace {

/// Ids are positive. They begin again here, between two transactions, when the old ones are long forgotten.
constexpr int32_t kLastStart = 1 << 30;

std::string key_of(const qpd_table& table, ConstRow row) {
    return qpd_key_from_row(row, qpd_index_parts(table, kPrimaryIndex));
}

/// The general heap, for a header that nobody opened.
std::shared_ptr<std::pmr::memory_resource> general_heap() {
    return {std::shared_ptr<void>(), std::pmr::new_delete_resource()};
}

}  // namespace

void dlock_header::open(std::shared_ptr<std::pmr::memory_resource> memory) {
    close();
    memory_ = std::move(memory);
    Store& opened = store_.emplace(memory_.get());
    if (carried_) opened.index.try_emplace(std::pmr::string(carried_key_, memory_.get()), &*carried_);
}

dlock_header::Store& dlock_header::store() {
    if (!store_) open(general_heap());
    return *store_;
}

std::pair<dlock_entry&, bool> dlock_header::put(const qpd_table& table, ConstRow row) {
    Store& open = store();
    const std::string key = key_of(table, row);
    auto place = open.index.find(std::string_view(key));
    const bool added = place == open.index.end();
    if (added) {
        dlock_entry& entry = open.entries.emplace_back();
        entry.id = start_ + static_cast<int32_t>(open.entries.size());
        place = open.index.try_emplace(std::pmr::string(key, memory_.get()), &entry).first;
    }
    place->second->row = as_text(row.first(table.real_len));
    return {*place->second, added};
}

void dlock_header::replace(const qpd_table& table, dlock_entry& entry, ConstRow row) {
    Store& open = store();
    const auto old_place = open.index.find(std::string_view(key_of(table, entry.row)));
    if (old_place != open.index.end() && old_place->second == &entry) open.index.erase(old_place);
    entry.row = as_text(row.first(table.real_len));
    open.index.insert_or_assign(std::pmr::string(key_of(table, row), memory_.get()), &entry);
}

dlock_entry* dlock_header::find(int32_t id) {
    if (carried_ && carried_->id == id) return &*carried_;
    if (!store_ || id <= start_ || static_cast<size_t>(id - start_) > store_->entries.size()) return nullptr;
    return &store_->entries[static_cast<size_t>(id - start_ - 1)];
}

dlock_entry* dlock_header::find_by_key(const qpd_table& table, ConstRow row) {
    if (!store_) return carried_ && carried_key_ == key_of(table, row) ? &*carried_ : nullptr;
    const auto place = store_->index.find(std::string_view(key_of(table, row)));
    return place != store_->index.end() ? place->second : nullptr;
}

std::vector<const dlock_entry*> dlock_header::entries() const {
    std::vector<const dlock_entry*> all;
    if (carried_) all.push_back(&*carried_);
    if (store_) {
        for (const dlock_entry& entry : store_->entries) all.push_back(&entry);
    }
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
        kept.row = remembered->row;
    }
    clear();
    if (kept.id == 0) return nullptr;
    current_id_ = kept.id;
    carried_key_ = key_of(table, kept.row);
    carried_ = std::move(kept);
    return &*carried_;
}

void dlock_header::clear() {
    current_id_ = 0;
    if (store_) {
        start_ += static_cast<int32_t>(store_->entries.size());
        if (start_ > kLastStart) start_ = 0;
    }
    close();
    carried_.reset();
    carried_key_.clear();
}

void dlock_header::close() {
    store_.reset();
    memory_.reset();
}

}  // namespace tarv
