// What the table tools ask of the client beyond what the runtime does.
#include "db/client/failures.h"
#include "db/client/logon.h"
#include "db/client/permissions.h"
#include "db/client/state.h"
#include "db/client/table_requests.h"
#include "db/client/transaction_commands.h"

namespace tarv {

bool qdm_logged_on() {
    return client_state().logged_on;
}

// The driver's verdict is returned as it came, whatever its value; only a request that failed goes
// through qdm_report. The cursor's state must be set, as it supplies the physical company.
int qdm_alter_table(dbc_cursor& cursor, AlterTableMode mode) {
    const DbResult<int32_t> answer =
        c_alter_table(cursor.session(), cursor.table().name.view(), cursor.state->phys_compnr, mode);
    if (!answer) return qdm_report(DbFailure{answer.error()});
    return *answer;
}

// The servers' answer text is dropped; only success or failure reaches the caller.
int qdm_tell_servers(int32_t code, std::string_view text, int32_t trans_id) {
    const DbResult<std::string> told = c_exe_system_each(code, std::string(text), trans_id);
    return told ? 0 : qdm_report(DbFailure{told.error()});
}

// Both outcomes pass through qdm_report here, so permission and refusal share its return value.
int qdm_table_action_allowed(const dbc_cursor& cursor, int command) {
    return qdm_report(qdm_action_allowed(cursor, command, {}));
}

}  // namespace tarv
