// The SQL layer's start and end in a program. Layers above the statement hand in what they clean up, and the
// clean-up runs the stages in their order.
#pragma once

namespace tarv {

/// Installs the SQL layer's new-handler and registers sql_cleanup for the process's exit. At the program's start,
/// before any statement; later calls do nothing until the process is pointed at another environment.
void sql_startup();

/// What layers above the statement clean up at the SQL layer's end, in this order among the layer's own steps.
enum class SQLCleanupStage {
    kTransactionEnd,  // the object of the transaction-end handling; first of all
    kAgentClient,     // the SQL agent client, after the statement cache
    kRoles,           // the roles cache, after the agent client
};
/// Replaces what runs at `stage`; null runs nothing.
void sql_set_cleanup(SQLCleanupStage stage, void (*cleanup)());

/// Once, at the program's end (later calls do nothing until the process is pointed at another environment): the
/// transaction-end object, the schema cache, the statement cache's efficiency log and the cache itself, the text
/// lookup, the agent client, the roles cache; last the new-handler that was installed before.
void sql_cleanup();

}  // namespace tarv
