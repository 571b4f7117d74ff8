// The exported functions: each finds its handle, forgets that handle's diagnostics, and passes the call on.
#include <algorithm>

#include "platform/process.h"
#include "standins/db2cli/handles.h"
#include "standins/postgres/tokens.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::cli {

using namespace db2cli;

namespace {

/// A test may name another in TARV_DB2_SIGNATURE, which the administrative interface gives at attach too.
constexpr std::string_view kServerSignature = "SQL09070";
constexpr int32_t kUtf8CodePage = 1208;

// The connection that sqlustat_api works on, one for the whole process. SQLSetConnection chooses
// it and SQLFreeHandle clears it with its handle. SQLDisconnect leaves it set, which is why
// sqlustat_api also asks whether the session is open.
Connection* administered;

/// UTF-8, the encoding of the database; a test may name another in TARV_DB2_CODE_PAGE.
int32_t database_code_page() {
    // An unset variable is read as empty text, so that it and a text that is no number both end at
    // 1208.
    const char* const given = platform::get_variable("TARV_DB2_CODE_PAGE");
    return parse_integer<int32_t>(given ? given : "").value_or(kUtf8CodePage);
}

// Runs `work` on the object behind a handle. `Kind` is taken on the caller's word: the handle must
// have been allocated as that kind.
template <class Kind, class Work>
SQLRETURN on(SQLHANDLE handle, Work work) {
    if (!handle) return SQL_INVALID_HANDLE;
    // SQLAllocHandle stored a Handle*, so the untyped pointer must become that again before it is
    // cast down to Kind.
    Kind& object = static_cast<Kind&>(*static_cast<Handle*>(handle));
    // Records thus describe the latest call alone. SQLGetDiagRec does not come through here, or it
    // would erase what it is asked for.
    object.diagnostics.clear();
    return work(object);
}

// For calls that need an open session; without one the refusal is recorded on the connection
// itself.
template <class Work>
SQLRETURN on_connected(SQLHANDLE handle, Work work) {
    return on<Connection>(handle, [&](Connection& connection) -> SQLRETURN {
        return connection.database.is_open() ? work(connection)
                                             : connection.refuse(postgres::kConnectionLost, "not connected");
    });
}

// Looks the number up among the connection's locators, so a locator made by one statement serves
// another of the same connection. A number from before the last SQLEndTran is refused, since that
// call empties the table.
template <class Work>
SQLRETURN on_locator(SQLHANDLE handle, SQLINTEGER locator, SQLINTEGER* indicator, Work work) {
    return on<Statement>(handle, [&](Statement& statement) -> SQLRETURN {
        const auto& locators = statement.connection().locators;
        const auto found = locators.find(locator);
        if (indicator) *indicator = 0;
        return found == locators.end() ? statement.refuse(kBadLocator, "no such locator")
                                       : work(statement, found->second);
    });
}

// A negative length, such as SQL_NTS, means text that ends at its zero byte. A null pointer gives
// empty text whatever the length says.
std::string text_of(const char* text, SQLINTEGER length) {
    if (!text) return {};
    return length < 0 ? std::string(text) : std::string(text, length);
}

// Stores nothing: an attribute accepted through here leaves the handle as it was.
SQLRETURN accept_if(Handle& handle, bool known) {
    return known ? SQL_SUCCESS : handle.refuse(kNotSupported, "the attribute or its value is not supported");
}

}  // namespace

SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE parent, SQLHANDLE* handle) {
    // The parameter's type turns each new object into a Handle* before it is stored untyped, which
    // is what the casts in `on` and SQLFreeHandle rely on.
    const auto give = [&](Handle* made) {
        *handle = made;
        return SQL_SUCCESS;
    };
    *handle = nullptr;
    switch (type) {
        case SQL_HANDLE_ENV: return give(new Environment);
        // The environment is checked for null and loses its old diagnostics, but the connection
        // keeps no tie to it.
        case SQL_HANDLE_DBC: return on<Environment>(parent, [&](Environment&) { return give(new Connection); });
        case SQL_HANDLE_STMT:
            // The connection owns the statement, and the handle is the address of the list's
            // element, so the container must not move its elements when others come or go.
            return on_connected(parent, [&](Connection& owner) { return give(&owner.statements.emplace_back(owner)); });
        default: return SQL_ERROR;
    }
}

