#include "driver/admin/msql/session.h"

#include <algorithm>
#include <cstdarg>
#include <memory>

#include "driver/admin/msql/management.h"
#include "env/log/log.h"
#include "env/system/libraries.h"
#include "platform/event_log.h"
#include "util/strings.h"

namespace tarv::msql_admin {
namespace {

constexpr size_t kMessageRoom = 1024;  // with its end
constexpr uint16_t kEventCategory = 68;
constexpr const char* kSourceFile = "db/servers/msql/msqladm";
constexpr size_t kLongestIdentifier = 128;

struct LastError {
    std::string message, source;
    int32_t number = 0;
};

LastError& last_error() {
    static LastError error;
    return error;
}

void report_event(int line, const std::string& text) {
    using Report = int(const char*, const char*, int, uint16_t, platform::EventType, const char*, ...);
    static const platform::Library library = quimb_open_quiet("tarvmsg");
    static Report* const report = [] {
        Report* found = nullptr;
        return library && quimb_fun_sym(library, "TarvMsgReportEventExtra", found) ? found : nullptr;
    }();
    if (!report || !report(log_get_progname().c_str(), kSourceFile, line, kEventCategory, platform::EventType::kError,
                           "%s", text.c_str())) {
        log_mesg("msql", kLogFile, "%s", text.c_str());
    }
}

void set_last_error(std::string message, std::string source, int32_t number) {
    if (message.size() >= kMessageRoom) message.resize(kMessageRoom - 1);
    last_error() = {std::move(message), std::move(source), number};
}

/// The source of a diagnostic: its components in brackets, as the driver manager and the driver write them.
std::string source_of(std::string_view message, std::string_view state) {
    std::string source;
    while (message.starts_with('[')) {
        const size_t end = message.find(']');
        if (end == std::string_view::npos) break;
        source.append(message.substr(0, end + 1));
        message.remove_prefix(end + 1);
    }
    return source.empty() ? formatted("ODBC (SQLSTATE %.*s)", static_cast<int>(state.size()), state.data()) : source;
}

}  // namespace

ServerState& server() {
    static ServerState state;
    return state;
}

void record_failure(Failure failure, std::string message) {
    if (failure == Failure::kQuiet) return;
    set_last_error(message, log_get_progname(), 0);
    if (failure == Failure::kReported) report_event(__LINE__, last_error().message);
}

void msqlReportError(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::string message = vformatted(format, arguments);
    va_end(arguments);
    record_failure(Failure::kReported, std::move(message));
}

void record_odbc_failure(SQLSMALLINT type, SQLHANDLE handle, SQLRETURN result, Failure failure) {
    if (failure == Failure::kQuiet) return;
    SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
    SQLCHAR text[kMessageRoom] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN read = handle ? SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)
                                  : SQLRETURN{SQL_INVALID_HANDLE};
    if (read == SQL_SUCCESS || read == SQL_SUCCESS_WITH_INFO) {
        const std::string message(reinterpret_cast<const char*>(text));
        set_last_error(message, source_of(message, reinterpret_cast<const char*>(state)), native & 0xffff);
    } else if (read == SQL_NO_DATA) {
        // The call left no diagnostic: what is known of it is its result.
        set_last_error(formatted("The call failed with result %d and left no diagnostic.", static_cast<int>(result)),
                       "ODBC", result & 0xffff);
    } else {
        // The diagnostic itself could not be asked for: the last error stays as it was.
        if (failure == Failure::kReported)
            report_event(__LINE__, formatted("DMOErrorHandler(): Error %d", result & 0xffff));
        return;
    }
    if (failure != Failure::kReported) return;
    const LastError& error = last_error();
    report_event(__LINE__, formatted("%s returned error %d: %s", error.source.c_str(), static_cast<int>(error.number),
                                     error.message.c_str()));
}

bool is_msql_identifier(std::string_view name) {
    if (name.empty() || name.size() > kLongestIdentifier) return false;
    const auto plain = [](char c) { return is_letter(c) || c == '_' || c == '@' || c == '#'; };
    if (!plain(name.front())) return false;
    return std::ranges::all_of(name, [&](char c) { return plain(c) || is_digit(c) || c == '$'; });
}

