/*
 * Turns a dictionary table into a TableDescription and lays that out on the wire. describe_table
 * fills the description through a TableDescriber, which replaces pointers to columns by positions
 * in the list of stored columns, found by offset. The order of that list therefore gives the
 * members of combined columns, indexes and column groups their meaning. The layout puts the counts
 * of most lists first and the lists after them, in one order for writing and reading.
 */
#include "db/protocol/table_description.h"

#include "db/common/errors.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/keys.h"
#include "db/protocol/wire.h"
#include "env/log/log.h"
#include "env/texts/error_texts.h"

namespace tarv {
namespace {

using Members = TableDescription::Members;

constexpr size_t kMaxName = kFieldNameLength + 1;

/// The numbers that the list of column groups takes on the wire.
size_t group_words(const std::optional<std::vector<Members>>& groups) {
    // One word counts the groups, and each group adds one for its own count: groups of 2 and 3
    // columns take 1 + 3 + 4 = 8. An absent list gives 0 and an empty one 1, which is how the
    // layout tells them apart.
    if (!groups) return 0;
    size_t words = 1;
    for (const Members& group : *groups) words += 1 + group.size();
    return words;
}

// Appends to a description that should start out empty. It holds only a reference to the table,
// which must outlive it.
class TableDescriber {
public:
    explicit TableDescriber(const qpd_table& table) : table_(table) {}

    void add_columns(TableDescription& description) const {
        // A column's place in this list is the number by which the other lists name it, so the
        // stored columns must go in whole and in order. Each must have a domain, which supplies
        // digv and diga.
        for (const qpd_column* column : table_.stored_columns) {
            description.columns.push_back({std::string(column->name_proper()), column->size, column->offset,
                                           column->type, column->flags, column->dept, column->domain->digv,
                                           column->domain->diga});
        }
        const ColumnVector primary_key = qpd_primary_key_columns(table_);
        for (const qpd_column& column : table_.columns) {
            const ColumnVector members = qpd_copy_column_list(column.children);
            // Of the combined columns, only those marked kColumnReference or equal to the primary
            // key are described. The comparison minds the order: with the key (a, b), a
            // combination (b, a) does not match.
            if (!members.empty() && (column.has(kColumnReference) || members == primary_key)) {
                description.combined.push_back({std::string(column.name_proper()), numbers_of(members)});
            }
        }
    }

    void add_indexes(TableDescription& description) const {
        for (const qpd_index& index : table_.indexes) {
            description.indexes.push_back(
                {index.nr, index.dupl, index.active, numbers_of(qpd_copy_column_list(index.parts))});
        }
    }

    bool add_column_groups(TableDescription& description) const {
        if (table_.column_groups.empty()) return true;
        // Created only when there are groups, so that a table without them is sent as having no
        // list.
        std::vector<Members>& groups = description.column_groups.emplace();
        for (const ColumnList group : table_.column_groups) {
            groups.push_back(numbers_of(group));
            // A member that is not a stored column leaves kUnknownColumn in the group, and the
            // table is then not described at all.
            if (std::ranges::count(groups.back(), TableDescription::kUnknownColumn) == 0) continue;
            log_mesg("Column", 0, "Search of column on offset failed");
            return false;
        }
        return true;
    }

    void add_references(TableDescription& description) const {
        for (const qpd_ref_to& reference : table_.to_refs) {
            // A reference that restricts by counter both ways gets no entry in references_in; it
            // only sets bits in the counters below.
            if (needs_children(reference.flag.on_update()) || needs_children(reference.flag.on_delete())) {
                description.references_in.push_back({versioned(reference.f_name), reference.flag});
            }
            add_counters(description, reference.flag);
        }
        for (const qpd_ref_from& reference : table_.from_refs) {
            description.references_out.push_back({versioned(reference.from), versioned(reference.to), reference.flag});
        }
        // qpd_to_ref_links is given just a name, so the dictionary version in force must be that
        // of this table during the call.
        const ScopedDictionaryVersion version(table_.mode);
        for (const qpd_ref_from* link : qpd_to_ref_links(table_.name)) {
            if (link) add_counters(description, link->flag);
        }
    }

private:
    static bool needs_children(ReferenceAction action) {
        return action == ReferenceAction::kCascade || action == ReferenceAction::kNullify ||
               action == ReferenceAction::kRestrictByLookup;
    }