// Does not go through `on`, as no object is left afterwards to hold diagnostics. The type must be
// the one the handle was allocated with, since it picks the destructor.
SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    if (!handle) return SQL_INVALID_HANDLE;
    auto* freed = static_cast<Handle*>(handle);
    if (freed == administered) administered = nullptr;
    switch (type) {
        case SQL_HANDLE_ENV: delete static_cast<Environment*>(freed); break;
        case SQL_HANDLE_DBC: delete static_cast<Connection*>(freed); break;
        case SQL_HANDLE_STMT:
            // A statement is an element of its connection's list, found by its address; removing
            // it there destroys it.
            static_cast<Statement*>(freed)->connection().statements.remove_if(
                [&](const Statement& s) { return &s == freed; });
            break;
        default: return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

// Records count from 1, and a number past the last gives SQL_NO_DATA, which ends a caller's loop.
// `sqlstate` needs room for six bytes, five characters and the terminator.
SQLRETURN SQLGetDiagRec(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT record, char* sqlstate, SQLINTEGER* sqlcode,
                        char* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
    if (!handle) return SQL_INVALID_HANDLE;
    const auto& diagnostics = static_cast<Handle*>(handle)->diagnostics;
    if (record < 1 || capacity < 1) return SQL_ERROR;
    if (record > std::ssize(diagnostics)) return SQL_NO_DATA;

    const Diagnostic& diagnostic = diagnostics[record - 1];
    const std::string_view text = std::string_view(diagnostic.message).substr(0, SQL_MAX_MESSAGE_LENGTH);
    copy_terminated({sqlstate, 6}, diagnostic.sqlstate);
    *sqlcode = diagnostic.sqlcode;
    // The length is that of the text before the buffer cuts it: 300 bytes of message into a buffer
    // of 100 tell 300 and return SQL_SUCCESS_WITH_INFO, so the caller can see what is lacking.
    if (length) *length = static_cast<SQLSMALLINT>(text.size());
    return copy_terminated({message, static_cast<size_t>(capacity)}, text) ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

SQLRETURN SQLSetEnvAttr(SQLHANDLE environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
    // Accepted before the handle is looked at, so a null environment will do for this attribute.
    if (attribute == SQL_ATTR_PROCESSCTL) return SQL_SUCCESS;
    // Output without terminators is the one setting accepted, and SQLGetConnectAttr writes its
    // text accordingly.
    return on<Environment>(environment,
                           [&](Handle& self) { return accept_if(self, attribute == SQL_ATTR_OUTPUT_NTS && !value); });
}

SQLRETURN SQLConnect(SQLHANDLE connection, const char* database, SQLSMALLINT database_length, const char* user,
                     SQLSMALLINT user_length, const char* password, SQLSMALLINT password_length) {
    return on<Connection>(connection, [&](Connection& self) {
        if (self.database.is_open()) return self.refuse(kOutOfSequence, "already connected");
        const std::string name = text_of(database, database_length);
        const auto login = login_for(name, text_of(user, user_length), text_of(password, password_length));
        if (!login) return self.refuse(postgres::kCannotConnect, "the database's name is no plain word");
        // Kept for the statements that change_authorities and change_catalog can complete only
        // with the schema.
        self.schema = schema_of(name).value_or("");
        return self.report(self.database.open(*login));
    });
}

SQLRETURN SQLDisconnect(SQLHANDLE connection) {
    return on_connected(connection, [](Connection& self) {
        // The statements go before the session that their cursors were opened on. Their handles
        // end here too and must not be used or freed afterwards.
        self.statements.clear();
        self.locators.clear();
        // Appends still held belong to a transaction that was not committed, so they are dropped
        // unsent.
        self.held_appends.forget();
        self.database = {};
        return SQL_SUCCESS;
    });
}

SQLRETURN SQLSetConnectAttr(SQLHANDLE connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
    return on<Connection>(connection, [&](Handle& self) {
        // Autocommit can be set only to off, whose value is zero, because transactions end through
        // SQLEndTran. The isolation level and the explain setting are accepted with whatever value
        // they bring.
        return accept_if(self, (attribute == SQL_ATTR_AUTOCOMMIT && !value) || attribute == SQL_ATTR_TXN_ISOLATION ||
                                   attribute == SQL_ATTR_DB2EXPLAIN);
    });
}

SQLRETURN SQLGetConnectAttr(SQLHANDLE connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                            SQLINTEGER* length) {
    return on_connected(connection, [&](Handle& self) {
        // A negative capacity must be refused here, since `copy` below would take it for a huge
        // unsigned count.
        if (attribute != SQL_ATTR_DB2_SQLERRP || capacity < 0) return accept_if(self, false);
        const char* given = platform::get_variable("TARV_DB2_SIGNATURE");
        // An empty variable counts as unset. The copy has no terminator and stops at the capacity:
        // with room for 5 bytes, SQL09070 arrives as SQL09 and the length is 5.
        const std::string_view signature = given && *given ? given : kServerSignature;
        *length = static_cast<SQLINTEGER>(signature.copy(static_cast<char*>(value), capacity));
        return SQL_SUCCESS;
    });
}

SQLRETURN SQLGetInfo(SQLHANDLE connection, SQLUSMALLINT kind, SQLPOINTER value, SQLSMALLINT, SQLSMALLINT* length) {
    return on_connected(connection, [&](Handle& self) {
        if (kind != SQL_DATABASE_CODEPAGE) return accept_if(self, false);
        const int32_t code_page = database_code_page();
        // Writes four bytes in the machine's own order, so `value` must have room for them.
        store_native(value, code_page);
        if (length) *length = sizeof code_page;
        return SQL_SUCCESS;
    });
}

SQLRETURN SQLEndTran(SQLSMALLINT type, SQLHANDLE connection, SQLSMALLINT completion) {
    if (type != SQL_HANDLE_DBC) return SQL_INVALID_HANDLE;
    return on_connected(connection, [&](Connection& self) {
        // Locators last no longer than their transaction, whether it is committed or rolled back.
        self.locators.clear();
        note_change();
        // Held appends were already reported to the caller as done, so a commit must bring them to
        // the server first. A rollback drops them unsent.
        const postgres::Outcome unstored =
            completion == SQL_COMMIT ? self.held_appends.before_commit(self.database) : std::nullopt;
        self.held_appends.forget();
        if (unstored) {
            // Without an append that was reported as done the transaction is incomplete, so none
            // of it is kept. The caller gets the append's failure, not the rollback's outcome.
            self.database.rollback();
            return self.report(unstored);
        }
        // Any completion other than SQL_COMMIT rolls back.
        return self.report(completion == SQL_COMMIT ? self.database.commit() : self.database.rollback());
    });
}

SQLRETURN SQLSetStmtAttr(SQLHANDLE statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
    return on<Statement>(statement, [&](Statement& self) { return self.set_attribute(attribute, value); });
}

SQLRETURN SQLPrepare(SQLHANDLE statement, const char* text, SQLINTEGER length) {
    return on<Statement>(statement, [&](Statement& self) { return self.prepare(text_of(text, length)); });
}

SQLRETURN SQLExecute(SQLHANDLE statement) {
    return on<Statement>(statement, [](Statement& self) { return self.execute(); });
}

SQLRETURN SQLExecDirect(SQLHANDLE statement, const char* text, SQLINTEGER length) {
    // A failed preparation returns at once: SQLExecute would clear the diagnostics that explain
    // it.
    const SQLRETURN prepared = SQLPrepare(statement, text, length);
    return prepared == SQL_SUCCESS ? SQLExecute(statement) : prepared;
}

SQLRETURN SQLRowCount(SQLHANDLE statement, SQLINTEGER* count) {
    // The caller's count has 32 bits, so a larger one is told as 2147483647 and does not wrap to a
    // negative number.
    return on<Statement>(statement, [&](Statement& self) {
        *count = static_cast<SQLINTEGER>(std::min<int64_t>(self.changed_rows(), INT32_MAX));
        return SQL_SUCCESS;
    });
}

SQLRETURN SQLFetchScroll(SQLHANDLE statement, SQLSMALLINT orientation, SQLINTEGER) {
    return on<Statement>(statement, [&](Statement& self) {
        return orientation == SQL_FETCH_NEXT ? self.fetch() : accept_if(self, false);
    });
}

SQLRETURN SQLFreeStmt(SQLHANDLE statement, SQLUSMALLINT option) {
    return on<Statement>(statement, [&](Statement& self) { return self.release(option); });
}

SQLRETURN SQLBindParameter(SQLHANDLE statement, SQLUSMALLINT number, SQLSMALLINT direction, SQLSMALLINT c_type,
                           SQLSMALLINT, SQLUINTEGER, SQLSMALLINT, SQLPOINTER data, SQLINTEGER capacity,
                           SQLINTEGER* indicator) {
    // Keeps the addresses and does not read the data yet: Statement::execute does, so buffer and
    // indicator must still be there then.
    return on<Statement>(statement, [&](Statement& self) {
        if (direction != SQL_PARAM_INPUT) return accept_if(self, false);
        return self.bind_parameter(number,
                                   {c_type, static_cast<char*>(data), capacity, call_level::Indicators(indicator)});
    });
}

SQLRETURN SQLSetParam(SQLHANDLE statement, SQLUSMALLINT number, SQLSMALLINT c_type, SQLSMALLINT sql_type,
                      SQLUINTEGER column_size, SQLSMALLINT decimals, SQLPOINTER data, SQLINTEGER* indicator) {
    // This older call has no buffer size of its own, so the column size stands in as the capacity.
    return SQLBindParameter(statement, number, SQL_PARAM_INPUT, c_type, sql_type, column_size, decimals, data,
                            static_cast<SQLINTEGER>(column_size), indicator);
}

SQLRETURN SQLBindCol(SQLHANDLE statement, SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER data, SQLINTEGER capacity,
                     SQLINTEGER* indicator) {
    return on<Statement>(statement, [&](Statement& self) {
        return self.bind_column(number,
                                {c_type, static_cast<char*>(data), capacity, call_level::Indicators(indicator)});
    });
}

// After SQL_NEED_DATA from SQLExecute, each call hands out the token of the next parameter that
// comes later, and SQLPutData then adds its pieces. The call that finds none left runs the
// statement and returns its result.
SQLRETURN SQLParamData(SQLHANDLE statement, SQLPOINTER* token) {
    return on<Statement>(statement, [&](Statement& self) { return self.next_late_parameter(token); });
}

SQLRETURN SQLPutData(SQLHANDLE statement, const void* data, SQLINTEGER length) {
    return on<Statement>(
        statement, [&](Statement& self) { return self.put_data(text_of(static_cast<const char*>(data), length)); });
}

SQLRETURN SQLGetLength(SQLHANDLE statement, SQLSMALLINT, SQLINTEGER locator, SQLINTEGER* length,
                       SQLINTEGER* indicator) {
    return on_locator(statement, locator, indicator, [&](Statement& self, const Locator& blob) {
        int64_t size = std::ssize(blob.value);
        if (blob.at_server) {
            Connection& connection = self.connection();
            // The value at the server may still lack pieces held on this connection, so they are
            // sent before its length is read.
            postgres::Outcome failed = connection.held_appends.send(connection.database);
            if (!failed) failed = blob.at_server->read_length(connection.database, size);
            if (failed) return self.report(failed);
        }
        *length = static_cast<SQLINTEGER>(size);
        return SQL_SUCCESS;
    });
}

SQLRETURN SQLGetSubString(SQLHANDLE statement, SQLSMALLINT, SQLINTEGER locator, SQLUINTEGER position, SQLUINTEGER count,
                          SQLSMALLINT, SQLPOINTER data, SQLINTEGER capacity, SQLINTEGER* length,
                          SQLINTEGER* indicator) {
    return on_locator(statement, locator, indicator, [&](Statement& self, const Locator& blob) {
        // Positions count from 1. Of a 6-byte value, position 3 with count 4 ends at 2 + 4 = 6 and
        // is allowed, while count 5 is refused. The size of a value at the server is not known
        // here, so that test is left out for it.
        const bool outside = position < 1 || (!blob.at_server && size_t{position} - 1 + count > blob.value.size());
        // Compared in 64 bits, so that a negative capacity refuses even a count of 0.
        if (outside || int64_t{count} > capacity) {
            return self.refuse(kBadSubstring, "the range lies outside the BLOB or does not fit the buffer");
        }
        if (blob.at_server) {
            // Only the piece travels: the value may be far larger than what is read of it.
            Connection& connection = self.connection();
            // As in SQLGetLength, held pieces must arrive before the value is read.
            postgres::Outcome failed = connection.held_appends.send(connection.database);
            if (!failed)
                failed = blob.at_server->read_piece(connection.database, position, count, static_cast<char*>(data));
            if (failed) return self.report(failed);
            *length = static_cast<SQLINTEGER>(count);
            return SQL_SUCCESS;
        }
        *length = static_cast<SQLINTEGER>(blob.value.copy(static_cast<char*>(data), count, position - 1));
        return SQL_SUCCESS;
    });
}

SQLRETURN SQLSetConnection(SQLHANDLE connection) {
    return on_connected(connection, [](Connection& self) {
        administered = &self;
        return SQL_SUCCESS;
    });
}

int sqlustat_api(const char* table, uint16_t, char**, unsigned char, unsigned char, sqlca* outcome) {
    // The name is joined into the text of a statement, so it must be exactly three tokens with a
    // dot in the middle; anything longer is refused.
    const auto name = postgres::tokenize(table);
    postgres::Outcome failed;
    if (!administered || !administered->database.is_open()) {
        failed = {postgres::kConnectionLost, "not connected"};
    } else if (!name || name->size() != 3 || !begins_with(*name, "_ . _")) {
        failed = {postgres::kSyntaxError, "not the name of a table"};
    } else {
        failed =
            administered->database.run(postgres::Effect::kChanges, {"ANALYZE " + to_text(*name), {}, false}).failure;
    }
    *outcome = {};
    if (failed) {
        const Diagnostic diagnostic = diagnostic_for(*failed);
        // The function returns 0 even on failure, so the caller has to look at the outcome's code.
        // Message and state are copied without a terminator, and a message that is too long is
        // cut; sqlerrml tells how much is there.
        outcome->sqlcode = diagnostic.sqlcode;
        outcome->sqlerrml = static_cast<int16_t>(diagnostic.message.copy(outcome->sqlerrmc, sizeof outcome->sqlerrmc));
        diagnostic.sqlstate.copy(outcome->sqlstate, sizeof outcome->sqlstate);
    }
    return 0;
}

int sqlaintp_api(char* text, int16_t capacity, int16_t, const char*, sqlca* outcome) {
    // The stored message has no terminator, so its length bounds it. An outcome without failure
    // has length 0 and yields empty text and 0; a buffer that is too small yields -1.
    const std::string_view message =
        std::string_view(outcome->sqlerrmc, sizeof outcome->sqlerrmc).substr(0, outcome->sqlerrml);
    return capacity > 0 && copy_terminated({text, static_cast<size_t>(capacity)}, message)
               ? static_cast<int>(message.size())
               : -1;
}

}  // namespace tarv::cli
