/*
 * Works out how one version of a table differs from another and has the database layer check or
 * make the change. dbs_alter_table first screens the two dictionaries for changes that are
 * impossible whatever the database, then builds one dbs_alter for the table and, where either
 * version has a shadow table, one for that too. The layer receives the table's alter before the
 * shadow's, and the two results are merged into one. The alters point into the dictionaries and
 * own only the initial values, so the dictionaries must outlive them.
 */
#include "driver/framework/dictionary/alter_table.h"

#include <algorithm>

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/dictionary/shared_cache.h"
#include "driver/framework/driver_ops.h"
#include "env/texts/data_languages.h"
#include "text/encoding.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

/// Whether the value ends in the middle of a character.
bool dbs_tstring_cut(std::string_view value) {
    // Steps from character to character. A lead byte too close to the end carries `position` past
    // the size, while a value of whole characters ends exactly on it; an empty value counts as
    // whole.
    size_t position = 0;
    while (position < value.size()) {
        position += is_tss_lead(value[position]) ? kTssMultibyteSize : 1;
    }
    return position > value.size();
}

/// The part's bytes in a row image; blanks for what lies beyond the client's part of the row.
std::string value_in(std::string_view row, const dbs_column& part) {
    // With a part of 4 bytes at offset 10 and a row of 12 bytes, two bytes are copied and two stay
    // blank. The offset is limited to the row's size because substr throws beyond it.
    std::string value(part.size, ' ');
    const std::string_view rest = row.substr(std::min<size_t>(part.offset, row.size()));
    std::copy_n(rest.begin(), std::min(rest.size(), value.size()), value.begin());
    return value;
}

// Says whether the stored form lets a column keep its data. Compression, splitting and array form
// must stay as they were, and one text type cannot turn into the other. Other changes of type pass
// here and are left to the layer's judgement.
bool can_become(const dbs_column& from, const dbs_column& to) {
    constexpr uint16_t kShape = kColCompressed | kColSplit | kColArray;
    if ((from.flags & kShape) != (to.flags & kShape)) {
        return false;
    }
    // A compressed column holds its elements together in one database column, so a change of
    // element type, depth or element would alter the meaning of bytes already stored.
    if (to.has(kColCompressed) &&
        (from.el_type != to.el_type || from.depth != to.depth || from.element != to.element)) {
        return false;
    }
    return from.type == to.type || !is_text(from.type) || !is_text(to.type);
}

// A multibyte text is checked part by part, since each database column receives its own piece of
// the initial value and none may end inside a character.
bool can_be_added(const dbs_column& column, std::string_view initial_row) {
    return column.type != ValueType::kTstring ||
           std::ranges::none_of(dbs_col_parts(column),
                                [&](const dbs_column& part) { return dbs_tstring_cut(value_in(initial_row, part)); });
}

bool alterTablePossible(const dbs_dd& old_dd, const dbs_dd& new_dd, std::string_view initial_row) {
    // Existing rows cannot be given a uuid, and shadow rows cannot do without theirs.
    if (old_dd.uuid ? old_dd.n_mlf > 0 && !new_dd.uuid : new_dd.uuid != nullptr) {
        return false;
    }
    // Only the columns of the new version are examined, so a column that is dropped never makes
    // the change impossible here.
    return std::ranges::all_of(new_dd.base, [&](const dbs_column* column) {
        const dbs_column* old_column = dbs_dd_find_column(old_dd, column->name);
        return old_column ? can_become(*old_column, *column) : can_be_added(*column, initial_row);
    });
}

// The parts must agree in number, order and database name. The layer is asked last, and only about
// indexes that are otherwise alike.
bool dbs_index_differs(const dbs_index& a, const dbs_index& b) {
    const auto same_column = [](const dbs_column* x, const dbs_column* y) { return x->db_name == y->db_name; };
    return a.dupl != b.dupl || !std::ranges::equal(a.parts, b.parts, same_column) || dbs_layer().compare_values2(a, b);
}

// The layer is asked only when size or type differs, and can still say that both come to the same
// database column.
bool dbs_column_differs(const dbs_column& a, const dbs_column& b) {
    return (a.size != b.size || a.type != b.type) && dbs_layer().compare_values(a, b);
}

