/*
 * Decides whether a row may still be deleted or updated after others have had access to it, and
 * finds the columns that an update has to write. Images are compared in pairs: `check_delete` sets
 * the client's image against the database row, while `check_update` crosses two pairs that share
 * the old row, one for what the client changed and one for what happened meanwhile. A difference
 * in both, in one column or one relation, is a conflict. `find_changed_columns` looks at the
 * client's two images alone and adds to a `RowChanges`, which must therefore start out empty.
 */
#include "driver/framework/rows/row_comparison.h"

#include <algorithm>

#include "db/common/blob_locator.h"
#include "db/common/row_action.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/dictionary/row_images.h"
#include "driver/framework/log_dumps.h"
#include "driver/framework/rows/error_detail.h"
#include "driver/framework/rows/reference_checks.h"
#include "env/log/log.h"
#include "env/texts/data_languages.h"
#include "text/collation.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

std::string_view bytes_at(ConstRow row, int offset, int size) {
    return as_text(row.subspan(offset, size));
}

/// Two images of one row.
struct RowPair {
    const dbs_dd& dd;
    ConstRow before;
    ConstRow after;

    /// The counters change without the client's knowing.
    bool differs(const dbs_column* column) const {
        // Wraps the one column in a list of length 1, which points at the parameter and is valid
        // for this call.
        return column != dd.refcntd && column != dd.refcntu && compare_columns(before, after, {&column, 1});
    }
    bool any_differs(ColumnList columns) const {
        return std::ranges::any_of(columns, [this](const dbs_column* column) { return differs(column); });
    }
};

/// An update never compares a column named like the counters, "Refcntd" and "Refcntu": any whose name begins with
/// an upper-case R.
bool compared_in_update(const dbs_column* column) {
    // `check_delete` does not use this filter, so a change in such a column, other than the
    // counters, still stands in the way of a delete.
    return !column->name.view().starts_with('R');
}

/// With the debug bit: each of the columns that another user changed, by both its values. An update leaves out
/// those it does not compare.
void log_changed_columns(const RowPair& meanwhile, ColumnList columns, bool in_update) {
    for (const dbs_column* column : columns) {
        if (!meanwhile.differs(column) || (in_update && !compared_in_update(column))) continue;
        // The number is padded to three digits: name "tab" and number 7 are logged as "tab007",
        // then a dot and the column name.
        dbs_log_printf("\nColumn %s%03d.%s changed:", meanwhile.dd.name.c_str(), meanwhile.dd.phys_compnr,
                       column->name.c_str());
        dbs_log_printf("\nDelayed lock value:");
        dbs_log_column_group(meanwhile.before, *column);
        dbs_log_printf("\nDatabase value:");
        dbs_log_column_group(meanwhile.after, *column);
    }
}

DbStatus refuse_changed_row(const RowPair& meanwhile, ColumnList columns) {
    // The result is the same with or without the debug bit; the log adds only the details.
    if (!dbs_logging(kDbsLogDebug)) return DbFailure{E_QDM_ROW_CHANGED};
    const dbs_log_lock lock;
    dbs_log_printf("\nRow changed by other user (error 201)");
    log_changed_columns(meanwhile, columns, false);
    return DbFailure{E_QDM_ROW_CHANGED};
}

bool any_compared_differs(const RowPair& rows, ColumnList columns) {
    return std::ranges::any_of(
        columns, [&](const dbs_column* column) { return compared_in_update(column) && rows.differs(column); });
}

/// A relation whose columns another user changed: the first of them, then each of them.
DbStatus refuse_changed_group(const RowPair& meanwhile, ColumnList relation) {
    if (!dbs_logging(kDbsLogDebug)) return DbFailure{E_QDM_ROW_CHANGED};
    const dbs_log_lock lock;
    dbs_log_printf("\nRow changed by other user (error 201)");
    // The search finds a column because `compare_delayed_lock_row` calls this only after the same
    // test has succeeded for the same relation. Another caller would have to ensure that too,
    // since `first` is dereferenced unchecked.
    const auto first = std::ranges::find_if(
        relation, [&](const dbs_column* column) { return compared_in_update(column) && meanwhile.differs(column); });
    dbs_log_printf("\nColumn %s changed:", (*first)->name.c_str());
    dbs_log_column_group(meanwhile.before, **first);
    dbs_log_column_group(meanwhile.after, **first);
    log_changed_columns(meanwhile, relation, true);
    return DbFailure{E_QDM_ROW_CHANGED};
}

