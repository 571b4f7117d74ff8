/*
 * Checks the shadow rows of a table against the configured data languages, a group of rows per
 * call, and adds or deletes shadow rows when told to apply. A first call ends any earlier repair,
 * clears out languages being deleted and opens a scan that stays in `table.repair`; continuing
 * calls fetch on from there. Scanned rows go through a RowRepair, which locks the base row just
 * before its first change. Findings collect in one summary string, and a summary that is no longer
 * empty ends the group. The mode bits are not kept between calls, so a continuing call must pass
 * them again.
 */
#include "driver/framework/rows/shadow_repair.h"

#include <algorithm>
#include <utility>

#include "driver/common/log.h"
#include "driver/framework/rows/error_detail.h"
#include "driver/framework/rows/row_statements.h"
#include "driver/framework/rows/shadow_rows.h"
#include "driver/framework/rows/statement_cache.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/table.h"
#include "driver/framework/server/transaction.h"
#include "env/texts/data_languages.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// Flags of 0x0064000c give a group size of 0x64 = 100 rows and a mode of 0x0c, which is
// kRepairCompare with kRepairApply.
constexpr int kGroupSizeShift = 16;
constexpr uint32_t kModeMask = 0xffff;
// A soft limit: the text that crosses it is still appended whole, followed by the marker, so the
// string can grow somewhat longer than this.
constexpr size_t kMaxSummary = 1920;

/// Whatever is left out is marked, also when the summary is full to the byte.
void repair_mlf_summary(std::string& summary, std::string_view text) {
    constexpr std::string_view kTruncated = "...[truncated]";
    if (summary.size() >= kMaxSummary) {
        // The check for the marker keeps it from being added again by later findings. This branch
        // is also where a summary of exactly 1920 characters gets its marker, when the next text
        // has to be dropped.
        if (!summary.ends_with(kTruncated)) summary += kTruncated;
        return;
    }
    summary += text;
    // With 1910 characters present, a text of 20 gives 1930, and the 14 characters of the marker
    // bring it to 1944. From then on nothing more is added.
    if (summary.size() > kMaxSummary) summary += kTruncated;
}

// Leaves out entry 0, the base language, whose texts are in the table itself. The test for an
// empty list is needed because `subspan(1)` of an empty span is undefined.
std::span<const DataLanguage> shadow_languages() {
    const std::span<const DataLanguage> all = al_data_langs();
    return all.empty() ? all : all.subspan(1);
}

/// The repair of one row. Its steps fail with 107 when another user has the row locked.
class RowRepair {
public:
    // The table must have a shadow table, since the pointer is dereferenced here. An object serves
    // one row, and it refers to the caller's row buffer and summary, which must outlive it.
    RowRepair(dbs_table& table, ConstRow row, uint32_t mode, std::string& summary)
        : table_(table),
          shadow_(*table.shadow),
          row_(row),
          uuid_(uuid_of(table.dd, row)),
          mode_(mode),
          summary_(summary) {}

    DbStatus do_act_repair_mlf_one_record();

private:
    DbStatus add_new_languages();
    DbStatus compare_languages();
    DbStatus read_stored_codes(std::vector<std::string>& codes);
    DbStatus repair_mlf_lock_record();
    DbStatus repair_mlf_add_record(const std::string& code);
    DbStatus repair_mlf_del_record(const std::string& code);

    // The finding starts with a space so that several of them can follow one another, as in " del
    // [F] add [D]".
    void report(const char* finding, const std::string& code) {
        repair_mlf_summary(summary_, formatted(" %s [%s]", finding, code.c_str()));
    }

    dbs_table& table_;
    dbs_table& shadow_;
    ConstRow row_;
    std::string uuid_;
    uint32_t mode_;
    std::string& summary_;
    // Read again under the lock, so new shadow rows are made from the current texts and not from
    // the scanned ones.
    std::string locked_row_;  // empty until the row is locked
};

