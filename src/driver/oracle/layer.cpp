#include "driver/oracle/layer.h"

#include "db/common/commands.h"
#include "db/protocol/server_messages.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/parameter_files.h"
#include "driver/common/server_property.h"
#include "driver/common/user_files.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/layer_functions.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/system_commands.h"
#include "driver/framework/server/table.h"
#include "driver/oracle/alter_table.h"
#include "driver/oracle/blobs.h"
#include "driver/oracle/cursors.h"
#include "driver/oracle/ddl_text.h"
#include "driver/oracle/dialect.h"
#include "driver/oracle/hints.h"
#include "driver/oracle/sessions.h"
#include "driver/oracle/settings.h"
#include "driver/oracle/statements.h"
#include "driver/oracle/table_actions.h"
#include "driver/oracle/timeout_thread.h"
#include "driver/oracle/values.h"
#include "env/system/startup.h"
#include "platform/process.h"
#include "text/store_mode.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr uint32_t kLevel = 0x01 | kLevelBlobs;
constexpr int32_t kMaxSessions = 64;
constexpr int32_t kInquireNotApplicable = 102;

/// The name under which sessions show in the database's session views.
std::string& product_name() {
    static std::string name = kProductWord;
    return name;
}

void set_fixed_properties() {
    dbs_properties() = {
        .column_format = 7,
        .max_table_columns = 1000,
        .max_column_size = 2000,
        .max_raw_column_size = 2000,
        .array_mode = ArrayMode::kByElement,
        .wide_strings = 1,
        .split_separator = '$',
        .dot_replacement = '$',
        .element_separator = '#',
        .column_prefix = "t$",
        .users_file = "lib/ora/ora_users",
        .groups_file = "lib/ora/ora_groups",
        .old_params_file = "lib/ora/ora_storage",
        .storage_params_file = "lib/ora/ora_storage_param",
        .driver_params_file = "lib/ora/ora_driver_param",
        .profile_resource = "oraprof",
        .statistics_resource = "orastat",
        .concat_operator = "||",
        .bind_marker = "",
        .sql_flags = kSqlArrayFetch | kSqlArrayInsert | kSqlIndicatorArrays | kSqlLengthArrays | kSqlCorrelatedChanges |
                     kSqlSupportsUnicodeMode | 0x800,
        .sql_flags2 = kSql2AliasWithoutAs | kSql2CollectSubqueryConstants | kSql2BlobsNotInserted,
        .indicator_size = 2,
        .length_size = 2,
        // Oracle's switch of the native statement model: a grouping goes into the query whose select items it reads,
        // even where they hold subqueries, instead of over it as a derived table.
        .native_flag_b = 1,
        .timestamp_format = "TIMESTAMP '%s'",
        .raw_concat_pattern = "CASE WHEN %2.%3 IS NOT NULL THEN (HEXTORAW('%1') || %2.%3) END",
    };
    ora_read_resources();
}

int attach_server() {
    dbs_log_trace("\noracle_attach_server ");
    ora_env_slot() = std::make_unique<ora_environment>();
    if (ora_set_environment() < 0) return -1;
    ora_apply_settings();
    const std::optional<UserInfo> accounts = qdb_read_user_info();
    if (!accounts) return -1;
    ora_accounts() = *accounts;
    ora_env().pid = platform::process_id();
    if (ora_initialize(ora_env()) < 0) return -1;
    dbs_log_trace("\noracle_attach_server done.");
    return 0;
}

int detach_server() {
    dbs_log_trace("\noracle_detach_server ");
    ora_accounts() = {};
    if (std::unique_ptr<ora_environment>& slot = ora_env_slot(); slot) {
        if (slot->admin) {
            ora_close_statements(*slot->admin);
            ora_logoff(*slot->admin);
            slot->admin.reset();
        }
        ora_terminate(*slot);
        slot.reset();
    }
    ora_timeout_stop();
    dbs_log_trace("\noracle_detach_server done.");
    return 0;
}

std::string version_text(const OraVersion& v, const char* unknown) {
    if (v[0] == 0) return unknown;
    return formatted("%d.%d.%d.%d.%d", v[0], v[1], v[2], v[3], v[4]);
}

