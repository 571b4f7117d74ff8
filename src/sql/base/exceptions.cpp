#include "sql/base/exceptions.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "env/log/log.h"
#include "env/texts/error_texts.h"
#include "platform/crash.h"
#include "sql/base/logger.h"

namespace tarv {

namespace {

constexpr size_t kInternalMessageSize = 1040;

void trace_reason(int32_t bits, const char* text, const std::string& reason) {
    SQLLogger& log = SQLLogger::Instance();
    if (!log.Traces(bits)) return;
    log << text << reason << "'" << sql_endl;
}

std::string or_default(std::string message, const char* fallback) {
    return message.empty() ? std::string(fallback) : std::move(message);
}

}  // namespace

std::string sql_database_error_text(int32_t native_code) {
    return qdm_errno_text(native_code);
}

namespace {

// E_QDM_NUMERIC_RANGE: a driver's number for the database's refusal of arithmetic that left its type. It becomes the
// engine's own refusal of the same arithmetic, "22003" with native code 205, whichever way a driver raises it, so that
// a query fails alike where the engine computes and where the database does: a wrapped result would be a wrong
// answer on either way.
constexpr int32_t kNumericRange = 326, kOutOfRange = 205;
constexpr std::string_view kOutOfRangeState = "22003";
constexpr const char* kNumericRangeText = "Numeric value out of range";

}  // namespace

SQLException::SQLException(std::string_view state, int32_t native_code, std::string message)
    : native_error_(native_code == kNumericRange ? kOutOfRange : native_code),
      message_(native_code == kNumericRange ? kNumericRangeText
               : message.empty()            ? sql_database_error_text(native_code)
                                            : std::move(message)) {
    SetSQLState(native_code == kNumericRange ? kOutOfRangeState : state);
}

SQLException::SQLException(int32_t native_code) : SQLException("QP999", native_code, {}) {}

SQLException::SQLException(std::string_view state) : SQLException(state, 205, {}) {}

void SQLException::SetSQLState(std::string_view state) {
    state_.fill('\0');
    std::copy_n(state.begin(), std::min<size_t>(state.size(), 5), state_.begin());
}

SQLExCardinalityViolation::SQLExCardinalityViolation() : SQLException("21000", 310, {}) {}

SQLExDataException::SQLExDataException(int32_t native_code) : SQLException("22000", native_code, {}) {}
SQLExDataException::SQLExDataException(int32_t native_code, std::string_view state, std::string message)
    : SQLException(state, native_code, std::move(message)) {}

SQLExDENumericValueOutOfRange::SQLExDENumericValueOutOfRange()
    : SQLExDataException(205, "22003", "Numeric value out of range") {}

SQLExDEDatetimeFieldOverflow::SQLExDEDatetimeFieldOverflow() : SQLExDataException(205, "22008") {}
SQLExDEDivisionByZero::SQLExDEDivisionByZero() : SQLExDataException(306, "22012") {}
SQLExDEStringDataRightTruncation::SQLExDEStringDataRightTruncation() : SQLExDataException(307, "22001") {}
SQLExDESubstringError::SQLExDESubstringError() : SQLExDataException(309, "22011") {}
SQLExDETrimError::SQLExDETrimError() : SQLExDataException(317, "22027") {}
SQLExDEStringDataLengthMismatch::SQLExDEStringDataLengthMismatch() : SQLExDataException(315, "22026") {}

SQLExTarv::SQLExTarv(int32_t native_code) : SQLException("QP000", native_code, {}) {}
SQLExTarv::SQLExTarv(int32_t native_code, std::string_view state) : SQLException(state, native_code, {}) {}

SQLExFileIOError::SQLExFileIOError() : SQLExTarv(311, "QP020") {}
SQLExInvalidParameterType::SQLExInvalidParameterType() : SQLExTarv(312, "QP010") {}
SQLExZeroLengthRawBound::SQLExZeroLengthRawBound() : SQLExTarv(316, "QP011") {}

namespace {

constexpr int32_t kNoSuchTable = 513;  // E_QDM_NO_DD

std::string_view qdm_error_state(int32_t native_code) {
    constexpr std::array<std::pair<int32_t, std::string_view>, 8> kStates{{
        {306, "22012"},
        {307, "22001"},
        {309, "22011"},
        {310, "21000"},
        {317, "22027"},
        {319, "22019"},
        {325, "22025"},
        {kNumericRange, "22003"},
    }};
    for (const auto& [code, state] : kStates)
        if (code == native_code) return state;
    return "QP999";
}

}  // namespace

SQLExQDMError::SQLExQDMError(int32_t native_code) : SQLException(qdm_error_state(native_code), native_code, {}) {}

SQLSchemaExNotExists::SQLSchemaExNotExists(std::string_view) : SQLException(kNoSuchTable) {}

SQLExUnknownNetWorkToken::SQLExUnknownNetWorkToken(std::string message)
    : SQLException("QP511", 511, or_default(std::move(message), "Version of client versus server not correct")) {}

SQLExUnsupported::SQLExUnsupported(std::string reason)
    : SQLException("QP999", 215, or_default(std::move(reason), "Illegal state")) {
    trace_reason(kSQLTraceExecTrees, "SQLExUnsupported thrown with reason '", GetMessage());
}

SQLExReprepareRequested::SQLExReprepareRequested(std::string reason) : SQLException("QP999", 0, std::move(reason)) {
    trace_reason(kSQLTraceCalls, "SQLExReprepareRequested thrown with reason '", GetMessage());
}

SQLExInvalidExecTree::SQLExInvalidExecTree(std::string reason) : SQLException("QP999", 0, std::move(reason)) {
    trace_reason(kSQLTraceCalls, "SQLExInvalidExecTree thrown with reason '", GetMessage());
}

SQLExSyntaxError::SQLExSyntaxError(std::string_view state, std::string message, int32_t position)
    : SQLException(state, 302, or_default(std::move(message), "SQL syntax not correct")), position_(position) {}

SQLExSyntaxError::SQLExSyntaxError(std::string_view state, int32_t native_code, std::string message, int32_t position)
    : SQLException(state, native_code, std::move(message)), position_(position) {}

void sql_internal_error(const char* file, int line, const char* format, ...) {
    std::array<char, kInternalMessageSize> message{};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message.data(), message.size(), format, arguments);
    va_end(arguments);

    log_mesg_start(LogArea("SQL", file, line), 0);
    log_printf("SQL processor stopped. Internal error:\n");
    log_printf("%s\n", message.data());
    log_mesg_end();
    std::fprintf(stderr, "SQL processor stopped in file %s, line %d.\nInternal error:\n%s\n", file, line,
                 message.data());
    std::fflush(stderr);
    // The stop is reported above: no crash report of the process on top of it.
    platform::stop_catching_crashes();
    std::abort();
}

}  // namespace tarv