// A named index is identified by its name and any other by its number, and the two kinds never
// match each other. Identity is not enough: the definition must be equal as well.
bool dbs_index_in_dd(const dbs_index& index, const dbs_dd& dd) {
    return std::ranges::any_of(dd.indexes, [&](const dbs_index& other) {
        const bool same_identity = index.has(kIndexNamed)
                                       ? other.has(kIndexNamed) && other.custdef_name == index.custdef_name
                                       : !other.has(kIndexNamed) && other.number == index.number;
        return same_identity && other.has(kIndexDefined) && !dbs_index_differs(index, other);
    });
}

// Run in both directions, this turns a changed index into a drop and a create. If index 2 goes
// from unique to allowing duplicates, the old definition is missing from the new version and the
// new one from the old, so it appears in both lists.
std::vector<const dbs_index*> indexes_only_in(const dbs_dd& dd, const dbs_dd& other) {
    std::vector<const dbs_index*> indexes;
    for (const dbs_index& index : dd.indexes) {
        if (index.has(kIndexDefined) && !dbs_index_in_dd(index, other)) {
            indexes.push_back(&index);
        }
    }
    return indexes;
}

/// Calls `visit(part, counterpart)` for every database column of `dd`; the counterpart is the column of the same
/// database name in `other`, or null.
template <typename Visit>
void pair_columns(const dbs_dd& dd, const dbs_dd& other, Visit visit) {
    // The column is looked up once by its name, then its parts are matched in order. `position`
    // moves on only after a match, and once it is null the remaining parts are unpaired. An array
    // that grows from 3 to 5 elements under unchanged database names pairs the first 3 and leaves
    // 2 to be added.
    for (const dbs_column* column : dd.base) {
        const dbs_column* position = dbs_dd_find_column(other, column->name);
        for (const dbs_column& part : dbs_col_parts(*column)) {
            const bool paired = position && position->db_name == part.db_name;
            visit(part, paired ? position : nullptr);
            if (paired) {
                position = dbs_col_next_part(*position);
            }
        }
    }
}

// Chooses what existing rows get in an added database column. It reads the dictionaries and the
// shadow flag from `alter`, which must therefore be set beforehand.
std::string initial_value(const dbs_column& part, const dbs_alter& alter, std::string_view initial_row) {
    const dbs_column* old_column = dbs_dd_find_column(*alter.old_dd, part.name);
    // A split column that still starts with the same database column has merely gained a part.
    // Existing rows keep their text in the old parts, so the new one is blank and does not take a
    // piece of the initial row.
    if (old_column && old_column->has(kColSplit) &&
        old_column->db_name == dbs_dd_find_column(*alter.new_dd, part.name)->db_name) {
        return std::string(part.size, ' ');
    }
    // The language code is padded with blanks, or cut, to the size of the column.
    if (part.has(kColTrin)) {
        const std::string_view code = alter.shadow ? kUndeterminedLanguageCode : al_lang_code(0);
        std::string value(code.begin(), code.end());
        value.resize(part.size, ' ');
        return value;
    }
    // A shadow column linked to a base column takes its value from that column's place, because
    // `initial_row` is an image of the base table's row.
    return value_in(initial_row, alter.shadow && part.mlf_shadow ? *part.mlf_shadow : part);
}

void log_index(const char* verb, const dbs_index& index) {
    if (index.has(kIndexNamed)) {
        dbs_log_printf("\n  Alter Table %s index '%s'", verb, index.custdef_name.c_str());
    } else {
        dbs_log_printf("\n  Alter Table %s index %d", verb, index.number);
    }
}

const char* shadow_remark(const dbs_alter& alter) {
    return alter.shadow ? " (for shadow table)" : "";
}

