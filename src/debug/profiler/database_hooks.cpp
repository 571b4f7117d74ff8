/*
 * Passes the events of the database built-ins and of the database client on to the call graph
 * hooks. The built-ins reach them through DatabaseHooks, and the client through a callback, by
 * which a flush is measured as a wait of the current process.
 */
#include "debug/profiler/database_hooks.h"

#include "db/client/client.h"
#include "debug/profiler/call_graph.h"
#include "env/settings/variables.h"

namespace tarv::profiler {

void DatabaseHooks::sys_b_auto_on(mir_process& process) {
    profiler::sys_b_auto_on(process);
}

void DatabaseHooks::sys_b_auto_off(mir_process& process, std::string_view label) {
    profiler::sys_b_auto_off(process, label);
}

int32_t DatabaseHooks::query_id(mir_process& process, uint32_t statement_id, std::optional<std::string_view> text) {
    return prof_sql_query_id(process, statement_id, text);
}

void install_flush_hook() {
    c_set_flush_hook([](bool starting) { prof_flush_db(starting ? 1 : 0); });
}

void prof_flush_db(int starting) {
    mir_process* const process = current_process();
    // A flush outside a process has nobody to charge.
    if (!process) return;
    if (starting == 1) return sys_s_auto_on(*process, kDatabaseFlush);
    sys_s_auto_off(*process, kDatabaseFlush, "database flush pending updates/inserts/deletes", "flush db", "");
}

void tell_client_to_always_flush() {
    al_setenv("QDM_ALWAYS_FLUSH", "1");
    c_set_always_flush(true);
}

}  // namespace tarv::profiler
