#include "sql/statement/sql_lifetime.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "sql/base/logger.h"
#include "sql/client/schema.h"
#include "sql/client/text_source.h"
#include "sql/exec/text_table.h"
#include "sql/statement/diagnostic_records.h"
#include "sql/statement/statement.h"
#include "sql/statement/statement_registry.h"
#include "util/process_state.h"

namespace tarv {

namespace {

std::array<void (*)(), 3>& cleanups() {
    static std::array<void (*)(), 3> stages{};
    return stages;
}

/// Where the SQL layer is in its life. Pointing the process at another environment begins a new one, which starts and
/// ends again as in a process of its own.
struct Lifetime {
    bool started = false;
    bool cleaned_up = false;
};

Lifetime& lifetime() {
    static Lifetime& instance = forgettable(*new Lifetime);
    return instance;
}

void run(SQLCleanupStage stage) {
    if (void (*cleanup)() = cleanups()[static_cast<size_t>(stage)]) cleanup();
}

/// A layer that has not started since the process was last pointed at another environment has nothing to clean up at
/// the exit, as in a process where it never started.
void cleanup_at_exit() {
    if (lifetime().started) sql_cleanup();
}

}  // namespace

void sql_startup() {
    if (std::exchange(lifetime().started, true)) return;
    sql_install_new_handler();
    // What the clean-up reads is made before it is registered, so that it is destroyed only after the clean-up ran.
    sql_statement_cache_state();
    sql_schemas_built();
    SQLLogger::Instance();
    sql_set_text_query_source(&sql_client_text_source());
    // The exit of the process comes once, however many lives the layer had.
    [[maybe_unused]] static const int at_exit = std::atexit(cleanup_at_exit);
}

void sql_set_cleanup(SQLCleanupStage stage, void (*cleanup)()) {
    cleanups()[static_cast<size_t>(stage)] = cleanup;
}

void sql_cleanup() {
    if (std::exchange(lifetime().cleaned_up, true)) return;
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
