/*
 * Wraps raw OCI calls so that a test logs on, runs statements and reads results in a few lines. An
 * OciSession allocates its handles and logs on in its constructor, and leaves the outcome in
 * `code` rather than throwing. Each OciStatement borrows the session's service and error handles,
 * so the session has to outlive it. A call usually goes prepare, then bind and define, then
 * execute and fetch, with OCI reading and writing buffers that the statement owns. Results that
 * pass through `check` come back as one number, with the text of a failure in the session's
 * `message`.
 */
#pragma once

#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "driver/oracle/oci/oci.h"
#include "support/postgres/direct_connection.h"

namespace tarv::test {

using namespace oci;

using Value = std::variant<int64_t, double, std::string>;

/// The account of the cases, an administrator, who may make the databases that they name.
constexpr const char* kOwnUser = "own";
// Holds a single quote, which an SQL literal has to double: 'own''s'.
constexpr const char* kOwnPassword = "own's";

// Looks for the role first, so that later sessions find it and do not create it again. The name in
// the query is written out and has to match kOwnUser.
inline void make_own_account() {
    const DirectConnection direct;
    if (direct.number("SELECT count(*) FROM pg_roles WHERE rolname = 'own'") == 0) {
        superuser().make_account(kOwnUser, kOwnPassword, "SUPERUSER");
    }
}
using Row = std::vector<Value>;

/// A logged-on session, and statements run as the driver runs them: binds by name, defines by position.
class OciSession {
public:
    // A user other than kOwnUser gets no password here and is not created. If the attach fails,
    // `code` is the attach's error and no logon is tried; otherwise it is the logon's result.
    explicit OciSession(const std::string& connect = "", const std::string& user = kOwnUser) {
        if (user == kOwnUser) make_own_account();
        OCIEnvNlsCreate(&environment, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 873, OCI_UTF16ID);
        // `check` reads its error number and text through this handle, so it has to exist before
        // the first checked call.
        OCIHandleAlloc(environment, reinterpret_cast<void**>(&error), OCI_HTYPE_ERROR, 0, nullptr);
        OCIHandleAlloc(environment, reinterpret_cast<void**>(&server), OCI_HTYPE_SERVER, 0, nullptr);
        OCIHandleAlloc(environment, reinterpret_cast<void**>(&service), OCI_HTYPE_SVCCTX, 0, nullptr);
        OCIHandleAlloc(environment, reinterpret_cast<void**>(&session), OCI_HTYPE_SESSION, 0, nullptr);
        code = check(OCIServerAttach(server, error, text(connect), static_cast<int32_t>(connect.size()), OCI_DEFAULT));
        if (code != 0) return;
        OCIAttrSet(service, OCI_HTYPE_SVCCTX, server, 0, OCI_ATTR_SERVER, error);
        OCIAttrSet(session, OCI_HTYPE_SESSION, const_cast<char*>(user.data()), user.size(), OCI_ATTR_USERNAME, error);
        if (user == kOwnUser) {
            OCIAttrSet(session, OCI_HTYPE_SESSION, const_cast<char*>(kOwnPassword), std::strlen(kOwnPassword),
                       OCI_ATTR_PASSWORD, error);
        }
        code = check(OCISessionBegin(service, error, session, OCI_CRED_RDBMS, OCI_DEFAULT));
        // Statements execute through the service context, which finds the logged-on user by this
        // attribute.
        OCIAttrSet(service, OCI_HTYPE_SVCCTX, session, 0, OCI_ATTR_SESSION, error);
    }
    // A copy would hold the same raw handles and free them a second time.
    OciSession(const OciSession&) = delete;
    ~OciSession() {
        // The logoff needs the connection, so it comes before the detach. Both results are
        // ignored, as there may have been no logon to end.
        OCISessionEnd(service, error, session, OCI_DEFAULT);
        OCIServerDetach(server, error, OCI_DEFAULT);
        for (auto [handle, type] : {std::pair<void*, uint32_t>{session, OCI_HTYPE_SESSION},
                                    {service, OCI_HTYPE_SVCCTX},
                                    {server, OCI_HTYPE_SERVER},
                                    {error, OCI_HTYPE_ERROR},
                                    {environment, OCI_HTYPE_ENV}}) {
            // The environment goes last, since the other handles were allocated from it.
            OCIHandleFree(handle, type);
        }
    }

