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

class Db2Layer final : public dbs_driver_ops {
public:
    Db2Layer() { initialize_driver_fixed_properties(); }

    LayerTraits traits() const override { return {kLevel, kMaxSessions}; }
    int attach_server() override { return db2_attach_server(); }
    int detach_server() override { return db2_detach_server(); }
    int exec_server(int32_t kind, std::string& text) override { return db2_exec_server(kind, text); }

    int open_session(dbs_session& session) override { return db2_open_session(session); }
    int close_session(dbs_session& session) override { return db2_close_session(session); }
    int exec_session(dbs_session& session, uint32_t word) override { return db2_exec_session(session, word); }

    int table_action(dbs_cursor& cursor, uint32_t word, int32_t& argument) override {
        return db2_table_action(cursor.table, word, argument);
    }
    std::optional<AlterResult> alter_table(dbs_session& session, const dbs_alter& alter, AlterMode mode) override {
        return db2_alter_table(session, alter, mode);
    }
    bool compare_values(const dbs_column& old_column, const dbs_column& new_column) override {
        return db2_column_change_is_modification(old_column, new_column);
    }

    std::unique_ptr<dbs_sql_cursor> open_cursor(dbs_sql_request& request) override { return db2_open_cursor(request); }
    int exec_cursor(dbs_sql_cursor& cursor, uint32_t mode, int32_t& row_count) override {
        return db2_exec_cursor(cursor, mode, row_count);
    }
    int fetch_cursor(dbs_sql_cursor& cursor) override { return db2_fetch_cursor(cursor); }
    int break_cursor(dbs_sql_cursor& cursor) override { return db2_break_cursor(cursor); }
    int close_cursor(dbs_sql_cursor& cursor) override { return db2_close_cursor(cursor); }

    OperatorSupport supports_operator(int code, qp_operand* left, qp_operand* right) override {
        return db2_sql_operator(static_cast<QpCode>(code), left, right);
    }
    SqlDialect* dialect() override { return &dialect_; }
    std::string single_row_table() override { return "(VALUES(0))"; }

    int table_params(dbs_dd& dd) override { return qdb_default_table_params(dd); }
    int handle_ddinfo(dbs_dd& dd) override { return db2_handle_ddinfo(dd); }
    int info(dbs_column& column) override { return db2_column_info(column); }
    std::optional<DatabaseType> column_type(ValueType type, int32_t size) override {
        return db2_bind_type_info(type, size);
    }
    int db_align(ValueType type, size_t offset) override { return db2_value_padding(type, offset); }
    std::string dump_value(std::string_view value, ValueType type) override { return db2_dump_value(value, type); }

    int blob_append(dbs_session& session, const BlobAddress& blob, std::string_view data) override {
        return db2_blob_append(session, blob, data);
    }
    int blob_clear(dbs_session& session, const BlobAddress& blob) override { return db2_blob_clear(session, blob); }
    int blob_size(dbs_session& session, const BlobAddress& blob, int32_t& size) override {
        return db2_blob_size(session, blob, size);
    }
    int blob_read(dbs_session& session, const BlobAddress& blob, int32_t position, const BlobReadTarget& target,
                  int32_t& size) override {
        return db2_blob_read(session, blob, position, target, size);
    }

private:
    Db2Dialect dialect_;
};

}  // namespace

std::unique_ptr<dbs_driver_ops> db2_init_driver_ops() {
    return std::make_unique<Db2Layer>();
}

}  // namespace tarv::driver
