/*
 * Assembles the SQL Server driver as a table of functions and sets the properties by which the
 * framework adapts its SQL and buffers. msql_layer_init comes first and sets the properties that
 * do not depend on configuration; msql_attach_server then checks the settings, derives the
 * remaining properties from them and creates the server data with its ODBC environment.
 * msql_detach_server takes that data down again in reverse. Between the two, dictionary entries
 * pass through msql_handle_ddinfo, which gives tables their physical names and marks binary
 * columns by company from the text kept at attach.
 */
#include "driver/msql/layer.h"

#include <sqlext.h>

#include "db/protocol/server_messages.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/layer_functions.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/system_commands.h"
#include "driver/framework/server/table.h"
#include "driver/msql/alter_table.h"
#include "driver/msql/binary_columns.h"
#include "driver/msql/blobs.h"
#include "driver/msql/cursors.h"
#include "driver/msql/diagnostics.h"
#include "driver/msql/dialect.h"
#include "driver/msql/odbc.h"
#include "driver/msql/session.h"
#include "driver/msql/settings.h"
#include "driver/msql/table_actions.h"
#include "driver/msql/types.h"
#include "driver/msql/values.h"
#include "env/log/log.h"
#include "env/system/tools_version.h"
#include "text/store_mode.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr uint32_t kLevel = 129;
constexpr int32_t kMaxSessions = 64;
constexpr int32_t kLargestPart = 8000;
constexpr int32_t kDefaultJoinedTables = 256;
// A question number in a system inquiry, compared with the first four bytes of the request text in
// msql_exec_server.
constexpr int32_t kInquireDriverVersion = 102;

void initialize_driver_fixed_properties() {
    dbs_log_trace("\ninitialize_driver_fixed_properties ");
    // The whole structure is assigned, so a property not listed here falls back to its default and
    // anything set earlier is lost. The indicator size is that of SQLLEN, because ODBC steps
    // through indicator arrays in that unit.
    dbs_properties() = {
        .column_format = 6,
        .max_table_columns = 1024,
        .max_column_size = kLargestPart,
        .max_raw_column_size = kLargestPart,
        .array_mode = ArrayMode::kByElement,
        .wide_strings = 0,
        .column_prefix = "t_",
        .users_file = "lib/msql/msql_users",
        .groups_file = "lib/msql/msql_groups",
        .old_params_file = "lib/msql/msql_storage",
        .storage_params_file = "lib/msql/msql_storage_param",
        .driver_params_file = "lib/msql/msql_driver_param",
        .profile_resource = "msqlprof",
        .statistics_resource = "msqlstat",
        .concat_operator = "+",
        .bind_marker = "?",
        .indicator_size = sizeof(SQLLEN),
        .length_size = 0,
        .native_flag_a = 1,
        .timestamp_format = "{ts '%s'}",
        .raw_concat_pattern = "{ fn CONCAT(0x%1, %2.%3) }",
        // Every column is NOT NULL, so an INSERT gives a BLOB its empty value, which the BLOB requests then fill.
        .combined_insert_text = "0x",
    };
}

// Completes the properties once the settings are known. Flags and binary columns are added to what
// is there, so this must follow initialize_driver_fixed_properties.
void msql_set_variable_properties(std::string_view binary_columns) {
    const MsqlSettings& settings = msql_settings();
    dbs_server_property& properties = dbs_properties();
    properties.sql_flags |= kSqlArrayFetch | kSqlArrayInsert | kSqlIndicatorArrays | kSqlCastAverage |
                            kSqlCastAverageToFloat | kSqlSupportsUnicodeMode;
    properties.array_fetch_default = settings.has(MSQL_ARRAY_FETCH);
    properties.array_insert = settings.has(MSQL_ARRAY_INSERT);
    // The default array size is a 16-bit field, so it is capped: a max_arrsz of 40000 gives 32767
    // here, while insert_array_size keeps 40000.
    properties.default_array_size = static_cast<int16_t>(std::min<int32_t>(settings.max_arrsz, INT16_MAX));
    properties.insert_array_size = settings.max_arrsz;
    properties.max_column_size = properties.max_raw_column_size = kLargestPart;
    // A part stays below the column limit by 2 in kUtfT mode, giving 7998, and by 3 otherwise,
    // giving 7997.
    properties.max_tstring_part_size = kLargestPart - (TSSmbstore_mode() == StoreMode::kUtfT ? 2 : 3);
    // A joined table's correlation name is written without AS, as T-SQL allows, so that its table hints follow the
    // name as they do in every other statement.
    properties.sql_flags2 = kSql2JoinCorrelationNames | kSql2AnsiOuterJoins | kSql2NoForUpdate | kSql2BlobsNotInserted |
                            kSql2AliasWithoutAs;
    properties.native_flag_b = 1;
    const int32_t joined = dbs_settings().max_tables_joined;
    // Zero or a negative setting means that no limit was given, and 256 is used.
    properties.joined_tables_limit = joined > 0 ? joined : kDefaultJoinedTables;

    MsqlSettings& changed = msql_settings();
    const bool old_tools = !al_dt_version_flag2();
    // A value of -1 means undecided and is settled here by the tools version; an explicit 0 or 1
    // is kept.
    if (changed.use_small_datatypes == -1) changed.use_small_datatypes = old_tools ? 1 : 0;
    // Old tools switch varchar off whatever the setting says. This has to come before pad_strings
    // is derived from it, and it also stops gen_cast_char in the dialect from writing casts.
    if (old_tools) changed.disable_varchar = 1;
    properties.pad_strings = changed.disable_varchar == 0 ? 1 : 0;
    // Only the columns named for all companies go into the properties; those of a single company
    // are marked table by table in apply_company_binary_columns.
    properties.extra_binary_columns += msql_binary_columns_of_all_companies(binary_columns);
}