DbStatus compare_delayed_lock_row(const RowPair& by_client, const RowPair& meanwhile) {
    const dbs_dd& dd = by_client.dd;
    for (const dbs_relation& relation : dd.relations) {
        // The two differences need not be in the same column. If a relation holds A and B, the
        // client changes A and another user has changed B, the update is refused, as the new pair
        // would be one that neither of them saw.
        if (any_compared_differs(by_client, relation.parts) && any_compared_differs(meanwhile, relation.parts)) {
            return refuse_changed_group(meanwhile, relation.parts);
        }
    }
    // Also where there are relations: a column that lies in none would otherwise be written over another user's
    // change unchecked.
    for (const dbs_column* column : dd.base) {
        // Both changes are measured against the old row, not against each other. With old value 1,
        // a client's 2 and a database value of 2, both pairs differ and the update is refused
        // although the results agree.
        if (!compared_in_update(column) || !by_client.differs(column) || !meanwhile.differs(column)) continue;
        report_detail_text(
            formatted("Column %s%03d.%s changed", dd.name.c_str(), dd.phys_compnr, column->name.c_str()));
        if (dbs_logging(kDbsLogDebug)) {
            const dbs_log_lock lock;
            log_changed_columns(meanwhile, {&column, 1}, true);
        }
        return DbFailure{E_QDM_ROW_CHANGED};
    }
    return {};
}

DbStatus refuse_counted_key_change(const dbs_dd& dd, ConstRow database_row, ConstRow new_row) {
    // The count is taken from the database row, since the counter moves without the client's
    // knowing. With a count of 3, a change of key from A to B is refused, while an update that
    // keeps key A passes.
    const int32_t count = guarding_count(dd, database_row, ParentChange::kKeyUpdate);
    if (count == 0 || !primary_key_changed(dd, database_row, new_row)) return {};
    if (dbs_settings().enable_refmsg) {
        log_mesg("refupd", 0, "Refcntu = %d for %s => can't update", count, dd.name.c_str());
    }
    return DbFailure{E_QDM_REF_EXISTS};
}

bool value_changed(const RowPair& rows, const dbs_column& column, int offset, int size) {
    const std::string_view before = bytes_at(rows.before, offset, size);
    const std::string_view after = bytes_at(rows.after, offset, size);
    if (before == after) return false;
    // Text that is not binary counts as changed only if it also collates differently. Two values
    // with different bytes but equal collation are the same here, and for an ordinary column
    // nothing is written. For other types any differing byte is a change.
    return !is_text(column.type) || column.has(kColBinary) || TSSmbs_collate(before, after) != 0;
}

/// The delayed-lock id in the middle of a locator may change.
DbStatus check_locator(const RowPair& rows, const dbs_column& column) {
    const std::string_view before = bytes_at(rows.before, column.offset, column.size);
    const std::string_view after = bytes_at(rows.after, column.offset, column.size);
    // An accepted locator adds nothing to the changes, so a new delayed-lock id in it does not
    // lead to an update of the column.
    if (before.substr(0, BlobLocator::kDlockIdOffset) == after.substr(0, BlobLocator::kDlockIdOffset) &&
        BlobLocator(before).uuid() == BlobLocator(after).uuid()) {
        return {};
    }
    dbs_log_trace("\nError: The blob locator for column '%s' was changed", column.name.c_str());
    // The precision limits the output to the column's size, because the value is a piece of the
    // row without a terminator of its own.
    dbs_log_trace("\n   Database value: '%.*s'", column.size, before.data());
    dbs_log_trace("\n   Modified value: '%.*s'", column.size, after.data());
    return DbFailure{E_QDM_BAD_BLOB};
}

void set_changed_per_lang(const RowPair& rows, const dbs_column& column, RowChanges& changes) {
    for (int language = 0; language < column.depth; ++language) {
        const int offset = slot_offset(column, language);
        const int indicator = indicator_offset(column, language);
        dbs_log_trace("\nset_changed_per_lang(col=%s, row1=%p, row2=%p): for lang %d (%s) compare of MLF at off %d",
                      column.db_name.c_str(), static_cast<const void*>(rows.before.data()),
                      static_cast<const void*>(rows.after.data()), language,
                      std::string(al_lang_code(language)).c_str(), offset);
        dbs_log_trace(" (STAT at off %d)", indicator);
        // A language has changed when its translation indicator or its text differs, so a new
        // indicator over the same text is enough.
        if (rows.before[indicator] == rows.after[indicator] && !value_changed(rows, column, offset, column.element)) {
            continue;
        }
        changes.languages.set(language);
        // Language 0 is the one kept in the base table. If only the slot of language 2 differs,
        // `languages` gets mark 2 and `base_changed` keeps its value, so the base row need not be
        // written on its account.
        changes.base_changed |= language == 0;
        dbs_log_trace(" : different");
    }
}

