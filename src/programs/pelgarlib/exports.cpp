// The DB2 driver as a library that runs inside its client. It has its own copy of every module but the allocator.
// AlShmSetCombo and IpcDirSetCombo, through which the client lends it shared memory and the channel, are in ipc.
// The client's SQL engine makes its table leaves here and writes their traces through its own logger.
#include <cstring>
#include <type_traits>

#include "driver/agent/qdb_fetch.h"
#include "driver/agent/server.h"
#include "driver/agent/server_questions.h"
#include "driver/agent/tree_builder.h"
#include "driver/common/server_property.h"
#include "driver/db2/layer.h"
#include "driver/db2/native_statement.h"
#include "driver/db2/statement_factory.h"
#include "driver/framework/entry.h"
#include "env/system/version.h"
#include "platform/export.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/combo_proxies.h"
#include "util/process_state.h"
#include "util/strings.h"

using namespace tarv;
using namespace tarv::driver;

extern "C" {

TARV_EXPORT void driver_init(int, char**, void*, void*) {
    dbs_driver_init({}, db2_init_driver_ops);
    sql_net_agent_plug_in();
    sql_net_agent_install_new_handler();
    sql_nat_set_statement_maker(db2_make_native_statement);
    SQLRSNatStatementFactory::SetInstance(SQLRSDb2StatementFactory::Instance());
}

/// Serves the one request that is in the channel.
TARV_EXPORT int driver_main_loop() {
    dbs_serve_request();
    return 0;
}

TARV_EXPORT void driver_command(ControlCommand& command, const PipeOutput& reply) {
    dbs_serve_command(command, reply);
}

/// The client's process was pointed at another environment: what this copy read from the old one is read again.
TARV_EXPORT void driver_forget_process_state() {
    forget_process_state();
}

TARV_EXPORT const char* get_version(int field) {
    return version_field(field);
}

TARV_EXPORT void print_lib_version(const BuildFacts* facts) {
    tarv::print_lib_version(facts ? *facts : build_facts());
}

TARV_EXPORT void* combo_smoketest_alloc(void* block, int* pool_id) {
    return dbs_smoketest_alloc(block, *pool_id);
}

TARV_EXPORT const dbs_server_property* dbs_get_server_property() {
    return &dbs_properties();
}

/// Fills a buffer of 256 bytes, and returns the text's length.
TARV_EXPORT int dbs_get_single_row_table_name(char* buffer) {
    constexpr size_t kBufferSize = 256;
    return static_cast<int>(std::strlen(sql_server_single_row_table({buffer, kBufferSize})));
}

TARV_EXPORT void setSQLLogger(SQLLogger* logger) {
    tarv::setSQLLogger(logger);
}

/// A native fetch when the `native` flag is set, else a QDB fetch; when it cannot be made, null with the failure's
/// native error number, or -1 for a failure that is no SQL error.
TARV_EXPORT SQLRSFetch* newSQLRSFetch(const char* table, int32_t compnr, const SQLIndexHint* hint, int32_t native,
                                      int32_t* error) {
    static_assert(std::is_same_v<decltype(&newSQLRSFetch), SQLNewFetchExport>);
    try {
        if (native != 0) return static_cast<SQLRSFetch*>(sql_agent_native_leaf(table, compnr, hint).release());
        return new SQLRSQDBFetch(table, compnr, hint);
    } catch (const SQLException& failure) {
        *error = failure.GetNativeError();
    } catch (...) {
        *error = -1;
    }
    return nullptr;
}

/// The DB2 dialect's factory, made on the first call and kept for the process.
TARV_EXPORT SQLRSNatStatementFactory* getSQLRSNatStatementFactory() {
    static_assert(std::is_same_v<decltype(&getSQLRSNatStatementFactory), SQLNatStatementFactoryExport>);
    return SQLRSDb2StatementFactory::Instance();
}

TARV_EXPORT int dbs_supports_operator(int code, qp_operand* left, qp_operand* right) {
    return static_cast<int>(dbs_layer().supports_operator(code, left, right));
}
}
