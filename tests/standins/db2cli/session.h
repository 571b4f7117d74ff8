#pragma once

#include <string>
#include <variant>
#include <vector>

#include "driver/db2/cli/cli.h"

namespace tarv::test {

using namespace cli;

using Value = std::variant<int32_t, std::string, std::u16string>;
using Values = std::vector<Value>;

/// A statement handle that binds its parameters and one result column as the driver would.
class CliStatement {
public:
    explicit CliStatement(SQLHANDLE connection) { SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle); }
    CliStatement(const CliStatement&) = delete;
    ~CliStatement() { SQLFreeHandle(SQL_HANDLE_STMT, handle); }

    /// 0, 100 for no data, or the sqlcode.
    int32_t code(SQLRETURN returned) const {
        SQLINTEGER sqlcode = returned;
        char state[6], message[SQL_MAX_MESSAGE_LENGTH + 1];
        if (returned == SQL_ERROR)
            SQLGetDiagRec(SQL_HANDLE_STMT, handle, 1, state, &sqlcode, message, sizeof message, nullptr);
        return sqlcode;
    }

    int32_t execute(const std::string& sql, Values values = {}) {
        std::vector<SQLINTEGER> lengths(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            const auto [type, data, size] = buffer_of(values[i]);
            lengths[i] = size;
            SQLBindParameter(handle, i + 1, SQL_PARAM_INPUT, type, 0, 0, 0, data, size, &lengths[i]);
        }
        return code(SQLExecDirect(handle, sql.c_str(), SQL_NTS));
    }

    /// Fetches the first column of the next row into `value`, whose type and size say how.
    int32_t fetch(Value& value) {
        const auto [type, data, size] = buffer_of(value);
        SQLINTEGER length;
        SQLBindCol(handle, 1, type, data, size, &length);
        return code(SQLFetchScroll(handle, SQL_FETCH_NEXT, 0));
    }

    Values fetch_all(Value form = 0) {
        Values column;
        while (fetch(form) == 0) column.push_back(form);
        return column;
    }

    SQLHANDLE handle = nullptr;

private:
    static std::tuple<SQLSMALLINT, void*, SQLINTEGER> buffer_of(Value& value) {
        if (auto* text = std::get_if<std::string>(&value)) return {SQL_C_CHAR, text->data(), text->size()};
        if (auto* text = std::get_if<std::u16string>(&value)) return {SQL_C_WCHAR, text->data(), 2 * text->size()};
        return {SQL_C_LONG, &std::get<int32_t>(value), 4};
    }
};

class CliSession {
public:
    /// By default the environment's own account, on its database.
    explicit CliSession(const std::string& database = "own", const std::string& user = "tarv",
                        const std::string& password = "") {
        SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &environment_);
        SQLAllocHandle(SQL_HANDLE_DBC, environment_, &handle);
        const SQLRETURN returned =
            SQLConnect(handle, database.c_str(), SQL_NTS, user.c_str(), SQL_NTS, password.c_str(), SQL_NTS);
        if (returned == SQL_SUCCESS) return;
        char state[6], message[SQL_MAX_MESSAGE_LENGTH + 1];
        SQLGetDiagRec(SQL_HANDLE_DBC, handle, 1, state, &sqlcode, message, sizeof message, nullptr);
        refusal = message;
    }
    CliSession(const CliSession&) = delete;
    ~CliSession() {
        SQLDisconnect(handle);
        SQLFreeHandle(SQL_HANDLE_DBC, handle);
        SQLFreeHandle(SQL_HANDLE_ENV, environment_);
    }

    int32_t execute(const std::string& sql, Values values = {}) {
        return CliStatement(handle).execute(sql, std::move(values));
    }

    /// The first column of the result, or the sqlcode alone.
    Values query(const std::string& sql, Values values = {}, Value form = 0) {
        CliStatement statement(handle);
        const int32_t code = statement.execute(sql, std::move(values));
        return code == 0 ? statement.fetch_all(form) : Values{code};
    }

    bool commit() { return SQLEndTran(SQL_HANDLE_DBC, handle, SQL_COMMIT) == SQL_SUCCESS; }
    bool rollback() { return SQLEndTran(SQL_HANDLE_DBC, handle, SQL_ROLLBACK) == SQL_SUCCESS; }

    SQLHANDLE handle = nullptr;
    SQLINTEGER sqlcode = 0;  // of a logon that failed
    std::string refusal;

private:
    SQLHANDLE environment_ = nullptr;
};

}  // namespace tarv::test
