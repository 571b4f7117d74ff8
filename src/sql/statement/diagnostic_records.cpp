/*
 * Turns exceptions into diagnostic records, copies a record out to a caller's buffers and puts a
 * new-handler in place for the process. The parts meet when memory runs out: the handler throws
 * std::bad_alloc, an operation's catch-all block catches it, and sql_add_exception_record makes a
 * record of it. Installing and restoring share two process-wide variables, while the guard inside
 * the handler belongs to each thread.
 */
#include "sql/statement/diagnostic_records.h"

#include <exception>
#include <new>
#include <string>

#include "env/log/log.h"
#include "env/texts/error_texts.h"
#include "platform/new_handler.h"
#include "sql/base/exceptions.h"
#include "sql/statement/statement_trace.h"
#include "util/strings.h"

namespace tarv {

namespace {

// Used both for qdm_errno and as the native error of the "QP501" record, so the two agree.
constexpr int32_t kNativeNoMemory = 501;
constexpr int32_t kNativeUnexpected = 215;

std::new_handler previous_new_handler = nullptr;
bool new_handler_installed = false;
// Kept per thread, so that one thread logging its failure does not silence the message of another.
thread_local bool inside_new_handler = false;

// Has to leave by throwing: if a new-handler returns, operator new tries the allocation again, and
// without freed memory that would go on forever.
void sql_new_handler() {
    qdm_errno = kNativeNoMemory;
    // Logging may allocate and fail again: the inner failure only throws.
    if (!inside_new_handler) {
        inside_new_handler = true;
        log_mesg("Memory", 0, "Out of memory!");
        inside_new_handler = false;
    }
    throw std::bad_alloc();
}

int16_t copy_record(const pSQLDiagRecList& records, int16_t record_number, char* sql_state, int32_t* native_error,
                    char* message_text, int16_t buffer_length, int16_t* text_length, int32_t* line_number) {
    int32_t length = 0;
    // The length is fetched into a 32-bit local, and only when the caller wants it, because the
    // caller's own variable has 16 bits.
    int32_t result = records.Get(record_number, sql_state, native_error, message_text, buffer_length,
                                 text_length != nullptr ? &length : nullptr, line_number);
    // For a bad record number the caller's length is left as it was.
    if (text_length != nullptr && result != kSQLBadRecordNumber) *text_length = static_cast<int16_t>(length);
    return static_cast<int16_t>(result);
}

}  // namespace

void sql_add_exception_record(pSQLDiagRecList& records, std::string_view operation, bool with_line) {
    try {
        // Rethrows the exception in hand so that the clauses below can sort it by type. With no
        // exception in hand this statement ends the program through std::terminate.
        throw;
    } catch (const SQLExSyntaxError& error) {
        // Clauses are tried in order, so this one must stay ahead of the SQLException clause for a
        // syntax error to keep its line.
        records.Add(error.GetSQLState(), error.GetNativeError(), error.GetMessage(),
                    with_line ? error.GetPosition() : 0);
    } catch (const SQLException& error) {
        records.Add(error.GetSQLState(), error.GetNativeError(), error.GetMessage(), 0);
    } catch (const std::bad_alloc&) {
        // The text is a constant, so no string has to be built while memory is short.
        records.Add("QP501", kNativeNoMemory, kSQLNoMoreMemoryText, 0);
    } catch (...) {
        try {
            // For "Exec" this gives "SQLStatement::Exec(): Unexpected exception". Joining the text
            // allocates, hence the inner try.
            std::string text = "SQLStatement::" + std::string(operation) + "(): Unexpected exception";
            records.Add("QP000", kNativeUnexpected, text, 0);
        } catch (const std::bad_alloc&) {
            // No memory is left for the text: the record keeps its code alone.
            records.Add("QP000", kNativeUnexpected, {}, 0);
        }
    }
}

int16_t sql_get_diag_rec(const pSQLDiagRecList& records, uint32_t statement_number, int16_t record_number,
                         char* sql_state, int32_t* native_error, char* message_text, int16_t buffer_length,
                         int16_t* text_length, int32_t* line_number) {
    sql_statement_trace(statement_number,
                        "SQLStatement::GetDiagRec( RecordNumber=%d SqlState=%" PRIxPTR " pNativeError=%" PRIxPTR
                        " MessageText=%" PRIxPTR
                        " "
                        "BufferLength=%d pTextLength=%" PRIxPTR " pLineNumber=%" PRIxPTR " )",
                        record_number, sql_traced_pointer(sql_state), sql_traced_pointer(native_error),
                        sql_traced_pointer(message_text), buffer_length, sql_traced_pointer(text_length),
                        sql_traced_pointer(line_number));
    int16_t result = -1;
    try {
        result = copy_record(records, record_number, sql_state, native_error, message_text, buffer_length, text_length,
                             line_number);
    } catch (...) {
        result = -1;
    }
    if (sql_statement_tracing()) {
        // After a refusal the caller's buffers may hold anything.
        const bool copied = result != -1;
        // The text is printed up to its NUL. With a `buffer_length` below 1 none was written, so
        // an empty text is traced instead.
        bool has_message = message_text != nullptr && buffer_length > 0 && copied;
        sql_statement_trace(statement_number,
                            "SQLStatement::GetDiagRec( SqlState=%s NativeError=%d MessageText=\"%s\" TextLength=%d "
                            "LineNumber=%d ) returns %d",
                            sql_state != nullptr && copied ? sql_state : "",
                            native_error != nullptr && copied ? *native_error : 0, has_message ? message_text : "",
                            text_length != nullptr && copied ? *text_length : 0,
                            line_number != nullptr && copied ? *line_number : 0, result);
    }
    return result;
}

void sql_install_new_handler() {
    // A second installation would save sql_new_handler as its own predecessor, and the real one
    // would be lost.
    if (new_handler_installed) return;
    previous_new_handler = platform::set_process_new_handler(sql_new_handler);
    new_handler_installed = true;
}

void sql_restore_new_handler() {
    // Without an installation the saved handler is null, and setting it would remove whatever
    // handler is in place.
    if (!new_handler_installed) return;
    platform::set_process_new_handler(previous_new_handler);
    previous_new_handler = nullptr;
    new_handler_installed = false;
}

}  // namespace tarv