/// The text buffer of the generator grows as a statement needs; this only checks that the first size can be had.
int allocate_sql_buffer_area() {
    const int32_t size = dbs_settings().max_sql_buffer;
    dbs_log_trace("\nallocate_sql_buffer_area size %d.", size);
    std::string buffer;
    try {
        buffer.reserve(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        dbs_errno = E_QDM_MEMORY;
        msql_mesg_begin("Sql buffer");
        dbs_mesg_printf("Error allocation %d bytes for sql buffer.", size);
        return msql_fail();
    }
    return 0;
}

int msql_attach_server() {
    dbs_log_trace("\n>>msql_attach_server ");
    // The settings are checked first, because the variable properties and the buffer size below
    // are taken from them.
    msql_check_settings();
    dbs_settings().use_binary_columns = 1;
    std::string binary_columns = msql_binary_columns_file();
    msql_set_variable_properties(binary_columns);
    const std::optional<UserInfo> accounts = qdb_read_user_info();
    // The accounts are read before the server data is made, so a failure here leaves the slot as
    // it was.
    if (!accounts) return -1;
    msql_server_slot() = std::make_unique<msql_server_data>();
    msql_server().accounts = *accounts;
    // Moved only now, since msql_set_variable_properties needed the text; the server data keeps it
    // for the company lookups of msql_handle_ddinfo.
    msql_server().binary_columns = std::move(binary_columns);
    if (msql_alloc_henv(msql_server().henv) < 0) return -1;
    if (allocate_sql_buffer_area() < 0) return -1;
    // Either way of asking for Level-1 makes the attach fail with a configuration error after a
    // line in the log.
    if (msql_settings().level1 != 0 || msql_settings().has(MSQL_OBSOLETE_MODE)) {
        log_mesg("Level-1 support", 0, "This database driver does not support Level-1 anymore\n");
        return dbs_fail(E_QDM_CONFIG);
    }
    dbs_log_trace("\nmsql_attach_server done...<<");
    return 0;
}

int msql_detach_server() {
    dbs_log_trace("\n>>msql_detach_server ");
    Outcome outcome;
    // With an empty slot there is nothing to release, so a detach without an attach, or a second
    // one, goes straight to the messages.
    if (std::unique_ptr<msql_server_data>& slot = msql_server_slot()) {
        msql_server_data& server = *slot;
        if (std::unique_ptr<msql_connection>& group = server.group_connection) {
            // ODBC wants this order: end the transaction, disconnect, free the connection, and
            // free the environment last. Each result is noted rather than returned at once, so a
            // failing step does not keep the later ones from running.
            if (group->has_work()) outcome.note(msql_end_tran(MsqlTransactionEnd::kRollback, server.henv, group.get()));
            if (group->is_open()) outcome.note(msql_odbc_disconnect(*group));
            group->state = kMsqlClosed;
            outcome.note(msql_free_hdbc(*group));
            group.reset();
        }
        outcome.note(msql_free_henv(server.henv));
        slot.reset();
    }
    msql_dump_mesg();
    dbs_log_trace("\nmsql_detach_server Done...<<");
    return outcome.result();
}

int msql_exec_server(int32_t kind, std::string& text) {
    dbs_log_trace("\n>>msql_exec_server <<");
    // The text carries the question in and the answer out. One too short to hold a question
    // number, or a request of another kind, goes to the framework's general handler.
    if (kind != kSystemInquiry || text.size() < sizeof(int32_t)) return dbs_exec_server(kind, text);
    const int32_t question = ByteReader(text).read<int32_t>();
    if (question == kInquireDatabase) {
        const MsqlVersions& versions = msql_versions();
        text = formatted("SQL Server Version: %s , SQL Driver Version: %s , SQL Driver ODBC Version: %s ",
                         versions.server.c_str(), versions.driver.c_str(), versions.odbc.c_str());
    } else if (question == kInquireDriverVersion) {
        // This question gets a fixed placeholder; the real versions are given in answer to
        // kInquireDatabase.
        text = "-.-";
    } else {
        return dbs_exec_server(kind, text);
    }
    dbs_log_trace("\n>>msql_exec_server done...<<");
    return 0;
}

/// The columns that the binary-columns file names for the table's company are binary in that company only; those
/// that it names for every company are binary in the columns that all companies share.
void apply_company_binary_columns(dbs_dd& dd) {
    if (!msql_server_slot()) return;  // the file is read at attach
    const std::vector<std::string> named =
        msql_binary_columns(msql_server().binary_columns, dd.name.c_str(), dd.phys_compnr);
    // Columns that are already binary are left out, so a table whose named columns are all marked
    // counts as having nothing to do.
    const auto to_mark = [&](const dbs_column& column) {
        return !column.has(kColBinary) && std::ranges::find(named, column.name.view()) != named.end();
    };
    // Tested before dbs_dd_own_columns is called, so that columns of the table's own are asked for
    // only when at least one of them will change.
    if (std::ranges::none_of(dd.columns, to_mark)) return;
    for (dbs_column& column : dbs_dd_own_columns(dd)) {
        if (to_mark(column)) msql_mark_binary(column);
    }
}

int msql_handle_ddinfo(dbs_dd& dd) {
    dbs_log_trace("\nmsql_handle_ddinfo ");
    // The company number is padded to at least three digits: table "abc100" in company 7 becomes
    // "dbo.tabc100007". The owner before the dot is required by msql_index_name, which builds
    // index names from what follows it.
    dd.phys_name = to_lower(formatted("%s.%s%s%03d", "dbo", "t", dd.name.c_str(), dd.phys_compnr));
    if (dd.shadow) {
        // The shadow table differs only in its prefix letter: "dbo.sabc100007".
        dd.shadow->phys_name = to_lower(formatted("%s.%s%s%03d", "dbo", "s", dd.name.c_str(), dd.phys_compnr));
    }
    apply_company_binary_columns(dd);
    dbs_log_trace("\nmsql_handle_ddinfo Done...");
    return 0;
}

}  // namespace

