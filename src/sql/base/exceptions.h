#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

// The SQL engine reports every error that a statement's caller is to see by throwing one of these. Each carries a
// five-character SQLSTATE, a native error number of the database layer (qdm_errno numbering, or 0) and a message.
// Handlers catch whole branches: SQLExDataException all data exceptions, SQLExTarv the "QP020", "QP010" and "QP011"
// errors, SQLException everything. A broken invariant of the engine is no exception: see sql_internal_error.

namespace tarv {

class SQLException : public std::exception {
public:
    /// The first five characters of `state`; an empty message becomes the database text of `native_code`.
    SQLException(std::string_view state, int32_t native_code, std::string message);
    /// SQLSTATE "QP999" and the database text of the code.
    explicit SQLException(int32_t native_code);
    /// The SQLSTATE with native code 205 and its text, "Out of range".
    explicit SQLException(std::string_view state);

    const char* what() const noexcept override { return message_.c_str(); }

    /// Five characters.
    const char* GetSQLState() const { return state_.data(); }
    int32_t GetNativeError() const { return native_error_; }
    const std::string& GetMessage() const { return message_; }

protected:
    void SetSQLState(std::string_view state);

private:
    std::array<char, 6> state_{};
    int32_t native_error_ = 0;
    std::string message_;
};

/// The message that an exception built from a database error number carries: empty for 0, the text of the database
/// error table for 1 to 1000 ("qdm_errno %d" with the client's current error number when the table lacks it), and
/// "database error %d" with the number less 1000 above that.
std::string sql_database_error_text(int32_t native_code);

class SQLExCardinalityViolation : public SQLException {
public:
    SQLExCardinalityViolation();
};

/// "22000" with the database text of the code.
class SQLExDataException : public SQLException {
public:
    explicit SQLExDataException(int32_t native_code);

protected:
    SQLExDataException(int32_t native_code, std::string_view state, std::string message = {});
};

/// "22003", native code 205, "Numeric value out of range": integer arithmetic left its type's range.
class SQLExDENumericValueOutOfRange : public SQLExDataException {
public:
    SQLExDENumericValueOutOfRange();
};

class SQLExDEDatetimeFieldOverflow : public SQLExDataException {
public:
    SQLExDEDatetimeFieldOverflow();
};
class SQLExDEDivisionByZero : public SQLExDataException {
public:
    SQLExDEDivisionByZero();
};
class SQLExDEStringDataRightTruncation : public SQLExDataException {
public:
    SQLExDEStringDataRightTruncation();
};
class SQLExDESubstringError : public SQLExDataException {
public:
    SQLExDESubstringError();
};
class SQLExDETrimError : public SQLExDataException {
public:
    SQLExDETrimError();
};
class SQLExDEStringDataLengthMismatch : public SQLExDataException {
public:
    SQLExDEStringDataLengthMismatch();
};

/// "QP000" with the database text of the code.
class SQLExTarv : public SQLException {
public:
    explicit SQLExTarv(int32_t native_code);

protected:
    SQLExTarv(int32_t native_code, std::string_view state);
};

class SQLExFileIOError : public SQLExTarv {
public:
    SQLExFileIOError();
};
class SQLExInvalidParameterType : public SQLExTarv {
public:
    SQLExInvalidParameterType();
};
class SQLExZeroLengthRawBound : public SQLExTarv {
public:
    SQLExZeroLengthRawBound();
};

/// A failure of the database layer: "QP999", or the SQLSTATE that the code has (306 "22012", 307 "22001", 309
/// "22011", 310 "21000", 317 "22027", 319 "22019", 325 "22025").
class SQLExQDMError : public SQLException {
public:
    explicit SQLExQDMError(int32_t native_code);
};

/// "QP999" with the database text of 513: the dictionary has no table of that name, or, in a driver, none for the
/// company.
class SQLSchemaExNotExists : public SQLException {
public:
    explicit SQLSchemaExNotExists(std::string_view table);
};

/// "QP511", 511; an empty message becomes "Version of client versus server not correct".
class SQLExUnknownNetWorkToken : public SQLException {
public:
    explicit SQLExUnknownNetWorkToken(std::string message);
};

/// "QP999", 215; an empty reason becomes "Illegal state". Traced when the trace flags have a bit of 0x102.
class SQLExUnsupported : public SQLException {
public:
    explicit SQLExUnsupported(std::string reason);
};

/// "QP999", 0. Traced when the trace flags have bit 0x4.
class SQLExReprepareRequested : public SQLException {
public:
    explicit SQLExReprepareRequested(std::string reason);
};

/// "QP999", 0. Traced when the trace flags have bit 0x4.
class SQLExInvalidExecTree : public SQLException {
public:
    explicit SQLExInvalidExecTree(std::string reason);
};

/// A syntax error with the position that the parser reports.
class SQLExSyntaxError : public SQLException {
public:
    /// Native code 302; an empty message becomes "SQL syntax not correct".
    SQLExSyntaxError(std::string_view state, std::string message, int32_t position);
    /// As the general constructor, with the position.
    SQLExSyntaxError(std::string_view state, int32_t native_code, std::string message, int32_t position);

    int32_t GetPosition() const { return position_; }
    void SetPosition(int32_t position) { position_ = position; }

private:
    int32_t position_ = 0;
};

/// The internal-error stop: logs "SQL processor stopped. Internal error:" and the message as one framed error entry
/// under the area "SQL", prints "SQL processor stopped in file %s, line %d.\nInternal error:\n%s\n" on standard error
/// and aborts the process without the crash report of platform::catch_crashes. `file` and `line` are the caller's
/// (__FILE__, __LINE__). The message is cut at 1,039 bytes.
[[noreturn, gnu::format(printf, 3, 4)]] void sql_internal_error(const char* file, int line, const char* format, ...);

}  // namespace tarv