/// The elements of an array are written one by one; the parts of any other value, together.
void add_changes(const RowPair& rows, const dbs_column& column, RowChanges& changes) {
    // In a plain array of four elements where the third differs, just that part is listed. For a
    // compressed array, or a value that is no array, one difference lists every part.
    const bool by_element = column.has(kColArray) && !column.has(kColCompressed);
    if (!by_element && !value_changed(rows, column, column.offset, dbs_col_size(column))) return;
    for (const dbs_column& part : dbs_col_parts(column)) {
        if (by_element && !value_changed(rows, part, part.offset, part.size)) continue;
        // The list holds pointers to the parts, not copies, and must not outlive them.
        changes.columns.push_back(&part);
        changes.base_changed = true;
    }
}

void add_language_changes(const RowPair& rows, const dbs_column& column, RowChanges& changes) {
    const int size = dbs_col_row_size(column);
    // Compares raw bytes over all languages at once. A difference that collates as equal still
    // lists the columns here, and the call below then marks no language for it, so `columns` can
    // be filled while `base_changed` is false.
    if (bytes_at(rows.before, column.offset, size) == bytes_at(rows.after, column.offset, size)) return;
    for (const dbs_column& part : dbs_col_parts(column)) changes.columns.push_back(&part);
    // The indicator has to be added here, because the loop over all columns skips it as one that
    // the driver keeps.
    changes.columns.push_back(column.mlf_trin);
    set_changed_per_lang(rows, column, changes);
}

// Differences in these columns are ignored: the client's image of them has no authority, and an
// update must not write it back.
bool is_kept_by_driver(const dbs_dd& dd, const dbs_column& column) {
    return &column == dd.refcntd || &column == dd.refcntu || &column == dd.uuid || column.has(kColTrin);
}

}  // namespace

DbStatus check_delete(const dbs_dd& dd, ConstRow client_row, ConstRow database_row, uint32_t flags) {
    // A row that is only locked stays, so children that refer to it do no harm.
    if (!(flags & kLockOnly)) {
        if (DbStatus status = check_counter(dd, database_row, ParentChange::kDelete); !status) return status;
    }
    const RowPair meanwhile{dd, client_row, database_row};
    // `kOwnUpdate` turns off the comparison but not the counter test above.
    if ((flags & kOwnUpdate) || !meanwhile.any_differs(dd.base)) return {};
    const DbStatus refused = refuse_changed_row(meanwhile, dd.base);
    return tolerates(refused, flags) ? DbStatus() : refused;
}

DbStatus check_update(const dbs_dd& dd, ConstRow old_row, ConstRow database_row, ConstRow new_row, uint32_t flags) {
    dbs_log_trace("function : check_update\n");
    if (!(flags & kCheckOnly)) {
        // Comes before the return for `kOwnUpdate`, so that counted children hold the key in place
        // there too.
        if (DbStatus status = refuse_counted_key_change(dd, database_row, new_row); !status) return status;
    }
    if (flags & kOwnUpdate) return {};
    // The old row is the common starting point of both pairs: first what the client wants to
    // change, then what has changed in the database since.
    const DbStatus status = compare_delayed_lock_row({dd, old_row, new_row}, {dd, old_row, database_row});
    if (status) return {};
    if (!tolerates(status, flags)) return status;
    // The conflict may have set a text naming the column, which must not remain after a success.
    clear_detail_text();
    return {};
}

bool primary_key_changed(const dbs_dd& dd, ConstRow row, ConstRow other_row) {
    const dbs_index* primary = dbs_dd_find_index(dd, kPrimaryIndex);
    // Without a primary index no key can change. Parts that are not base columns are passed over.
    return primary && std::ranges::any_of(primary->parts, [&](const dbs_column* part) {
               return part->has(kColBase) && compare_columns(row, other_row, {&part, 1});
           });
}

DbStatus find_changed_columns(const dbs_dd& dd, ConstRow old_row, ConstRow new_row, RowChanges& changes) {
    const RowPair rows{dd, old_row, new_row};
    for (const dbs_column& column : dd.columns) {
        // Columns without `kColBase` are left out.
        if (!column.has(kColBase) || is_kept_by_driver(dd, column)) continue;
        if (column.has(kColMlf)) {
            add_language_changes(rows, column, changes);
        } else if (column.type != ValueType::kBlob) {
            add_changes(rows, column, changes);
        } else if (DbStatus status = check_locator(rows, column); !status) {
            // Stops at once, with the columns found so far still in `changes`; the caller must not
            // use them.
            return status;
        }
    }
    return {};
}

}  // namespace tarv::driver
