#include "db/client/row_actions.h"

#include "db/client/client.h"
#include "db/client/delayed_locks.h"
#include "db/client/failures.h"
#include "db/client/find_commands.h"
#include "db/client/lock_log.h"
#include "db/client/permissions.h"
#include "db/client/references/children.h"
#include "db/client/references/parents.h"
#include "db/client/references/placement.h"
#include "db/client/request_trace.h"
#include "db/client/row_printing.h"
#include "db/client/transaction_commands.h"
#include "db/client/transactions.h"
#include "db/client/update_buffer.h"
#include "db/dictionary/keys.h"
#include "env/texts/data_languages.h"
#include "util/multi_language.h"

namespace tarv {
namespace {

/// What is said of one row does not hold for its parents and children: that this transaction updated it before, and
/// which of its references the driver checks. The ignore bits go on to them.
constexpr uint32_t kFlagsOfOneRow = kOwnUpdate | kDriverChecksChildren | kDriverChecksParents;

void stamp_record_time(const dbc_cursor& cursor, Row row, uint32_t flags) {
    const qpd_column* const column = cursor.table().rcd_utc_column;
    if (!column || !column->stored() || (flags & kKeepRecordTime) != 0) return;
    put_integer(QDM_TIME, column->place(row), c_transaction_start_time(cursor.state->transaction->trans_id));
}

/// Calls `action` with each multi-language column, the width of its texts and the current data language, -1 where
/// no data languages are used.
template <typename Action>
void for_each_multi_language(const qpd_table& table, Action action) {
    if (!table.has_multi_language) return;
    for (const qpd_column* column : table.stored_columns) {
        if (!column->multi_language()) continue;
        const int language = al_data_langs_used() ? std::clamp(al_current_lang(), 0, column->dept - 1) : -1;
        action(*column, size_t{column->element_size()} - 1, language);
    }
}

/// The texts of a new row that have no language yet are in the current one, or in none ("und") without languages.
void c_mlv_fill_languages(const qpd_table& table, Row row) {
    for_each_multi_language(table, [&](const qpd_column& column, size_t width, int language) {
        if (mlv_text_blank(column.value(row).substr(0, width))) return;
        const int given = language < 0 ? kMlvUndetermined : language;
        for (size_t slot = 0; slot < column.dept; ++slot) {
            char& indicator = column.place(row)[slot * (width + 1) + width];
            if ((indicator & kMlvLanguageMask) != kMlvUndetermined) continue;
            indicator = static_cast<char>((indicator & kMlvNeedsCheck) | kMlvValid | given);
        }
    });
}

/// Without data languages there is no slot of the current language to merge into: the new row goes as it is.
void c_mlv_merge_update(const qpd_table& table, Row row, ConstRow old_row) {
    for_each_multi_language(table, [&](const qpd_column& column, size_t width, int language) {
        if (language < 0) return;
        mlv_update_slot(column.value(old_row), column.value(row), column.place(row), language, width, column.dept);
    });
}

/// One change of a row with its reference work. An insert has no old row, and a delete no new one.
class RowChange {
public:
    RowChange(dbc_cursor& cursor, ConstRow old_row, Row new_row, uint32_t flags)
        : cursor_(cursor), old_row_(old_row), new_row_(new_row), flags_(flags) {}

    /// Leaves to the driver what it can do, and makes the other checks.
    DbStatus c_ref_check_before() {
        if (cursor_.state->references.off) return {};
        const DbResult<ReferenceWork> surveyed = c_reference_work(cursor_, parent_change());
        if (!surveyed) return DbFailure{surveyed.error()};
        const ReferenceWork& work = *surveyed;
        flags_ |= work.driver_flags;
        driver_cascades_ = work.driver_cascades;
        own_parents_ = (flags_ & kDriverChecksParents) == 0;
        own_cascades_ = work.client_cascades && takes_key_away();
        if (own_parents_ && !new_row_.empty()) {
            if (const DbStatus checked = c_ref_check_parents(cursor_, old_row_, new_row_, flags_); !checked)
                return checked;
        }
        if ((flags_ & kDriverChecksChildren) != 0 || !takes_key_away()) return {};
        return c_ref_check_children(cursor_, old_row_, *parent_change(), flags_);
    }

    /// A check asks nothing of the driver: what follows the change is all the client's, as after an update that the
    /// driver does not check.
    void take_reference_work() {
        if (cursor_.state->references.off) return;
        own_parents_ = true;
        own_cascades_ = c_ref_placement(cursor_).on(*parent_change()).has_cascades && takes_key_away();
    }

