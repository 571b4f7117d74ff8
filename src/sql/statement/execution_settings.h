// The settings that a caller gives a statement for its next executions: the fetch buffer size of a query and the
// time-out. Neither can be set back to "not set" by a caller; a refused value leaves the setting as it was.
#pragma once

#include <cstdint>

#include "sql/statement/statement_state.h"

namespace tarv {

class SQLExecutionSettings {
public:
    static constexpr int32_t kNotSet = -1;

    /// SQLStatement::SetBufferSize: only for a prepared query (state 2); refuses "HY010" in another state, "07005"
    /// for a statement that is not a query and "HYS04" for a negative size.
    int32_t SetBufferSize(const SQLStatementCall& call, bool is_query, int32_t buffer_size);
    /// SQLStatement::SetTimeOut, in every state: 0 is no time-out, more is seconds; "HYS04" for a negative value.
    int32_t SetTimeOut(const SQLStatementCall& call, int32_t time_out);

    /// kNotSet, or what every execution hands to the execution tree.
    int32_t BufferSize() const { return buffer_size_; }
    /// kNotSet while the transaction's time-out applies.
    int32_t TimeOut() const { return time_out_; }
    /// When the statement releases its prepared statement in full; the time-out lives as long as the statement.
    void ResetBufferSize() { buffer_size_ = kNotSet; }

private:
    int32_t buffer_size_ = kNotSet;
    int32_t time_out_ = kNotSet;
};

}  // namespace tarv