// New languages come first and the comparison second. The comparison flushes held-back inserts
// before it reads, so it finds the rows that the first step has just added and does not report
// them as missing.
DbStatus RowRepair::do_act_repair_mlf_one_record() {
    dbs_log_trace("\nMLF repair: do_act_repair_mlf_one_record(table = %s, uuid = %s)", table_.dd.name.c_str(),
                  uuid_.c_str());
    DbStatus status = add_new_languages();
    if (status) status = compare_languages();
    if (status) return {};
    // Tolerance ends once the lock is held. A failure after that comes from work on the shadow
    // rows, possibly with some of it done, so the caller has to see it.
    if (!locked_row_.empty()) return status;
    if (status.error() == E_QDM_LOCKED) {
        dbs_log_trace("\nMLF repair: skip record because LOCKED (uuid=%s)", uuid_.c_str());
        // The note also makes the summary non-empty, so the group stops here and the client learns
        // the uuid of the skipped row. The next call goes on with the row after it.
        repair_mlf_summary(summary_, " skip record because LOCKED");
    }
    // A row that was deleted since the scan began needs no repair.
    return ignoring_error(E_QDM_NO_RECORD, ignoring_error(E_QDM_LOCKED, status));
}

// Reports nothing, so a run with this mode alone is not stopped by the rows it adds. Without
// kRepairApply the add does nothing, and the whole step has no effect.
DbStatus RowRepair::add_new_languages() {
    if (!(mode_ & kRepairAddNewLanguages)) return {};
    for (const DataLanguage& language : shadow_languages()) {
        if (language.status != kLanguageBeingAdded) continue;
        if (DbStatus status = repair_mlf_add_record(language.code); !status) return status;
    }
    return {};
}

// Deletes first what should not be there, then adds what is missing. With D active, F being added
// and S being deleted, stored codes D, S and X give " del [S] del unknown [X] add [F]". Findings
// are reported before the change is tried, so they appear in a run that only reports and also
// ahead of a note that the row is locked.
DbStatus RowRepair::compare_languages() {
    if (!(mode_ & kRepairCompare)) return {};
    std::vector<std::string> stored;
    if (DbStatus status = read_stored_codes(stored); !status) return status;
    const std::span<const DataLanguage> languages = shadow_languages();
    for (const std::string& code : stored) {
        const auto language = std::ranges::find(languages, code, &DataLanguage::code);
        // A shadow row for the base language counts as unknown too, because `shadow_languages`
        // does not contain that language.
        if (language != languages.end() && language->status != kLanguageBeingDeleted) continue;
        report(language == languages.end() ? "del unknown" : "del", code);
        if (DbStatus status = repair_mlf_del_record(code); !status) return status;
    }
    for (const DataLanguage& language : languages) {
        if (language.status == kLanguageBeingDeleted || std::ranges::count(stored, language.code) > 0) continue;
        report(language.status == kLanguageBeingAdded ? "add" : "add missing", language.code);
        if (DbStatus status = repair_mlf_add_record(language.code); !status) return status;
    }
    return {};
}

// Collects the codes completely and ends the statement before the caller changes the same shadow
// rows.
DbStatus RowRepair::read_stored_codes(std::vector<std::string>& codes) {
    const dbs_dd& dd = shadow_.dd;
    // Inserts into the shadow table may still be held back, and the select would miss them.
    if (DbStatus status = flush_array_insert(shadow_); !status) return status;
    const DbResult<dbs_stmt*> select =
        find_sql_stmt(shadow_, StatementKind::kSelect, kStmtListedWhere | kStmtWholeRow, {&dd.uuid, 1});
    if (!select) {
        dbs_log_trace("FATAL ERROR: cannot get sql statement to select translations from shadow table");
        return select.status();
    }
    if (DbStatus status = dbs_stmt_execute(**select, uuid_.data(), nullptr, 0); !status) {
        dbs_log_trace("FATAL ERROR: cannot execute sql statement to select translations from shadow table");
        return status;
    }
    std::string row(dd.row_len_server, '\0');
    DbStatus fetched;
    // The loop ends with a failure in any case; running out of rows is the normal one and is
    // turned into success below.
    while ((fetched = dbs_stmt_fetch(**select, row.data())))
        codes.push_back(row.substr(dd.lang->offset, dd.lang->size));
    Outcome outcome;
    const DbStatus ended = ignoring_error(E_QDM_END_OF_FILE, ignoring_error(E_QDM_NO_RECORD, fetched));
    outcome.note(ended);
    if (!ended && ended.error() != 0) {
        dbs_log_trace("\nFATAL ERROR: error retrieving records from shadow table (dbs_errno = %d)", ended.error());
    }
    // The break is made after a failed fetch as well, because the statement comes from
    // `find_sql_stmt` and is not closed here.
    outcome.note(dbs_stmt_break(**select));
    return outcome.status();
}