int exec_server(int32_t kind, std::string& text) {
    if (kind != kSystemInquiry || text.size() < 4) return dbs_exec_server(kind, text);
    const int32_t question = ByteReader(text).read<int32_t>();
    if (question == kInquireDatabase) {
        text = formatted("client: %s, server: %s", version_text(ora_client_version, "not initialized").c_str(),
                         version_text(ora_server_version, "not attached").c_str());
        return 0;
    }
    if (question == kInquireNotApplicable) {
        text = "n/a";
        return 0;
    }
    return dbs_exec_server(kind, text);
}

ora_session& own(const dbs_session& session) {
    return static_cast<ora_session&>(*session.layer_data);
}

/// The session statements of every new session, in order; the first failure ends the open.
int apply_session_settings(ora_session& session) {
    const OraResources& r = ora_resources();
    const auto set = [&](const char* name, const std::string& value) {
        // The values come from the resources and stand in SQL as they are: only plain words may.
        if (!ora_is_plain_word(value)) {
            dbs_errno = E_QDM_CONFIG;
            dbs_mesg_open("Configuration");
            dbs_mesg_printf("\nThe value '%s' of %s is no plain word.", value.c_str(), name);
            return dbs_mesg_flush();
        }
        return ora_exec_immediate(session, formatted("ALTER SESSION SET %s = %s", name, value.c_str())) == 0 ? 0 : -1;
    };
    if (!r.sql_trace.empty() && set("SQL_TRACE", r.sql_trace) < 0) return -1;
    if (!r.nls_sort.empty()) {
        if (set("NLS_SORT", r.nls_sort) < 0) return -1;
        if (ora_settings().linguistic_sort && set("QUERY_REWRITE_ENABLED", "TRUE") < 0) return -1;
        std::string& comparison = ora_settings().comparison;
        if (comparison.empty()) {
            const OraVersion& v = ora_server_version;
            const bool recent = v[0] > 10 || (v[0] == 10 && v[1] >= 2);
            comparison = !r.nls_comp.empty() ? r.nls_comp : recent ? "LINGUISTIC" : "ANSI";
        }
        if (set("NLS_COMP", comparison) < 0) return -1;
        if (ora_settings().linguistic_sort && ora_server_version[0] == 11 &&
            ora_exec_immediate(session, "ALTER SESSION SET \"_replace_virtual_columns\" = false") != 0) {
            return -1;
        }
    }
    if (!r.ora_alter_session.empty() &&
        ora_exec_immediate(session, formatted("ALTER SESSION %s", r.ora_alter_session.c_str())) != 0) {
        return -1;
    }
    return 0;
}

void decide_outer_joins() {
    int32_t& setting = ora_resources().ansi_outer_join;
    if (setting == -1) setting = ora_server_version[0] >= 10 ? 1 : 0;
    if (setting != 0) {
        dbs_properties().sql_flags2 |= kSql2AnsiOuterJoins;
    } else {
        dbs_properties().sql_flags2 &= ~kSql2AnsiOuterJoins;
    }
}

int open_session(dbs_session& session) {
    dbs_log_trace("\noracle_open_session sid %d.", session.id);
    session.layer_data = std::make_unique<ora_session>();
    ora_session& made = own(session);
    if (const int32_t error = ora_logon(ora_accounts().user, made); error != 0) {
        dbs_errno = error;
        dbs_mesg_printf("\nLogon failed; errno %d", error);
        dbs_mesg_flush();
        session.layer_data.reset();
        return -1;
    }
    const std::string identifier = formatted("%s, pid %d, sid %u", product_name().c_str(),
                                             platform::parent_process_id(), static_cast<unsigned>(session.id));
    ora_session_info(made, identifier, al_get_pset());
    decide_outer_joins();
    if (apply_session_settings(made) < 0) return -1;
    dbs_log_trace("\nSession successfully opened.");
    return 0;
}

int close_session(dbs_session& session) {
    dbs_log_trace("\noracle_close_session sid %d: logoff", session.id);
    if (session.layer_data) {
        ora_session& closing = own(session);
        ora_close_statements(closing);
        ora_logoff(closing);
        session.layer_data.reset();
    }
    if (ora_env_slot()) {
        std::unique_ptr<ora_session>& admin = ora_env().admin;
        if (admin && admin->cursors == 0 && admin->statements == 0) {
            ora_logoff(*admin);
            admin.reset();
        }
    }
    return 0;
}

