// These tests take no delayed locks, keep no lock log and trace no rows.
#include "db/client/delayed_locks.h"
#include "db/client/lock_log.h"
#include "db/client/row_printing.h"

namespace tarv {

void dlock_release_all(dbc_transaction&) {}
bool lock_log_active() {
    return false;
}
void lock_log_transaction_end(dbc_transaction&, TransactionEnd, int32_t) {}
void lock_log_table_command(dbc_session_table&, uint32_t, TimeStamp) {}
void lock_log_update_waits(dbc_session&, TimeStamp) {}
void c_print_row(const qpd_table&, ConstRow, std::string_view) {}

}  // namespace tarv