bool refuse_name(std::string_view name) {
    if (is_msql_identifier(name)) return false;
    msqlReportError("'%.*s' is no SQL Server identifier of at most 128 bytes", static_cast<int>(name.size()),
                    name.data());
    return true;
}

bool refuse_password(std::string_view password) {
    if (password.find('"') == std::string_view::npos && password.find('\0') == std::string_view::npos) return false;
    msqlReportError("A password may hold no double quote");
    return true;
}

bool needs_connection() {
    if (server().connected) return true;
    msqlReportError("There is no connection to a server");
    return false;
}

std::string bracketed(std::string_view name) {
    return "[" + std::string(name) + "]";
}

std::string unicode_literal(std::string_view text) {
    std::string literal = "N'";
    for (const char c : text) {
        literal += c;
        if (c == '\'') literal += '\'';
    }
    return literal + "'";
}

namespace {

/// A statement handle of the connection, freed with it.
class Statement {
public:
    Statement() {
        if (SQLAllocHandle(SQL_HANDLE_STMT, server().connection, &handle_) != SQL_SUCCESS) handle_ = nullptr;
    }
    Statement(const Statement&) = delete;
    ~Statement() {
        if (handle_) SQLFreeHandle(SQL_HANDLE_STMT, handle_);
    }
    SQLHSTMT get() const { return handle_; }

private:
    SQLHSTMT handle_ = nullptr;
};

bool succeeded(SQLRETURN result) {
    return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO;
}

std::unique_ptr<Statement> executed(std::string_view sql, Failure failure) {
    if (!needs_connection()) return nullptr;
    auto statement = std::make_unique<Statement>();
    if (!statement->get()) {
        record_odbc_failure(SQL_HANDLE_DBC, server().connection, SQL_ERROR, failure);
        return nullptr;
    }
    const std::string text(sql);
    const SQLRETURN result =
        SQLExecDirect(statement->get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())), SQL_NTS);
    if (succeeded(result) || result == SQL_NO_DATA) return statement;
    record_odbc_failure(SQL_HANDLE_STMT, statement->get(), result, failure);
    return nullptr;
}

}  // namespace

bool run_statement(std::string_view sql, Failure failure) {
    return executed(sql, failure) != nullptr;
}

std::optional<std::vector<Row>> run_query(std::string_view sql, size_t columns, Failure failure) {
    const auto statement = executed(sql, failure);
    if (!statement) return std::nullopt;
    std::vector<Row> rows;
    for (;;) {
        const SQLRETURN fetched = SQLFetch(statement->get());
        if (fetched == SQL_NO_DATA) return rows;
        if (!succeeded(fetched)) {
            record_odbc_failure(SQL_HANDLE_STMT, statement->get(), fetched, failure);
            return std::nullopt;
        }
        Row& row = rows.emplace_back();
        for (size_t column = 1; column <= columns; ++column) {
            char value[kMessageRoom];
            SQLLEN length = 0;
            const SQLRETURN read = SQLGetData(statement->get(), static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, value,
                                              sizeof value, &length);
            if (!succeeded(read)) {
                record_odbc_failure(SQL_HANDLE_STMT, statement->get(), read, failure);
                return std::nullopt;
            }
            // A text comes padded to its column's size, as SQL Server's do.
            row.emplace_back(length == SQL_NULL_DATA ? std::string_view() : trim_right(std::string_view(value)));
        }
    }
}

std::optional<std::string> query_value(std::string_view sql, Failure failure) {
    auto rows = run_query(sql, 1, failure);
    if (!rows || rows->empty()) return std::nullopt;
    return std::move(rows->front().front());
}

bool use_database(std::string_view name, Failure failure) {
    if (server().connected && server().database == name) return true;
    if (!is_msql_identifier(name)) {
        record_failure(failure, formatted("'%.*s' is no SQL Server identifier of at most 128 bytes",
                                          static_cast<int>(name.size()), name.data()));
        return false;
    }
    if (!run_statement("USE " + bracketed(name), failure)) return false;
    server().database = name;
    return true;
}

int msqlGetLastError(std::string& message, std::string& source, std::string& number) {
    const LastError& error = last_error();
    message = error.message;
    source = error.source;
    number = std::to_string(error.number);
    return 0;
}

int msqlComInitialize() {
    last_error() = {};
    return 0;
}

void msqlComUninitialize() {}

}  // namespace tarv::msql_admin