    // Points into the string without copying it, so it is valid only while the string lives; the
    // length is passed beside it.
    static const OraText* text(const std::string& text) { return reinterpret_cast<const OraText*>(text.data()); }

    /// 0, 100 for no data, or the Oracle error number; the message goes to `message`.
    int32_t check(int32_t result) {
        // These two leave `message` as it was, so it may still hold the text of an earlier
        // failure.
        if (result == OCI_SUCCESS || result == OCI_NO_DATA) return result;
        char buffer[512];
        int32_t number = 0;
        OCIErrorGet(error, 1, nullptr, &number, reinterpret_cast<OraText*>(buffer), sizeof buffer, OCI_HTYPE_ERROR);
        message = buffer;
        return number;
    }

    int32_t commit() { return check(OCITransCommit(service, error, OCI_DEFAULT)); }
    int32_t rollback() { return check(OCITransRollback(service, error, OCI_DEFAULT)); }

    // The handles are public so that a test can make OCI calls of its own, as log_on does to end
    // one logon and begin another.
    OCIEnv* environment = nullptr;
    OCIError* error = nullptr;
    OCIServer* server = nullptr;
    OCISvcCtx* service = nullptr;
    OCISession* session = nullptr;
    int32_t code = 0;  // of the logon
    std::string message;
};

/// One statement handle, whose binds and defines hold their values here.
class OciStatement {
public:
    explicit OciStatement(OciSession& session) : session_(session) {
        OCIHandleAlloc(session.environment, reinterpret_cast<void**>(&handle), OCI_HTYPE_STMT, 0, nullptr);
    }
    OciStatement(const OciStatement&) = delete;
    ~OciStatement() { OCIHandleFree(handle, OCI_HTYPE_STMT); }

    int32_t prepare(const std::string& sql) {
        return session_.check(
            OCIStmtPrepare(handle, session_.error, OciSession::text(sql), sql.size(), OCI_NTV_SYNTAX, OCI_DEFAULT));
    }

    /// Binds the values of one column for every row: integers, doubles or texts.
    /// Binds `rows` by name; a text as SQLT_CHR unless `type` says otherwise.
    int32_t bind(const std::string& name, const std::vector<Value>& rows, uint16_t type = 0) {
        // The vector may move its columns as it grows, but the heap buffers inside them stay where
        // they are, so the addresses given to OCI for earlier binds remain good.
        Column& column = columns_.emplace_back();
        column.fill(rows, type);
        OCIBind* bind = nullptr;
        return session_.check(OCIBindByName(handle, &bind, session_.error, OciSession::text(name), name.size(),
                                            column.data.data(), column.size, column.type, column.indicators.data(),
                                            column.lengths.data(), nullptr, 0, nullptr, OCI_DEFAULT));
    }

    /// Defines a column of `rows` elements of the type of `form`, and `size` bytes for text.
    int32_t define(uint32_t position, Value form, int32_t size = 64, size_t rows = 1, uint16_t type = 0) {
        // `form` counts only for its type, not its value; `size` is ignored for integers and
        // doubles, which take 8 bytes.
        Column& column = outputs_.emplace_back();
        column.shape(form, size, rows, type);
        OCIDefine* define = nullptr;
        return session_.check(OCIDefineByPos(handle, &define, session_.error, position, column.data.data(), column.size,
                                             column.type, column.indicators.data(), column.lengths.data(),
                                             column.codes.data(), OCI_DEFAULT));
    }

    // A query can run with 0 iterations and leave its rows to `fetch`; a change needs at least 1.
    // `offset` is the first bound row to use: 3 iterations from offset 1 use rows 1 and 2.
    int32_t execute(uint32_t iterations = 0, uint32_t offset = 0) {
        return session_.check(OCIStmtExecute(session_.service, handle, session_.error, iterations, offset, nullptr,
                                             nullptr, OCI_DEFAULT));
    }
    // Each fetch writes from row 0 of the defined arrays again, so `rows` must not exceed what
    // `define` made room for, and outputs have to be read before the next fetch.
    int32_t fetch(uint32_t rows = 1) {
        return session_.check(OCIStmtFetch(handle, session_.error, rows, OCI_FETCH_NEXT, OCI_DEFAULT));
    }

