#pragma once

#include <string>

#include "db/client/client.h"
#include "db/common/names.h"

// What becomes of a failed database action: its error is the built-in's result, or the end of the process, or the
// reason to roll the transaction back and to redo it from the retry point.

namespace tarv::builtins {

struct DbAction {
    enum Kind { kRow = 1, kTable, kTransaction, kBind, kPermission, kSql, kBlob };

    Kind kind;
    int code = 0;  // a RowCommand, TableCommand, TransactionCommand or SqlStatementType
    uint32_t flags = 0;
    std::string_view table{};
    Compnr company = kNoCompnr;
};

/// Beside the ActionFlags of a row command: an error that would lead to a retry is fatal instead.
inline constexpr uint32_t kNoRecordIsFatal = 0x2;
inline constexpr uint32_t kDuplicateIsFatal = 0x8;
inline constexpr uint32_t kRowChangedIsFatal = 0x20;

/// The program's variables error.bypass and error.bypass.with.retry.
struct ErrorBypass {
    static ErrorBypass of_current_process();

    /// Then every error is only returned.
    bool is_total() const { return on && !with_retry; }

    bool on = false;
    bool with_retry = false;
};

/// Deals with the error in `qdm_errno`, if there is one, for the current process, and leaves there what the built-in
/// is to report. The client says what the error comes to (`c_command_failure`).
void check_db_error(const DbAction& action);
/// The same for an action whose failure the client has told already.
void check_db_error(const DbAction& action, const CommandFailure& failure);

/// Rolls back before a jump to the retry point. False after a fatal error.
bool roll_back_for_retry();

/// Logs a text under "DB error", and makes it a fatal error.
void fail_on_database(const std::string& text);

/// Tells the user, and stops the runtime.
void db_connection_lost();

/// "tcsls001100"
std::string format_table_company(std::string_view table, Compnr company);

/// For the program's start-up: reads TEST_RETRY, under which each transaction is redone so many times.
void test_retry_warning();
int32_t test_retry();

}  // namespace tarv::builtins