// The level is tested before the lock is taken, so that nothing is locked when there is nothing to
// write. The lock is held to the end and keeps the list in one piece.
void dbs_alter_log_commands(const dbs_alter& alter) {
    if (!dbs_logging(kDbsLogDebug)) {
        return;
    }
    const dbs_log_lock lock;
    dbs_log_printf("\nAlter Table commands%s:", shadow_remark(alter));
    for (const dbs_index* index : alter.drop_indexes) {
        log_index("Drop", *index);
    }
    for (const dbs_column* column : alter.drop_columns) {
        dbs_log_printf("\n  Alter Table Drop column %s", column->db_name.c_str());
    }
    for (const dbs_alter::Modified& modified : alter.modify_columns) {
        dbs_log_printf("\n  Alter Table Modify column %s", modified.old_column->db_name.c_str());
    }
    for (const dbs_alter::Added& added : alter.add_columns) {
        dbs_log_printf("\n  Alter Table Create column %-20s", added.column->db_name.c_str());
    }
    for (const dbs_index* index : alter.add_indexes) {
        log_index("Create", *index);
    }
}

// Compares the versions twice: old against new finds what to drop, new against old what to add or
// modify. A modified column is recorded in the second pass only, or it would be listed twice.
dbs_alter dbs_alter_build(const dbs_dd& old_dd, const dbs_dd& new_dd, std::string_view initial_row, bool shadow) {
    dbs_alter alter;
    // Set before the columns are paired, since initial_value reads all three.
    alter.old_dd = &old_dd;
    alter.new_dd = &new_dd;
    alter.shadow = shadow;
    alter.drop_indexes = indexes_only_in(old_dd, new_dd);
    pair_columns(old_dd, new_dd, [&](const dbs_column& old_part, const dbs_column* new_part) {
        if (!new_part) {
            alter.drop_columns.push_back(&old_part);
        }
    });
    pair_columns(new_dd, old_dd, [&](const dbs_column& new_part, const dbs_column* old_part) {
        if (!old_part) {
            alter.add_columns.push_back({&new_part, initial_value(new_part, alter, initial_row)});
        } else if (dbs_column_differs(*old_part, new_part)) {
            alter.modify_columns.push_back({old_part, &new_part});
        }
    });
    alter.add_indexes = indexes_only_in(new_dd, old_dd);
    dbs_alter_log_commands(alter);
    return alter;
}

bool dbs_alter_is_empty(const dbs_alter& alter) {
    return alter.drop_indexes.empty() && alter.drop_columns.empty() && alter.modify_columns.empty() &&
           alter.add_columns.empty() && alter.add_indexes.empty();
}

// A layer that returns nothing has no such function, which counts as kNotPossible and not as an
// error.
AlterResult run_in_layer(dbs_session& session, const dbs_alter& alter, AlterMode mode) {
    const std::optional<AlterResult> result = dbs_layer().alter_table(session, alter, mode);
    if (!result) {
        dbs_log_trace("\nAlter Table: db_alter_table() function not implemented; alter not possible");
        return AlterResult::kNotPossible;
    }
    dbs_log_trace("\nAlter Table: db_alter_table() returns %s%s", alter_result_name(*result), shadow_remark(alter));
    return *result;
}

// Merges the results of the two tables, once both have been through the layer.
AlterResult combine(AlterResult table, AlterResult shadow, AlterMode mode) {
    // A shadow table that cannot follow leaves the two out of step, whatever became of the table itself.
    if (shadow == AlterResult::kError || shadow == AlterResult::kNotPossible) {
        return shadow;
    }
    // Each table may be changeable in one step, but together they take two. Two kOk in a check
    // therefore give kNotAtomic, while in the other modes they give kOk. If the shadow's result is
    // kOkNoAction, the table's own result stands.
    const bool two_steps = shadow == AlterResult::kOk && table == AlterResult::kOk && mode == AlterMode::kCheck;
    return two_steps ? AlterResult::kNotAtomic : table;
}

