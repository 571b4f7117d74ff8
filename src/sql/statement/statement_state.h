#pragma once

#include <cstdint>
#include <string_view>

#include "sql/base/diagnostics.h"

namespace tarv {

/// The states of a statement, by the numbers that its traces and callers know.
enum class SQLStatementState : int32_t { kAllocated = 1, kPrepared = 2, kExecuted = 3, kSoftClosed = 4 };

/// What an operation of the statement needs of it: its number for the traces, its state for the sequence checks,
/// and the diagnostic records of the operation.
struct SQLStatementCall {
    uint32_t statement_number;
    SQLStatementState state;
    pSQLDiagRecList& records;
};

/// Adds "HY010" "Function sequence error - <operation> called out of sequence".
void sql_add_sequence_error(pSQLDiagRecList& records, std::string_view operation);

}  // namespace tarv
