/*
 * Empties a table in committed rounds. Each round reads up to 1000 keys of the first index in
 * order, then deletes the rows up to the last key read; a round that comes up short leaves the
 * remainder to the caller's clear step. KeyRow ties the two statements together, since the fetch
 * writes into the same buffers from which the delete takes its values. The caller's lock step runs
 * at the start and again after each round's commit.
 */
#include "driver/informix/batch_clear.h"

#include <memory>
#include <vector>

#include "db/common/commands.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/framework/driver_ops.h"
#include "driver/framework/server/session.h"
#include "driver/informix/errors.h"
#include "driver/informix/library.h"
#include "driver/informix/operations.h"
#include "driver/informix/records.h"
#include "env/log/log.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// Serves both as the limit in the select and as the count that marks a full round, so the two must
// stay equal for the end of the table to be recognised.
constexpr int32_t kRowsPerRound = 1000;

/// The keys of the table's first index as the select reads them: each column's host variable and its indicator.
class KeyRow {
public:
    /// Gives each described column a buffer of its own; the descriptor is the runtime's, which this frees.
    explicit KeyRow(esql::Descriptor* described) : described_(described) {
        for (int32_t i = 0; i < described->count; ++i) {
            esql::DescriptorEntry entry = described->entries[i];
            dbs_log_trace("type %d, len %d\n", entry.type, entry.length);
            // Each buffer is at least one byte, so the entry has an address even for length 0.
            // When buffers_ grows, the inner vectors are moved and keep their storage, so the
            // pointers taken earlier stay valid.
            buffers_.emplace_back(static_cast<size_t>(std::max(entry.length, 1)));
            entry.data = buffers_.back().data();
            entries_.push_back(entry);
        }
        // Sized once before addresses are taken, because a later growth would move the indicators
        // and leave the entries pointing at freed memory.
        indicators_.resize(entries_.size());
        for (size_t i = 0; i < entries_.size(); ++i) entries_[i].indicator = &indicators_[i];
    }
    ~KeyRow() { esql_calls.esql_free_descriptor(described_); }
    // A copy would free the runtime's descriptor twice, and its entries would still point into the
    // first object's buffers.
    KeyRow(const KeyRow&) = delete;
    KeyRow& operator=(const KeyRow&) = delete;

    const esql::Descriptor* row() { return descriptor_of(entries_, row_); }

    /// The values of the condition that `inf_delete_up_to_text` writes: the keys up to each one in turn.
    const esql::Descriptor* condition() {
        // Keys a, b and c give the sequence a, a, b, a, b, c, one value for each question mark.
        // The entries are copies that share the row's buffers, so they hold whatever the last
        // fetch wrote.
        condition_entries_.clear();
        for (size_t last = 0; last < entries_.size(); ++last) {
            for (size_t key = 0; key <= last; ++key) condition_entries_.push_back(entries_[key]);
        }
        return descriptor_of(condition_entries_, condition_);
    }

private:
    static const esql::Descriptor* descriptor_of(std::vector<esql::DescriptorEntry>& entries,
                                                 esql::Descriptor& descriptor) {
        // The descriptor points into the vector, so it is filled anew on each call in case the
        // vector has been reallocated.
        descriptor = {static_cast<int32_t>(entries.size()), entries.data(), {}};
        return &descriptor;
    }

    esql::Descriptor* described_;
    std::vector<std::vector<char>> buffers_;
    std::vector<int16_t> indicators_;
    std::vector<esql::DescriptorEntry> entries_, condition_entries_;
    esql::Descriptor row_{}, condition_{};
};

std::string key_list(const dbs_index& index) {
    std::string list;
    for (const dbs_column* part : index.parts) list += formatted("%s, ", part->db_name.c_str());
    // Cuts the last comma and blank. The index must have at least one key column, which
    // inf_clear_table_in_batches makes sure of.
    list.resize(list.size() - 2);
    return list;
}

/// Commits what was deleted and begins anew.
int commit_and_begin(dbs_table& table) {
    if (dbs_layer().exec_session(table.session, transaction_command_word(D_COMMIT)) < 0) return -1;
    return dbs_layer().exec_session(table.session, transaction_command_word(D_START_TRANS));
}