    uint32_t row_count() {
        uint32_t count = 0;
        OCIAttrGet(handle, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, session_.error);
        return count;
    }

    /// The value of a defined column in a row of the last fetch; nothing for NULL.
    std::optional<Value> output(size_t column, size_t row = 0) const { return outputs_.at(column).value(row); }
    // `column` counts the calls of `define` from 0, not the select-list position; an index out of
    // range throws.
    uint16_t code(size_t column, size_t row = 0) const { return outputs_.at(column).codes.at(row); }

    OCIStmt* handle = nullptr;

private:
    // Parallel arrays with one element per row, laid out as OCI's array interface takes them: row
    // r's bytes start at r * size.
    struct Column {
        uint16_t type = 0;
        int32_t size = 0;
        std::vector<char> data;
        std::vector<int16_t> indicators;
        std::vector<uint16_t> lengths, codes;

        // Needs at least one row, and the first row's type stands for them all. The indicators
        // stay 0, so no bound value is NULL.
        void fill(const std::vector<Value>& rows, uint16_t external_type) {
            shape(rows.front(), 0, rows.size(), external_type);
            // All elements are as wide as the widest: "a" and "abc" give size 3 and 6 bytes, with
            // the texts at 0 and 3 and lengths 1 and 3.
            for (const Value& value : rows) size = std::max<int32_t>(size, width(value));
            data.assign(size * rows.size(), '\0');
            for (size_t row = 0; row < rows.size(); ++row) {
                char* element = data.data() + row * size;
                if (auto* number = std::get_if<int64_t>(&rows[row])) std::memcpy(element, number, 8);
                if (auto* number = std::get_if<double>(&rows[row])) std::memcpy(element, number, 8);
                if (auto* text = std::get_if<std::string>(&rows[row])) {
                    std::memcpy(element, text->data(), text->size());
                    lengths[row] = text->size();
                } else {
                    lengths[row] = 8;
                }
            }
        }
        static int32_t width(const Value& value) {
            auto* text = std::get_if<std::string>(&value);
            // At least 1, so that a column of nothing but empty texts still has elements with a
            // size.
            return text ? std::max<int32_t>(text->size(), 1) : 8;
        }
        void shape(const Value& form, int32_t text_size, size_t rows, uint16_t external_type) {
            // An explicit type wins; 0 means to choose by what `form` holds.
            type = external_type                           ? external_type
                   : std::holds_alternative<int64_t>(form) ? SQLT_INT
                   : std::holds_alternative<double>(form)  ? SQLT_FLT
                                                           : SQLT_CHR;
            size = type == SQLT_INT || type == SQLT_FLT ? 8 : text_size;
            data.assign(size * rows, '\0');
            indicators.assign(rows, 0);
            lengths.assign(rows, 0);
            codes.assign(rows, 0);
        }
        std::optional<Value> value(size_t row) const {
            // OCI marks a NULL with the indicator -1, and the element's bytes then mean nothing.
            if (indicators.at(row) == -1) return std::nullopt;
            const char* element = data.data() + row * size;
            if (type == SQLT_INT) return Value(load<int64_t>(element));
            if (type == SQLT_FLT) return Value(load<double>(element));
            // This type ends at its NUL; the texts below have none and take their length from the
            // fetch.
            if (type == SQLT_STR) return Value(std::string(element));
            return Value(std::string(element, lengths.at(row)));
        }
        template <class T>
        static T load(const char* bytes) {
            T value;
            // Copying avoids reading a char buffer through a pointer to another type.
            std::memcpy(&value, bytes, sizeof value);
            return value;
        }
    };

    OciSession& session_;
    // Bound values are read at execute and defined ones written at fetch, so both stay here until
    // the statement ends.
    std::vector<Column> columns_, outputs_;
};

}  // namespace tarv::test
