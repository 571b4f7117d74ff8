#include "driver/db2/layer.h"

#include <ranges>

#include "driver/common/log.h"
#include "driver/db2/alter_table.h"
#include "driver/db2/blobs.h"
#include "driver/db2/calls/library.h"
#include "driver/db2/calls/messages.h"
#include "driver/db2/calls/settings.h"
#include "driver/db2/calls/trace.h"
#include "driver/db2/cursors.h"
#include "driver/db2/dialect.h"
#include "driver/db2/row_dumps.h"
#include "driver/db2/session.h"
#include "driver/db2/table_actions.h"
#include "driver/db2/types.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/layer_functions.h"
#include "driver/framework/server/outcome.h"
#include "driver/framework/server/system_commands.h"
#include "env/log/log.h"
#include "env/system/version.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr uint32_t kLevel = 0x01 | kLevelBlobs;
constexpr int32_t kMaxSessions = 64;

int db2_attach_server() {
    dbs_log_trace("\n>>db2_attach_server ");
    db2_init_settings();
    initialize_driver_variable_properties();
    // The functions are the layer's own members, the same for every attach.
    dbs_log_trace("\nDriver variable function settings\n");
    const std::optional<UserInfo> accounts = qdb_read_user_info();
    if (!accounts || db2_load_library(db2_settings().cli_library) < 0) return -1;
    db2_server& server = db2_get_server();
    server.accounts = *accounts;
    db2_trace_open(server.accounts);
    if (db2_alloc_henv(server) < 0) return -1;
    if (db2_settings().level1) {
        log_mesg("Level-1 support", 0, "This database driver does not support Level-1 anymore\n");
        return dbs_fail(E_QDM_CONFIG);
    }
    dbs_log_trace("\ndb2_attach_server done...<<");
    return 0;
}

int db2_detach_server() {
    dbs_log_trace("\n>>db2_detach_server ");
    db2_server& server = db2_get_server();
    Outcome outcome;
    for (const std::string& table : server.volatile_tables | std::views::reverse) {
        outcome.note(db2AlterTableNotVolatile(table));
    }
    if (server.group.has_work) outcome.note(db2_end_tran(server.group, TransactionEnd::kRollback));
    outcome.note(db2_disconnect(server.group, server.accounts.group.name));
    outcome.note(db2_free_henv(server));
    server = {};
    db2_close_mesg_file();
    db2_trace_close();
    dbs_log_trace("\ndb2_detach_server Done...<<");
    return outcome.result();
}

int db2_exec_server(int32_t kind, std::string& text) {
    dbs_log_trace("\n>>db2_exec_server <<");
    if (kind != kSystemInquiry || ByteReader(text).read<int32_t>() != kInquireDatabase)
        return dbs_exec_server(kind, text);
    const int32_t version = db2_settings().version;
    text = version == 0 ? "unknown" : formatted("Server: %d, Client: %s", version, version_field(kVersionDatabase));
    dbs_log_trace("\n>>db2_exec_server done...<<");
    return 0;
}

int db2_handle_ddinfo(dbs_dd& dd) {
    dbs_log_trace("\ndb2_handle_ddinfo ");
    const char* schema = db2_get_server().accounts.group.name.c_str();
    dd.phys_name = formatted("%s.t%s%03d", schema, dd.name.c_str(), dd.phys_compnr);
    if (dd.shadow) dd.shadow->phys_name = formatted("%s.s%s%03d", schema, dd.name.c_str(), dd.phys_compnr);
    dbs_log_trace("\ndb2_handle_ddinfo Done...");
    return 0;
}

int db2_column_info(dbs_column& column) {
    const std::optional<DatabaseType> db = db2_type_info(column.type, column.size);
    if (!db) return -1;
    column.db_type = db->type;
    column.db_size = db->size;
    return 0;
}

Db2Dialect& dialect() {
    static Db2Dialect dialect;
    return dialect;
}

}  // namespace

std::unique_ptr<dbs_driver_ops> db2_init_driver_ops() {
    initialize_driver_fixed_properties();
    return dbs_make_layer({
        .traits = {kLevel, kMaxSessions},
        .attach_server = db2_attach_server,
        .detach_server = db2_detach_server,
        .exec_server = db2_exec_server,
        .open_session = db2_open_session,
        .close_session = db2_close_session,
        .exec_session = db2_exec_session,
        .table_action = db2_table_action,
        .alter_table = [](dbs_session& session, const dbs_alter& alter, AlterMode mode) -> std::optional<AlterResult> {
            return db2_alter_table(session, alter, mode);
        },
        .compare_values = db2_column_change_is_modification,
        .open_cursor = db2_open_cursor,
        .exec_cursor = db2_exec_cursor,
        .fetch_cursor = db2_fetch_cursor,
        .break_cursor = db2_break_cursor,
        .close_cursor = db2_close_cursor,
        .supports_operator = db2_sql_operator,
        .dialect = &dialect(),
        .single_row_table = [] { return std::string("(VALUES(0))"); },
        .table_params = qdb_default_table_params,
        .handle_ddinfo = db2_handle_ddinfo,
        .info = db2_column_info,
        .column_type = db2_bind_type_info,
        .db_align = db2_value_padding,
        .dump_value = db2_dump_value,
        .blob_append = db2_blob_append,
        .blob_clear = db2_blob_clear,
        .blob_size = db2_blob_size,
        .blob_read = db2_blob_read,
    });
}

}  // namespace tarv::driver