/// Deletes round by round, each up to the 1000th row in key order; the rows after the last full round go with the
/// plain clear.
int clear_rounds(dbs_table& table, const BatchClearSteps& steps, const std::string& select, const std::string& erase) {
    NameNumbers& names = inf_names_of(static_cast<inf_session&>(*table.session.layer_data));
    const int32_t select_number = names.next_statement(), delete_number = names.next_statement();
    const int32_t cursor = names.next_cursor();
    if (inf_prepare(select_number, select, 0) < 0 || inf_prepare(delete_number, erase, 0) < 0) return -1;
    esql::Descriptor* described = inf_describe(select_number);
    if (!described) return dbs_fail(inf_report_last("DESCRIBE"));
    // From here the descriptor belongs to keys, which frees it on every later return.
    KeyRow keys(described);
    int result = inf_declare(select_number, cursor, 0);
    bool more = true;
    while (result == 0 && more) {
        result = inf_open(cursor, nullptr, 0);
        int32_t fetched = 0;
        while (result == 0 && fetched < kRowsPerRound) {
            // A failed fetch leaves result at 0; whether it was the end of the rows or a real
            // error is decided from dbs_errno after the loop.
            if (inf_fetch(cursor, keys.row(), 0) < 0) break;
            ++fetched;
        }
        if (result < 0) break;
        // With 2500 rows, two full rounds are deleted and the third reads 500, which are left to
        // the plain clear. With exactly 2000, the third reads none.
        more = fetched == kRowsPerRound;
        if (!more && dbs_errno != E_QDM_NO_RECORD && dbs_errno != E_QDM_END_OF_FILE) result = -1;
        // The end of the rows ends the rounds, and is no failure for the client to hear of.
        if (!more && result == 0) dbs_errno = 0;
        if (inf_close(cursor) < 0) result = -1;
        if (result == 0 && more) {
            // The buffers still hold the last row fetched, although the cursor is closed. Rows
            // that share its key are deleted too, so a round can remove more than 1000 when keys
            // repeat.
            if (inf_execute(delete_number, keys.condition(), 0) < 0 && dbs_errno != E_QDM_NO_RECORD) result = -1;
            if (result == 0) result = commit_and_begin(table);
            // The commit released the table lock together with its transaction, so it is taken
            // again before the next round reads.
            if (result == 0) result = steps.lock(table);
        }
    }
    // Keeps the error of the rounds from being overwritten while the statements are freed.
    const KeepErrno keep;
    inf_free(select_number, cursor, kInfFreeBoth);
    inf_free(delete_number, 0, kInfTraceStatementFree);
    return result;
}

}  // namespace

// For keys a and b the condition is "( a < ? ) or ( a = ? AND b <= ? )". Just the last group uses
// <=, so that the row with exactly these keys goes as well. The question marks must keep the order
// in which KeyRow::condition lists its values.
std::string inf_delete_up_to_text(const dbs_dd& dd, const dbs_index& index) {
    std::string text = formatted("delete from %s where ", dd.phys_name.c_str());
    for (size_t last = 0; last < index.parts.size(); ++last) {
        if (last > 0) text += "or ";
        text += "( ";
        for (size_t key = 0; key < last; ++key) text += formatted("%s = ? AND ", index.parts[key]->db_name.c_str());
        text +=
            formatted("%s %s ? ) ", index.parts[last]->db_name.c_str(), last + 1 == index.parts.size() ? "<=" : "<");
    }
    return text;
}

int inf_clear_table_in_batches(dbs_table& table, const BatchClearSteps& steps) {
    dbs_log_trace("clear_table_with_autocommit\n");
    const dbs_dd& dd = table.dd;
    int result = -1;
    if (!dd.indexes.empty() && !dd.indexes.front().parts.empty()) {
        const dbs_index& first = dd.indexes.front();
        const std::string keys = key_list(first);
        // Sorting by the same keys that the delete compares makes the last row fetched the upper
        // bound of its round.
        const std::string select = formatted("select first %d %s from %s order by %s", kRowsPerRound, keys.c_str(),
                                             dd.phys_name.c_str(), keys.c_str());
        const std::string erase = inf_delete_up_to_text(dd, first);
        dbs_log_trace("select query : %s\n", select.c_str());
        dbs_log_trace("delete query : %s\n", erase.c_str());
        result = steps.lock(table);
        if (result == 0) result = clear_rounds(table, steps, select, erase);
        // The remaining rows are cleared in the transaction begun after the last round; the commit
        // that follows also leaves the caller with a new one open.
        if (result == 0) result = steps.clear(table);
        if (result == 0) result = commit_and_begin(table);
    } else {
        dbs_internal_error(Condition::kIllegal, {dd.phys_name});
    }
    if (result < 0) {
        const KeepErrno keep;
        log_mesg("DB_CLEAR_TABLE", 0, "clear_table_with_autocommit failed");
    }
    return result;
}

}  // namespace tarv::driver