    /// The parents' counters must follow only a change that was really made. So where they are ours, the driver is
    /// not allowed to pass over an error in silence: the change goes without those ignore bits and at once, and the
    /// client lets pass the one error that still means nothing was changed.
    DbStatus send() {
        const uint32_t watched = watched_ignores();
        dbc_transaction& transaction = *cursor_.state->transaction;
        // An error of what was buffered before is not this change's to let pass.
        if (watched != 0) {
            if (const DbStatus flushed = c_flush_updates(transaction); !flushed) return flushed;
        }
        const DbStatus sent = buffer(flags_ & ~watched, watched != 0 ? Flush::kNow : Flush::kLater);
        if (sent) {
            made_ = true;
            c_mark_modified(cursor_);
            return qdm_status(c_break_table_statements(*cursor_.session_table));
        }
        if (transaction.lost_changes || watched == 0 || c_detailed_error(transaction, sent.error()) != passed_error()) {
            return sent;
        }
        qdm_errno = 0;  // the error let pass is not left for the messages that follow
        return {};
    }

    bool made() const { return made_; }

    /// A change whose consequences are incomplete must not be committed.
    DbStatus c_ref_after() {
        const uint32_t flags = c_flags_for_followup(flags_) & ~kFlagsOfOneRow;
        DbStatus done = own_parents_ ? c_ref_update_counters(cursor_, old_row_, new_row_, flags) : DbStatus();
        if (done && own_cascades_) done = c_ref_cascade_children(cursor_, old_row_, new_row_, flags);
        cursor_.state->transaction->lost_changes |= !done;
        return done;
    }

    DbStatus send_with_consequences() {
        const DbStatus sent = send();
        return sent && made_ ? c_ref_after() : sent;
    }

private:
    /// An insert watches its duplicate, a delete its missing row, where a parent keeps a counter; an update watches
    /// its duplicate where a parent keeps a counter, and its missing or changed row where such a parent changes. None
    /// where the driver checks the parents or cascades.
    uint32_t watched_ignores() const {
        if (driver_cascades_ || (flags_ & kDriverChecksParents) != 0) return 0;
        if (old_row_.empty())
            return c_counter_parents_changed(cursor_, {}, new_row_, flags_) ? flags_ & kIgnoreDuplicate : 0;
        if (new_row_.empty())
            return c_counter_parents_changed(cursor_, old_row_, {}, flags_) ? flags_ & kIgnoreNoRecord : 0;
        uint32_t bits =
            c_counter_parents_changed(cursor_, {}, {}, flags_) ? static_cast<uint32_t>(kIgnoreDuplicate) : 0u;
        if (c_counter_parents_changed(cursor_, old_row_, new_row_, flags_)) bits |= kIgnoreNoRecord | kIgnoreRowChanged;
        return flags_ & bits;
    }

    /// The error of a watched change that still leaves nothing to count: an insert's duplicate, else the missing row.
    int32_t passed_error() const { return old_row_.empty() ? E_QDM_DUPLICATE : E_QDM_NO_RECORD; }

    std::optional<ParentChange> parent_change() const {
        if (old_row_.empty()) return std::nullopt;
        return new_row_.empty() ? ParentChange::kDelete : ParentChange::kUpdate;
    }

    bool takes_key_away() const {
        if (old_row_.empty()) return false;
        return new_row_.empty() ||
               qpd_compare_rows(old_row_, new_row_, qpd_index_parts(cursor_.table(), kPrimaryIndex)) != 0;
    }

    DbStatus buffer(uint32_t flags, Flush when) {
        if (old_row_.empty()) return c_buffer_update(cursor_, kActionInsert, flags, new_row_, when);
        if (new_row_.empty()) {
            return c_buffer_update(cursor_, driver_cascades_ ? kActionComplexDelete : kActionDelete, flags, old_row_,
                                   when);
        }
        return c_buffer_update(cursor_, driver_cascades_ ? kActionComplexUpdate : kActionUpdate, flags, old_row_,
                               new_row_, when);
    }