// Can be called before each change: the first success fills `locked_row_`, and later calls return
// at once. After a failure it stays empty, which is how `do_act_repair_mlf_one_record` tells that
// nothing has been changed yet.
DbStatus RowRepair::repair_mlf_lock_record() {
    if (!locked_row_.empty()) return {};
    dbs_log_trace("\nMLF repair: lock record (UUID=%s) (table=%s)", uuid_.c_str(), table_.dd.name.c_str());
    std::string row(row_.size(), '\0');
    const uint32_t options = kStmtListedWhere | kStmtWholeRow | kStmtLock;
    if (DbStatus status = read_by_key(table_, options, {&table_.dd.uuid, 1}, uuid_, row); !status) return status;
    locked_row_ = std::move(row);
    return {};
}

// The new row starts with the base language's texts under the new language code.
DbStatus RowRepair::repair_mlf_add_record(const std::string& code) {
    if (!(mode_ & kRepairApply)) return {};
    if (DbStatus status = repair_mlf_lock_record(); !status) return status;
    dbs_log_trace("\nMLF repair: Add a record for UUID %s LANG %s in table %s", uuid_.c_str(), code.c_str(),
                  table_.dd.name.c_str());
    // The row is built by appending, not by offset. This relies on the shadow table having the
    // uuid first, the language second and the other columns after them without gaps, in dictionary
    // order.
    std::string shadow_row = uuid_ + code;
    for (const dbs_column& column : shadow_.dd.columns) {
        if (column.mlf_shadow) shadow_row.append(locked_row_, column.mlf_shadow->offset, column.size);
    }
    return ignoring_error(E_QDM_DUPLICATE, insert_row(shadow_, shadow_row, kExecuteMayHoldBack));
}

DbStatus RowRepair::repair_mlf_del_record(const std::string& code) {
    if (!(mode_ & kRepairApply)) return {};
    if (DbStatus status = repair_mlf_lock_record(); !status) return status;
    dbs_log_trace("\nMLF repair: Del a record for UUID %s LANG %s in table %s", uuid_.c_str(), code.c_str(),
                  table_.dd.name.c_str());
    // The key is the uuid followed directly by the code, in the column order of
    // `shadow_key_columns`. A row that is already gone counts as deleted.
    return ignoring_error(E_QDM_NO_RECORD, delete_by_key(shadow_, shadow_key_columns(shadow_.dd), uuid_ + code));
}

/// Each language has a transaction of its own, since it takes as many rows as the table has.
DbStatus delete_languages(dbs_table& table) {
    dbs_table& shadow = *table.shadow;
    bool first = true;
    for (const DataLanguage& language : shadow_languages()) {
        if (language.status != kLanguageBeingDeleted) continue;
        // The commit comes before the second and later languages. With three languages there are
        // two commits, and the last deletion stays in the open transaction; with one language
        // there is no commit here.
        if (!std::exchange(first, false)) {
            // Held-back inserts of the session belong to the transaction that is about to end, so
            // they are sent before the commit.
            if (DbStatus status = flush_array_inserts(table.session); !status) return status;
            if (DbStatus status = dbs_session_end(table.session, D_COMMIT); !status) return status;
        }
        dbs_log_trace("\nMLF repair: deleting all records for 'being deleted' language %s", language.code.c_str());
        const DbStatus deleted = delete_by_key(shadow, {&shadow.dd.lang, 1}, language.code);
        if (DbStatus status = ignoring_error(E_QDM_NO_RECORD, deleted); !status) return status;
    }
    return {};
}

// The heading is printed with the first match and then replaced by an empty text, giving " add
// data language [D] [F]". Without a match the summary stays as it was.
void list_languages(LanguageStatus status, const char* heading, std::string& summary) {
    for (const DataLanguage& language : shadow_languages()) {
        if (language.status != status) continue;
        repair_mlf_summary(summary, formatted("%s [%s]", std::exchange(heading, ""), language.code.c_str()));
    }
}

// Deletes languages before opening the scan, so the commits in between do not fall into the new
// scan. If languages are listed, the summary is already filled and the first call returns without
// fetching a row.
DbStatus start_repair(dbs_table& table, uint32_t mode, std::string& summary) {
    if (table.repair) dbs_log_trace("\nMLF repair: closing previous sql_statement");
    if (DbStatus status = end_mlf_repair(table); !status) return status;
    if (mode & kRepairApply) {
        if (DbStatus status = delete_languages(table); !status) return status;
    }
    list_languages(kLanguageBeingDeleted, " delete data language", summary);
    list_languages(kLanguageBeingAdded, " add data language", summary);
    // Allocated before the scan is opened, because an open statement's request points into the
    // statement itself. Moving the pointer afterwards leaves the statement at its address. If the
    // scan cannot start, `table.repair` stays empty.
    auto repair = std::make_unique<MlfRepair>();
    if (DbStatus status = start_scan(table, repair->scan, 0); !status) return status;
    table.repair = std::move(repair);
    return {};
}

