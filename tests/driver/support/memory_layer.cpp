/*
 * Runs SQL requests on maps of strings instead of on a database. RecordingLayer opens each cursor
 * and notes the call; this layer then hangs a list of pending rows on it. A SELECT copies its
 * matches into that list, from which fetch_cursor delivers them one by one, while an INSERT may
 * park rows there until a later execution stores them. UPDATE and DELETE work directly on
 * `tables`.
 */
#include "driver/support/memory_layer.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "db/common/row.h"
#include "driver/common/errors.h"
#include "driver/framework/sql/sql_cursor.h"
#include "env/texts/data_languages.h"

namespace tarv::driver::test {
namespace {

using StoredRow = MemoryLayer::StoredRow;

/// The rows that a SELECT has yet to deliver, or that an INSERT holds back.
struct PendingRows : LayerData {
    std::deque<StoredRow> rows;
};

// The cast is unchecked, so the cursor must be one to which MemoryLayer::open_cursor has given its
// PendingRows.
std::deque<StoredRow>& pending(dbs_sql_cursor& cursor) {
    return static_cast<PendingRows&>(*cursor.layer_data).rows;
}

// The view spans size() bytes and points into the bind, so it must not outlive the bind's value.
std::string_view value_of(const qdb_var& bind) {
    return {bind.value, static_cast<size_t>(bind.size())};
}

// Without a WHERE list, or with an empty one, every row matches. Otherwise all entries must be
// equal byte for byte, and at() throws if the row lacks a column.
bool matches(const StoredRow& row, const qdb_var_list* where) {
    return !where || std::ranges::all_of(where->entries, [&](const qdb_var& bind) {
        return row.at(bind.column->db_name.str()) == value_of(bind);
    });
}

// Works on a copy, so the caller's row changes only when the caller assigns the result. Columns
// outside the list keep their value. With kBindIncrement, a stored 5 and a bound 2 give 7.
StoredRow with_values(StoredRow row, const qdb_var_list& values) {
    for (const qdb_var& bind : values.entries) {
        std::string& stored = row[bind.column->db_name.str()];
        if (bind.flags & kBindIncrement) {
            put_integer(QDM_LONG, stored, get_integer(QDM_LONG, stored) + get_integer(QDM_LONG, value_of(bind)));
        } else {
            stored = value_of(bind);
        }
    }
    return row;
}

// Compares the columns of one index only: the last one of a shadow table, the first one of any
// other table.
bool same_key(const dbs_dd& dd, const StoredRow& a, const StoredRow& b) {
    const dbs_index& unique = dd.is_shadow() ? dd.indexes.back() : dd.indexes.front();
    return std::ranges::all_of(
        unique.parts, [&](const dbs_column* part) { return a.at(part->db_name.str()) == b.at(part->db_name.str()); });
}

}  // namespace

std::unique_ptr<dbs_sql_cursor> MemoryLayer::open_cursor(dbs_sql_request& request) {
    std::unique_ptr<dbs_sql_cursor> cursor = RecordingLayer::open_cursor(request);
    if (cursor) cursor->layer_data = std::make_unique<PendingRows>();
    return cursor;
}

int MemoryLayer::insert(const dbs_dd& dd, StoredRow row) {
    std::vector<StoredRow>& rows = tables[dd.phys_name];
    if (std::ranges::any_of(rows, [&](const StoredRow& other) { return same_key(dd, row, other); })) {
        return dbs_fail(E_QDM_DUPLICATE);
    }
    rows.push_back(std::move(row));
    return 0;
}

int MemoryLayer::exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count) {
    const dbs_sql_request& request = cursor.request;
    const dbs_dd& dd = *request.dd;
    // Checked before anything else, so a statement on a broken table changes neither its rows nor
    // those held back.
    if (broken_tables.contains(dd.phys_name)) return dbs_fail(broken_tables[dd.phys_name]);
    std::vector<StoredRow>& rows = tables[dd.phys_name];
    const auto selected = [&](const StoredRow& row) { return matches(row, request.where); };
    switch (request.kind) {
        case StatementKind::kSelect:
            // Executing the cursor again drops what the previous run did not deliver. The matches
            // are copies, so later changes to the table do not show in the fetches.
            pending(cursor).clear();
            std::ranges::copy_if(rows, std::back_inserter(pending(cursor)), selected);
            return 0;
        case StatementKind::kInsert:
            // Held-back rows go in before the new one, which keeps the order in which they were
            // given. The exchange empties the list, so no row is inserted twice.
            if (mode & (kExecuteWithHeldBack | kExecuteOnlyHeldBack)) {
                for (const StoredRow& row : std::exchange(pending(cursor), {})) insert(dd, row);
            }
            // Parking takes exactly kExecuteMayHoldBack. With exactly kExecuteOnlyHeldBack the new
            // values are not used at all; any other mode stores them at once.
            if (mode == kExecuteMayHoldBack) pending(cursor).push_back(with_values({}, *request.values));
            if (mode == kExecuteMayHoldBack || mode == kExecuteOnlyHeldBack) return 0;
            return insert(dd, with_values({}, *request.values));
        case StatementKind::kUpdate:
            for (StoredRow& row : rows) {
                if (!selected(row)) continue;
                // The changed row is checked against the table as it stands at this moment, before
                // it replaces the old one. With keys 1 and 2 in that order, adding 1 to both fails
                // at the first row, because 2 is still taken.
                const StoredRow changed = with_values(row, *request.values);
                const auto collides = [&](const StoredRow& other) {
                    // Without leaving out the row itself, an update that keeps the key would
                    // collide with its own old version.
                    return &other != &row && same_key(dd, changed, other);
                };
                if (std::ranges::any_of(rows, collides)) return dbs_fail(E_QDM_DUPLICATE);
                row = changed;
                ++row_count;
            }
            return 0;
        case StatementKind::kDelete: row_count = static_cast<int32_t>(std::erase_if(rows, selected)); return 0;
    }
    return -1;
}

int MemoryLayer::break_cursor(dbs_sql_cursor&) {
    return failing_breaks != 0 ? dbs_fail(failing_breaks) : 0;
}

int MemoryLayer::fetch_cursor(dbs_sql_cursor& cursor) {
    if (pending(cursor).empty()) return dbs_fail(E_QDM_END_OF_FILE);
    const dbs_dd& dd = *cursor.request.dd;
    // This must be a copy, because pop_front destroys the element.
    const StoredRow row = pending(cursor).front();
    pending(cursor).pop_front();
    for (const qdb_output& output : cursor.request.output->entries) {
        const auto deliver = [&](const StoredRow& from) {
            std::ranges::copy(from.at(output.column->db_name.str()), output.data);
        };
        if (output.language == 0) {
            deliver(row);
            continue;
        }
        const std::string uuid = dd.uuid->db_name.str();
        // A translated column comes from the shadow row with the same uuid and the code of the
        // output's language. If there is none, the output's data stays as it was.
        for (const StoredRow& shadow : tables[dd.shadow->phys_name]) {
            const std::string& code = shadow.at(dd.shadow->lang->db_name.str());
            if (shadow.at(uuid) == row.at(uuid) && code == al_lang_code(output.language)) deliver(shadow);
        }
    }
    return 0;
}

}  // namespace tarv::driver::test
