#pragma once

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "builtins/database/table_fields.h"
#include "vm/builtin.h"
#include "vm/values/record_buffer.h"

// The tables that a process works with. It has at most one standard entry for each, which has the table's fields, and
// any number of further ones from db.bind, which share those fields unless they were given a buffer of the program's.
// Every entry has a cursor of its own. The entries lie in the order of a list of blocks of 32 places, the newest block
// first, where a new entry takes the first free place: the order in which they are listed and freed at the end.

namespace tarv {
struct dbc_table_handle;
}

namespace tarv::builtins {

/// What a table variable, or the result of db.bind, stands for.
struct pr_table final : RecordBuffer {
    explicit pr_table(const qpd_table& described) : table(described) {}

    std::string_view table_code() const override { return table.name; }
    Row row() const override { return buffer; }
    bool has_multi_language_fields() const override { return table.has_multi_language; }
    void record_to_columns() override;
    void columns_to_record() override;
    std::optional<BrokenField> find_broken_field() const override;

    const qpd_table& table;
    Row buffer;
    const TableFields* fields = nullptr;  // none while the buffer is one of the program's own
    dbc_table_handle* cursor = nullptr;   // opened by the first request
    int32_t last_error = 0;
    bool standard = false;
    bool fixed_company = false;  // that of the cursor, whatever the field _compnr says
    bool inherited = false;      // the cursor of a slave that has ended, handed to its master
    uint32_t place = 0;          // in the process's list (ProcessTables)
};

class ProcessTables : public ProcessExtension {
public:
    static constexpr CleanUp kCleanUp = CleanUp::kTables;
    static constexpr size_t kBlockPlaces = 32;

    explicit ProcessTables(mir_process& process) : process_(process) {}
    ~ProcessTables() override;

    /// In the order of the list.
    std::span<pr_table* const> entries() const { return entries_; }

    /// The standard entry; null when the process has none for the table. The last one found is kept, as a process
    /// mostly works on one table for a while.
    pr_table* find_pr_table(const qpd_table& table);
    /// How a new standard entry takes the fields that an earlier one released.
    enum class ReleasedFields { kFromDefaults, kAsTheyStand };
    /// A new standard entry starts the table's fields from the table's defaults, unless it is made for a statement
    /// whose row is going into them, which takes them as they stand.
    pr_table& standard_entry(const qpd_table& table, ReleasedFields released = ReleasedFields::kFromDefaults);
    /// Still without a buffer.
    pr_table& new_entry(const qpd_table& table);
    /// The fields of a table that the process has used; null before its first standard entry.
    const TableFields* fields_of(const qpd_table& table) const;

    /// Closes the cursor and frees the entry. The fields are released with the last entry of the table that has
    /// fields.
    void free_pr_table(pr_table& entry);

private:
    pr_table& add_entry(const qpd_table& table);
    bool held(const TableFields& fields) const;
    void release_cursor(pr_table& entry);

    /// The entries of a block's places, made together.
    using Block = std::array<std::optional<pr_table>, kBlockPlaces>;

    mir_process& process_;
    std::vector<std::unique_ptr<Block>> blocks_;  // oldest first; an entry's place tells where it lies
    std::vector<pr_table*> entries_;              // by their places, in the order of the list
    std::vector<uint32_t> free_places_;           // of each block, a bit for each free place
    pr_table* last_found_ = nullptr;
    // Released fields are not freed: the program's code holds their symbols, whose values lie in their storage. A
    // table's next standard entry takes them again.
    std::unordered_map<const qpd_table*, std::unique_ptr<TableFields>> fields_;
    // Those of a standard entry that went while a db.bind entry shared them, which keeps their row: the table's next
    // standard entry took fields of its own. They last as long as the process, as the table's current fields do.
    std::vector<std::unique_ptr<TableFields>> superseded_fields_;
    FieldSymbolBlocks symbols_;
};

inline ProcessTables& tables_of(mir_process& process) {
    return process.extension<ProcessTables>();
}

/// The standard entry. Null, with the dictionary's `qdm_errno`, for an unknown table.
pr_table* find_or_create_pr_table(mir_process& process, std::string_view table);

/// The symbol of a table field or a record buffer; null when there is no such thing.
mir_symbol* find_record_buffer(mir_process& process, std::string_view name);

int32_t table_handle(mir_process& process, pr_table& entry);
/// Null for any number that is not a table's handle.
pr_table* table_of_handle(const mir_process& process, int32_t handle);

/// The standard entry of the table that a variable "t<table>" is named after; as `find_or_create_pr_table`.
pr_table* table_named_by(mir_process& process, const mir_symbol& variable);

/// The entry of the handle in an argument. A table variable gets its handle here, at its first use. Null when there
/// is no such table, which is then the process's last database error.
pr_table* resolve_table_argument(BuiltinCall& call, int index);

/// A 4GL number as a company. One that is too large for that does not become another company.
Compnr as_company(int32_t number);

/// The company that the next action works in; kNoCompnr for that of the cursor.
Compnr get_table_compnr(mir_process& process, const pr_table& entry);

/// Makes sure of the entry's cursor, whose default company is the process's for kNoCompnr. The process must have its
/// session. False with the reason in `qdm_errno` and in the entry.
bool open_cursor(mir_process& process, pr_table& entry, Compnr company);

}  // namespace tarv::builtins
