#include "sql/statement/sql_lifetime.h"

#include <array>
#include <cstddef>

#include "sql/client/schema.h"
#include "sql/statement/diagnostic_records.h"
#include "sql/statement/statement.h"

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
    sql_install_new_handler();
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
    run(SQLCleanupStage::kAgentClient);
    run(SQLCleanupStage::kRoles);
    sql_restore_new_handler();
}

}  // namespace tarv
