/*
 * Brings one table of one company to its new definition, or rebuilds it, going through a dump file
 * wherever the table has to be dropped. The entry points open the table in the plain dictionary
 * version; check and reconfigure then ask qdm_reconfig_check for a verdict, while reorganize goes
 * straight to the dump. The reload paths meet in reconfig_recreate_table, whose first act is to
 * drop the table, so a complete dump must exist before it is called. Return codes only say done or
 * failed: the cause travels in qdm_errno and the shared message text, which is why many steps save
 * and restore both.
 */
#include "programs/qdmreconfig/reconfig_steps.h"

#include <memory>
#include <optional>

#include "db/common/row_action.h"
#include "db/dictionary/dictionary.h"
#include "env/users/user_record.h"
#include "programs/qdmreconfig/reconfig.h"
#include "programs/qdmreconfig/reconfig_dump.h"
#include "table_tools/dump_blob.h"
#include "table_tools/dump_file.h"
#include "table_tools/reconfig_check.h"
#include "table_tools/row_conversion.h"
#include "table_tools/tool_output.h"
#include "table_tools/tool_stop.h"

namespace tarv {
namespace {

constexpr const char* kAlterTable = "Alter Table";
constexpr const char* kConvertRows = "Convert Rows";
constexpr const char* kRecreateTable = "Recreate Table";
constexpr const char* kReorganizeTable = "Reorganize Table";
constexpr int kLoadCountColumn = 23;
constexpr int32_t kHiddenIndexes = 9998;
constexpr int32_t kAllIndexes = 9999;
constexpr int32_t kCreateWithoutIndexes = 1;
/// The lock that keeps others out of a table while it is loaded, on the connection that loads it. (The export's lock
/// for the drop lies on another connection, which would make these inserts wait.)
constexpr int32_t kLockForLoad = 0;

// Handles are closed while functions return, often just after a failure. KeepQdmErrno is held
// across the close so that the caller still reads the error of the failed step.
struct HandleCloser {
    void operator()(dbc_table_handle* handle) const {
        KeepQdmErrno keep;
        c_close_cursor_list(*handle);
    }
};
using Handle = std::unique_ptr<dbc_table_handle, HandleCloser>;

// The dictionary version is switched for the duration of qdm_open alone and goes back on return,
// so handles of the plain and the new version can be open side by side. The result is empty when
// the open fails, and qdm_errno then tells why.
Handle open_table(std::string_view table, DictionaryVersion version, Compnr compnr) {
    const ScopedDictionaryVersion scope(version);
    return Handle(qdm_open(table, compnr, Row{}, reconfig_settings().trans_id));
}

const char* name_of(const dbc_table_handle& handle) {
    return handle.table->name.c_str();
}

// The meaning of `argument` depends on the command: an index number for T_CRIDX, the kind of lock
// for T_LOCK, kCreateWithoutIndexes for T_CRTBL, and 0 where nothing is needed. The answer is 0 on
// success.
int table_action(dbc_table_handle& handle, int command, int32_t argument, Compnr compnr) {
    return c_check_compnr(handle, command, argument, compnr);
}

/// Prints "done." or "failed" behind the text that began the line.
void end_line(const char* text) {
    // Prints at the column where the output stands now, so the text joins the line already begun
    // instead of starting at a fixed column.
    qdm_print_at(qdm_output_column(), true, "%s", text);
}

/// Creates the indexes from position `start` on. From the first (after a failed alter), every failure is only
/// printed; else the first failure ends it with kIndexFailure.
int reconfig_create_indexes(dbc_table_handle& handle, Compnr compnr, size_t start) {
    // `start` is a position in the list, but the driver is given the index's own `nr`. With three
    // indexes and start 1, positions 1 and 2 are created and the first is taken to exist already.
    const std::span<const qpd_index> indexes = handle.table->indexes;
    for (size_t i = start; i < indexes.size(); ++i) {
        if (indexes[i].parts.empty()) continue;
        if (table_action(handle, T_CRIDX, indexes[i].nr, compnr) == 0) continue;
        if (start == 0) {
            // After a failed alter some indexes may have survived. Those answer E_QDM_KEY_EXISTS,
            // which is the wanted state and so is passed over silently.
            if (qdm_errno != E_QDM_KEY_EXISTS)
                qdm_print_at(kMessageColumn, true, "Create index %d failed (error %d)", indexes[i].nr, qdm_errno);
            continue;
        }
        // An error that the settings ignore costs only this one index. The code is cleared so that
        // it does not look like the outcome of the whole step.
        if (reconfig_settings().ignores(qdm_errno)) {
            end_line(formatted("failed (errno %d)", qdm_errno).c_str());
            qdm_errno = 0;
            continue;
        }
        end_line("failed");
        // The message must take the driver's error before the next line replaces it with
        // kIndexFailure, the code by which callers tell index trouble from other failures.
        reconfig_message("Create indexes failed (errno %d)", qdm_errno);
        qdm_errno = kIndexFailure;
        return 1;
    }
    return 0;
}

/// One index action of a table with BLOBs, before its load.
bool create_index_before_load(dbc_table_handle& handle, int32_t index, Compnr compnr, const char* failure) {
    if (table_action(handle, T_CRIDX, index, compnr) == 0) return true;
    if (reconfig_settings().ignores(qdm_errno)) {
        end_line(formatted("failed (errno %d)", qdm_errno).c_str());
        return true;
    }
    // Saved first, because the output and failure calls that follow could change qdm_errno before
    // it is reported.
    const int32_t error = qdm_errno;
    end_line("failed");
    reconfig_failure(kRecreateTable, failure, error);
    qdm_errno = kIndexFailure;
    return false;
}

/// Whether any old BLOB column carries its value into a new one.
bool carries_blobs(const std::vector<ColumnMap::Blob>& blobs) {
    // A null `to` marks an old BLOB column without a counterpart in the new table. An empty list
    // gives false, so tables without BLOBs skip the extra read during the load.
    return std::ranges::any_of(blobs, [](const ColumnMap::Blob& blob) { return blob.to != nullptr; });
}

/// The dump's BLOB blocks of the row into the new row's columns, or past them.
bool transfer_blobs(DumpFile& dump, const std::vector<ColumnMap::Blob>& blobs, Row row, bool store) {
    // The dump is read in sequence and a row's BLOB blocks lie right behind its record. Each block
    // must therefore be consumed, stored or not, or the next record read would start inside BLOB
    // data. With no BLOB columns the result is true.
    bool read = true;
    for (const ColumnMap::Blob& blob : blobs) {
        if (store && blob.to) {
            // The locator comes from the row buffer, so when storing, the caller must first have
            // read the inserted row back into it.
            const BlobLocator locator(blob.to->value(row));
            read = dump_read_blob(dump, reconfig_settings().trans_id, &locator, BlobRead::kAppend) == 1;
        } else {
            read = dump_read_blob(dump, reconfig_settings().trans_id, nullptr, BlobRead::kSkip) == 1;
        }
        if (!read) break;
    }
    return read;
}

/// The client's domain checks are off while the load runs, when the domains are ignored.
class DomainChecksOff {
public:
    // The old setting is remembered in any case but changed only when `off` is true. The
    // destructor puts it back on each way out of the load, including the early returns.
    explicit DomainChecksOff(bool off) : saved_(user_record().domaincheck), off_(off) {
        if (off_) user_record().domaincheck = 0;
    }
    ~DomainChecksOff() {
        if (off_) user_record().domaincheck = saved_;
    }
    // A copy would restore the saved setting a second time, possibly while another object still
    // wants the checks off.
    DomainChecksOff(const DomainChecksOff&) = delete;
    DomainChecksOff& operator=(const DomainChecksOff&) = delete;

private:
    decltype(user_record().domaincheck) saved_;
    bool off_;
};

// Ends one batch and opens the next. After a true answer the rows so far are permanent and the
// table is locked again; after a failure an abort can no longer undo the batches committed before.
bool commit_load(dbc_table_handle& handle, Compnr compnr) {
    if (c_exec_flags(D_COMMIT, reconfig_settings().trans_id) != 0) {
        reconfig_message("Commit failed (error %d)", qdm_errno);
        return false;
    }
    // The commit ended the lock: nobody may write into the table before the load is done.
    if (table_action(handle, T_LOCK, kLockForLoad, compnr) != 0) {
        reconfig_message("Can't access/lock table (error %d)", qdm_errno);
        return false;
    }
    return true;
}

/// The rows of the dump into the table, converted by `map` or as they are.
int reconfig_load_dump(dbc_table_handle& handle, Compnr compnr, const ReconfigDump& source, const ColumnMap* map,
                       bool ignore_domains) {
    // On failure there is no dump object to ask for the error, so it is taken from the class-wide
    // open_error.
    std::unique_ptr<DumpFile> dump = DumpFile::dump_open_images(source.name, DumpAccess::kRead);
    if (!dump) {
        reconfig_failure(kRecreateTable, "Cannot open dump file '%s' (errno %d)", source.name.c_str(),
                         DumpFile::open_error());
        return -1;
    }
    // Mapping the table onto itself is just a way to list its BLOB columns when no conversion map
    // is given. `blobs` may refer into `own`, which must therefore live as long as the loop.
    const ColumnMap own = reconfig_column_map(*handle.table, *handle.table);
    const std::vector<ColumnMap::Blob>& blobs = map ? map->blobs : own.blobs;
    const bool has_blobs = !blobs.empty();
    const bool stores_blobs = carries_blobs(blobs);
    const DomainChecksOff checks_off(ignore_domains);
    // A BLOB finds its row by the table's name, in the version that the lookups see.
    const ScopedDictionaryVersion version(handle.table->mode);
    const Row row = handle.row;
    const ReconfigSettings& settings = reconfig_settings();

    qdm_print_at(kLoadCountColumn, false, "        ");
    int32_t rows = 0;
    int32_t skipped = 0;
    qdm_signal_set_table(name_of(handle), compnr);
    // The signal code now holds the address of a local variable. It has to be withdrawn after the
    // loop, before `rows` goes out of scope.
    qdm_signal_set_counter(&rows);
    std::string record;
    bool stopped = false;
    for (;;) {
        qdm_stop_check();
        const int read = dump->dump_read_block(record, source.record_length);
        if (read == kDumpEnd) break;
        if (read != kDumpOk) {
            reconfig_message("Error reading dump file '%s' (errno %d)", source.name.c_str(), dump->error());
            stopped = true;
            break;
        }
        if (map) {
            // The defaults go in first, so that a new column that the conversion does not fill
            // gets its default and not the value left in the buffer by the previous row.
            copy_bytes(map->default_row(), row);
            if (const std::optional<ConversionFailure> failure = reconfig_convert_row(record, row, *map)) {
                qdm_print_count(rows);
                reconfig_message("Column %s cannot hold the value %s", failure->column.c_str(), failure->value.c_str());
                // A failed conversion is found here and not by the driver, so the error code is
                // set by hand for the callers that decide on it.
                qdm_errno = E_QDM_OUT_OF_RANGE;
                stopped = true;
                break;
            }
        } else {
            // Copies no more than both sides hold: a record of 120 bytes into a row of 128 fills
            // the first 120, and a longer record is cut at the row's end.
            copy_bytes(ConstRow(record).first(std::min(record.size(), row.size())), row);
        }
        if (c_check_command(handle, DB_INSERT, kKeepRecordTime, compnr) != 0) {
            const int32_t error = qdm_errno;
            // The refused row's BLOB blocks still follow in the dump and must be read past before
            // the next record. That reading may change qdm_errno, hence the saved copy around it.
            if (has_blobs) transfer_blobs(*dump, blobs, row, false);
            qdm_errno = error;
            // An ignored error drops this row and goes on. The row is left out of `rows`, so it
            // counts neither for the progress display nor for the size of the batch.
            if (settings.ignores(error)) {
                ++skipped;
                continue;
            }
            qdm_print_count(rows);
            reconfig_message("Insert failed (error %d)", error);
            stopped = true;
            break;
        }
        // Reads the new row back under a lock before BLOB data is appended through its locators.
        // This is needed only when at least one BLOB is really stored.
        if (stores_blobs && c_check_command(handle, DB_EQ_LOCKED, 0, compnr) != 0) {
            reconfig_message("Read equal with lock failed (error %d)", qdm_errno);
            stopped = true;
            break;
        }
        // Runs even when no BLOB has a target, because the blocks must still be skipped to reach
        // the next record.
        if (has_blobs && !transfer_blobs(*dump, blobs, row, true)) {
            reconfig_message("Error reading dump file '%s' (errno %d)", source.name.c_str(), dump->error());
            stopped = true;
            break;
        }
        ++rows;
        if (rows % settings.progress_interval == 0) qdm_print_count(rows);
        // With 1000 rows per transaction this commits after inserted rows 1000, 2000 and so on,
        // and a failed commit or lock ends the load.
        if (rows % settings.rows_per_transaction == 0 && !commit_load(handle, compnr)) {
            stopped = true;
            break;
        }
    }
    qdm_signal_set_counter(nullptr);
    dump->dump_close();
    if (stopped) {
        KeepQdmErrno keep;
        // The text is copied because reconfig_failure may write the same message buffer that it
        // would otherwise be reading from. The abort undoes only the rows since the last commit;
        // the caller deals with what earlier batches left behind.
        const std::string message = reconfig_message_text();
        reconfig_failure(kRecreateTable, "%s", message.c_str());
        c_exec_flags(D_ABORT, settings.trans_id);
        return -1;
    }
    qdm_print_count(rows);
    // Also after a last full batch, whose commit took the lock again: the indexes are made outside a transaction.
    if (c_exec_flags(D_COMMIT, settings.trans_id) != 0) {
        reconfig_failure(kRecreateTable, "Commit failed (error %d)", qdm_errno);
        return -1;
    }
    if (settings.legacy && skipped > 0)
        qdm_print_at(kMessageColumn, true, "%d row%s not inserted because of ignored errors", skipped,
                     skipped > 1 ? "s" : "");
    return 0;
}

/// Drops the table through the old handle, creates it through the new one and loads it from the dump.
int reconfig_recreate_table(dbc_table_handle& next, dbc_table_handle& old, Compnr compnr, const ReconfigDump& dump,
                            const ColumnMap* map, bool ignore_domains) {
    // `next` and `old` may be the same handle, as when a table is restored or reorganized. With
    // two handles, `map` turns rows of the old layout into the new one.
    const char* const table = name_of(next);
    // A table that is already gone is accepted: a resumed run may find that the earlier run got
    // past the drop.
    if (table_action(old, T_DRTBL, 0, compnr) != 0 && qdm_errno != E_QDM_NO_TABLE) {
        reconfig_failure(kRecreateTable, "Drop table %s compnr %d failed (error %d)", table, compnr, qdm_errno);
        return -1;
    }
    // Index creation is put off until the rows are in, except for the few that a table with BLOBs
    // needs during its load.
    if (table_action(next, T_CRTBL, kCreateWithoutIndexes, compnr) != 0) {
        reconfig_failure(kRecreateTable, "Create table %s compnr %d failed (error %d)", table, compnr, qdm_errno);
        return -1;
    }
    const bool has_blobs = next.table->has_blob;
    // Rows with BLOBs are read back by an equal read right after their insert, so the first index
    // and the hidden ones are made before the load. The remaining indexes wait until after it.
    if (has_blobs && !next.table->indexes.empty()) {
        qdm_print_at(kMessageColumn, false, "Adding index 1 ...");
        if (!create_index_before_load(next, next.table->indexes.front().nr, compnr, "Create index 1 failed (errno %d)"))
            return -1;
        if (!create_index_before_load(next, kHiddenIndexes, compnr, "Create hidden indexes failed (errno %d)"))
            return -1;
        end_line("done.");
    }
    // Indexes are made outside a transaction; the lock begins one, which keeps others out of the table until the load
    // commits.
    if (table_action(next, T_LOCK, kLockForLoad, compnr) != 0) {
        reconfig_failure(kRecreateTable, "Can't access/lock table (error %d)", qdm_errno);
        return -1;
    }
    if (table_action(next, T_LD_START, 0, compnr) != 0) {
        reconfig_failure(kRecreateTable, "Start table load on %s compnr %d failed (error %d)", table, compnr,
                         qdm_errno);
        return -1;
    }
    if (reconfig_load_dump(next, compnr, dump, map, ignore_domains) != 0) return -1;
    if (table_action(next, T_LD_END, 0, compnr) != 0) {
        reconfig_failure(kRecreateTable, "End table load on %s compnr %d failed (error %d)", table, compnr, qdm_errno);
        return -1;
    }
    qdm_print_at(kMessageColumn, false, "Adding indexes ... ");
    // Position 0 was created before the load, so a table with BLOBs continues at 1. Without BLOBs
    // a single action with kAllIndexes creates the whole set.
    if (has_blobs) {
        if (reconfig_create_indexes(next, compnr, 1) != 0) {
            KeepQdmErrno keep;
            // reconfig_create_indexes leaves only a message, which is raised to a failure of this
            // step here. qdm_errno stays kIndexFailure for the caller.
            const std::string message = reconfig_message_text();
            reconfig_failure(kRecreateTable, "%s", message.c_str());
            return -1;
        }
    } else if (table_action(next, T_CRIDX, kAllIndexes, compnr) != 0) {
        if (!reconfig_settings().ignores(qdm_errno)) {
            const int32_t error = qdm_errno;
            end_line("failed");
            reconfig_failure(kRecreateTable, "Create indexes failed (errno %d)", error);
            qdm_errno = kIndexFailure;
            return -1;
        }
        end_line(formatted("failed (errno %d)", qdm_errno).c_str());
        qdm_errno = 0;
    }
    // Column 0 means that a "failed" text has already ended the line, and "done." must not follow
    // it.
    if (qdm_output_column() != 0) end_line("done.");
    // Missing statistics do not undo a finished load, so this is reported and the function still
    // answers 0.
    if (table_action(next, T_STATS, 0, compnr) != 0)
        reconfig_failure(kRecreateTable, "Update table statistics on %s compnr %d failed (error %d)", table, compnr,
                         qdm_errno);
    // Ignored errors or the statistics may have left a code or message behind; success must show
    // neither.
    qdm_errno = 0;
    reconfig_message_clear();
    return 0;
}

/// Puts the table back as the dump holds it, with its current definition. The rows came from this table, so the
/// domains are not asked again.
bool restore_table(dbc_table_handle& old, Compnr compnr, const ReconfigDump& dump) {
    // The reason of the first failure matters more to the user than the outcome of the restore.
    // Recreating clears or overwrites the message, so the text is saved here and put back below.
    KeepQdmErrno keep;
    const std::string message = reconfig_message_text();
    const bool restored = reconfig_recreate_table(old, old, compnr, dump, nullptr, true) == 0;
    // The dump goes only once its rows are back in the table. After a failed restore it stays, so
    // that a later run can resume from it.
    if (restored) reconfig_remove_dump(dump);
    reconfig_message("%s", message.c_str());
    return restored;
}

// The dump is taken before the alter because kAlterNotAtomic allows the table to be left half
// changed; the dump is then the way back.
int reconfig_alter_with_export(dbc_table_handle& handle, Compnr compnr, bool ignore_domains) {
    const std::optional<ReconfigDump> dump = reconfig_create_dump(handle, compnr);
    if (!dump) {
        // A table that does not exist in this company has nothing to alter, which counts as done.
        if (qdm_errno != E_QDM_NO_TABLE) return -1;
        qdm_errno = 0;
        return 0;
    }
    const int verdict = qdm_reconfig_check(handle, compnr, ignore_domains, kAlterNotAtomic);
    if (verdict == kReconfigInPlace || verdict == kReconfigNotRequired) {
        reconfig_remove_dump(*dump);
        return 0;
    }
    // A failed index does not call for a restore: the failure is reported and the dump is removed.
    if (qdm_errno == kIndexFailure) {
        reconfig_failure(kAlterTable, "Create indexes failed (error %d)", qdm_errno);
        reconfig_remove_dump(*dump);
        return -1;
    }
    reconfig_failure(kAlterTable, "Reconfiguration failed (error %d)", qdm_errno);
    // The answer stays -1 even when the restore succeeds, since the table then has its current
    // definition and not the new one.
    restore_table(handle, compnr, *dump);
    return -1;
}

int reconfig_convert_table(dbc_table_handle& old, Compnr compnr, bool ignore_domains, bool resume) {
    const std::string table(old.table->name.view());
    // Opened before the dump is made and the table dropped, so a new definition that cannot be
    // opened leaves the table untouched.
    const Handle next = open_table(table, DictionaryVersion::kNew, compnr);
    if (!next) {
        reconfig_failure(kConvertRows, "Cannot open new table %s compnr %d (error %d)", table.c_str(), compnr,
                         qdm_errno);
        return -1;
    }
    const std::optional<ReconfigDump> dump =
        resume ? reconfig_open_dump(table, compnr) : reconfig_create_dump(old, compnr);
    if (!dump) {
        // A missing table is fine when the dump was to be made from it. When resuming, a missing
        // dump is an error, as there are no other rows to load.
        if (!resume && qdm_errno == E_QDM_NO_TABLE) {
            qdm_errno = 0;
            return 0;
        }
        return -1;
    }
    const ColumnMap map = reconfig_column_map(*next->table, *old.table);
    if (reconfig_recreate_table(*next, old, compnr, *dump, &map, ignore_domains) == 0) {
        reconfig_remove_dump(*dump);
        return 0;
    }
    if (qdm_errno == kIndexFailure) {
        reconfig_remove_dump(*dump);
        return -1;
    }
    qdm_print_at(kMessageColumn, true, "Recreating original table ...");
    restore_table(old, compnr, *dump);
    return -1;
}

// `format` must take the table name, the company and the error in this order, as %s, %d and %d.
// The name is copied because a string_view need not end in a zero byte.
void report_open_failure(std::string_view table, Compnr compnr, const char* format) {
    const std::string name(table);
    reconfig_message(format, name.c_str(), compnr, qdm_errno);
}

}  // namespace

int reconfig_check_table(std::string_view table, Compnr compnr, bool ignore_domains, int& check_result) {
    const Handle handle = open_table(table, DictionaryVersion::kPlain, compnr);
    if (!handle) {
        report_open_failure(table, compnr, "Cannot open table %s compnr %d (error %d)");
        return -1;
    }
    // `check_result` is written only on the ways that return 0. After -1 the caller's variable
    // keeps its former value.
    const int verdict = qdm_reconfig_check(*handle, compnr, ignore_domains, kAlterCheck);
    switch (verdict) {
        case kReconfigInPlace:
            reconfig_message("Reconfiguration is required");
            check_result = 1;
            return 0;
        case kReconfigNotRequired:
            reconfig_message("No reconfiguration is required");
            check_result = 0;
            return 0;
        case kReconfigWithExport:
            reconfig_message("Reconfiguration with export is required");
            check_result = 2;
            return 0;
        case kReconfigExportImport:
            reconfig_message("Reconfiguration with export/import is required.");
            check_result = 3;
            return 0;
        default: reconfig_message("Check for reconfiguration failed (error %d)", qdm_errno); return -1;
    }
}

int reconfig_table(std::string_view table, Compnr compnr, bool ignore_domains, bool resume) {
    const Handle handle = open_table(table, DictionaryVersion::kPlain, compnr);
    if (!handle) {
        report_open_failure(table, compnr, "Cannot open table %s compnr %d (error %d)");
        return -1;
    }
    // A resumed run skips the check and loads the dump that was left, since the earlier run may
    // already have dropped the table.
    if (resume) return reconfig_convert_table(*handle, compnr, ignore_domains, true);
    int result = -1;
    switch (qdm_reconfig_check(*handle, compnr, ignore_domains, kAlterCheck)) {
        case kReconfigNotRequired: return 0;
        case kReconfigInPlace:
            // The first call only asks; this one makes the change. Its verdict may still turn out
            // heavier than the first, in which case the work goes on through a dump.
            switch (qdm_reconfig_check(*handle, compnr, ignore_domains, kAlterAtomic)) {
                case kReconfigInPlace:
                case kReconfigNotRequired: return 0;
                case kReconfigWithExport: result = reconfig_alter_with_export(*handle, compnr, ignore_domains); break;
                case kReconfigExportImport:
                    result = reconfig_convert_table(*handle, compnr, ignore_domains, false);
                    break;
                default: break;
            }
            break;
        case kReconfigWithExport: result = reconfig_alter_with_export(*handle, compnr, ignore_domains); break;
        case kReconfigExportImport: result = reconfig_convert_table(*handle, compnr, ignore_domains, false); break;
        default: break;
    }
    if (result == 0) return 0;
    // Saved because reporting and the index repair below both overwrite qdm_errno, while the
    // caller must see the original cause.
    const int32_t error = qdm_errno;
    reconfig_failure(kAlterTable,
                     error == kIndexFailure ? "Create indexes failed (error %d)" : "Reconfiguration failed (error %d)",
                     error);
    if (error == E_QDM_NO_TABLE) {
        qdm_errno = 0;
        return 0;
    }
    if (error != kIndexFailure) {
        // Starting at 0 selects the tolerant mode of reconfig_create_indexes: indexes that still
        // exist are passed over and other failures are merely printed, so the repair tries the
        // whole list.
        qdm_print_at(kMessageColumn, false, "Recreating dropped indexes ... ");
        reconfig_create_indexes(*handle, compnr, 0);
        end_line("done");
        qdm_errno = error;
    }
    return -1;
}

int reconfig_reorganize_table(std::string_view table, Compnr compnr, bool ignore_domains, bool resume) {
    const Handle handle = open_table(table, DictionaryVersion::kPlain, compnr);
    if (!handle) {
        report_open_failure(table, compnr, "Cannot open table %s compnr %d (error %d)\n");
        log_mesg(LogArea(kReorganizeTable), kLogFile, "%s", reconfig_message_text().c_str());
        return -1;
    }
    const std::optional<ReconfigDump> dump =
        resume ? reconfig_open_dump(table, compnr) : reconfig_create_dump(*handle, compnr);
    if (!dump) {
        if (resume || qdm_errno != E_QDM_NO_TABLE) return -1;
        qdm_errno = 0;
        return 0;
    }
    // The same handle serves as old and new and there is no map, so the rows return as they were.
    // On failure the dump is kept, and a later call with `resume` can load it.
    if (reconfig_recreate_table(*handle, *handle, compnr, *dump, nullptr, ignore_domains) != 0) return -1;
    reconfig_remove_dump(*dump);
    return 0;
}

}  // namespace tarv
