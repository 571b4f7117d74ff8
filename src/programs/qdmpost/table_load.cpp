/*
 * Loads the rows of one section into one table, from reading its definition to building its
 * indexes and statistics. post_table drives the steps: it prepares the table under a lock, has
 * each record parsed into a single row buffer and inserted through a cursor on that buffer, and
 * closes with a commit or an abort. If the table is to be dropped, the section is first copied
 * into a temporary file and the load reads from that copy. Rows are committed in batches, so a
 * failure takes back only the batch in hand. The caller's line and input_end tell where the real
 * input stands afterwards.
 */
#include "programs/qdmpost/table_load.h"

#include <cerrno>
#include <cstdarg>

#include "db/common/row_action.h"
#include "db/dictionary/dictionary.h"
#include "env/files/directories.h"
#include "env/files/local_files.h"
#include "env/files/temporary_files.h"
#include "env/log/log.h"
#include "env/texts/data_languages.h"
#include "env/time/clock.h"
#include "programs/qdmpost/old_fields.h"
#include "table_tools/dump_blob.h"
#include "table_tools/dump_header.h"
#include "table_tools/tool_output.h"
#include "table_tools/tool_stop.h"
#include "util/multi_language.h"
#include "util/strings.h"

namespace tarv {

namespace {

// These columns, counted from zero, match the heading that PostRun prints: "M" stands at 13, "Idx"
// at 16, "RowCount" fills 21 to 28 and "Messages" starts at 31.
constexpr int kModeColumn = 13;
constexpr int kIndexColumn = 16;
constexpr int kCounterColumn = 29;
constexpr int kMessageColumn = 31;
// Sent with T_CRIDX in place of an index number, to make all indexes with one call.
constexpr int32_t kAllIndexes = 9999;
// Sent with T_CRIDX in the same way, for the hidden indexes of a table with blobs.
constexpr int32_t kHiddenIndexes = 9998;
// Part of every row command given here, reads and deletes included.
constexpr uint32_t kToolCommand = kKeepRecordTime;

bool has_blobs(const qpd_table& table) {
    return table.has_blob;
}

}  // namespace

/// The records of a section, kept in a temporary file while it is read to its end, so that a table is dropped only for
/// a section that is there whole.
class Spool final : public RecordSource {
public:
    /// The file is always a new one of our own: a name that is taken, by a file or by a link that someone else put
    /// there, is passed over, and never written through or removed.
    Spool() {
        const std::string directory = al_get_qrv_tmp().value_or("/tmp");
        const std::optional<std::string> made = creat_tmp_file(directory, "qdm");
        if (!made) {
            // Serves only the caller's error message. The stream stays null, so the destructor
            // neither closes nor removes anything.
            path_ = directory + "/qdm*";
            return;
        }
        path_ = *made;
        // Opened for update without truncation and in binary form, because fixed records are read
        // back by their exact length.
        file_ = sopen_path(path_, "rb+");
        // The destructor does nothing without a stream, so a file that was made but cannot be
        // opened has to be removed here.
        if (!file_) (void)al_remove(path_);
    }
    ~Spool() override {
        if (!file_) return;
        sclose(file_);
        (void)al_remove(path_);
    }

    bool ready() const { return file_ != nullptr; }
    const std::string& path() const { return path_; }

    // Writes the bytes as given, so the caller supplies the line end. A short write counts as
    // failure. May be called only when ready() is true, as may the reads.
    bool put(std::string_view record) {
        return swrite(record.data(), record.size(), *file_) == static_cast<int64_t>(record.size());
    }
    // Buffered records must reach the file before it is read from the start.
    bool rewind() { return sflush(*file_) == 0 && sseek(*file_, 0, SEEK_SET) == 0; }

