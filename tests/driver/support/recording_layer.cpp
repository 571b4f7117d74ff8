/*
 * Stands in for a database by turning calls into text and answering them with prepared results.
 * Most operations end in record(), which applies the delay, failure or warning planned for exactly
 * that text and then notes it. A plan for a table action must therefore name the table too, as in
 * "T_CRTBL ttccom001100". Cursors, rows and the BLOB are simulated with one row counter and one
 * string per layer.
 */
#include "driver/support/recording_layer.h"

#include <utility>

#include "db/common/commands.h"
#include "driver/common/command_names.h"
#include "driver/common/errors.h"
#include "driver/common/server_property.h"
#include "driver/framework/server/table.h"
#include "env/time/clock.h"
#include "util/strings.h"

namespace tarv::driver::test {

// The limits go into the properties that dbs_properties() hands out, not into the layer, so making
// a layer changes what other readers of those properties see.
RecordingLayer::RecordingLayer(uint32_t level) : level_(level) {
    dbs_server_property& properties = dbs_properties();
    properties.max_table_columns = 500;
    properties.max_column_size = 254;
    properties.max_tstring_part_size = 251;
    properties.max_raw_column_size = 254;
    properties.column_prefix = "t_";
    properties.statistics_resource = "teststat";
}

std::vector<std::string> RecordingLayer::take_calls() {
    return std::exchange(calls_, {});
}

// The delay is looked up and not removed, so it applies to every call of that name, unlike the
// failures and warnings.
void RecordingLayer::pause(const std::string& call) const {
    if (const auto delay = delays_.find(call); delay != delays_.end()) al_sleep_ms(delay->second);
}

// Planned results are taken out as they are used, so each works once. The lookups need the text
// and must come before it is moved into the list. A failing call is noted too, and a silent
// failure takes precedence over an ordinary one planned for the same call.
int RecordingLayer::record(std::string call) {
    pause(call);
    const auto failure = failures_.extract(call);
    const bool silent = silent_failures_.erase(call) > 0;
    if (const auto warning = warnings_.extract(call)) dbs_errno = warning.mapped();
    calls_.push_back(std::move(call));
    if (silent) return -1;
    return failure ? dbs_fail(failure.mapped()) : 0;
}

// Reads `failures_` directly instead of using record(), so delays, warnings and silent failures
// planned for this name have no effect. attach_cursor and open_table work the same way.
int RecordingLayer::create_single_row_table(dbs_session&) {
    const auto failure = failures_.extract("create_single_row_table");
    return failure ? dbs_fail(failure.mapped()) : 0;
}

int RecordingLayer::attach_cursor(dbs_cursor&) {
    const auto failure = failures_.extract("attach_cursor");
    return failure ? dbs_fail(failure.mapped()) : 0;
}

int RecordingLayer::open_table(dbs_cursor&) {
    const auto failure = failures_.extract("open_table");
    return failure ? dbs_fail(failure.mapped()) : 0;
}

int RecordingLayer::exec_session(dbs_session&, uint32_t word) {
    return record(dbs_session_command_name(command_code(word)));
}

int RecordingLayer::table_action(dbs_cursor& cursor, uint32_t word, int32_t& argument) {
    const uint8_t code = command_code(word);
    if (code == T_NRROWS) argument = kRowCount;
    // When an index is created, the argument is its number and becomes part of the text: 2 puts "
    // 2" between the action's name and the table.
    const std::string index = code == T_CRIDX ? formatted(" %d", argument) : "";
    return record(dbs_table_action_name(code) + index + " " + cursor.dd().phys_name);
}

int RecordingLayer::row_action(dbs_cursor& cursor, uint32_t word, int32_t) {
    return record(dbs_row_action_name(command_code(word)) + std::string(" ") + cursor.dd().phys_name);
}

// Notes one line per change in a fixed order: dropped indexes, dropped columns, modified columns,
// added columns, added indexes. Without a shadow the result is kOk, whatever shadow_alter_result
// says.
std::optional<AlterResult> RecordingLayer::alter_table(dbs_session&, const dbs_alter& alter, AlterMode) {
    for (const dbs_index* index : alter.drop_indexes) record(formatted("drop index %d", index->number));
    for (const dbs_column* column : alter.drop_columns) record("drop " + column->db_name.str());
    for (const auto& modified : alter.modify_columns) record("modify " + modified.new_column->db_name.str());
    for (const auto& [column, value] : alter.add_columns) {
        // Trailing blanks of the default value are cut, so a value of "a  " is noted as 'a'.
        record("add " + column->db_name.str() + " '" + std::string(without_trailing_blanks(value)) + "'");
    }
    for (const dbs_index* index : alter.add_indexes) record(formatted("add index %d", index->number));
    return alter.shadow ? shadow_alter_result : AlterResult::kOk;
}

std::unique_ptr<dbs_sql_cursor> RecordingLayer::open_cursor(dbs_sql_request& request) {
    if (record("open_cursor") < 0) return nullptr;
    auto cursor = std::make_unique<dbs_sql_cursor>(request);
    cursor->sql = "SELECT 1";
    return cursor;
}

// The counts are set before the call is recorded, so they hold even if it fails. The counter
// belongs to the layer: executing any cursor makes three rows available again.
int RecordingLayer::exec_cursor(dbs_sql_cursor&, uint32_t, int32_t& row_count) {
    row_count = rows_left_ = kRowCount;
    return record("exec_cursor");
}

// Fetches are not noted, but they can be slowed down. After an execution three fetches succeed and
// the fourth reports the end.
int RecordingLayer::fetch_cursor(dbs_sql_cursor&) {
    pause("fetch_cursor");
    if (rows_left_ == 0) return dbs_fail(E_QDM_END_OF_FILE);
    --rows_left_;
    return 0;
}

// The shadow's name is built from the main table's name and company, so the two differ only in
// their first letter.
int RecordingLayer::handle_ddinfo(dbs_dd& dd) {
    dd.phys_name = "t" + dbs_dd_key(dd.name, dd.phys_compnr);
    if (dd.shadow) dd.shadow->phys_name = "s" + dbs_dd_key(dd.name, dd.phys_compnr);
    return 0;
}

int RecordingLayer::info(dbs_column& column) {
    column.db_size = column.size;
    return 0;
}

// The data is added before the call is recorded, so it stays even when the call is made to fail.
int RecordingLayer::blob_append(dbs_session&, const BlobAddress&, std::string_view data) {
    blob_ += data;
    return record("blob_append");
}

int RecordingLayer::blob_clear(dbs_session&, const BlobAddress&) {
    blob_.clear();
    return record("blob_clear");
}

int RecordingLayer::blob_read(dbs_session&, const BlobAddress&, int32_t position, const BlobReadTarget& target,
                              int32_t& size) {
    // Positions start at 1, and one beyond the end has no record; an empty BLOB therefore fails at
    // any position. With 10 bytes held, position 8 and a limit of 4 give the last 3 bytes and a
    // size of 3.
    if (position < 1 || std::cmp_greater(position, blob_.size())) return dbs_fail(E_QDM_NO_RECORD);
    const std::string_view held = std::string_view(blob_).substr(position - 1, target.limit);
    size = static_cast<int32_t>(held.copy(target.place(static_cast<int32_t>(held.size())), held.size()));
    return 0;
}

}  // namespace tarv::driver::test
