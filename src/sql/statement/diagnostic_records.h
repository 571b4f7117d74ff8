// How a statement's operations fill and hand out their diagnostic records, and the SQL layer's reaction to
// exhausted memory.
#pragma once

#include <cstdint>
#include <string_view>

#include "sql/base/diagnostics.h"

namespace tarv {

/// The text of every "QP501" record.
inline constexpr std::string_view kSQLNoMoreMemoryText = "No more memory";

/// For the catch-all block of operation `operation` ("Exec", "doPrepare", ...): the exception being handled becomes
/// one record. An SQLException gives its SQLSTATE, native error and message (a syntax error its line too when
/// `with_line`), memory exhaustion "QP501" 501 "No more memory", anything else "QP000" 215
/// "SQLStatement::<operation>(): Unexpected exception". Must be called while an exception is being handled.
void sql_add_exception_record(pSQLDiagRecList& records, std::string_view operation, bool with_line = false);

/// SQLStatement::GetDiagRec over `records`, traced under `statement_number`: record `record_number` counted from
/// 1, 100 past the last record, -1 for a number below 1 or when reading fails. Any output may be null; the message
/// is cut to `buffer_length` - 1 bytes and a NUL, and left alone when `buffer_length` is below 1; `text_length` is
/// the whole length, at most 32767. The records stay as they are.
int16_t sql_get_diag_rec(const pSQLDiagRecList& records, uint32_t statement_number, int16_t record_number,
                         char* sql_state, int32_t* native_error, char* message_text, int16_t buffer_length,
                         int16_t* text_length, int32_t* line_number);

/// Installs the SQL layer's new-handler: a failed allocation sets qdm_errno to 501, logs "Out of memory!" under the
/// area "Memory" and throws std::bad_alloc. The handler that was installed before is kept for
/// sql_restore_new_handler. A program calls both once, at start and at exit.
void sql_install_new_handler();
void sql_restore_new_handler();

}  // namespace tarv