std::unique_ptr<dbs_driver_ops> msql_layer_init() {
    // Must come first, as it overwrites all the properties; resources read afterwards find them in
    // place.
    initialize_driver_fixed_properties();
    msql_read_resources();
    // The dialect is passed by address, which holds because it is a static object. The single-row
    // table counts rows under a condition that is never true: an aggregate without GROUP BY still
    // returns exactly one row, whatever the database contains.
    return dbs_make_layer({
        .traits = {kLevel, kMaxSessions},
        .attach_server = msql_attach_server,
        .detach_server = msql_detach_server,
        .exec_server = msql_exec_server,
        .open_session = msql_open_session,
        .close_session = msql_close_session,
        .exec_session = msql_exec_session,
        .table_action = msql_table_action,
        .alter_table = msql_alter_table,
        .compare_values = msql_column_needs_alter,
        .compare_values2 = msql_index_needs_rebuild,
        .open_cursor = msql_open_cursor,
        .exec_cursor = msql_exec_cursor,
        .fetch_cursor = msql_fetch_cursor,
        .break_cursor = msql_break_cursor,
        .close_cursor = msql_close_cursor,
        .supports_operator = msql_sql_operator,
        .dialect = &msql_dialect(),
        .single_row_table =
            [] { return std::string("(select count(*) as col1 from INFORMATION_SCHEMA.TABLES where 1=2)"); },
        .table_params = qdb_default_table_params,
        .handle_ddinfo = msql_handle_ddinfo,
        .info = msql_info,
        .column_type = msql_info_by_type,
        .db_align = msql_convert_data,
        .dump_value = msql_dump_value,
        .blob_append = msql_blob_append,
        .blob_clear = msql_blob_clear,
        .blob_size = msql_blob_size,
        .blob_read = msql_blob_read,
    });
}

}  // namespace tarv::driver
