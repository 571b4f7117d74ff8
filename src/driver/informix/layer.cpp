#include "driver/informix/layer.h"

#include <algorithm>

#include "db/common/commands.h"
#include "db/protocol/server_messages.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/server_property.h"
#include "driver/common/user_files.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/layer_functions.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/system_commands.h"
#include "driver/informix/alter_table.h"
#include "driver/informix/blobs.h"
#include "driver/informix/connections.h"
#include "driver/informix/cursors.h"
#include "driver/informix/dialect.h"
#include "driver/informix/dumps.h"
#include "driver/informix/errors.h"
#include "driver/informix/group_commands.h"
#include "driver/informix/library.h"
#include "driver/informix/names.h"
#include "driver/informix/operations.h"
#include "driver/informix/records.h"
#include "driver/informix/settings.h"
#include "driver/informix/table_actions.h"
#include "driver/informix/types.h"
#include "env/log/log.h"

namespace tarv::driver {
namespace {

constexpr uint32_t kLevel = 0x01 | kLevelBlobs;
constexpr int32_t kMaxSessions = 64;
constexpr int32_t kDefaultJoinedTables = 999;
constexpr uint32_t kSqlFlagAlways = 0x400;
constexpr int32_t kMaxColumns = 99999;
constexpr int32_t kMaxPart = 32767;
constexpr char kNameQuote = '"';  // around generated role names

// The accounts of the users and groups files, between attach and detach.
UserInfo& accounts() {
    static UserInfo info;
    return info;
}

std::unique_ptr<inf_server>& server_slot() {
    static std::unique_ptr<inf_server> server;
    return server;
}

void set_fixed_properties() {
    dbs_log_trace("initialize_driver_properties\n");
    dbs_properties() = {
        .column_format = 0,
        .max_table_columns = kMaxColumns,
        .max_column_size = kMaxPart,
        .max_raw_column_size = kMaxPart,
        .array_mode = ArrayMode::kByElement,
        .wide_strings = 1,
        .split_separator = '_',
        .dot_replacement = '_',
        .element_separator = '_',
        .column_prefix = "t_",
        .users_file = "lib/informix/inf_users",
        .groups_file = "lib/informix/inf_groups",
        .old_params_file = "lib/informix/inf_storage",
        .storage_params_file = "lib/informix/inf_storage_param",
        .driver_params_file = "lib/informix/inf_driver_param",
        .profile_resource = "infprof",
        .statistics_resource = "infstat",
    };
    inf_register_resources();
    inf_take_bonus_from_environment();
}

void set_variable_properties() {
    const InfResources& r = inf_resources();
    dbs_server_property& p = dbs_properties();
    p.sql_flags = kSqlFlagAlways;
    p.array_insert = false;
    p.insert_array_size = 1;
    p.default_array_size = 1;
    if (r.inf_init & kInfArrayInsert) {
        p.sql_flags |= kSqlArrayInsert;
        p.array_insert = true;
        p.default_array_size = static_cast<int16_t>(r.inf_max_array_fetch);
        p.insert_array_size = r.inf_max_array_insert;
    }
    p.sql_flags2 = kSql2JoinCorrelationNames | kSql2AnsiOuterJoins;
    p.indicator_size = 2;
    p.length_size = 0;
    p.concat_operator = "||";
    p.bind_marker = "?";
    p.timestamp_format = "DATETIME (%s) YEAR TO SECOND";
    p.raw_key_text = true;
    p.raw_concat_pattern = "CONCAT('%1',%2.%3)";
    const int32_t joined = dbs_settings().max_tables_joined;
    p.joined_tables_limit = joined > 0 ? joined : kDefaultJoinedTables;
    p.native_flag_a = 1;
    p.native_flag_b = 0;
    p.is_null_columns_only = 1;
    p.no_cross_join = 1;
}

bool runtime_env_has(const char* name) {
    const char* value = esql_calls.esql_getenv(name);
    return value && *value;
}

/// The runtime keeps the text it is given, so each lives as long as the process.
void put_runtime_env(const std::string& assignment) {
    static std::vector<std::unique_ptr<std::string>> kept;
    kept.push_back(std::make_unique<std::string>(assignment));
    esql_calls.esql_putenv(kept.back()->c_str());
}

int attach_server() {
    InfResources& r = inf_resources();
    if (inf_load_library(r.inf_esql_library) < 0) return -1;
    inf_check_settings(
        {esql_calls.esql_fetch_array_setting(), esql_calls.esql_close_switch(), runtime_env_has, put_runtime_env});
    inf_apply_limits();
    inf_print_settings(*esql_calls.esql_fetch_array_setting());
    set_variable_properties();
    std::optional<UserInfo> read = qdb_read_user_info();
    if (!read) return -1;
    // Names stand in SQL as they are (the database, the role and the user of a logon): only plain words may.
    for (const std::string* name : {&read->user.name, &read->group.name}) {
        if (inf_is_plain_word(*name)) continue;
        dbs_errno = E_QDM_CONFIG;
        dbs_mesg_open("Configuration");
        dbs_mesg_printf("\nThe database name '%s' is no plain word.", name->c_str());
        return dbs_mesg_flush();
    }
    accounts() = std::move(*read);
    server_slot() = std::make_unique<inf_server>();
    dbs_log_trace("\nMax. SQL Statement size %d.", dbs_settings().max_sql_buffer);
    inf_read_bonus_enable();
    inf_put_environment(put_runtime_env);
    if (r.inf_level1 != 0 || (r.inf_init & kInfLevel1)) {
        log_mesg("Level-1 support", 0, "This database driver does not support Level-1 anymore\n");
        return dbs_fail(E_QDM_CONFIG);
    }
    return 0;
}

int detach_server() {
    dbs_log_trace("INFORMIX detach server entry\n");
    server_slot().reset();
    accounts() = {};
    dbs_log_trace("INFORMIX detach server exit\n");
    return 0;
}

inf_session& own(dbs_session& session) {
    return static_cast<inf_session&>(*session.layer_data);
}

bool shared_connection() {
    return (inf_resources().inf_init & kInfSharedConnection) != 0;
}

int open_session(dbs_session& session) {
    dbs_log_trace("In informix_open_session\n");
    inf_server& server = *server_slot();
    auto made = std::make_unique<inf_session>();
    made->sid = inf_next_session_number();
    const char quote = kNameQuote;
    made->role = std::string(1, quote) + accounts().group.name + "r" + std::string(1, quote);
    if (!shared_connection() || server.open_sessions == 0) {
        const DatabaseAccount& user = accounts().user;
        if (inf_logon(accounts().group.name, user.name, user.password, made.get(), LogonMode::kSession) != 0) {
            server.current = 0;
            return -1;
        }
    }
    server.current = made->sid;
    made->ansi = server.ansi;
    const InfResources& r = inf_resources();
    if (r.inf_use_prepare_cache != 0) {
        inf_session* own = made.get();
        made->cache = std::make_unique<StatementCache>(
            static_cast<size_t>(r.inf_prepare_cache_length),
            r.inf_stmt_least_fit_policy == kFewestReferencesPolicy ? EvictionPolicy::kFewestReferences
                                                                   : EvictionPolicy::kLeastRecentlyUsed,
            StatementCache::Hooks{
                [](int32_t number) { return inf_free(number, 0, kInfTraceStatementFree); },
                [own](const CachedStatement& statement) { inf_detach_cached_users(*own, statement); }});
    }
    made->pool.limit = inf_session_statement_limit();
    server.sessions.push_back(made.get());
    ++server.open_sessions;
    dbs_log_trace("Out informix_open_session sid %d\n", made->sid);
    session.layer_data = std::move(made);
    return 0;
}

int db_trans(bool commit) {
    return inf_db_trans(commit ? "commit work;\n" : "rollback work;\n",
                        commit ? DbTransaction::kCommit : DbTransaction::kRollback);
}

/// The transaction flag of the session, or of the driver where every session shares one connection.
bool& open_flag(inf_session& session) {
    return shared_connection() ? server_slot()->open_transaction : session.open_transaction;
}

/// On the shared connection a session also counts itself in, so that a commit of another leaves it in a transaction.
int begin_work(inf_session& session) {
    if (session.ansi) return 0;
    bool& open = open_flag(session);
    if (!open) {
        // With OPTMSG the runtime answers the BEGIN in its short form for the length of the statement.
        int32_t* optimized = (inf_resources().inf_init & kInfOptMsg) ? esql_calls.esql_optimized_messages() : nullptr;
        if (optimized) *optimized = 1;
        const int begin = inf_db_trans("begin work;\n", DbTransaction::kBegin);
        if (optimized) *optimized = 0;
        if (begin < 0) return -1;
        open = true;
    }
    if (shared_connection() && !session.open_transaction) {
        session.open_transaction = true;
        ++server_slot()->in_transaction;
    }
    return 0;
}

void leave_shared_transaction(inf_session& session) {
    if (!shared_connection() || !session.open_transaction) return;
    session.open_transaction = false;
    --server_slot()->in_transaction;
}

/// Without ANSI transactions and without an open one there is nothing to end: "commit work" would be refused. The
/// flags stay until the statement has run, so that after a failed commit the abort still rolls back. On the shared
/// connection, the transaction that ends is every session's: it begins again at once for the sessions that are still
/// in theirs, whose later changes would otherwise be committed one by one, out of reach of their abort.
int end_work(inf_session& session, bool commit) {
    inf_server& server = *server_slot();
    bool& open = open_flag(session);
    if (!open && !session.ansi) {
        leave_shared_transaction(session);
        return 0;
    }
    if (inf_pool_close_cursors(session) < 0 || db_trans(commit) < 0) return -1;
    const bool shared = shared_connection();
    if (shared) {
        for (inf_session* other : server.sessions) inf_pool_mark_closed(*other);
    } else {
        inf_pool_mark_closed(session);
    }
    open = false;
    leave_shared_transaction(session);
    if (shared && server.in_transaction > 0 && !session.ansi) {
        if (inf_db_trans("begin work;\n", DbTransaction::kBegin) < 0) return -1;
        open = true;
    }
    return 0;
}

/// A rollback of the session also ends what the group began for it.
int abort_work(inf_session& session) {
    inf_server& server = *server_slot();
    if (server.flags & kInfGroupConnected) {
        if (inf_group_command(StatementCode::kRollbackWork, session) < 0) return -1;
        if (inf_use_session_connection(session) < 0) return -1;
    }
    return end_work(session, false);
}

int close_session(dbs_session& session) {
    dbs_log_trace("In informix_close_session\n");
    if (!session.layer_data) return 0;
    inf_server& server = *server_slot();
    inf_session& closing = own(session);
    // Every step is tried, so that a failure halfway leaves neither the connection nor its locks behind.
    Outcome outcome;
    if (server.flags & kInfGroupConnected) {
        if (inf_set_connection(1) == 0) {
            esql_calls.esql_rollback_work();
            if (inf_logout(nullptr, LogonMode::kGroup) != 0) outcome.note(dbs_fail(inf_report_last("LOGOUT")));
        }
        server.flags &= ~(kInfGroupConnected | kInfGroupTransaction);
        server.current = 0;
    }
    const bool switched = inf_use_session_connection(closing) == 0;
    if (!switched) outcome.note(-1);
    if (switched) {
        outcome.note(end_work(closing, false));
        outcome.note(inf_free_session_cursors(session));
        if (closing.cache) closing.cache->free_all();
        inf_pool_free_all(closing);
    }
    server.pooled -= static_cast<int32_t>(closing.pool.entries.size());
    std::erase(server.sessions, &closing);
    --server.open_sessions;
    if (!shared_connection() || server.open_sessions == 0) {
        if (inf_logout(&closing, LogonMode::kSession) != 0) outcome.note(dbs_fail(inf_report_last("LOGOUT")));
    }
    session.layer_data.reset();
    server.current = 0;
    dbs_log_trace("Out informix_close_session\n");
    return outcome.result();
}

int inf_exec_session(dbs_session& session, uint32_t word) {
    if (!session.layer_data) return dbs_internal_error(Condition::kIllegal, {int64_t{word}});
    inf_session& s = own(session);
    if (inf_use_session_connection(s) < 0) return -1;
    switch (command_code(word)) {
        case D_COMMIT: return end_work(s, true);
        case D_ABORT: return abort_work(s);
        case D_READONLY: return 0;
        case D_START_TRANS: return begin_work(s);
        default: return dbs_internal_error(Condition::kIllegal, {int64_t{word}});
    }
}

/// The mapping of `infenv_dd_map`, or of a table's own option word: bit 1 keeps 2-byte integers as 4-byte ones, bit 2
/// 4-byte integers as doubles.
ValueType mapped_type(ValueType type, int32_t map) {
    if (type == ValueType::kShort && (map & 1)) return ValueType::kLong;
    if (type == ValueType::kLong && (map & 2)) return ValueType::kDouble;
    return type;
}

ValueType mapped_type(ValueType type) {
    return mapped_type(type, inf_resources().infenv_dd_map);
}

std::optional<DatabaseType> column_type(ValueType type, int32_t size);

/// Bits 3 to 5 of the table's option word, where any is set, choose the mapping in place of the resource.
int32_t column_mapping(const dbs_dd& dd) {
    constexpr int32_t kMappingBits = 070;
    return (dd.idxopt & kMappingBits) ? (dd.idxopt >> 3) & 3 : inf_resources().infenv_dd_map;
}

/// The integer columns in the host form that the table's mapping gives them.
void map_integer_columns(dbs_dd& dd) {
    const int32_t map = column_mapping(dd);
    const auto host_of = [&](const dbs_column& column) -> std::optional<DatabaseType> {
        if (column.type != ValueType::kShort && column.type != ValueType::kLong) return std::nullopt;
        return column_type(mapped_type(column.type, map), column.size);
    };
    const auto differs = [&](const dbs_column& column) {
        const std::optional<DatabaseType> host = host_of(column);
        return host && (host->type != column.db_type || host->size != column.db_size);
    };
    if (std::ranges::none_of(dd.columns, differs)) return;
    for (dbs_column& column : dbs_dd_own_columns(dd)) {
        const std::optional<DatabaseType> host = host_of(column);
        if (!host) continue;
        column.db_type = host->type;
        column.db_size = host->size;
    }
}

int handle_ddinfo(dbs_dd& dd) {
    dd.phys_name = inf_table_name(accounts().group.name, dd.name.c_str(), dd.phys_compnr);
    if (dd.shadow)
        dd.shadow->phys_name = inf_table_name(accounts().group.name, dd.shadow->name.c_str(), dd.phys_compnr);
    map_integer_columns(dd);
    dbs_log_trace("\nIn inf_handle_ddinfo table_name %s\n", dd.phys_name.c_str());
    return 0;
}

/// The host variable's form of a value, where a type has two.
int16_t host_type_of(ValueType type) {
    switch (mapped_type(type)) {
        case ValueType::kLong: return esql::kHostInteger;
        case ValueType::kDouble: return esql::kHostDouble;
        default: return esql::kHostShort;
    }
}

std::optional<DatabaseType> column_type(ValueType type, int32_t size) {
    if (!esql_calls.esql_type_size) {
        dbs_internal_error(Condition::kUnexpected);
        return std::nullopt;
    }
    return inf_info_by_type(type, size, esql_calls.esql_type_size);
}

int column_info(dbs_column& column) {
    const std::optional<DatabaseType> host = column_type(mapped_type(column.type), column.size);
    if (!host) return -1;
    column.db_type = host->type;
    column.db_size = host->size;
    return 0;
}

int db_align(ValueType type, size_t offset) {
    if (!esql_calls.esql_type_align) return dbs_internal_error(Condition::kUnexpected);
    return inf_convert_data(type, offset, esql_calls.esql_type_align);
}

InformixDialect& dialect() {
    static InformixDialect dialect;
    return dialect;
}

}  // namespace

const UserInfo& inf_accounts() {
    return accounts();
}

inf_server* inf_server_state() {
    return server_slot().get();
}

void inf_set_server_state(std::unique_ptr<inf_server> server) {
    server_slot() = std::move(server);
}

NameNumbers& inf_names_of(inf_session& session) {
    inf_server* server = inf_server_state();
    return server && shared_connection() ? server->names : session.names;
}

int32_t inf_next_session_number() {
    static int32_t last = 1;
    return ++last;
}

std::unique_ptr<dbs_driver_ops> inf_init_driver_ops() {
    set_fixed_properties();
    return dbs_make_layer({
        .traits = {kLevel, kMaxSessions},
        .attach_server = attach_server,
        .detach_server = detach_server,
        .open_session = open_session,
        .close_session = close_session,
        .exec_session = inf_exec_session,
        .table_action = inf_table_action,
        .alter_table = inf_alter_table,
        .compare_values = inf_compare_values,
        .open_cursor = inf_open_cursor,
        .exec_cursor = inf_exec_cursor,
        .fetch_cursor = informix_fetch,
        .break_cursor = inf_break_cursor,
        .close_cursor = inf_close_cursor,
        .supports_operator = [](QpCode code, qp_operand* left,
                                qp_operand* right) { return inf_supports_expression(to_int(code), left, right); },
        .dialect = &dialect(),
        .create_single_row_table = inf_create_single_row_table,
        .single_row_table = [] { return inf_single_row_table_name(accounts().group.name); },
        .table_params = qdb_default_table_params,
        .handle_ddinfo = handle_ddinfo,
        .info = column_info,
        .column_type = column_type,
        .db_align = db_align,
        .dump_value = [](std::string_view value,
                         ValueType type) { return inf_dump_value(value, type, host_type_of(type)); },
        .blob_append = inf_blob_append,
        .blob_clear = inf_blob_clear,
        .blob_size = inf_blob_size,
        .blob_read = inf_blob_read,
    });
}

}  // namespace tarv::driver