/// Fails with 110 at the end of the table.
DbStatus repair_group(dbs_table& table, uint32_t mode, uint32_t group_size, std::string& summary) {
    MlfRepair& repair = *table.repair;
    std::string row(table.dd.row_len_server, '\0');
    // Stops after the first row with something to report, even if the group has rows left. A group
    // size of 0 fetches nothing and still succeeds.
    for (; summary.empty() && group_size > 0; --group_size) {
        if (DbStatus status = dbs_stmt_fetch(repair.scan, row.data()); !status) {
            if (status.error() == E_QDM_END_OF_FILE) return status;
            dbs_log_trace(
                "\nMLF repair: returning from do_act_repair_mlf. unexpected error during fetch (dbs_errno =%d)",
                status.error());
            return status;
        }
        // Set before the repair, so that the progress text names this row even when its repair
        // fails.
        repair.uuid = uuid_of(table.dd, row);
        ++repair.row_count;
        if (DbStatus status = RowRepair(table, row, mode, summary).do_act_repair_mlf_one_record(); !status) {
            return status;
        }
    }
    return {};
}

// The count is padded to ten characters on the right, and a summary brings its own leading space:
// a count of 42 gives "42", nine spaces, the uuid and " - add [F]".
std::string progress_text(const MlfRepair& repair, const std::string& summary) {
    return formatted("%-10d %s -%s", repair.row_count, repair.uuid.c_str(), summary.c_str());
}

}  // namespace

DbStatus do_act_repair_mlf(dbs_table& table, uint32_t flags) {
    const uint32_t mode = flags & kModeMask;
    const uint32_t group_size = flags >> kGroupSizeShift;
    dbs_log_trace("\nfunction: do_act_repair_mlf(table = %s groupsize = %u mode = 0%o)", table.dd.name.c_str(),
                  group_size, mode);
    std::string summary;
    // Without a shadow table there is nothing to scan: the client gets a count of 0 and the end of
    // the table at once, whatever the mode.
    if (!table.shadow) {
        report_detail_text(progress_text({}, summary));
        return DbFailure{E_QDM_END_OF_FILE};
    }
    if (!(mode & kRepairContinue)) {
        if (DbStatus status = start_repair(table, mode, summary); !status) return status;
    }
    // Also reached when a client continues after the end of the table or after a failure, since
    // both have closed the scan.
    if (!table.repair) {
        dbs_log_trace("MLF repair: ILLEGAL STATE: continuation requested, but no statement open");
        return DbFailure{E_QDM_ILLEGAL_STATE};
    }

    const DbStatus result = repair_group(table, mode, group_size, summary);
    const int32_t error = result ? E_QDM_REFERENCE : result.error();
    // Must be built before the repair is ended, which takes `table.repair` away.
    const std::string progress = progress_text(*table.repair, summary);
    // The result of closing is dropped so that it cannot replace the failure that ended the group.
    // The end of the table passes through here too, but goes on to the report below.
    if (!result) static_cast<void>(end_mlf_repair(table));
    if (!result && error != E_QDM_END_OF_FILE) return result;
    // Once the report is made, a failure of the rows that are held back could no longer be told.
    if (DbStatus status = flush_array_insert(table); !status) return status;
    report_detail_text(progress);
    dbs_log_trace("\nMLF repair: returning from do_act_repair_mlf. ret = %d, dbs_errno = %d, detail_error.extra = %s",
                  result ? static_cast<int>(!summary.empty()) : -1, error, progress.c_str());
    return DbFailure{error};
}

DbStatus end_mlf_repair(dbs_table& table) {
    // Taken out of the table first, so the table has no repair left even if closing fails. Without
    // a repair the call succeeds, which lets `start_repair` make it unconditionally.
    const std::unique_ptr<MlfRepair> repair = std::move(table.repair);
    return repair ? dbs_stmt_close(repair->scan) : DbStatus();
}

}  // namespace tarv::driver