    // One byte more than the limit is asked for, to tell a long line from a cut one. With a limit
    // of 10, eleven bytes without a line end are too long, four bytes before the end of the file
    // are truncated, and no bytes at all are the normal end.
    int next_line(std::string& line, size_t longest) override {
        line.clear();
        if (file_->read_until('\n', line, longest + 1)) return kDumpOk;
        if (line.size() > longest) return kDumpLineTooLong;
        return line.empty() ? kDumpEnd : kDumpTruncated;
    }
    int next_block(std::string& bytes, size_t length) override {
        bytes.clear();
        if (!sread_append(*file_, bytes, length)) return kDumpFailed;
        // A block that is only partly there is truncated; nothing at all is the normal end.
        return bytes.size() == length ? kDumpOk : bytes.empty() ? kDumpEnd : kDumpTruncated;
    }

private:
    std::string path_;
    StreamPtr file_;
};

// Options and error list are borrowed and must outlive the loader.
TableLoad::TableLoad(const PostOptions& options, ErrorList& errors, int32_t trans_id)
    : options_(options), errors_(errors), trans_id_(trans_id) {}

// Prints the message, ends the screen line and lists the table, then hands back the given result,
// so that a caller can report and return in one statement. Each call adds an entry to the error
// list.
int TableLoad::fail(const qpd_table& table, Compnr compnr, int result, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string text = vformatted(format, arguments);
    va_end(arguments);
    qdm_print_at(kMessageColumn, true, "%s", text.c_str());
    errors_.post_error_list_write(table.name.view(), compnr);
    return result;
}

// A message has ended the table's screen line. The name is printed again on a new one, so that the
// row counter continues beside it.
void TableLoad::restart_screen_line(const qpd_table& table, Compnr compnr) {
    qdm_print_at(0, false, "%s%03d", table.name.c_str(), compnr);
    qdm_print_at(kCounterColumn, false, "%s", "");
}

// On success the line holds the next section line, or is empty with input_end set at the end of
// the input. On failure it may also hold a row, or be untouched if nothing was read; the caller
// then has to pass over the rest of the section.
int TableLoad::post_table(Compnr compnr, std::string_view table_name, RecordSource& input, const InputFormat& format,
                          std::string& line, int& input_end) {
    // A copy of its own, because post_load_rows changes the layout while it loads; the caller uses
    // the same format for the next table.
    format_ = format;
    records_ = duplicates_ = replaced_ = failed_replacements_ = domain_errors_ = corrupt_ = 0;
    const std::string name(table_name);
    const qpd_table* table = qpd_get_table(name);
    if (!table) {
        qdm_print_at(kMessageColumn, true, "Can not read table definition (error %d)", qdm_errno);
        errors_.post_error_list_write(name, compnr);
        return kPostNoDictionary;
    }
    // Refused before any row is read or the table is touched, so the line is still this section's
    // own.
    if (has_blobs(*table) && !format.blob_option) {
        log_mesg("qdmpost", 1, "BLOB column not supported in dump without OPTIONS_BLOB in header (%s)", name.c_str());
        return fail(*table, compnr, kPostNoInput, "BLOB column not supported in dump without OPTIONS_BLOB in header");
    }
    const ColumnVector columns = qdm_dump_columns(*table);
    // The one buffer for all rows. The insert commands name no row: the cursor, opened on this
    // memory in post_prepare_table, takes it from here, so the vector must keep its place until
    // the cursor is closed.
    std::vector<char> row(table->int_len);
    std::copy_n(table->default_row.begin(), table->int_len, row.begin());
    qdm_print_at(kModeColumn, false, "%s", options_.replace_duplicates ? "R" : options_.skip_duplicates ? "A" : "");
    qdm_signal_set_table(name, compnr);
    qdm_signal_set_counter(&records_);
    qdm_print_at(kIndexColumn, false, "%3d", static_cast<int>(table->indexes.size()));
    // Starts from the option, but post_prepare_table turns it off for a table that is already
    // there.
    fast_ = options_.fast;

    // A table that is dropped first is dropped only for a section that can be read to its end, so that a dump cut
    // short keeps the old table; what the rows hold is checked as they are loaded.
    std::optional<Spool> spool;
    RecordSource* source = &input;
    // From here the load reads either the input itself or the copy. Until the whole section has
    // been copied, the old table is not locked or touched.
    if (options_.drop) {
        spool.emplace();
        const int spooled = spool->ready()
                                ? spool_section(*table, compnr, columns, input, line, input_end, *spool)
                                : fail(*table, compnr, kPostNotLoaded, "Can't create spool file '%s' (error %d)",
                                       spool->path().c_str(), errno);
        if (spooled != kPostLoaded) {
            qdm_signal_set_table({}, 0);
            return spooled;
        }
        source = &*spool;
    }

    const int prepared = post_prepare_table(*table, compnr, Row(row));
    if (prepared != kPostLoaded) {
        // No row has been written yet, so a commit loses nothing. It ends the transaction, and
        // with it a lock that the preparation may hold.
        c_exec_flags(D_COMMIT, trans_id_);
        // The cursor is null if opening it was what failed.
        if (cursor_) c_close_cursor_list(*cursor_);
        cursor_ = nullptr;
        qdm_signal_set_table({}, 0);
        // A mapped table that cannot be dropped is listed as an error but does not change the exit
        // status. That case arises only with a drop, when the section has already been read
        // through the spool, so the line stands at the next section as success requires.
        return prepared == kPostMapped ? kPostLoaded : prepared;
    }
    // The call takes its argument by reference and may change it, so it is set again before each
    // use.
    int32_t none = 0;
    c_check_compnr(*cursor_, T_LD_START, none, compnr);
    // After spooling, the caller's line and input_end already describe the real input. Reading the
    // copy runs to the copy's own end, which must not be reported as the end of the dump, so it
    // gets variables of its own.
    std::string spooled_line;
    int spooled_end = kDumpOk;
    int result = spool ? post_load_rows(*table, columns, compnr, Row(row), *source, spooled_line, spooled_end)
                       : post_load_rows(*table, columns, compnr, Row(row), *source, line, input_end);
    none = 0;
    c_check_compnr(*cursor_, T_LD_END, none, compnr);
    // The result of the rows decides between commit and abort, and may still turn into a failure
    // there.
    result = finish_load(*table, compnr, result);
    qdm_signal_set_table({}, 0);
    qdm_signal_set_counter(nullptr);
    return result;
}

// Ends the transaction, adds what a fast load left out and closes the cursor, which every path
// past a successful preparation needs.
int TableLoad::finish_load(const qpd_table& table, Compnr compnr, int result) {
    if (result == kPostLoaded) {
        if (c_exec_flags(D_COMMIT, trans_id_) != 0)
            result = fail(table, compnr, kPostNotLoaded, "Can not commit transaction (error %d)", qdm_errno);
        // After a failed load the indexes are not added. The table then lacks them until a later
        // load without a drop finds them missing in complete_indexes.
        if (fast_) {
            qdm_print_at(kMessageColumn, false, "Adding indexes ...");
            std::vector<int32_t> indexes;
            if (!has_blobs(table)) {
                indexes.push_back(kAllIndexes);
            } else {
                // The first index of a table with blobs was made before the rows, in
                // post_prepare_table. Of indexes 1, 2 and 3, only 2 and 3 are made here.
                for (size_t i = 1; i < table.indexes.size(); ++i) indexes.push_back(table.indexes[i].nr);
            }
            for (const int32_t index : indexes) {
                // A copy goes into the call, which may change it; the message below still needs
                // the number asked for.
                int32_t argument = index;
                // A failure is recorded, but the remaining indexes are still tried.
                if (c_check_compnr(*cursor_, T_CRIDX, argument, compnr) != 0)
                    result =
                        fail(table, compnr, kPostNotLoaded, "Can not create index %d (error %d)", index, qdm_errno);
            }
            qdm_print_at(kMessageColumn, true, "%s", "");
        }
    } else if (c_exec_flags(D_ABORT, trans_id_) != 0) {
        // The abort undoes only what came after the last commit. With 100 rows to a transaction
        // and a write error at record 250, the first 200 records stay in the table. The result
        // remains that of the load, whatever the abort does.
        fail(table, compnr, result, "Can not abort transaction (error %d)", qdm_errno);
    }
    int32_t none = 0;
    c_check_compnr(*cursor_, T_STATS, none, compnr);
    // A cursor that does not close turns even a good load into a failure.
    if (c_close_cursor_list(*cursor_) != 0)
        result = fail(table, compnr, kPostNotLoaded, "Can not close cursor (error %d)", qdm_errno);
    cursor_ = nullptr;
    return result;
}

// Leaves the table locked and ready for rows, or reports why not. A missing table is created. One
// that exists is kept with -A or -R, dropped and created anew with -k or -K, and refused
// otherwise.
int TableLoad::post_prepare_table(const qpd_table& table, Compnr compnr, Row row) {
    const char* name = table.name.c_str();
    cursor_ = qdm_open(table.name.view(), compnr, row, trans_id_);
    if (!cursor_) {
        log_mesg("qdm_open", 1, "Can't open cursor for %s%03d (error %d)", name, compnr, qdm_errno);
        return fail(table, compnr, kPostNotLoaded, "Can't open cursor (error %d)", qdm_errno);
    }
    int32_t argument = 0;
    // The lock doubles as the test for existence: success means that the table is there,
    // E_QDM_NO_TABLE that it is to be created, and other errors mostly end the attempt.
    bool exists = c_check_compnr(*cursor_, T_LOCK, argument, compnr) == 0;
    if (!exists) {
        // Saved at once, since later calls set qdm_errno again.
        const int32_t error = qdm_errno;
        // A corrupt dictionary does not matter for a table about to be dropped, so the table
        // counts as existing and goes on to the drop.
        if (error == E_QDM_DD_CORRUPT && options_.drop) {
            exists = true;
        } else if (error == E_QDM_TABLE_LOCKED) {
            return fail(table, compnr, kPostNotLocked, "Table locked");
        } else if (error != E_QDM_NO_TABLE) {
            log_mesg("db_lock", 1, "Can't lock %s%03d (error %d)", name, compnr, error);
            return fail(table, compnr, kPostNotLocked, "Can't lock table (error %d)", error);
        }
    }
    if (exists && !options_.drop) {
        // The fast way suits only a table created here. One that is kept has its indexes completed
        // now, and finish_load must not make them again.
        fast_ = false;
        // Runs before the test for an existing table below, so lost indexes are restored even when
        // the load is then refused.
        if (const int whole = complete_indexes(table, compnr); whole != kPostLoaded) return whole;
    }
    if (exists && !options_.append && !options_.drop) {
        if (missing_indexes_ > 0) {
            // Ends the screen line with the short reason; the longer advice follows on a line of
            // its own.
            qdm_print_at(kMessageColumn, true, "Table already exists");
            return fail(table, compnr, kPostExists,
                        "%d indexes were missing (a fast load did not finish) and are added: load again with -A to "
                        "add the rows that are missing, or with -k to load the table anew",
                        missing_indexes_);
        }
        return fail(table, compnr, kPostExists, "Table already exists");
    }
    // Keeping the rows takes precedence: nothing is dropped when both kinds of option are set.
    if (exists && options_.append) return kPostLoaded;
    if (exists) {
        // Ends the transaction that holds the lock taken above before the table is dropped.
        if (c_exec_flags(D_COMMIT, trans_id_) != 0)
            return fail(table, compnr, kPostNotPrepared, "Can not commit transaction (error %d)", qdm_errno);
        argument = options_.drop_backup ? 1 : 0;
        if (c_check_compnr(*cursor_, T_DRTBL, argument, compnr) != 0) {
            // The log call comes between the error and its last use, so the number is kept apart.
            const int32_t error = qdm_errno;
            if (error == E_QDM_MAPPED_COMPNR) {
                log_mesg("qdmpost", 1, "Can not drop mapped %s%03d (error %d)", name, compnr, error);
                return fail(table, compnr, kPostMapped, "Can't drop mapped table");
            }
            // A table that turns out to be missing is no failure, since its absence is what the
            // drop was for.
            if (error != E_QDM_NO_TABLE) {
                log_mesg("qdmpost", 1, "Can not drop %s%03d (error %d)", name, compnr, error);
                return fail(table, compnr, kPostNotPrepared, "Can't drop table (error %d)", error);
            }
        }
    }
    // With 1 the table is created for a fast load, whose indexes follow after the rows.
    argument = fast_ ? 1 : 0;
    if (c_check_compnr(*cursor_, T_CRTBL, argument, compnr) != 0) {
        log_mesg("qdmpost", 1, "Can not build %s%03d (error %d)", name, compnr, qdm_errno);
        return fail(table, compnr, kPostNotPrepared, "Can't create table (error %d)", qdm_errno);
    }
    // While the load is running, read_blobs reads each inserted row back to attach its blobs. For
    // that the first index and the hidden ones are made before the first row, and finish_load
    // leaves the first one out.
    if (fast_ && has_blobs(table) && !table.indexes.empty()) {
        argument = table.indexes.front().nr;
        if (c_check_compnr(*cursor_, T_CRIDX, argument, compnr) != 0) {
            log_mesg("qdmpost", 1, "Can not create index 1 for table %s%03d (error %d)", name, compnr, qdm_errno);
            return fail(table, compnr, kPostNotPrepared, "Create index 1 failed (error %d)", qdm_errno);
        }
        argument = kHiddenIndexes;
        if (c_check_compnr(*cursor_, T_CRIDX, argument, compnr) != 0) {
            log_mesg("qdmpost", 1, "Can not create hidden indexes for table %s%03d (error %d)", name, compnr,
                     qdm_errno);
            return fail(table, compnr, kPostNotPrepared, "Create hidden indexes (error %d)", qdm_errno);
        }
    }
    // A table created just now has not been locked yet: the first attempt either failed or was
    // ended by the commit before the drop.
    argument = 0;
    if (c_check_compnr(*cursor_, T_LOCK, argument, compnr) != 0) {
        log_mesg("qdmpost", 1, "Can not lock table %s%03d (error %d)", name, compnr, qdm_errno);
        return fail(table, compnr, kPostNotPrepared, "Can't lock table (error %d)", qdm_errno);
    }
    return kPostLoaded;
}

// Tries to make each index of the definition and takes "already exists" as the normal answer. An
// attempt that succeeds therefore shows that the index was missing. The table is locked on entry
// and, on success, locked again on return.
int TableLoad::complete_indexes(const qpd_table& table, Compnr compnr) {
    // The loader is used for many tables, so the count of an earlier one must not reach the
    // message in post_prepare_table.
    missing_indexes_ = 0;
    if (table.indexes.empty()) return kPostLoaded;
    const char* name = table.name.c_str();
    // An index is made outside the transaction, which must not hold the table's lock meanwhile.
    if (c_exec_flags(D_COMMIT, trans_id_) != 0)
        return fail(table, compnr, kPostNotPrepared, "Can not commit transaction (error %d)", qdm_errno);
    for (const qpd_index& index : table.indexes) {
        // An index without parts has no columns to build from.
        if (index.parts.empty()) continue;
        int32_t argument = index.nr;
        if (c_check_compnr(*cursor_, T_CRIDX, argument, compnr) != 0) {
            const int32_t error = qdm_errno;
            // Either error means that the index is there.
            if (error == E_QDM_KEY_EXISTS || error == E_QDM_TABLE_EXIST) continue;
            log_mesg("qdmpost", 1, "Can not create missing index %d for table %s%03d (error %d)", index.nr, name,
                     compnr, error);
            // Prints the number and the cause on their own line, because the advice that fail
            // prints next names neither.
            qdm_print_at(kMessageColumn, true, "Can not create missing index %d (error %d)", index.nr, error);
            return fail(table, compnr, kPostNotPrepared,
                        "The table has lost indexes (a fast load did not finish) and cannot get them back: load it "
                        "anew with -k");
        }
        ++missing_indexes_;
    }
    if (missing_indexes_ > 0) {
        log_mesg("qdmpost", 1, "%s%03d: %d missing indexes added (a fast load did not finish)", name, compnr,
                 missing_indexes_);
        // Without -A the load is refused in post_prepare_table, which tells the user the count
        // itself.
        if (options_.append)
            qdm_print_at(kMessageColumn, true, "%d missing indexes added (a fast load did not finish)",
                         missing_indexes_);
    }
    // The commit at the start gave up the lock, and the rows that follow need it.
    int32_t argument = 0;
    if (c_check_compnr(*cursor_, T_LOCK, argument, compnr) != 0) {
        log_mesg("qdmpost", 1, "Can not lock table %s%03d (error %d)", name, compnr, qdm_errno);
        return fail(table, compnr, kPostNotPrepared, "Can't lock table (error %d)", qdm_errno);
    }
    return kPostLoaded;
}

// Returns 0 for a header that was read, -1 for a malformed one and -2 if there is none. With -2
// the line holds what stood there instead, or is empty if nothing could be read, so the caller can
// go on from it.
int TableLoad::read_cdf_header(RecordSource& input, ColumnList columns, std::string& line) {
    cdf_.clear();
    if (input.next_line(line, kLongestDumpLine) != kDumpOk) {
        line.clear();
        return -2;
    }
    if (!line.starts_with(kCdfMark)) return -2;
    // The limit is at least 1024 even for a narrow table, since the dump may list customer-defined
    // columns that this table lacks.
    std::optional<std::vector<CdfEntry>> entries = dump_parse_cdf_line(line, std::max<size_t>(columns.size(), 1024));
    if (!entries) return -1;
    cdf_domains_.clear();
    for (const CdfEntry& entry : *entries) {
        // The domain's name starts with its package code. A text shorter than the code is not
        // split: the package is then empty and the whole text is looked up as the name.
        const size_t dot = entry.domain.size() >= kPackageCodeLength ? kPackageCodeLength : 0;
        const qpd_domain_file* domains = qpd_get_domain(entry.domain.substr(0, dot));
        const qpd_domain* domain = domains ? domains->find(std::string_view(entry.domain).substr(dot)) : nullptr;
        if (!domain)
            log_mesg("qdmpost", 0, "Domain '%s' for CDF '%s' not found", entry.domain.c_str(), entry.column.c_str());
        // Stored even when null. The two lists run in step, and parse_record finds an entry's
        // domain by the entry's position. An unknown domain is a fault only when a fixed field has
        // to be read by it.
        cdf_domains_.push_back(domain);
    }
    cdf_ = std::move(*entries);
    return 0;
}

/// A row line, or a version-3 fixed record as a block of its width and its line end.
int TableLoad::read_record(RecordSource& input, std::string& line, size_t width) {
    // Width zero stands for records that end with their line. Other records are read by length, so
    // a line end inside a field does not cut them.
    if (width == 0) return input.next_line(line, kLongestDumpLine);
    const int read = input.next_block(line, width + 1);
    if (read != kDumpOk) return read;
    // The block is cut by the row width, not by the section line. With a width of 20 it takes 21
    // bytes, and of a 30-character section line the last 9 are still to be read. If the block
    // happens to end with the line end, nothing is left to fetch.
    if (line.starts_with(kSectionMark)) {
        // The next section begins: the rest of its line follows.
        std::string rest;
        const int more = line.ends_with('\n') ? kDumpOk : input.next_line(rest, kLongestDumpLine);
        if (line.ends_with('\n')) line.pop_back();
        line += rest;
        // A section line at the very end of the input, with nothing after the block, is still a
        // good record for the caller.
        return more == kDumpEnd ? kDumpOk : more;
    }
    return kDumpOk;
}

bool TableLoad::parse_record(const qpd_table& table, ColumnList columns, std::string& line, Row row,
                             RecordFault& failure) {
    // Each record starts from the default row, so a column without a field in the dump gets its
    // default and not the value of the record before.
    std::copy_n(table.default_row.begin(), table.int_len, row.begin());
    const RowLayout& layout = format_.layout;
    std::string& fault = failure.detail;
    if (format_.old_release) {
        bool more_fields = false;
        if (post_old_row(columns, line, row, layout, fault, &more_fields)) return true;
        // Too many fields is a fault of the whole table, which post_load_rows treats differently
        // from a single bad record.
        if (more_fields) {
            failure.kind = RecordFault::kExtraFields;
            failure.column.clear();
            return false;
        }
        // Its faults end in the column's name, quoted.
        const size_t close = fault.rfind('\'');
        // Cuts out the text between the last two quotes. In "bad value 'dsca'" they stand at 10
        // and 15, which gives the four characters from 11. A closing quote at position 0 is
        // excluded, as the search before it would wrap round.
        const size_t open = close == std::string::npos || close == 0 ? std::string::npos : fault.rfind('\'', close - 1);
        if (open != std::string::npos) failure.column = fault.substr(open + 1, close - open - 1);
        return false;
    }
    FieldCursor fields(line, layout);
    // Position of the next field in the dump's record, counting the customer-defined fields that
    // are dropped. The entries of the CDF header give their index in the same count.
    size_t field = 0;
    const auto cdf_at = [&](size_t position) -> const CdfEntry* {
        for (const CdfEntry& entry : cdf_) {
            if (static_cast<size_t>(entry.index) == position) return &entry;
        }
        return nullptr;
    };
    // A field of a CDF column that this table lacks: read by the entry's domain, which gives its width in the fixed
    // layout, and dropped.
    const auto skip_cdf_field = [&](const CdfEntry& entry) {
        // Set before reading, so that a fault names the dropped column.
        failure.column = entry.column;
        if (!layout.fixed) {
            if (fields.next_field()) return true;
            fault = formatted("Missing field of CDF '%s'", entry.column.c_str());
            return false;
        }
        // Finds the domain by the entry's place in the list, so the reference passed in must be to
        // an element of cdf_ itself, not to a copy.
        const qpd_domain* domain = cdf_domains_[static_cast<size_t>(&entry - cdf_.data())];
        if (!domain) {
            fault = formatted("No domain for the field of CDF '%s'", entry.column.c_str());
            return false;
        }
        // A column made up from the entry lets the normal parser step over the field at its right
        // width. The value goes into a scratch buffer and is forgotten.
        qpd_column column;
        column.name = entry.column;
        column.type = domain->type;
        column.flags = kColumnCdf;
        // A domain length of zero or less becomes 1, so that the scratch buffer is never empty.
        column.size = static_cast<uint16_t>(std::max<int16_t>(domain->clen, 1));
        column.domain = domain;
        std::vector<char> dropped(column.size);
        return qdm_parse_column(column, fields, Row(dropped), layout, fault);
    };
    for (const qpd_column* column : columns) {
        if (layout.version < 6) {
            // Records before version 6 carry no CDF header to match these columns against, so they
            // keep their defaults and no field is read for them.
            if (column->has(kColumnCdf)) continue;
            if (!qdm_parse_column(*column, fields, row, layout, fault)) return false;
            continue;
        }
        for (const CdfEntry* entry = cdf_at(field); entry != nullptr; entry = cdf_at(field)) {
            const bool same = column->has(kColumnCdf) && entry->column == column->name.view() && column->domain &&
                              entry->domain == column->domain->qualified_name();
            if (same) break;
            if (column->has(kColumnCdf)) break;
            if (!skip_cdf_field(*entry)) return false;
            // Keeps the count in step with the record. For table columns a and b and a record a,
            // x, b with x as entry 1: a takes field 0, x is dropped as field 1, and b takes field
            // 2.
            ++field;
        }
        const CdfEntry* entry = cdf_at(field);
        if (column->has(kColumnCdf)) {
            // Name and domain must both agree. A column of the same name but another domain does
            // not take the field.
            const bool same = entry && entry->column == column->name.view() && column->domain &&
                              entry->domain == column->domain->qualified_name();
            if (!same) continue;  // keeps its default
        }
        failure.column = std::string(column->name.view());
        if (!qdm_parse_column(*column, fields, row, layout, fault)) return false;
        // Advances only for a field that was read; a column left at its default uses none.
        ++field;
        if (column->multi_language()) {
            // Checked after the field is in the row, because the check works on the stored value.
            // A bad one gets a kind of its own, so that the message can name the reason.
            const MlvStatus status = mlv_check_strict(column->value(row), column->element_size() - 1u, column->dept);
            if (status != kMlvOk) {
                failure.kind = RecordFault::kMultiLanguage;
                fault = mlv_error_text(status);
                return false;
            }
        }
    }
    if (layout.version >= 6) {
        // Customer-defined fields that stand after the table's last column still have to be read,
        // or they would count as extra fields below.
        for (const CdfEntry* entry = cdf_at(field); entry != nullptr; entry = cdf_at(++field)) {
            if (!skip_cdf_field(*entry)) return false;
        }
    }
    // A field left over means that the dump and the dictionary disagree about the table, so the
    // load ends instead of passing over the record.
    if (!layout.fixed && !fields.at_end()) {
        failure.kind = RecordFault::kExtraFields;
        failure.column.clear();
        fault = "more fields than the data dictionary specifies";
        return false;
    }
    return true;
}

// True exactly when insert_row sets kIgnoreDuplicate. The two conditions must change together, or
// duplicates are counted twice or not at all.
bool TableLoad::passes_duplicates(const qpd_table& table) const {
    const bool one_by_one = options_.replace_duplicates || (options_.show_duplicates && options_.skip_duplicates);
    return !one_by_one && !has_blobs(table);
}

// No value means that the count failed; the caller then does without the number of duplicates.
std::optional<int32_t> TableLoad::count_rows(Compnr compnr) {
    int32_t count = 0;
    if (c_check_compnr(*cursor_, T_NRROWS, count, compnr) != 0) return std::nullopt;
    return count;
}

// Returns 0 if the row was accepted, 1 if it was passed over and the load can go on, and another
// value if the load must end.
int TableLoad::insert_row(const qpd_table& table, Compnr compnr, Row row) {
    // Replacing a duplicate, or reporting it row by row, needs the answer at the insert itself, so
    // these rows are written through and not buffered.
    const bool one_by_one = options_.replace_duplicates || (options_.show_duplicates && options_.skip_duplicates);
    // Blob data is attached to its row directly after the insert, so such rows take the plain
    // insert and no duplicate is ignored.
    const int command = has_blobs(table) ? DB_INSERT : DB_INSERT_INTERNAL;
    const uint32_t flags = kToolCommand | (one_by_one ? kWriteThrough : has_blobs(table) ? 0u : kIgnoreDuplicate);
    if (c_check_command(*cursor_, command, flags, compnr) == 0) {
        // Includes duplicates that the buffered insert passed over in silence; post_load_rows
        // takes them out again by counting the table.
        ++inserted_;
        return 0;
    }
    return insert_failed(table, compnr, row, qdm_errno);
}

// Sorts a refused insert into one to pass over, one to replace, and one that ends the load. A
// replacement reads the stored row, deletes it and inserts the new one.
int TableLoad::insert_failed(const qpd_table& table, Compnr compnr, Row row, int32_t error) {
    if (error == E_QDM_DUPLICATE) {
        ++duplicates_;
        // Without -R the stored row stays and the new one is passed over.
        if (!options_.replace_duplicates) return 1;
        // The read below brings the stored row into the same buffer, so the new values have to be
        // kept elsewhere until the delete is done.
        kept_row_.assign(row.begin(), row.end());
        if (c_check_command(*cursor_, DB_EQ, kToolCommand, compnr) != 0) {
            // The insert was refused as a duplicate, yet no stored row has this key. There is
            // nothing to replace, so the row is counted as failed and the load goes on.
            if (qdm_errno == E_QDM_NO_RECORD) {
                ++failed_replacements_;
                return 1;
            }
            errors_.post_error_list_write(formatted("=> Read error %d", qdm_errno));
            return fail(table, compnr, kPostNotLoaded, "read error %d", qdm_errno);
        }
        if (c_check_command(*cursor_, DB_DELETE, kToolCommand | kWriteThrough, compnr) != 0) {
            errors_.post_error_list_write(formatted("=> Delete error %d", qdm_errno));
            return fail(table, compnr, kPostNotLoaded, "delete error %d", qdm_errno);
        }
        // Without this step the row just deleted would be inserted again.
        std::copy(kept_row_.begin(), kept_row_.end(), row.begin());
        if (c_check_command(*cursor_, DB_INSERT, kToolCommand | kWriteThrough, compnr) != 0) {
            errors_.post_error_list_write(formatted("=> Insert error %d", qdm_errno));
            return fail(table, compnr, kPostNotLoaded, "insert error %d", qdm_errno);
        }
        ++replaced_;
        return 0;
    }
    if (error == E_QDM_OUT_OF_RANGE) {
        // Counted even if the error is not ignored and the load ends on it.
        ++domain_errors_;
        if (options_.ignore_domain_errors) return 1;
    }
    // Shows the record reached, which may lie between two progress steps.
    qdm_print_count(records_);
    errors_.post_error_list_write(formatted("=> Write error %d", error));
    return fail(table, compnr, kPostNotLoaded, "  write error %d", error);
}

// The blobs of a row follow it in the input, in column order. They must be read even when the row
// was not kept, or the next record would be taken from the middle of blob data.
int TableLoad::read_blobs(const qpd_table& table, ColumnList columns, Compnr compnr, Row row, RecordSource& input,
                          bool keep) {
    // Reads the inserted row back and locks it, so that the buffer holds the locators under which
    // its blobs are stored.
    if (keep && c_check_command(*cursor_, DB_EQ_LOCKED, kToolCommand, compnr) != 0)
        return fail(table, compnr, kPostNotLoaded, "read error %d", qdm_errno);
    const auto read_line = [&](std::string& line, size_t longest) { return input.next_line(line, longest); };
    for (const qpd_column* column : columns) {
        if (column->type != QDM_BLOB) continue;
        const std::string locator(column->value(row));
        const BlobLocator blob(locator);
        // Without a locator the block is read and checked but stored nowhere.
        const int read =
            dump_read_blob(read_line, trans_id_, keep ? &blob : nullptr, keep ? BlobRead::kAppend : BlobRead::kSkip);
        // Only 1 means that the blob was read whole.
        if (read != 1) {
            errors_.post_error_list_write(table.name.view(), compnr);
            return kPostNotLoaded;
        }
    }
    return kPostLoaded;
}

// The commit gives up the table's lock, so it is taken again before the next batch. If that fails
// the load ends, but the batch just committed stays.
int TableLoad::commit_and_relock(const qpd_table& table, Compnr compnr) {
    const char* name = table.name.c_str();
    if (c_exec_flags(D_COMMIT, trans_id_) != 0) {
        log_mesg("qdmpost", 1, "%s%03d: Error for commit %d", name, compnr, qdm_errno);
        return fail(table, compnr, kPostNotLoaded, "Can not commit transaction (error %d)", qdm_errno);
    }
    int32_t argument = 0;
    if (c_check_compnr(*cursor_, T_LOCK, argument, compnr) != 0) {
        log_mesg("qdmpost", 1, "%s%03d: Error for lock %d", name, compnr, qdm_errno);
        return fail(table, compnr, kPostNotLoaded, "Can't re-lock table (error %d)", qdm_errno);
    }
    return kPostLoaded;
}

/// The reading of a section that ended in the middle: a line without its end, or a part missing before another.
static const char* input_fault(int read) {
    // Any other code reads as a general read error, so an end of input that comes too early has to
    // be passed in as truncated.
    return read == kDumpTruncated     ? "dump truncated"
           : read == kDumpLineTooLong ? "Line too long in dump"
                                      : "Read error in dump";
}

// Copies the section to the spool and checks its structure on the way: record lengths and blob
// blocks, not the values in the fields. On success the line and input_end stand as after a load
// from the input itself.
int TableLoad::spool_section(const qpd_table& table, Compnr compnr, ColumnList columns, RecordSource& input,
                             std::string& line, int& input_end, Spool& spool) {
    const RowLayout& layout = format_.layout;
    // A width means that records are read by length: those of fixed dumps before version 4 and of
    // fixed old releases. An old release has version 0, also below 4, so it is told apart by its
    // flag and gets its own width. All others are read line by line.
    const size_t width = layout.fixed && layout.version < 4 && !format_.old_release ? qdm_fixed_row_width(columns)
                         : layout.fixed && format_.old_release                      ? post_old_row_width(columns)
                                                                                    : 0;
    if (layout.version >= 6 && !format_.old_release) {
        std::string cdf;
        const int read = read_cdf_header(input, columns, cdf);
        if (read == -2) {
            // The line may be the next section's, which the caller must not lose.
            line = std::move(cdf);
            if (line.empty()) input_end = kDumpEnd;
            return fail(table, compnr, kPostNotLoaded, "CDF header not found");
        }
        if (read < 0) {
            log_mesg("qdmpost", 1, "Corrupt CDF header");
            return fail(table, compnr, kPostNotLoaded, "Corrupt CDF header");
        }
        // The load reads the header again from the copy, so it is stored with the line end that
        // the reading took off.
        if (!spool.put(cdf + '\n')) return fail(table, compnr, kPostNotLoaded, "Write error on spool");
    }
    int32_t records = 0;
    while (true) {
        const int read = read_record(input, line, width);
        // The last section of a dump ends with the input. This is a success, and input_end tells
        // the caller not to look for another section.
        if (read == kDumpEnd) {
            input_end = kDumpEnd;
            line.clear();
            break;
        }
        if (read != kDumpOk) {
            input_end = read;
            line.clear();
            return fail(table, compnr, kPostNotLoaded, "%s: old table kept", input_fault(read));
        }
        // The next section's line is not copied; it stays in the line for the caller.
        if (line.starts_with(kSectionMark)) break;
        // A fixed record of another length puts every record after it out of step.
        ++records;
        // With a width of 80 the record must be 81 bytes, the last one a line end.
        if (width > 0 && (line.size() != width + 1 || line.back() != '\n')) {
            log_mesg("qdmpost", 1, "Dump corrupt: record %d of table %s%03d has incorrect length (expected %d bytes)",
                     records, table.name.c_str(), compnr, static_cast<int>(width));
            return fail(table, compnr, kPostSkipped,
                        "Dump corrupt: record %d of table %s%03d has incorrect length (expected %d bytes)", records,
                        table.name.c_str(), compnr, static_cast<int>(width));
        }
        // A fixed record still has its line end, while a line has lost it in reading.
        if (!spool.put(width > 0 ? line : line + '\n'))
            return fail(table, compnr, kPostNotLoaded, "Write error on spool");
        for (const qpd_column* column : columns) {
            if (column->type != QDM_BLOB) continue;
            // Read as the load will read it, so that a block it would refuse after the drop is refused now.
            int input_read = kDumpOk;
            bool spooled = true;
            // Copies each blob line as the blob reader takes it. A failed write is passed on as a
            // failed read, so that the reader stops at once.
            const auto read_line = [&](std::string& blob_line, size_t longest) {
                input_read = input.next_line(blob_line, longest);
                if (input_read == kDumpOk && !spool.put(blob_line + '\n')) spooled = false;
                return spooled ? input_read : kDumpFailed;
            };
            if (dump_read_blob(read_line, trans_id_, nullptr, BlobRead::kSkip) == 1) continue;
            // Tested before the input, whose last read was good when it is the spool that failed.
            if (!spooled) return fail(table, compnr, kPostNotLoaded, "Write error on spool");
            if (input_read != kDumpOk) {
                // The input itself gave out inside a blob, so the caller cannot go on to another
                // section. Even a plain end of input is a cut dump at this point.
                input_end = input_read;
                line.clear();
                return fail(table, compnr, kPostNotLoaded, "%s: old table kept",
                            input_fault(input_read == kDumpEnd ? kDumpTruncated : input_read));
            }
            // The input could be read, but its blob block is not well formed. The line still holds
            // the row, from which the caller passes over the rest.
            return fail(table, compnr, kPostNotLoaded, "Corrupt blob value: old table kept");
        }
    }
    if (!spool.rewind()) return fail(table, compnr, kPostNotLoaded, "Read error on spool");
    return kPostLoaded;
}

// Reads records until the next section line or the end of the input. A corrupt record is reported
// and passed over without changing the result; a fault that puts the reading out of step ends the
// load.
int TableLoad::post_load_rows(const qpd_table& table, ColumnList columns, Compnr compnr, Row row, RecordSource& input,
                              std::string& line, int& input_end) {
    const char* name = table.name.c_str();
    qdm_print_at(kCounterColumn, false, "%s", "");
    // Entries of an earlier table must not be applied to a dump version without a CDF header.
    cdf_.clear();
    const RowLayout& layout = format_.layout;
    if (layout.version >= 6 && !format_.old_release) {
        std::string cdf_line;
        const int cdf = read_cdf_header(input, columns, cdf_line);
        if (cdf == -2) {
            // What stands there instead is a row, or the next section, which the caller goes on from.
            line = std::move(cdf_line);
            if (line.empty()) input_end = kDumpEnd;
            return fail(table, compnr, kPostNotLoaded, "CDF header not found");
        }
        if (cdf < 0) {
            log_mesg("qdmpost", 1, "Corrupt CDF header");
            return fail(table, compnr, kPostNotLoaded, "Corrupt CDF header");
        }
    }
    const size_t width = layout.fixed && layout.version < 4 && !format_.old_release ? qdm_fixed_row_width(columns)
                         : layout.fixed && format_.old_release                      ? post_old_row_width(columns)
                                                                                    : 0;
    RowLayout reading = layout;
    // The time is taken once for the section, so all its rows get the same one.
    if (options_.stamp_rows) reading.fixed_row_time = al_now();
    // Set here because it is compared with the rows gained in this load alone.
    inserted_ = 0;
    // The buffered insert passes over a duplicate without a word: the rows that the table gains tell how many.
    const int32_t rows_before = passes_duplicates(table) ? count_rows(compnr).value_or(-1) : -1;
    // parse_record takes its layout from the member, so the time must be stored there before the
    // first record is parsed.
    format_.layout = reading;
    int read = read_record(input, line, width);
    // A section without rows is a success. If the next section line was read, input_end stays good
    // and the line is kept for the caller.
    if (read == kDumpEnd || (read == kDumpOk && line.starts_with(kSectionMark))) {
        if (read == kDumpEnd) line.clear();
        input_end = read;
        qdm_print_count(0);
        qdm_print_at(kMessageColumn, true, "No rows in table");
        return kPostLoaded;
    }
    while (read == kDumpOk && !line.starts_with(kSectionMark)) {
        // Asked between records, before the next one is counted.
        qdm_stop_check();
        ++records_;
        // Repeated for input that did not pass through the spool. After one record of another
        // length the start of the next is unknown, so the load cannot go on.
        if (width > 0 && (line.size() != width + 1 || line.back() != '\n')) {
            log_mesg("qdmpost", 1, "Dump corrupt: record %d of table %s%03d has incorrect length (expected %d bytes)",
                     records_, name, compnr, static_cast<int>(width));
            return fail(table, compnr, kPostSkipped,
                        "Dump corrupt: record %d of table %s%03d has incorrect length (expected %d bytes)", records_,
                        name, compnr, static_cast<int>(width));
        }
        // The parser expects the fields alone, without the line end.
        if (width > 0) line.pop_back();
        RecordFault fault;
        if (!parse_record(table, columns, line, row, fault)) {
            if (fault.kind == RecordFault::kExtraFields) {
                log_mesg("qdmpost", 1,
                         "%s%03d: Table to import contains more fields than specified in the data dictionary", name,
                         compnr);
                return fail(table, compnr, kPostNotLoaded,
                            "%s%03d: Table to import contains more fields than specified in the data dictionary", name,
                            compnr);
            }
            // From here the fault concerns one record only. The table goes on the error list, but
            // its result can still be success.
            ++corrupt_;
            if (fault.kind == RecordFault::kMultiLanguage) {
                qdm_print_at(kMessageColumn, true, "  skipped corrupt record, invalid multi language value");
                log_mesg("qdmpost", 1, "Invalid multi language value (%s); record (%d) skipped in %s%03d - column = %s",
                         fault.detail.c_str(), records_, name, compnr, fault.column.c_str());
            } else {
                qdm_print_at(kMessageColumn, true, "  skipped corrupt record");
                log_mesg("qdmpost", 1, "Corrupt record (%d) skipped in %s%03d - column = %s", records_, name, compnr,
                         fault.column.c_str());
                log_mesg("qdmpost", 1, "%s", fault.detail.c_str());
            }
            errors_.post_error_list_write(table.name.view(), compnr);
            restart_screen_line(table, compnr);
            // The record is dropped, but its blobs are still ahead in the input.
            if (has_blobs(table) && read_blobs(table, columns, compnr, row, input, false) != kPostLoaded) {
                // The place in the input is lost, and this tells the caller not to look for
                // another section after it.
                input_end = kDumpFailed;
                line.clear();
                return kPostNotLoaded;
            }
        } else {
            const int inserted = insert_row(table, compnr, row);
            if (inserted < 0 || inserted > 1) {
                log_mesg("qdmpost", 1, "%s%03d: Error for write row: %d", name, compnr, inserted);
                return inserted;
            }
            if (has_blobs(table)) {
                // Blobs are stored only for a row accepted just now. For one that was passed over
                // they are read and dropped.
                const int blobs = read_blobs(table, columns, compnr, row, input, inserted == 0);
                if (blobs != kPostLoaded) return blobs;
            }
        }
        // Both intervals are divisors and must not be zero.
        if (records_ % options_.progress_interval == 0) qdm_print_count(records_);
        // Counts the records read, passed-over ones included, so with the default of 100 a
        // transaction holds at most 100 rows.
        if (records_ % options_.rows_per_transaction == 0) {
            if (const int relocked = commit_and_relock(table, compnr); relocked != kPostLoaded) return relocked;
        }
        read = read_record(input, line, width);
    }
    qdm_print_count(records_);
    // The reading broke off after rows had been stored. The failure returned here makes
    // finish_load abort the batch in hand.
    if (read != kDumpOk && read != kDumpEnd) {
        input_end = read;
        line.clear();
        return fail(table, compnr, kPostNotLoaded, "%s", input_fault(read));
    }
    if (read == kDumpEnd) {
        input_end = kDumpEnd;
        line.clear();
    }
    if (rows_before >= 0) {
        // From 1000 rows before to 1045 after is a gain of 45; with 50 inserts accepted, 5 were
        // duplicates. If the second count fails, the gain is taken to equal the inserts and none
        // are added.
        const int32_t gained = count_rows(compnr).value_or(rows_before + inserted_) - rows_before;
        if (inserted_ > gained) duplicates_ += inserted_ - gained;
    }
    if (!options_.quiet) log_mesg("qdmpost", 0, "%s%03d: completed (%d rows)", name, compnr, records_);
    if (options_.replace_duplicates && (duplicates_ > 0 || domain_errors_ > 0)) {
        if (failed_replacements_ > 0 || domain_errors_ > 0) {
            qdm_print_at(kMessageColumn, true, "%0d dups total (replaced: %d failed: %d), %d domain errors ignored",
                         duplicates_, replaced_, failed_replacements_, domain_errors_);
        } else {
            qdm_print_at(kMessageColumn, true, "%0d dups replaced", duplicates_);
        }
    } else if (options_.show_duplicates && (duplicates_ > 0 || domain_errors_ > 0)) {
        qdm_print_at(kMessageColumn, true, "%0d dups total, %d domain errors ignored", duplicates_, domain_errors_);
    } else if (domain_errors_ > 0 || duplicates_ > 0) {
        qdm_print_at(kMessageColumn, true, "%d domain errors ignored", domain_errors_);
    } else if (!fast_) {
        // Ends the screen line. A fast load leaves it open, because finish_load still writes its
        // index message there and ends it.
        qdm_print_at(kMessageColumn, true, "%s", "");
    }
    if (options_.show_duplicates) {
        log_mesg("qdmpost", 0, "%0d dups total%s (failed %d), %d domain errors ignored", duplicates_,
                 options_.replace_duplicates ? " replaced" : "", failed_replacements_, domain_errors_);
    } else if (domain_errors_ > 0) {
        log_mesg("qdmpost", 0, "%d domain errors ignored", domain_errors_);
    }
    return kPostLoaded;
}

}  // namespace tarv
