/*
 * Turns the indexes of a table description into dbs_index records whose parts point at the table's
 * own columns, and derives the shadow table's indexes from the finished ones. The described
 * indexes come first, then the driver's own on rcd_utc and uuid, and a last pass refuses a unique
 * index that only a translation keeps unique. The shadow list reads table.index_definitions, so
 * that has to be set before. Part lists live in the arena, the records in the returned vector.
 */
#include "driver/framework/dictionary/index_builder.h"

#include <algorithm>

#include "db/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/server/server.h"
#include "env/log/log.h"

namespace tarv::driver {
namespace {

using Parts = std::vector<const dbs_column*>;

// Members are positions in the description, not in the table, so each is range-checked and then
// looked up by name.
bool get_keyparts(dbs_index& index, const TableDescription::Members& members, const TableDescription& description,
                  const TableLayout& table, Arena& arena) {
    dbs_log_trace("\nGetting keyparts index %d : ", index.number);
    Parts parts;
    for (const uint16_t position : members) {
        if (position >= description.columns.size()) return false;
        const dbs_column& column = *dbs_dd_find_column(table, description.columns[position].name);
        if (column.has(kColMlf) && index.number == kPrimaryIndex) {
            log_mesg("illegal index", 0, "an MLF (%s.%s) is keypart of the primary index, which is not allowed",
                     table.name.c_str(), column.name.c_str());
            return false;
        }
        if (column.has(kColMlf)) index.status |= kIndexHasMlf;
        // A column with several parts puts each of them in the key, so the key can be longer than
        // the list of members.
        for (const dbs_column& part : dbs_col_parts(column)) {
            dbs_log_trace("%s ", part.name.c_str());
            parts.push_back(&part);
        }
    }
    index.parts = arena.copy(parts);
    dbs_log_trace("\nget_keyparts index %d done.", index.number);
    return true;
}

const dbs_index& add_named_index(std::vector<dbs_index>& indexes, std::string_view name, const dbs_column& column,
                                 bool duplicates, Arena& arena) {
    dbs_index index;
    index.parts = arena.copy(Parts{&column});
    index.custdef_name = name;
    // One above the highest number in use, so gaps are not filled: with indexes 1 and 4 the new
    // one is 5.
    index.number = indexes.empty() ? 1 : std::ranges::max(indexes, {}, &dbs_index::number).number + 1;
    index.dupl = duplicates;
    index.status = kIndexDefined | kIndexNamed;
    // The reference holds only until the vector grows again.
    return indexes.emplace_back(index);
}

/// A translation cannot be kept unique, so some other index must make the key unique without it.
bool is_unique_without_languages(const dbs_index& index, std::span<const dbs_index> indexes) {
    return std::ranges::any_of(indexes, [&](const dbs_index& other) {
        // Index (a, b, t) with multi-language t passes if there is a unique index on (b, a), since
        // order does not matter here.
        return !other.dupl && !other.has(kIndexHasMlf) && std::ranges::all_of(other.parts, [&](const dbs_column* part) {
            return std::ranges::find(index.parts, part) != index.parts.end();
        });
    });
}

Parts shadow_parts_of(const dbs_index& index) {
    Parts parts;
    for (const dbs_column* part : index.parts) {
        if (part->has(kColMlf)) parts.push_back(part->mlf_shadow);
    }
    return parts;
}

bool leads(ColumnList shorter, ColumnList longer) {
    // Parts are compared by address; an empty list leads every list.
    return std::ranges::mismatch(shorter, longer).in1 == shorter.end();
}

/// An index that starts with all parts of `index`; of equal ones only an earlier one.
const dbs_index* covering_index(const dbs_index& index, std::span<const dbs_index> indexes) {
    const auto found = std::ranges::find_if(indexes, [&](const dbs_index& other) {
        // The address test needs `index` to be an element of `indexes`. Of (a), (a, b), (a, b) the
        // second covers the first and the third but is not covered itself, so one of several equal
        // indexes survives.
        return leads(index.parts, other.parts) && (other.parts.size() > index.parts.size() || &other < &index);
    });
    return found == indexes.end() ? nullptr : &*found;
}

}  // namespace

DbResult<std::vector<dbs_index>> get_index_info(const TableDescription& description, const TableLayout& table,
                                                Arena& arena) {
    std::span<const TableDescription::Index> described = description.indexes;
    // An audit server keeps at most the first described index; min covers a description without
    // indexes.
    if (dbs_is_audit_server()) described = described.first(std::min<size_t>(described.size(), 1));
    dbs_log_trace("\nGetting index info (%zu indexes).", described.size());

    std::vector<dbs_index> indexes;
    for (const TableDescription::Index& sent : described) {
        dbs_index& index = indexes.emplace_back();
        index.number = sent.nr;
        index.dupl = sent.dupl != 0;
        // Assigned before get_keyparts, which adds kIndexHasMlf to it. An inactive index stays in
        // the list without parts.
        index.status = sent.active ? kIndexDefined : 0;
        if (sent.active && !get_keyparts(index, sent.parts, description, table, arena)) {
            return DbFailure{E_QDM_DD_CORRUPT};
        }
    }
    if (table.rcd_utc && !dbs_is_audit_server()) {
        const char* name = table.rcd_utc->name.c_str();
        add_named_index(indexes, name, *table.rcd_utc, true, arena);
        dbs_log_trace("\nAdded index '%s' on column '%s'", name, name);
    }
    if (table.uuid) {
        const dbs_index& added = add_named_index(indexes, "uuid", *table.uuid, false, arena);
        dbs_log_trace("\nAdded index '%s' as index %d", added.custdef_name.c_str(), added.number);
    }
    // Runs once the list is complete, because the index that guarantees uniqueness may come after
    // the one that needs it.
    for (const dbs_index& index : indexes) {
        if (index.dupl || !index.has(kIndexHasMlf) || is_unique_without_languages(index, indexes)) continue;
        log_mesg("illegal index", 0,
                 "the uniqueness of records in index %d of table %s depends on MLF(s), which is not allowed",
                 index.number, table.name.c_str());
        return DbFailure{E_QDM_DD_CORRUPT};
    }
    dbs_log_trace("\nget_index_info done.");
    return indexes;
}

std::vector<dbs_index> get_shadow_index_info(const TableLayout& table, const TableLayout& shadow, Arena& arena) {
    dbs_log_trace("\nGetting index info for shadow table");
    std::vector<dbs_index> candidates;
    // By value, so the changes below leave the table's own definitions as they are.
    for (dbs_index index : table.index_definitions) {
        if (index.has(kIndexHasMlf)) {
            dbs_log_trace("\nGetting keyparts index %d (on shadow table) :", index.number);
            index.parts = arena.copy(shadow_parts_of(index));
            index.status &= ~kIndexHasMlf;
            // Without the other key parts, several records can share the same translation.
            index.dupl = true;
            candidates.push_back(index);
        } else if (index.has(kIndexNamed) && index.parts.front() == table.uuid) {
            dbs_log_trace("\nDefining UUID,LANG index (on shadow table)");
            // The pair identifies a row of the shadow table, where one uuid can occur in several
            // languages.
            index.parts = arena.copy(Parts{shadow.uuid, shadow.lang});
            index.number = kPrimaryIndex;
            candidates.push_back(index);
        }
    }

    std::vector<dbs_index> indexes;
    for (const dbs_index& candidate : candidates) {
        // Checked against all candidates, not just those kept so far, because the longer index may
        // come later. If the covering index is dropped too, the one that covers it also starts
        // with these parts.
        if (const dbs_index* covering = covering_index(candidate, candidates)) {
            dbs_log_trace("\nIndex %d (on shadow table) removed because it is redundant (see index %d)",
                          candidate.number, covering->number);
        } else {
            indexes.push_back(candidate);
        }
    }
    dbs_log_trace("\nget_shadow_index_info done.");
    return indexes;
}

}  // namespace tarv::driver
