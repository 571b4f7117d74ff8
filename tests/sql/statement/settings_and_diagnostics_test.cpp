/*
 * Checks the buffer size and time-out of a statement, the turning of exceptions into diagnostic
 * records, the reading of those records by a caller, and the handler for exhausted memory. The
 * record list links most of this: refused settings and caught exceptions add to it, and
 * sql_get_diag_rec copies one record from it into the caller's buffers. The trace mask and the new
 * handler outlast a single call, so the tests that set them also put them back.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "env/texts/error_texts.h"
#include "sql/base/exceptions.h"
#include "sql/statement/diagnostic_records.h"
#include "sql/statement/execution_settings.h"
#include "sql/support/sql_settings.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Returns the text of record 1 and, if the caller passes a string for it, the state as well.
std::string first_message(const pSQLDiagRecList& records, std::string* state = nullptr) {
    char code[6] = "";
    char message[256] = "";
    records.Get(1, code, nullptr, message, sizeof message, nullptr, nullptr);
    if (state != nullptr) *state = code;
    return message;
}

TEST(SQLExecutionSettings, TakeABufferSizeOnlyForAPreparedQuery) {
    pSQLDiagRecList records;
    SQLExecutionSettings settings;
    EXPECT_EQ(settings.BufferSize(), SQLExecutionSettings::kNotSet);
    std::string state;
    // Each of the three refusals breaks one condition: the statement must be prepared, it must be
    // a query, and the size must not be negative.
    EXPECT_EQ(settings.SetBufferSize({1, SQLStatementState::kExecuted, records}, true, 10), -1);
    EXPECT_EQ(first_message(records, &state), "Function sequence error - SetBufferSize called out of sequence");
    EXPECT_EQ(state, "HY010");
    EXPECT_EQ(settings.SetBufferSize({1, SQLStatementState::kPrepared, records}, false, 10), -1);
    EXPECT_EQ(first_message(records, &state),
              "Prepared statement is not a cursor specification - invalid call to SetBufferSize");
    EXPECT_EQ(state, "07005");
    EXPECT_EQ(settings.SetBufferSize({1, SQLStatementState::kPrepared, records}, true, -1), -1);
    EXPECT_EQ(first_message(records, &state), "Invalid buffer size -1");
    EXPECT_EQ(state, "HYS04");
    EXPECT_EQ(settings.BufferSize(), SQLExecutionSettings::kNotSet);

    // Zero is a valid size and differs from kNotSet. The success also removes the record of the
    // last refusal, hence the count of 0.
    EXPECT_EQ(settings.SetBufferSize({1, SQLStatementState::kPrepared, records}, true, 0), 0);
    EXPECT_EQ(records.Count(), 0u);
    EXPECT_EQ(settings.BufferSize(), 0);
    settings.ResetBufferSize();
    EXPECT_EQ(settings.BufferSize(), SQLExecutionSettings::kNotSet);
}

TEST(SQLExecutionSettings, TakeATimeOutInEveryState) {
    pSQLDiagRecList records;
    SQLExecutionSettings settings;
    // Unlike the buffer size, a time-out is accepted here for a statement that is only allocated.
    EXPECT_EQ(settings.SetTimeOut({1, SQLStatementState::kAllocated, records}, 30), 0);
    EXPECT_EQ(settings.TimeOut(), 30);
    std::string state;
    EXPECT_EQ(settings.SetTimeOut({1, SQLStatementState::kExecuted, records}, -1), -1);
    EXPECT_EQ(first_message(records, &state), "Invalid time out value -1");
    EXPECT_EQ(state, "HYS04");
    // The refused -1 has not replaced the 30 set before.
    EXPECT_EQ(settings.TimeOut(), 30);
    EXPECT_EQ(settings.SetTimeOut({1, SQLStatementState::kSoftClosed, records}, 0), 0);
    EXPECT_EQ(settings.TimeOut(), 0);
    EXPECT_EQ(records.Count(), 0u);
}

TEST(SQLExecutionSettings, TraceTheirCalls) {
    test::set_sql_trace(0x800);
    pSQLDiagRecList records;
    SQLExecutionSettings settings;
    CaptureStderr();
    settings.SetBufferSize({12, SQLStatementState::kPrepared, records}, true, 100);
    settings.SetTimeOut({12, SQLStatementState::kPrepared, records}, -4);
    std::string trace = GetCapturedStderr();
    test::set_sql_trace(0);
    // The entry line shows the value as passed, even the -4 that is then refused.
    EXPECT_EQ(trace,
              "[12] SQLStatement::SetBufferSize( BufferSize = 100 )\n"
              "[12] SQLStatement::SetBufferSize() returns 0\n"
              "[12] SQLStatement::SetTimeOut( TimeOut = -4 )\n"
              "[12] SQLStatement::SetTimeOut() returns -1\n");
}

TEST(SQLExceptionRecords, TakeTheCodeOfEachKindOfException) {
    struct Row {
        // Throws the exception of the row, so that the loop can catch real exceptions of unrelated
        // types, including a plain int.
        std::function<void()> raise;
        bool with_line;
        std::string state;
        int32_t native, line;
        std::string message;
    };
    const Row kRows[] = {
        {[] { throw SQLExSyntaxError("42I00", "Unexpected token 'x'", 3); }, true, "42I00", 302, 3,
         "Unexpected token 'x'"},
        {[] { throw SQLExSyntaxError("42I00", "Unexpected token 'x'", 3); }, false, "42I00", 302, 0,
         "Unexpected token 'x'"},
        {[] { throw SQLExZeroLengthRawBound(); }, true, "QP011", 316, 0, "Bound RAW value of zero length"},
        {[] { throw std::bad_alloc(); }, false, "QP501", 501, 0, "No more memory"},
        {[] { throw std::runtime_error("other"); }, false, "QP000", 215, 0,
         "SQLStatement::Exec(): Unexpected exception"},
        {[] { throw 5; }, false, "QP000", 215, 0, "SQLStatement::Exec(): Unexpected exception"},
    };
    for (const Row& row : kRows) {
        pSQLDiagRecList records;
        try {
            row.raise();
        } catch (...) {
            // No exception is passed in, so the function has to look at the one being handled. The
            // call must therefore stay inside the catch block.
            sql_add_exception_record(records, "Exec", row.with_line);
        }
        char state[6];
        char message[128];
        int32_t native = 0, line = -1;
        ASSERT_EQ(records.Get(1, state, &native, message, sizeof message, nullptr, &line), 0);
        EXPECT_EQ(state, row.state);
        EXPECT_EQ(native, row.native);
        EXPECT_EQ(line, row.line);
        EXPECT_EQ(message, row.message);
    }
}

TEST(SQLGetDiagRec, ServesTheNthRecordWithinTheCallersBuffer) {
    pSQLDiagRecList records;
    records.Add("HYS05", 0, "Parameter 'a' not bound before exec", 0);
    records.Add("HYS05", 0, std::string(1500, 'm'), 0);
    char state[6];
    char message[1024];
    int32_t native = -1, line = -1;
    int16_t length = -1;
    // The arguments after the list are the statement number 3 and the record number 2. The buffer
    // of 1024 takes 1023 characters and a terminator, while the length reports all 1500, which
    // tells the caller that text was cut off.
    EXPECT_EQ(sql_get_diag_rec(records, 3, 2, state, &native, message, sizeof message, &length, &line), 0);
    EXPECT_EQ(std::string(message), std::string(1023, 'm'));
    EXPECT_EQ(length, 1500);
    EXPECT_EQ(sql_get_diag_rec(records, 3, 2, state, &native, message, sizeof message, &length, &line), 0)
        << "the records stay";
    // Past the last record the result is 100, and the state and length are overwritten instead of
    // keeping those of record 2.
    EXPECT_EQ(sql_get_diag_rec(records, 3, 3, state, &native, message, sizeof message, &length, &line), 100);
    EXPECT_STREQ(state, "00000");
    EXPECT_EQ(length, 0);
    // Record numbers start at 1, so 0 is an error and not merely the absence of a record.
    EXPECT_EQ(sql_get_diag_rec(records, 3, 0, state, &native, message, sizeof message, &length, &line), -1);
    // Each output may be null when the caller does not want it.
    EXPECT_EQ(sql_get_diag_rec(records, 3, 1, nullptr, nullptr, nullptr, 0, nullptr, nullptr), 0);
    // A buffer length below 1 leaves the caller's buffer as it was, and still tells the whole length.
    for (const int16_t length_given : {int16_t{0}, int16_t{-5}}) {
        // Four marker characters show whether the call touches the buffer.
        std::memset(message, '#', 4);
        EXPECT_EQ(sql_get_diag_rec(records, 3, 1, state, &native, message, length_given, &length, &line), 0);
        EXPECT_EQ(std::string(message, 4), "####");
        // The full length of the first message, although none of it was copied.
        EXPECT_EQ(length, 35);
    }

    records.Clear();
    records.Add("QP000", 215, std::string(40000, 'x'), 0);
    EXPECT_EQ(sql_get_diag_rec(records, 3, 1, nullptr, nullptr, nullptr, 0, &length, nullptr), 0);
    // The length is a 16-bit signed number, so 40000 is capped at its maximum; plain truncation
    // would have made it -25536.
    EXPECT_EQ(length, 32767);
}

TEST(SQLGetDiagRec, TracesTheCallAndWhatTheCallerGot) {
    test::set_sql_trace(0x400);
    pSQLDiagRecList records;
    records.Add("HY010", 0, "Function sequence error - Fetch called out of sequence", 0);
    char state[6];
    // Too small for the message on purpose: 15 characters and a terminator fit.
    char message[16];
    int32_t native = -1, line = -1;
    int16_t length = -1;
    CaptureStderr();
    sql_get_diag_rec(records, 4, 1, state, &native, message, sizeof message, &length, &line);
    std::string trace = GetCapturedStderr();
    test::set_sql_trace(0);
    // Pointers in hexadecimal, as the SQL logger writes them.
    EXPECT_NE(trace.find(formatted("[4] SQLStatement::GetDiagRec( RecordNumber=1 SqlState=%" PRIxPTR " ",
                                   reinterpret_cast<uintptr_t>(state))),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find(formatted(" BufferLength=16 pTextLength=%" PRIxPTR " pLineNumber=%" PRIxPTR " )",
                                   reinterpret_cast<uintptr_t>(&length), reinterpret_cast<uintptr_t>(&line))),
              std::string::npos)
        << trace;
    // The exit line shows the text as the caller received it, cut to "Function sequen", next to
    // the full length of 54.
    EXPECT_NE(trace.find("[4] SQLStatement::GetDiagRec( SqlState=HY010 NativeError=0 MessageText=\"Function sequen\" "
                         "TextLength=54 LineNumber=0 ) returns 0\n"),
              std::string::npos)
        << trace;
}

TEST(SQLNewHandler, ReportsExhaustedMemoryAsAnException) {
    sql_install_new_handler();
    // Cleared first, so that the 501 below must come from the handler.
    qdm_errno = 0;
    std::new_handler handler = std::get_new_handler();
    ASSERT_NE(handler, nullptr);
    CaptureStderr();
    // The handler is called directly, as operator new would do when it finds no memory, so the
    // test need not exhaust any.
    EXPECT_THROW(handler(), std::bad_alloc);
    // Ends the capture and drops whatever was written to stderr meanwhile.
    GetCapturedStderr();
    EXPECT_EQ(qdm_errno, 501);
    sql_restore_new_handler();
    // Null means that no handler is installed, and a failing operator new throws std::bad_alloc by
    // itself again.
    EXPECT_EQ(std::get_new_handler(), nullptr);
}

}  // namespace
}  // namespace tarv
