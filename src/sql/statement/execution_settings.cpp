/*
 * Checks and stores the two settings of a statement. Both setters trace, clear the records, and
 * then either store the value or add one record and return -1.
 */
#include "sql/statement/execution_settings.h"

#include <string>

#include "sql/statement/diagnostic_records.h"
#include "sql/statement/statement_trace.h"

namespace tarv {

namespace {

/// The "HYS04" record of `operation`: `text` and the value, or "QP501" when no memory is left to write them.
void add_record(const SQLStatementCall& call, const char* operation, const char* text, int32_t value) {
    // Writing the number may run out of memory. The helper in the catch block rethrows the current
    // exception, so it has to be called from there.
    try {
        call.records.Add("HYS04", 0, text + std::to_string(value), 0);
    } catch (...) {
        sql_add_exception_record(call.records, operation);
    }
}

}  // namespace

int32_t SQLExecutionSettings::SetBufferSize(const SQLStatementCall& call, bool is_query, int32_t buffer_size) {
    sql_statement_trace(call.statement_number, "SQLStatement::SetBufferSize( BufferSize = %d )", buffer_size);
    call.records.Clear();
    int32_t result = -1;
    // State, kind of statement and value are tested in this order, and only the first failure is
    // recorded.
    if (call.state != SQLStatementState::kPrepared) {
        sql_add_sequence_error(call.records, "SetBufferSize");
    } else if (!is_query) {
        call.records.Add("07005", 0, "Prepared statement is not a cursor specification - invalid call to SetBufferSize",
                         0);
    } else if (buffer_size < 0) {
        // 0 is accepted. -1 is refused like any negative size, so kNotSet cannot come in this way.
        add_record(call, "SetBufferSize", "Invalid buffer size ", buffer_size);
    } else {
        buffer_size_ = buffer_size;
        result = 0;
    }
    sql_statement_trace(call.statement_number, "SQLStatement::SetBufferSize() returns %d", result);
    return result;
}

int32_t SQLExecutionSettings::SetTimeOut(const SQLStatementCall& call, int32_t time_out) {
    sql_statement_trace(call.statement_number, "SQLStatement::SetTimeOut( TimeOut = %d )", time_out);
    call.records.Clear();
    int32_t result = 0;
    // No state is checked, so the time-out can be given before anything is prepared.
    if (time_out < 0) {
        add_record(call, "SetTimeOut", "Invalid time out value ", time_out);
        result = -1;
    } else {
        time_out_ = time_out;
    }
    sql_statement_trace(call.statement_number, "SQLStatement::SetTimeOut() returns %d", result);
    return result;
}

}  // namespace tarv
