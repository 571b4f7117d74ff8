/*
 * Writes the rows of each named table, company by company, into one shared dump or into a file per
 * table and company, and can drop a table once its rows are on the disk. qdmpre_dump_tables logs
 * on, opens the shared dump if there is one and goes through the names; for each company the table
 * is locked, queried, written, and then dropped if asked. Result codes travel upwards, and
 * kPreWriteFailed ends the whole run. The methods share the open dump, the cursor that holds the
 * lock, the row counter and the dropped_ flag, which decides whether a temporary file outlives a
 * failure. The stop clean-up reaches the dump through a separate static record that must be kept
 * in step.
 */
#include "programs/qdmpre/table_dump.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "db/common/company_map.h"
#include "db/dictionary/dictionary.h"
#include "env/log/log.h"
#include "statement/statement.h"
#include "table_tools/dump_header.h"
#include "table_tools/table_query.h"
#include "table_tools/tool_output.h"
#include "table_tools/tool_stop.h"
#include "text/store_mode.h"
#include "util/strings.h"

namespace tarv {
namespace {

// These are screen columns for qdm_print_at, which puts messages and the counter beside the table
// name printed at column 0.
constexpr int kMessageColumn = 25;
constexpr int kCounterColumn = 22;
constexpr int kWriteErrorColumn = 32;
// The counter is redrawn once per this many rows, and once more at the end: 250 rows show 100, 200
// and 250.
constexpr int32_t kCounterInterval = 100;
constexpr size_t kLongestListLine = 127;
// Arguments of T_LOCK, chosen in qdmpre_lock_table.
constexpr int32_t kLockToRead = 0;
constexpr int32_t kLockForDrop = 1;

/// The header's flag: set for tables whose rows are more than their row lines, with CDF columns or BLOBs.
bool flags_header(const qpd_table& table) {
    // One BLOB or one CDF column is enough to set the flag.
    if (table.has_blob) return true;
    for (const qpd_column* column : table.stored_columns) {
        if (column->has(kColumnCdf)) return true;
    }
    return false;
}

/// Whether the client deletes the rows one by one before the table goes, for the references of its parents or its
/// children. It does so in its own transactions, and on the session, which a lock held elsewhere would make wait.
bool drop_deletes_rows(const qpd_table& table) {
    // Looks at the references to parents: a counter kept for either deletes or updates makes the
    // rows matter one by one.
    const auto counts = [](const qpd_ref_from& reference) {
        return reference.flag.on_delete() == ReferenceAction::kRestrictByCounter ||
               reference.flag.on_update() == ReferenceAction::kRestrictByCounter;
    };
    // Looks at the references from children: any delete action counts, except none and unchecked.
    const auto reacts = [](const qpd_ref_to& child) {
        const ReferenceAction action = child.flag.on_delete();
        return action != ReferenceAction::kNone && action != ReferenceAction::kUnchecked;
    };
    // A single matching reference in either direction decides; a table without references gives
    // false.
    return std::ranges::any_of(table.from_refs, counts) || std::ranges::any_of(table.to_refs, reacts);
}

/// A dump that is being written when the tool is stopped: its temporary files go, unless they hold the rows of a
/// dropped table, which exist nowhere else.
struct StopCleanup {
    // Not owned: it points at the dump that TableDump holds, so it must be cleared or replaced
    // when that dump goes.
    DumpFile* dump = nullptr;
    // Set by drop_table once the dump holds the only copy of the rows.
    bool keep = false;
};

// The clean-up function takes no arguments, so it and TableDump meet in this one static record.
StopCleanup& stop_cleanup() {
    static StopCleanup cleanup;
    return cleanup;
}

void clean_up_after_stop() {
    StopCleanup& cleanup = stop_cleanup();
    if (cleanup.dump == nullptr) return;
    // The name of the temporary file is reported before the dump is closed, so that the user can
    // find the rows afterwards.
    if (cleanup.keep)
        qdm_tool_message("Rows of a dropped table are kept in '%s'\n", cleanup.dump->temporary_file().c_str());
    cleanup.dump->dump_close(cleanup.keep);
}

}  // namespace

// Copies into layout_ what the row writer needs. The single language is set only if one was given;
// otherwise the layout keeps its own default. The clean-up is registered before a dump exists, and
// does nothing until one is entered in the record.
TableDump::TableDump(const PreOptions& options, std::vector<LanguageSlot> languages) : options_(options) {
    layout_.version = options.version;
    layout_.separator = options.separator;
    layout_.fixed = options.per_table_fixed;
    layout_.languages = std::move(languages);
    if (options.single_language) layout_.single_language = *options.single_language;
    qdm_signal_set_cleanup(clean_up_after_stop);
}

TableDump::~TableDump() {
    // The members are destroyed after this body, so the pointer is cleared while the dump still
    // exists.
    stop_cleanup().dump = nullptr;
}

// Takes the names from the options or, with -I, from the list file. A refused list ends the
// program: a nonzero error means that the file could not be opened, otherwise the refusal text
// itself is shown.
std::vector<std::string> TableDump::table_names() const {
    if (!options_.list_file) return options_.tables;
    const NameList list = qdm_read_name_list(*options_.list_file, kLongestListLine);
    if (!list.refusal.empty()) {
        if (list.error != 0) qdm_fatal("%s open failed errno %d", options_.list_file->c_str(), list.error);
        qdm_fatal("%s", list.refusal.c_str());
    }
    return list.names;
}

// Finishes the shared dump; with a file per table there is none left here, as finish_table_file
// has already let it go. A dump that is not whole, or whose commit fails, is closed, and its
// temporary file stays if any table was dropped during the run. If the first table was dropped and
// the second fails in writing, the rows of the first survive there.
void TableDump::end_run(bool whole) {
    if (!dump_) return;
    if (whole && dump_->commit() == kDumpOk) {
        dump_.reset();
        return;
    }
    if (whole) qdm_print_at(0, true, "Write dump error %d", dump_->error());
    if (dropped_) {
        qdm_print_at(0, true, "Rows of a dropped table are kept in '%s'", dump_->temporary_file().c_str());
        log_mesg("qdmpre", 1, "Rows of a dropped table are kept in '%s'", dump_->temporary_file().c_str());
    }
    dump_->dump_close(dropped_);
    dump_.reset();
}

// The returned status is the last failure among the tables: a later success does not reset it, so
// a run with one bad name still reports it after dumping the others.
int TableDump::qdmpre_dump_tables() {
    if (qdm_logon("tarv") != 0) qdm_fatal("Logon: to server failed errno %d", qdm_errno);
    trans_id_ = qdm_start_session("qdmpre");
    if (trans_id_ == 0) qdm_fatal("Logon: to server failed errno %d", qdm_errno);
    sql_init();
    if (options_.server && qdm_set_server_spec(*options_.server) != 0) return kPreBadTable;
    const std::vector<std::string> names = table_names();
    // The shared dump is opened and given its header before any table is read.
    if (!options_.per_table()) {
        dump_ = DumpFile::dump_open(options_.dump_name, DumpAccess::kWrite, options_.part_limit);
        if (!dump_) {
            const int error = DumpFile::open_error();
            qdm_print_at(kMessageColumn, true, "Can't create dump '%s' : error %d", options_.dump_name.c_str(), error);
            log_mesg("qdmpre", 1, "Can't create dump '%s' (error %d)", options_.dump_name.c_str(), error);
            qdm_logoff();
            return kPreNoDump;
        }
        stop_cleanup().dump = dump_.get();
        DumpHeader header{.version = layout_.version, .separator = layout_.separator};
        // The header precedes all rows and has one flag for the whole dump, so the tables are
        // looked up in advance until one sets it. Names behind that table are not looked at here;
        // qdmpre_dump_table checks each name again.
        for (const std::string& name : names) {
            if (!qdm_valid_table_name(name)) {
                qdm_print_at(0, false, "%s", name.c_str());
                qdm_print_at(kMessageColumn, true, "Incorrect name (format: ttadv200)");
                continue;
            }
            // A table without a dictionary entry is passed over silently here, and reported when
            // its turn comes.
            const qpd_table* table = qpd_get_table(name);
            if (table && flags_header(*table)) {
                header.cdf = true;
                break;
            }
        }
        header.high_ascii_tolerance = TSShigh_ascii_tolerance();
        for (const LanguageSlot& language : layout_.languages)
            header.languages.push_back({language.code, language.first});
        if (dump_write_header(*dump_, header) != kDumpOk) {
            qdm_print_at(kWriteErrorColumn, true, "Write dump error %d", dump_->error());
            // No table has been dropped yet, so the temporary file is not kept.
            end_run(false);
            qdm_logoff();
            return kPreNoDump;
        }
    }
    qdm_print_table_header();
    int status = kPreDumped;
    bool whole = true;
    for (const std::string& name : names) {
        qdm_stop_check();
        const int result = qdmpre_dump_table(name);
        if (result != kPreDumped) status = result;
        // After a failed write the dump ends in an incomplete section. More tables must not follow
        // it, and end_run must not commit it. Other failures leave the loop running for the
        // remaining names.
        if (result == kPreWriteFailed) {
            whole = false;
            break;
        }
    }
    end_run(whole);
    qdm_signal_set_table({}, 0);
    if (qdm_logoff() != 0) qdm_print_at(0, true, "Logoff failed errno %d", qdm_errno);
    return status;
}

// Dumps one table for all chosen companies and returns the last failure among them, or kPreDumped.
// Columns and row buffer are set up once and serve each company in turn.
int TableDump::qdmpre_dump_table(std::string_view name) {
    const std::string text(name);
    if (!qdm_valid_table_name(name)) {
        qdm_print_at(0, false, "%s", text.c_str());
        qdm_print_at(kMessageColumn, true, "Incorrect name (format: ttadv200)");
        return kPreBadTable;
    }
    const qpd_table* table = qpd_get_table(name);
    if (!table) {
        qdm_print_at(0, false, "%s", text.c_str());
        qdm_print_at(kMessageColumn, true, "Can't read DD (error %d)", qdm_errno);
        return kPreNoDictionary;
    }
    const ColumnVector columns = qdm_dump_columns(*table);
    std::vector<char> row(table->int_len);
    int result = kPreDumped;
    for (const Compnr compnr : options_.companies->companies()) {
        // The legacy interface passes over companies outside 0 to kLastToolCompnr without a
        // message.
        if (!options_.current && (compnr < 0 || compnr > kLastToolCompnr)) continue;
        // With -g only a company that the table's map assigns to itself is dumped. A skipped one
        // is reported but does not change the result.
        if (options_.skip_logical && !compnr_is_identity(compnr_find_map(name), compnr)) {
            qdm_print_at(0, false, "%s%03d", text.c_str(), compnr);
            qdm_print_at(kMessageColumn, true, "Skipping logical table");
            continue;
        }
        // The buffer still holds the last row of the previous company, so it is set back to the
        // defaults. default_row must have at least int_len bytes.
        std::copy(table->default_row.begin(), table->default_row.begin() + table->int_len, row.begin());
        const int company_result = qdmpre_dump_company(*table, columns, compnr, Row(row));
        if (company_result != kPreDumped) result = company_result;
        // These failures would meet the next company too: no file can be created or written, or
        // the server or database is gone. The last case reads qdm_errno, which qdmpre_lock_table
        // puts back after its own clean-up calls.
        if (company_result == kPreNoDump || company_result == kPreWriteFailed ||
            (company_result == kPreNotLocked && (qdm_errno == E_QDM_NO_SERVER || qdm_errno == E_QDM_DATABASE_OFF)))
            break;
    }
    return result;
}

// Opens the cursor and takes the table lock on it. On success cursor_ stays open, because
// drop_table needs it later, and qdmpre_dump_company closes it; on failure cursor_ is null on
// return.
int TableDump::qdmpre_lock_table(const qpd_table& table, Compnr compnr, Row row) {
    cursor_ = qdm_open(table.name.view(), compnr, row, trans_id_);
    if (!cursor_) {
        qdm_print_at(kMessageColumn, false, "Can't open cursor (error %d)", qdm_errno);
        return kPreBadTable;
    }
    // The lock for a drop is held until the drop, across the commit of what was read under it; where the client
    // deletes the rows itself before the drop, they are locked on the session as for reading.
    int32_t argument = options_.drop && !drop_deletes_rows(table) ? kLockForDrop : kLockToRead;
    if (c_check_compnr(*cursor_, T_LOCK, argument, compnr) == 0) return kPreDumped;
    // Saved at once, since the calls below can overwrite qdm_errno, and restored before returning
    // because qdmpre_dump_table decides by it whether to go on.
    const int32_t error = qdm_errno;
    if (error == E_QDM_NO_TABLE) {
        qdm_print_at(kMessageColumn, true, "Table doesn't exist");
        close_cursor();
        qdm_errno = error;
        return kPreNoTable;
    }
    qdm_print_at(kMessageColumn, true, "Can't lock table (error %d)", error);
    c_exec_flags(D_COMMIT, trans_id_);
    close_cursor();
    qdm_errno = error;
    return kPreNotLocked;
}

// Does nothing without a cursor. The pointer is cleared even if closing fails, so the same cursor
// is not closed twice.
void TableDump::close_cursor() {
    if (!cursor_) return;
    if (c_close_cursor_list(*cursor_) != 0)
        qdm_print_at(kMessageColumn, true, "Can't close cursor (error %d)", qdm_errno);
    cursor_ = nullptr;
}

// Opens the file of one table and company and writes its header. Table ttadv200 of company 7 goes
// to tttadv200007.S, or to tttadv200007.F with fixed length records. On failure dump_ is null
// again, so the later finish_table_file finds nothing to do.
int TableDump::open_table_file(const qpd_table& table, Compnr compnr) {
    const char* extension = options_.per_table_fixed ? ".F" : ".S";
    const std::string file = options_.directory.empty() ? formatted("t%s%03d%s", table.name.c_str(), compnr, extension)
                                                        : formatted("%s/t%s%03d%s", options_.directory.c_str(),
                                                                    table.name.c_str(), compnr, extension);
    dump_ = DumpFile::dump_open(file, DumpAccess::kWrite, options_.part_limit);
    if (!dump_) {
        const int error = DumpFile::open_error();
        qdm_print_at(kMessageColumn, true, "Can't create dump '%s' : error %d", file.c_str(), error);
        log_mesg("qdmpre", 1, "Can't create dump '%s' (error %d)", file.c_str(), error);
        return kPreNoDump;
    }
    stop_cleanup().dump = dump_.get();
    // Here the flag describes this table alone, unlike in the shared dump.
    DumpHeader header{.version = layout_.version,
                      .separator = layout_.separator,
                      .fixed = layout_.fixed,
                      .cdf = flags_header(table),
                      .high_ascii_tolerance = TSShigh_ascii_tolerance()};
    for (const LanguageSlot& language : layout_.languages) header.languages.push_back({language.code, language.first});
    if (dump_write_header(*dump_, header) != kDumpOk) {
        qdm_print_at(kWriteErrorColumn, true, "Write dump error %d", dump_->error());
        finish_table_file(false);
        return kPreNoDump;
    }
    return kPreDumped;
}

// Completes or discards the file of one table and company. There may be no file, as when the query
// failed before write_section opened one. A failed commit becomes kPreWriteFailed.
int TableDump::finish_table_file(bool whole) {
    if (!dump_) return kPreDumped;
    // Here the flag concerns this file only and is reset below; in a shared dump it stays set
    // until the end of the run.
    const bool kept = dropped_;
    int result = kPreDumped;
    if (whole && dump_->commit() != kDumpOk) {
        qdm_print_at(kWriteErrorColumn, true, "Write dump error %d", dump_->error());
        result = kPreWriteFailed;
    }
    if (!whole || result != kPreDumped) {
        if (kept) qdm_print_at(0, true, "Rows of a dropped table are kept in '%s'", dump_->temporary_file().c_str());
        dump_->dump_close(kept);
    }
    // Cleared before the dump is destroyed, so that a stop cannot reach it through the record.
    // This also resets keep for the next file.
    stop_cleanup() = {};
    dump_.reset();
    dropped_ = false;
    return result;
}

// Writes what stands in front of the rows: a new file with its header, or the dictionary and the
// table line in the shared dump. Version 6 adds a line for the CDF columns in both cases.
int TableDump::write_section(const qpd_table& table, ColumnList columns, Compnr compnr) {
    if (options_.per_table()) {
        if (const int opened = open_table_file(table, compnr); opened != kPreDumped) return opened;
    } else {
        const DictionaryWrite written = dump_write_dictionary(*dump_, table.name.view(), layout_.version);
        // A definition that cannot be found is told apart from a failed write: it gives
        // kPreNoDump, which ends this table but lets the next names run.
        if (written.file_error != 0) {
            qdm_tool_message("Can't find datadefinition (%s) error %d\n", table.name.c_str(), written.file_error);
            return kPreNoDump;
        }
        if (!written.written || dump_write_table_line(*dump_, table.name.view(), compnr) != kDumpOk) {
            qdm_print_at(kWriteErrorColumn, true, "Write dump error %d", dump_->error());
            return kPreWriteFailed;
        }
    }
    if (layout_.version == 6 && dump_write_cdf_line(*dump_, dump_cdf_entries(columns)) != kDumpOk) {
        qdm_print_at(kWriteErrorColumn, true, "Write dump error %d", dump_->error());
        // With separate files only this table is given up; in the shared dump a broken section
        // must end the run.
        return options_.per_table() ? kPreNoDump : kPreWriteFailed;
    }
    return kPreDumped;
}

// Runs lock, rows, drop and finishing of the file in that order, each step depending on the one
// before. The cursor is closed last because the drop goes through it.
int TableDump::qdmpre_dump_company(const qpd_table& table, ColumnList columns, Compnr compnr, Row row) {
    qdm_print_at(0, false, "%s%03d", table.name.c_str(), compnr);
    // Reset before its address is handed over as the counter for a stop.
    rows_ = 0;
    qdm_signal_set_table(table.name.view(), compnr);
    qdm_signal_set_counter(&rows_);
    int result = qdmpre_lock_table(table, compnr, row);
    if (result == kPreDumped) {
        result = qdmpre_dump_rows(table, columns, compnr, row);
        if (result == kPreDumped && options_.drop) result = drop_table(compnr);
        // Runs after a failure too, so that a half-written file is closed. An earlier failure
        // keeps its code over that of the finish.
        if (options_.per_table()) {
            const int finished = finish_table_file(result == kPreDumped);
            if (result == kPreDumped) result = finished;
        }
        close_cursor();
    }
    qdm_signal_set_table({}, 0);
    qdm_signal_set_counter(nullptr);
    return result;
}

/// The rows are on the disk before the table goes, in a file that keeps them should the run fail after it.
int TableDump::drop_table(Compnr compnr) {
    // If the rows cannot be brought to the disk, the table stays and the transaction is aborted.
    if (dump_->dump_sync() != kDumpOk) {
        qdm_print_at(kWriteErrorColumn, true, "Write dump error %d", dump_->error());
        c_exec_flags(D_ABORT, trans_id_);
        return kPreWriteFailed;
    }
    if (c_exec_flags(D_COMMIT, trans_id_) != 0) {
        qdm_print_at(kMessageColumn, true, "Can't drop table (error %d)", qdm_errno);
        return kPreWriteFailed;
    }
    int32_t argument = options_.drop_backup ? 1 : 0;
    // A refused drop is reported, but the result stays kPreDumped: the rows are in the dump and
    // the table is still there.
    if (c_check_compnr(*cursor_, T_DRTBL, argument, compnr) != 0) {
        qdm_print_at(kMessageColumn, true, "Can't drop table (error %d)", qdm_errno);
        c_exec_flags(D_ABORT, trans_id_);
        return kPreDumped;
    }
    // From here on the dump must not be deleted, neither by finish_table_file or end_run, which
    // read this flag, nor by the stop clean-up, which reads keep.
    dropped_ = true;
    stop_cleanup().keep = true;
    return kPreDumped;
}

// Reads all rows through one query and writes each as it comes. The query fetches into the
// caller's row buffer, from which qdm_format_row writes. Failures after the open close the query
// before the transaction is aborted.
int TableDump::qdmpre_dump_rows(const qpd_table& table, ColumnList columns, Compnr compnr, Row row) {
    qdm_print_at(kCounterColumn, false, "%s", "");
    const char* name = table.name.c_str();
    std::unique_ptr<TableQuery> query =
        TableQuery::qdm_table_query_open(table, row, trans_id_, options_.sorted ? "order by _index1" : "");
    if (!query) {
        qdm_print_at(kMessageColumn, true, "Open: error %d", qdm_errno);
        log_mesg("qdmpre", 1, "%s%03d: Open failed (error %d)", name, compnr, qdm_errno);
        c_exec_flags(D_ABORT, trans_id_);
        return kPreQueryFailed;
    }
    if (query->qdm_table_query_exec(compnr) != 0) {
        qdm_print_at(kMessageColumn, true, "Exec: error %d", qdm_errno);
        log_mesg("qdmpre", 1, "%s%03d: Exec failed (error %d)", name, compnr, qdm_errno);
        query->qdm_table_query_close();
        c_exec_flags(D_ABORT, trans_id_);
        return kPreQueryFailed;
    }
    // The section goes out only now, so that a table that cannot be read leaves none without its rows.
    if (const int written = write_section(table, columns, compnr); written != kPreDumped) {
        query->qdm_table_query_close();
        c_exec_flags(D_ABORT, trans_id_);
        return written;
    }
    // Any nonzero fetch ends the loop, the regular end as well as an error; qdm_errno tells them
    // apart below.
    while (query->qdm_table_query_fetch() == 0) {
        // Counted before the row is written, so after a failed write the number includes the row
        // that failed.
        ++rows_;
        if (qdm_format_row(*dump_, columns, row, layout_, trans_id_) != RowWrite::kWritten) {
            const int error = dump_->error();
            log_mesg("qdmpre", 1, "Write to dump %s failed : error %d", dump_->name().c_str(), error);
            qdm_print_at(kMessageColumn, true, "Incorrect data in table");
            if (error == EFBIG) qdm_tool_message("\nWrite failed, errno %d (File too large). Check ulimit.\n", error);
            query->qdm_table_query_close();
            c_exec_flags(D_ABORT, trans_id_);
            return kPreWriteFailed;
        }
        if (rows_ % kCounterInterval == 0) qdm_print_count(rows_);
        qdm_stop_check();
    }
    // The code returned for a read error depends on what is already written. A separate file
    // without rows gives kPreQueryFailed, so the next company is tried; with rows, or in the
    // shared dump where the section has begun, it is kPreWriteFailed and the run ends.
    if (qdm_errno != E_QDM_END_OF_FILE) {
        const int32_t error = qdm_errno;
        qdm_print_at(kMessageColumn, true, "Read (error %d)", error);
        log_mesg("qdmpre", 1, "%s%03d: Fetch failed (error %d)", name, compnr, error);
        query->qdm_table_query_close();
        c_exec_flags(D_ABORT, trans_id_);
        // Rows are in the dump already: it is not whole, as after a failed write.
        return rows_ > 0 || !options_.per_table() ? kPreWriteFailed : kPreQueryFailed;
    }
    // An empty table counts as dumped: its section stays, without rows, and with -k it is dropped
    // like the others.
    if (rows_ == 0) {
        qdm_print_at(kMessageColumn, true, "No rows in table");
    } else {
        qdm_print_count(rows_);
        qdm_print_at(kMessageColumn, true, "%s", "");
    }
    // A failure here comes after all rows were written, but the result is no longer kPreDumped, so
    // the table is not dropped.
    if (query->qdm_table_query_close() != 0) {
        qdm_print_at(kMessageColumn, true, "SQL close : error %d)", qdm_errno);
        log_mesg("qdmpre", 1, "%s%03d: sql close failed (error %d)", name, compnr, qdm_errno);
        c_exec_flags(D_ABORT, trans_id_);
        return kPreQueryFailed;
    }
    // With -k the table stays locked for its drop, which comes after the rows are on the disk.
    if (!options_.drop) c_exec_flags(D_COMMIT, trans_id_);
    return kPreDumped;
}

}  // namespace tarv
