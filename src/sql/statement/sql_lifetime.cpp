#include "sql/statement/sql_lifetime.h"

#include <array>
#include <cstddef>
#include <cstdlib>

#include "sql/base/logger.h"
#include "sql/client/schema.h"
#include "sql/client/text_source.h"
#include "sql/exec/text_table.h"
#include "sql/statement/diagnostic_records.h"
#include "sql/statement/statement.h"
#include "sql/statement/statement_registry.h"

namespace tarv {

namespace {

std::array<void (*)(), 3>& cleanups() {
    static std::array<void (*)(), 3> stages{};
    return stages;
}

void run(SQLCleanupStage stage) {
    if (void (*cleanup)() = cleanups()[static_cast<size_t>(stage)]) cleanup();
}

}  // namespace

void sql_startup() {
    static bool started = false;
    if (started) return;
    started = true;
    sql_install_new_handler();
    // What the clean-up reads is made before it is registered, so that it is destroyed only after the clean-up ran.
    sql_statement_cache_state();
    sql_schemas_built();
    SQLLogger::Instance();
    sql_set_text_query_source(&sql_client_text_source());
    std::atexit(sql_cleanup);
}

void sql_set_cleanup(SQLCleanupStage stage, void (*cleanup)()) {
    cleanups()[static_cast<size_t>(stage)] = cleanup;
}

void sql_cleanup() {
    static bool done = false;
    if (done) return;
    done = true;
    run(SQLCleanupStage::kTransactionEnd);
    sql_schema_cache_clear();
    SQLStatement::LogCacheEfficiency();
    // The text lookup's leaf is a statement of the agent client.
    SQLTextTable::DeleteInstance();
    run(SQLCleanupStage::kAgentClient);
    run(SQLCleanupStage::kRoles);
    sql_restore_new_handler();
}

}  // namespace tarv
