// The statement trace: one line for each entry into and return from a statement operation, written while the SQL
// logger has bit 0x400 or 0x800, as "[" the statement number "] " and the text.
#pragma once

#include <cinttypes>
#include <cstdint>

#include "sql/base/logger.h"

namespace tarv {

inline bool sql_statement_tracing() {
    return SQLLogger::Instance().Traces(kSQLTraceBinding);
}
/// Parameter values and the description calls are traced too. Tested before each of those calls, which come
/// several to a query: the call of the trace costs more than the test.
inline bool sql_statement_tracing_values() {
    constexpr int32_t kTraceStatementValues = 0x800;
    return SQLLogger::Instance().Traces(kTraceStatementValues);
}

/// A pointer as the trace writes it, with the format `"%" PRIxPTR`: in hexadecimal, as the SQL logger writes pointers
/// (a null pointer is 0).
inline uintptr_t sql_traced_pointer(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

[[gnu::format(printf, 2, 3)]] void sql_statement_trace(uint32_t statement_number, const char* format, ...);
/// A line of the calls that trace only with the parameter values.
[[gnu::format(printf, 2, 3)]] void sql_statement_trace_values(uint32_t statement_number, const char* format, ...);

}  // namespace tarv