int session_hook(dbs_session& session) {
    if (!session.layer_data) return 0;
    ora_session& named = own(session);
    ora_session_name(named, session.name);
    ora_session_status(named, "");
    return 0;
}

/// A commit or rollback also ends the administration session's transaction when the session locked a table there;
/// both end, the administration session's first.
int end_transaction(dbs_session& session, bool commit) {
    ora_session& ending = own(session);
    const auto end = [&](ora_session& on) { return commit ? ora_commit(on) : ora_rollback(on); };
    if (ending.flags & kOraAdminLock) {
        ora_session* admin = ora_env().admin.get();
        if (admin) {
            if (const int32_t error = end(*admin); error != 0) {
                dbs_errno = error;
                return dbs_mesg_flush();
            }
            admin->flags &= static_cast<uint8_t>(~kOraAdminWorked);
        }
    }
    if (const int32_t error = end(ending); error != 0) {
        dbs_errno = error;
        return dbs_mesg_flush();
    }
    ending.flags = 0;
    dbs_errno = 0;
    return 0;
}

int exec_session(dbs_session& session, uint32_t word) {
    dbs_log_trace("\noracle_exec_session id %d : %u.", session.id, word);
    if (!session.layer_data) return dbs_internal_error(Condition::kIllegal, {int64_t{word}});
    switch (command_code(word)) {
        case D_COMMIT: return end_transaction(session, true);
        case D_ABORT: return end_transaction(session, false);
        case D_READONLY:
            if (const int32_t error = ora_set_read_only(own(session)); error != 0) {
                dbs_errno = error;
                if (error >= kNativeErrorBase) dbs_mesg_printf("\nError during SET_TRANSACTION_READONLY.");
                return dbs_mesg_flush();
            }
            own(session).flags |= kOraReadOnly;
            return 0;
        case D_START_TRANS: return 0;
        default: return dbs_internal_error(Condition::kIllegal, {int64_t{word}});
    }
}

int handle_ddinfo(dbs_dd& dd) {
    dbs_log_trace("\nora_handle_ddinfo...");
    const char* group = ora_accounts().group.name.c_str();
    dd.phys_name = formatted("%s.t%s%03d", group, dd.name.c_str(), dd.phys_compnr);
    if (dd.shadow) dd.shadow->phys_name = formatted("%s.s%s%03d", group, dd.name.c_str(), dd.phys_compnr);
    dbs_log_trace("\nora_handle_ddinfo done.");
    return 0;
}

OracleDialect& dialect() {
    static OracleDialect dialect;
    return dialect;
}

}  // namespace

std::unique_ptr<dbs_driver_ops> ora_init_driver_ops() {
    set_fixed_properties();
    return dbs_make_layer({
        .traits = {kLevel, kMaxSessions},
        .attach_server = attach_server,
        .detach_server = detach_server,
        .exec_server = exec_server,
        .open_session = open_session,
        .close_session = close_session,
        .session_hook = session_hook,
        .exec_session = exec_session,
        .table_action = ora_table_action,
        .alter_table = oracle_alter_table,
        .compare_values = ora_column_needs_modify,
        .compare_values2 = ora_index_needs_rebuild,
        .open_cursor = oracle_open_cursor,
        .exec_cursor = oracle_exec_cursor,
        .fetch_cursor = oracle_fetch_cursor,
        .break_cursor = oracle_break_cursor,
        .close_cursor = oracle_close_cursor,
        .supports_operator = ora_sql_operator,
        .dialect = &dialect(),
        .single_row_table = [] { return std::string("dual"); },
        .table_params = qdb_default_table_params,
        .handle_ddinfo = handle_ddinfo,
        .info = ora_info,
        .column_type =
            [](ValueType type, int32_t size) {
                return ora_info_by_type(type, type == ValueType::kTstring && TSSis_utft() ? size * 4 : size);
            },
        .db_align = ora_convert_data,
        .dump_value = [](std::string_view value, ValueType type) { return ora_dump_value(value, 0, type); },
        .blob_append = oracle_blob_append,
        .blob_clear = oracle_blob_clear,
        .blob_size = oracle_blob_size,
        .blob_read = oracle_blob_read,
    });
}

}  // namespace tarv::driver
