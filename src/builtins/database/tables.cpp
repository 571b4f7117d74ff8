#include "builtins/database/tables.h"

#include <algorithm>
#include <bit>
#include <ranges>

#include "builtins/database/session.h"
#include "db/client/client.h"
#include "db/dictionary/dictionary.h"
#include "vm/process/scheduler.h"
#include "vm/settings.h"

namespace tarv::builtins {
namespace {

void trace_new_entry(const mir_process& process, const pr_table& entry) {
    trace_action(" process %d find or create pr_table (%p) '%s' flag %d pr_columns %p rec %p\n", process.pid, &entry,
                 entry.table.name.c_str(), entry.standard ? 1 : 2, static_cast<const void*>(entry.fields),
                 entry.buffer.data());
}

constexpr size_t kBlockPlaces = ProcessTables::kBlockPlaces;

/// The newest block first, and the places of a block in their order.
std::pair<size_t, size_t> list_position(size_t place) {
    return {~(place / kBlockPlaces), place % kBlockPlaces};
}

void trace_released_fields(const mir_process& process, const pr_table& entry) {
    trace_action(" process %d, free_pr_table for %s\n", process.pid, entry.table.name.c_str());
}

}  // namespace

void pr_table::record_to_columns() {
    if (fields) fields->store(buffer);
}

void pr_table::columns_to_record() {
    if (fields) fields->load(buffer);
}

std::optional<RecordBuffer::BrokenField> pr_table::find_broken_field() const {
    return first_broken_field(table, buffer);
}

// Each entry goes as db.unbind frees it, in the order of the list, so that the fields are released with the last entry
// of the table that has fields. A process that never unbinds may end with many, which are counted rather than looked
// for.
ProcessTables::~ProcessTables() {
    std::unordered_map<const qpd_table*, size_t> holders;
    for (const pr_table* entry : entries_) {
        if (entry->fields) ++holders[&entry->table];
    }
    last_found_ = nullptr;
    for (pr_table* entry : entries_) {
        release_cursor(*entry);
        process_.handles.pointer_handle_release(HandleKind::kTable, table_handle(process_, *entry));
        if (entry->fields && --holders[&entry->table] == 0) trace_released_fields(process_, *entry);
    }
    entries_.clear();
}

pr_table* ProcessTables::find_pr_table(const qpd_table& table) {
    if (last_found_ && &last_found_->table == &table) return last_found_;
    const auto found = std::ranges::find_if(
        entries_, [&](const pr_table* entry) { return entry->standard && &entry->table == &table; });
    return found == entries_.end() ? nullptr : (last_found_ = *found);
}

pr_table& ProcessTables::add_entry(const qpd_table& table) {
    // The first free place of the newest block that has one.
    auto block = std::ranges::find_if(free_places_ | std::views::reverse, [](uint32_t free) { return free != 0; });
    if (block == free_places_.rend()) {
        free_places_.push_back(~uint32_t{0});
        block = free_places_.rbegin();
    }
    const int index = std::countr_zero(*block);
    *block &= ~(uint32_t{1} << index);
    const size_t number = static_cast<size_t>(free_places_.rend() - block - 1);
    if (number == blocks_.size()) blocks_.push_back(std::make_unique<Block>());
    pr_table& entry = (*blocks_[number])[static_cast<size_t>(index)].emplace(table);
    entry.place = static_cast<uint32_t>(number * kBlockPlaces + static_cast<size_t>(index));
    const auto behind = std::ranges::upper_bound(entries_, list_position(entry.place), {},
                                                 [](const pr_table* other) { return list_position(other->place); });
    return **entries_.insert(behind, &entry);
}

pr_table& ProcessTables::standard_entry(const qpd_table& table, ReleasedFields released) {
    if (pr_table* const found = find_pr_table(table)) return *found;
    pr_table& entry = add_entry(table);
    const CurrentProcessScope owner(process_);
    entry.standard = true;
    // Before the entry has its fields, as it is found or made.
    trace_new_entry(process_, entry);
    std::unique_ptr<TableFields>& fields = fields_[&table];
    if (fields && held(*fields)) {
        // An entry of db.bind still reads the row of the fields that the last standard entry left: the new one gets
        // fields of its own, to which the variables move, and the bound entry keeps its row.
        std::vector<char> values;
        if (released == ReleasedFields::kAsTheyStand) {
            values.assign(fields->row().begin(), fields->row().end());
            fields->store(values);
        }
        superseded_fields_.push_back(std::move(fields));
        fields = std::make_unique<TableFields>(process_, table, symbols_);
        if (!values.empty()) {
            std::ranges::copy(values, fields->row().begin());
            fields->load(fields->row());
        }
    } else if (fields) {
        if (released == ReleasedFields::kFromDefaults) fields->start_from_defaults();
    } else {
        fields = std::make_unique<TableFields>(process_, table, symbols_);
    }
    entry.fields = fields.get();
    entry.buffer = fields->row();
    return *(last_found_ = &entry);
}

pr_table& ProcessTables::new_entry(const qpd_table& table) {
    pr_table& entry = add_entry(table);
    trace_new_entry(process_, entry);
    return entry;
}

bool ProcessTables::held(const TableFields& fields) const {
    return std::ranges::any_of(entries_, [&](const pr_table* entry) { return entry->fields == &fields; });
}

const TableFields* ProcessTables::fields_of(const qpd_table& table) const {
    const auto found = fields_.find(&table);
    return found == fields_.end() ? nullptr : found->second.get();
}

void ProcessTables::free_pr_table(pr_table& entry) {
    if (last_found_ == &entry) last_found_ = nullptr;
    release_cursor(entry);
    // Mostly one of the latest.
    const auto listed = std::ranges::find(entries_ | std::views::reverse, &entry);
    entries_.erase(std::next(listed).base());
    if (entry.fields && std::ranges::none_of(entries_, [&](const pr_table* other) {
            return other->fields && &other->table == &entry.table;
        })) {
        trace_released_fields(process_, entry);
    }
    const uint32_t place = entry.place;
    free_places_[place / kBlockPlaces] |= uint32_t{1} << (place % kBlockPlaces);
    (*blocks_[place / kBlockPlaces])[place % kBlockPlaces].reset();
}

void ProcessTables::release_cursor(pr_table& entry) {
    dbc_table_handle* const cursor = std::exchange(entry.cursor, nullptr);
    if (!cursor) return;
    mir_process* const master = is_slave(process_) && !settings().close_slave_cursors ? master_of(process_) : nullptr;
    if (!master) {
        c_close_cursor_list(*cursor);
        return;
    }
    trace_action(" process %d, Slave: copy pr_table for %s to master %d\n", process_.pid, entry.table.name.c_str(),
                 master->pid);
    // The master keeps the cursor in an entry of its list, which no lookup answers and which goes with its end.
    pr_table& inherited = tables_of(*master).add_entry(entry.table);
    inherited.cursor = cursor;
    inherited.last_error = entry.last_error;
    inherited.inherited = true;
}

pr_table* find_or_create_pr_table(mir_process& process, std::string_view table) {
    const qpd_table* const described = qpd_get_table(table);
    return described ? &tables_of(process).standard_entry(*described) : nullptr;
}

mir_symbol* find_record_buffer(mir_process& process, std::string_view name) {
    const bool is_record = name.starts_with(kRecordSymbolPrefix);
    if (is_record || qpd_is_field_name(name)) {
        find_or_create_pr_table(process, qpd_copy_table_name(name.substr(is_record ? kRecordSymbolPrefix.size() : 0)));
    }
    return process.find_global(name);
}

int32_t table_handle(mir_process& process, pr_table& entry) {
    return process.handles.mir_pointer_handle(HandleKind::kTable, static_cast<RecordBuffer*>(&entry));
}

pr_table* table_of_handle(const mir_process& process, int32_t handle) {
    return static_cast<pr_table*>(static_cast<RecordBuffer*>(process.handles.find(HandleKind::kTable, handle)));
}

pr_table* table_named_by(mir_process& process, const mir_symbol& variable) {
    if (*variable.name) return find_or_create_pr_table(process, variable.name + 1);
    qdm_errno = E_QDM_NO_DD;
    return nullptr;
}

pr_table* resolve_table_argument(BuiltinCall& call, int index) {
    mir_process& process = call.process();
    if (pr_table* const entry = table_of_handle(process, call.long_arg(index))) return entry;

    qdm_errno = 0;
    pr_table* const entry = table_named_by(process, call.arg(index));
    if (!entry) {
        if (qdm_errno == 0) qdm_errno = E_QDM_BAD_CURSOR;
        set_database_error(call, qdm_errno);
        return nullptr;
    }
    call.put_long(index, table_handle(process, *entry));
    return call.failed() ? nullptr : entry;
}

Compnr as_company(int32_t number) {
    return static_cast<Compnr>(std::clamp<int32_t>(number, INT16_MIN, INT16_MAX));
}

Compnr get_table_compnr(mir_process& process, const pr_table& entry) {
    if (entry.fixed_company) return kNoCompnr;
    const TableFields* const fields = entry.fields ? entry.fields : tables_of(process).fields_of(entry.table);
    return fields ? as_company(get_lval(fields->company())) : kNoCompnr;
}

bool open_cursor(mir_process& process, pr_table& entry, Compnr company) {
    if (entry.cursor) return true;
    if (entry.fixed_company) {
        qdm_fail(E_QDM_BAD_CURSOR, "row.action", "No cursor for %s (error %d)", entry.table.name.c_str(),
                 E_QDM_BAD_CURSOR);
    } else {
        entry.cursor = qdm_open(entry.table.name, company == kNoCompnr ? process.company : company, entry.buffer,
                                process.database_session.id);
    }
    if (!entry.cursor) entry.last_error = qdm_errno;
    return entry.cursor != nullptr;
}

}  // namespace tarv::builtins