    dbc_cursor& cursor_;
    ConstRow old_row_;
    Row new_row_;
    uint32_t flags_;
    bool driver_cascades_ = false;
    bool own_parents_ = false;
    bool own_cascades_ = false;
    bool made_ = false;
};

void log_physical_lock(dbc_cursor& cursor, ConstRow row) {
    if (cursor.state->transaction->lock_logging) lock_log_physical(cursor, row, al_stamp());
}

void trace_before_copy(const dbc_cursor& cursor, ConstRow old_row) {
    if (!qdm_debugging(kQdmDebugDelayedLocks)) return;
    const dbc_session_table& table = *cursor.session_table;
    qdm_trace(kQdmDebugDelayedLocks, "Dlock before copy on table %s%03d\n", table.entry.table->name.c_str(),
              table.entry.compnr);
    c_print_row(*table.entry.table, old_row, "");
}

uint32_t flags_for(const dlock_entry& entry, uint32_t flags) {
    return entry.updated() ? flags | kOwnUpdate : flags;
}

}  // namespace

DbStatus c_insert_row(dbc_cursor& cursor, Row row, uint32_t flags) {
    if (cursor.state->transaction->lock_logging) lock_log_insert(cursor, row);
    if (const DbStatus allowed = qdm_action_allowed(cursor, DB_BUFFERED_INSERT, row); !allowed) return allowed;
    stamp_record_time(cursor, row, flags);
    c_mlv_fill_languages(cursor.table(), row);
    RowChange change(cursor, {}, row, c_flags_for_insert(flags));
    if (const DbStatus checked = change.c_ref_check_before(); !checked) return checked;
    return change.send_with_consequences();
}

DbStatus c_delete_row(dbc_cursor& cursor, ConstRow row, uint32_t flags) {
    log_physical_lock(cursor, row);
    const DbResult<dlock_entry*> found = dlock_of_row(cursor, row);
    if (!found) return found.status();
    const dlock_entry* const entry = *found;
    // A copy, since a cascade may come back to this table.
    const std::string image(as_text(cursor.session_table->locks->row_of(*entry)));
    // The caller's row is the one that the program says it deletes; the image is the one that goes. A row that the
    // caller may not delete cannot be deleted under the key of one that it may, nor the other way round.
    for (const ConstRow deleted : {ConstRow(row), ConstRow(image)}) {
        if (const DbStatus allowed = qdm_action_allowed(cursor, DB_BUFFERED_DELETE, deleted); !allowed) return allowed;
    }
    RowChange change(cursor, image, {}, flags_for(*entry, c_flags_for_delete(flags)));
    if (const DbStatus checked = change.c_ref_check_before(); !checked) return checked;
    return change.send_with_consequences();
}

DbStatus c_update_row(dbc_cursor& cursor, Row row, uint32_t flags) {
    log_physical_lock(cursor, row);
    const DbResult<dlock_entry*> found = dlock_of_row(cursor, row);
    if (!found) return found.status();
    dlock_entry* const entry = *found;
    const qpd_table& table = cursor.table();
    const std::string image(as_text(cursor.session_table->locks->row_of(*entry)));
    if (const DbStatus allowed = qdm_action_allowed(cursor, DB_BUFFERED_UPDATE, image); !allowed) return allowed;

    RowChange change(cursor, image, row, flags_for(*entry, flags));
    const bool check_only = (flags & kCheckOnly) != 0;
    if (check_only) {
        change.take_reference_work();
    } else {
        if (as_text(row.first(table.real_len)) == image) {
            trace_request("<-> EXE_ROW_CNTR on cursor %p (%s%03d) - row not modified\n", address(cursor),
                          table.name.c_str(), cursor.state->phys_compnr);
            return {};
        }
        if (const DbStatus allowed = qdm_action_allowed(cursor, DB_BUFFERED_UPDATE, row); !allowed) return allowed;
        if (const DbStatus checked = change.c_ref_check_before(); !checked) return checked;
    }
    stamp_record_time(cursor, row, flags);
    c_mlv_merge_update(table, row, image);
    if (const DbStatus sent = change.send(); !sent) return sent;
    if (!change.made()) return {};
    if (const DbStatus saved = c_ssts_save_keys(cursor, row); !saved) return saved;
    // A check is followed up as an update is; it only leaves the image of its delayed lock as it was.
    const DbStatus followed = change.c_ref_after();
    if (check_only || !followed) return followed;
    trace_before_copy(cursor, image);
    if (!dlock_replace_row(*cursor.session_table, *entry, row)) return qdm_failure();
    return {};
}

DbStatus c_repair_row(dbc_cursor& cursor, ConstRow row, uint32_t flags) {
    log_physical_lock(cursor, row);
    if (const DbStatus allowed = qdm_action_allowed(cursor, DB_UNBUFFERED_REPAIR, row); !allowed) return allowed;
    if (const DbStatus sent = c_buffer_update(cursor, kActionRepair, flags, row, Flush::kNow); !sent) return sent;
    c_mark_modified(cursor);
    return qdm_status(c_break_table_statements(*cursor.session_table));
}

DbStatus c_count_row(dbc_cursor& cursor, ConstRow row, uint32_t flags) {
    c_mark_modified(cursor);
    return c_refcnt_row(cursor, row, flags);
}

DbStatus c_row_action_now(dbc_cursor& cursor, ConstRow image) {
    const DbStatus sent = c_buffer_update(cursor, kActionDelete, kLockOnly, image, Flush::kNow);
    if (sent) return sent;
    return DbFailure{c_detailed_error(*cursor.state->transaction, sent.error())};
}

bool c_ignores_error(uint32_t flags, int32_t error) {
    switch (error) {
        case E_QDM_DUPLICATE: return (flags & kIgnoreDuplicate) != 0;
        case E_QDM_NO_RECORD: return (flags & kIgnoreNoRecord) != 0;
        case E_QDM_ROW_CHANGED: return (flags & kIgnoreRowChanged) != 0;
        default: return false;
    }
}

}  // namespace tarv