    static void add_counters(TableDescription& description, ReferenceMode mode) {
        constexpr ReferenceAction kByCounter = ReferenceAction::kRestrictByCounter;
        if (mode.on_update() == kByCounter) description.counters |= TableDescription::kUpdateCounterUsed;
        if (mode.on_delete() == kByCounter) description.counters |= TableDescription::kDeleteCounterUsed;
    }

    std::string versioned(std::string_view name) const {
        return table_.mode == DictionaryVersion::kNew ? new_version_name(name) : std::string(name);
    }

    Members numbers_of(ColumnList list) const {
        Members members;
        for (const qpd_column* column : list) members.push_back(dbc_column_index_by_offset(column->offset));
        return members;
    }

    uint16_t dbc_column_index_by_offset(uint16_t offset) const {
        const ColumnList stored = table_.stored_columns;
        // A binary search, so stored_columns must be in ascending order of offset. With offsets 0,
        // 4 and 12, 4 gives position 1; 6 stops at 12, which is not equal, and is reported as
        // corrupt.
        const auto found = std::ranges::lower_bound(stored, offset, {}, &qpd_column::offset);
        if (found != stored.end() && (*found)->offset == offset) return static_cast<uint16_t>(found - stored.begin());
        qdm_errno = E_QDM_DD_CORRUPT;
        log_mesg("DD corrupt", 0, "Cannot find column with offset %d", offset);
        return TableDescription::kUnknownColumn;
    }

    const qpd_table& table_;
};

}  // namespace

TARV_LAYOUT(DdInfoTableRequest) {
    auto& d = m.description;
    wire.number(m.s_id);
    wire.fixed(d.table, kTableNameLength + 1);

    const size_t columns = wire.template count<uint16_t>(d.columns);
    const size_t combined = wire.template count<uint16_t>(d.combined);
    const size_t indexes = wire.template count<uint16_t>(d.indexes);
    // Capped before the cast, for 65536 would turn into 0 and tell the reader that there is no
    // list. When reading, the value on the wire replaces this one.
    auto words = static_cast<uint16_t>(std::min<size_t>(group_words(d.column_groups), UINT16_MAX));
    numbers(wire, words, d.compnr);
    const size_t references_in = wire.template count<uint16_t>(d.references_in);
    const size_t references_out = wire.template count<uint16_t>(d.references_out);
    wire.number(d.counters);

    wire.items(d.columns, columns, [&](auto& column) {
        wire.text(column.name, kMaxName);
        numbers(wire, column.size, column.offset, column.type, column.flags, column.dept, column.digv, column.diga);
    });
    wire.items(d.combined, combined, [&](auto& column) {
        wire.text(column.name, kMaxName);
        counted_numbers<uint16_t>(wire, column.members);
    });
    wire.items(d.indexes, indexes, [&](auto& index) {
        numbers(wire, index.nr, index.dupl, index.active);
        counted_numbers<uint16_t>(wire, index.parts);
    });
    // The reader uses the word count only to tell an absent list from a present one, as the groups
    // carry their own counts. The assignment also drops the groups that a reused message still
    // held.
    if constexpr (Wire::kReads) d.column_groups = words != 0 ? std::optional(std::vector<Members>()) : std::nullopt;
    if (d.column_groups) {
        counted_list<uint16_t>(wire, *d.column_groups, [&](auto& group) { counted_numbers<uint16_t>(wire, group); });
    }
    wire.items(d.references_in, references_in, [&](auto& reference) {
        wire.text(reference.f_name, kMaxName);
        wire.number(reference.mode.bits);
    });
    wire.items(d.references_out, references_out, [&](auto& reference) {
        wire.text(reference.from, kMaxName);
        wire.text(reference.to, kMaxName);
        wire.number(reference.mode.bits);
    });
}

std::optional<TableDescription> describe_table(const qpd_table& table, Compnr compnr, bool with_references) {
    TableDescription description;
    description.table = driver_table_name(table);
    description.compnr = compnr;
    const TableDescriber describer(table);
    describer.add_columns(description);
    describer.add_indexes(description);
    if (!describer.add_column_groups(description)) {
        // Replaces the E_QDM_DD_CORRUPT that the failed lookup by offset has set.
        qdm_errno = E_QDM_ILLEGAL_STATE;
        return std::nullopt;
    }
    // Without references, both reference lists and the counters keep their initial values.
    if (with_references) describer.add_references(description);
    return description;
}

}  // namespace tarv