AlterResult alter_both_tables(dbs_session& session, const dbs_dd& old_dd, const dbs_dd& new_dd,
                              std::string_view initial_row, AlterMode mode) {
    if (!alterTablePossible(old_dd, new_dd, initial_row)) {
        dbs_log_trace("\nAlter Table: alterTablePossible() returns 'not possible'\n");
        return AlterResult::kNotPossible;
    }
    const dbs_alter table = dbs_alter_build(old_dd, new_dd, initial_row, false);
    // Stands in for a shadow table that one version lacks, so that all of the other's columns come
    // out as added or dropped. It is declared before `shadow`, which keeps a pointer to it.
    const dbs_dd absent;
    dbs_alter shadow;
    if (old_dd.shadow || new_dd.shadow) {
        shadow = dbs_alter_build(old_dd.shadow ? *old_dd.shadow : absent, new_dd.shadow ? *new_dd.shadow : absent,
                                 initial_row, true);
    }
    if (dbs_alter_is_empty(table)) {
        return AlterResult::kOkNoAction;
    }
    // The shadow table is left alone when the table itself fails or cannot be changed.
    const AlterResult result = run_in_layer(session, table, mode);
    if (result == AlterResult::kError || result == AlterResult::kNotPossible || dbs_alter_is_empty(shadow)) {
        return result;
    }
    return combine(result, run_in_layer(session, shadow, mode), mode);
}

}  // namespace

const char* alter_mode_name(AlterMode mode) {
    switch (mode) {
        case AlterMode::kCheck: return "DBSAlterTableModeCheck";
        case AlterMode::kAtomic: return "DBSAlterTableModeAtomic";
        case AlterMode::kNotAtomic: return "DBSAlterTableModeNotAtomic";
    }
    return "???";
}

const char* alter_result_name(AlterResult result) {
    switch (result) {
        case AlterResult::kError: return "DBSAlterTableError";
        case AlterResult::kOk: return "DBSAlterTableOk";
        case AlterResult::kOkNoAction: return "DBSAlterTableOkNoAction";
        case AlterResult::kNotAtomic: return "DBSAlterTableNotAtomic";
        case AlterResult::kNotPossible: return "DBSAlterTableNotPossible";
    }
    return "???";
}

AlterResult dbs_alter_table(dbs_session& session, const dbs_dd& old_dd, const dbs_dd& new_dd,
                            std::string_view initial_row, AlterMode mode) {
    dbs_log_trace("\nAlter Table: in dbs_alter_table() table=%s%03d, mode=%s", old_dd.name.c_str(), old_dd.phys_compnr,
                  alter_mode_name(mode));
    // A check changes nothing and leaves the shared copy in place. Otherwise the copy is dropped
    // before the change starts, and it stays dropped if the change then fails.
    if (mode != AlterMode::kCheck) {
        dbs_shm_dd_invalidate(old_dd.name);
    }
    const AlterResult result = alter_both_tables(session, old_dd, new_dd, initial_row, mode);
    dbs_log_trace("\nAlter Table: dbs_alter_table() returns %s\n", alter_result_name(result));
    return result;
}

// For a shadow dictionary, `shadow` points back to its base table; a dropped shadow table has an
// empty new version without that link, and gives nothing. Both tables must have their uuid column,
// as the subquery joins on it.
std::optional<std::string> dbs_alter_language_fill(const dbs_alter& alter) {
    if (!alter.shadow || !alter.new_dd->shadow) return std::nullopt;
    const dbs_dd& shadow = *alter.new_dd;
    const char* table = shadow.phys_name.c_str();
    const char* base = shadow.shadow->phys_name.c_str();
    std::vector<std::string> names, assignments;
    for (const dbs_alter::Added& added : alter.add_columns) {
        if (!added.column->mlf_shadow) continue;
        names.emplace_back(added.column->db_name.view());
        // For shadow table S, base table B, text column c and key u this gives "S.c = (select B.c
        // from B where B.u = S.u)".
        assignments.push_back(formatted("%s.%s = (select %s.%s from %s where %s.%s = %s.%s)", table,
                                        added.column->db_name.c_str(), base, added.column->mlf_shadow->db_name.c_str(),
                                        base, base, shadow.shadow->uuid->db_name.c_str(), table,
                                        shadow.uuid->db_name.c_str()));
    }
    if (assignments.empty()) return std::nullopt;
    dbs_log_trace("\nAlter Table: (RDBMS-specific) need to populate the added MLF columns(s): %s ",
                  join(names, " ").c_str());
    // All columns are filled by one statement, which has no condition and so covers every row of
    // the shadow table.
    return formatted("update %s set ", table) + join(assignments, ", ");
}

}  // namespace tarv::driver
