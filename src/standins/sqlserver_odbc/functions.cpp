// The functions that the driver manager calls. Each finds its handle, forgets that handle's diagnostics, and passes
// the call on; none calls another, which the manager's function of that name could stand in for. The narrow ones take
// text as bytes read as Latin-1, the wide ones as UTF-16 in the machine's order.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstring>

#include "standins/call_level/buffers.h"
#include "standins/sqlserver_odbc/handles.h"
#include "util/strings.h"

namespace tarv::sqlserver_odbc {
namespace {

constexpr std::string_view kDriverVersion = "01.00.0000", kOdbcVersion = "03.00";
constexpr SQLSMALLINT kStateLength = 5;

// The gate of the calls that do work on a handle. The pointer is read as a Handle first, so Handle
// has to lie at the very start of each kind of object; only the check of handle_type makes the
// cast to Kind valid. An invalid handle is turned away before its diagnostics are touched. After
// `work` nothing of the handle is read, which lets SQLFreeHandle delete it in there.
template <class Kind, class Work>
SQLRETURN on(SQLHANDLE handle, SQLSMALLINT type, Work work) {
    auto* found = static_cast<Handle*>(handle);
    if (!found || found->magic != kLiveHandle || found->handle_type != type) return SQL_INVALID_HANDLE;
    found->diagnostics.clear();
    return work(static_cast<Kind&>(*found));
}

template <class Work>
SQLRETURN on_environment(SQLHANDLE handle, Work work) {
    return on<Environment>(handle, SQL_HANDLE_ENV, work);
}

template <class Work>
SQLRETURN on_connection(SQLHANDLE handle, Work work) {
    return on<Connection>(handle, SQL_HANDLE_DBC, work);
}

// For calls that need a live session. The refusal is recorded on the connection, so its caller can
// read 08003 from that handle.
template <class Work>
SQLRETURN on_open_connection(SQLHANDLE handle, Work work) {
    return on_connection(handle, [&](Connection& self) -> SQLRETURN {
        return self.is_open() ? work(self) : self.refuse(kNotConnected, "the connection is not open");
    });
}

template <class Work>
SQLRETURN on_statement(SQLHANDLE handle, Work work) {
    return on<Statement>(handle, SQL_HANDLE_STMT, work);
}

// The length in units, not bytes. A negative length, SQL_NTS among them, means that the text ends
// in a NUL, which is then searched for. The text must not be null; narrow_text and wide_text see
// to that first.
size_t length_of(const void* text, SQLINTEGER length, size_t unit) {
    if (length >= 0) return static_cast<size_t>(length);
    if (unit == 1) return std::strlen(static_cast<const char*>(text));
    const auto* units = static_cast<const SQLWCHAR*>(text);
    size_t count = 0;
    while (units[count] != 0) ++count;
    return count;
}

/// Narrow text in; `length` counts bytes.
std::string narrow_text(const void* text, SQLINTEGER length) {
    if (!text) return {};
    return call_level::narrow_to_utf8({static_cast<const char*>(text), length_of(text, length, 1)});
}

/// Wide text in; `length` counts characters. Nothing for a lone surrogate.
std::optional<std::string> wide_text(const void* text, SQLINTEGER length) {
    // A null text is an empty one, which differs from nothing: callers take nothing for a lone
    // surrogate and refuse the call.
    if (!text) return std::string();
    return call_level::utf16_to_utf8({static_cast<const char16_t*>(text), length_of(text, length, sizeof(SQLWCHAR))});
}

// Recorded on the handle that the call came in on. Only the wide functions get here, as
// narrow_text always gives a text.
SQLRETURN refuse_surrogate(Handle& handle) {
    return handle.refuse("22018", "the text holds a surrogate without its partner");
}

/// Copies the text with its NUL into `capacity` bytes (narrow) or units (wide); false when it had to be cut. The
/// length is that of the whole text, in the same measure.
template <class Unit>
bool copy_out(std::string_view utf8, void* buffer, SQLLEN capacity, SQLLEN* length) {
    // The text is converted whole before it is cut, so that the length can be given in units of
    // the target and not in bytes of UTF-8.
    std::basic_string<Unit> text;
    if constexpr (sizeof(Unit) == 1) {
        const std::string narrow = call_level::utf8_to_narrow(utf8);
        text.assign(narrow.begin(), narrow.end());
    } else {
        const std::u16string wide = call_level::utf8_to_utf16(utf8);
        text.assign(wide.begin(), wide.end());
    }
    if (length) *length = static_cast<SQLLEN>(text.size());
    // With no room even for the NUL nothing is written. It counts as a cut, save for an empty text
    // without a buffer; `length` is already set, so a caller can ask for the size first and fetch
    // the text later.
    if (!buffer || capacity <= 0) return text.empty() && buffer == nullptr;
    // One unit is kept for the NUL. With a capacity of 4, "SQL Server" becomes "SQL" and a NUL,
    // the length is 10 and the result false.
    const size_t room = static_cast<size_t>(capacity) - 1;
    const size_t copied = std::min(room, text.size());
    std::memcpy(buffer, text.data(), copied * sizeof(Unit));
    static_cast<Unit*>(buffer)[copied] = 0;
    return copied == text.size();
}

// For functions that may add diagnostics to their handle: a cut is recorded as the warning 01004.
// The functions that read diagnostics use copy_out directly, since a warning there would lengthen
// the list being read.
template <class Unit, class Length>
SQLRETURN give_text(Handle& handle, std::string_view utf8, void* buffer, SQLLEN capacity, Length* length) {
    SQLLEN whole = 0;
    const bool fits = copy_out<Unit>(utf8, buffer, capacity, &whole);
    if (length) *length = static_cast<Length>(whole);
    return fits ? SQL_SUCCESS : handle.warn(kTruncatedText, "the text was cut to fit its buffer");
}

// Does not go through `on`, which would clear the very records asked for. The handle's type is not
// compared either; the mark of a live handle is enough, as only the common part, Handle, is read.
// Records count from 1, and the first number past the end gives SQL_NO_DATA, which ends a caller's
// loop.
template <class Unit>
SQLRETURN diagnostic_record(SQLHANDLE handle, SQLSMALLINT record, void* sqlstate, SQLINTEGER* native, void* message,
                            SQLSMALLINT capacity, SQLSMALLINT* length) {
    auto* found = static_cast<Handle*>(handle);
    if (!found || found->magic != kLiveHandle) return SQL_INVALID_HANDLE;
    if (record < 1 || capacity < 0) return SQL_ERROR;
    if (record > std::ssize(found->diagnostics)) return SQL_NO_DATA;
    const Diagnostic& diagnostic = found->diagnostics[record - 1];
    // The caller's buffer for the state is taken to hold 6 units, five characters and the NUL, as
    // ODBC gives no capacity for it. The state is cut to five first, so a longer one could not be
    // reported as truncated here.
    if (sqlstate) copy_out<Unit>(std::string_view(diagnostic.sqlstate).substr(0, kStateLength), sqlstate, 6, nullptr);
    if (native) *native = diagnostic.native;
    SQLLEN whole = 0;
    const bool fits = copy_out<Unit>(diagnostic.message, message, capacity, &whole);
    // The caller's length has 16 bits. A message of 40000 units is reported as 32767, where a
    // plain cast would give a negative number.
    if (length) *length = static_cast<SQLSMALLINT>(std::min<SQLLEN>(whole, SHRT_MAX));
    return fits ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

/// SQLGetDiagField: the header's number of records and return code, and each record's fields.
template <class Unit>
SQLRETURN diagnostic_field(SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                           SQLSMALLINT capacity, SQLSMALLINT* length) {
    auto* found = static_cast<Handle*>(handle);
    if (!found || found->magic != kLiveHandle) return SQL_INVALID_HANDLE;
    // Writes as many bytes as the type of `number` has, so the casts at the calls below decide how
    // much of the caller's memory is filled: a SQLRETURN takes two bytes, a SQLINTEGER four. The
    // copy by memcpy asks no alignment of the buffer.
    const auto give_number = [&](auto number) {
        if (value) std::memcpy(value, &number, sizeof number);
        if (length) *length = sizeof number;
        return SQL_SUCCESS;
    };
    // The fields of the header are answered before `record` is looked at, since they belong to no
    // record and callers pass 0 for it.
    if (field == SQL_DIAG_NUMBER) return give_number(static_cast<SQLINTEGER>(found->diagnostics.size()));
    if (field == SQL_DIAG_RETURNCODE) {
        return give_number(static_cast<SQLRETURN>(found->diagnostics.empty() ? SQL_SUCCESS : SQL_ERROR));
    }
    if (record < 1) return SQL_ERROR;
    if (record > std::ssize(found->diagnostics)) return SQL_NO_DATA;
    const Diagnostic& diagnostic = found->diagnostics[record - 1];
    const auto give_text = [&](std::string_view text) {
        SQLLEN units = 0;
        // Capacity and length are in bytes here, unlike those of SQLGetDiagRec, which count
        // characters. For wide text 20 bytes are room for 10 units, NUL included, and a text of 5
        // units reports a length of 10.
        const bool fits = copy_out<Unit>(text, value, capacity / static_cast<SQLSMALLINT>(sizeof(Unit)), &units);
        if (length) *length = static_cast<SQLSMALLINT>(units * static_cast<SQLLEN>(sizeof(Unit)));
        return fits ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
    };
    switch (field) {
        case SQL_DIAG_SQLSTATE: return give_text(diagnostic.sqlstate);
        case SQL_DIAG_NATIVE: return give_number(static_cast<SQLINTEGER>(diagnostic.native));
        case SQL_DIAG_MESSAGE_TEXT: return give_text(diagnostic.message);
        // The beginning of the state decides, and both origins get the same answer: "42S02" is
        // ODBC's, "42000" is the ISO standard's.
        case SQL_DIAG_CLASS_ORIGIN:
        case SQL_DIAG_SUBCLASS_ORIGIN:
            return give_text(diagnostic.sqlstate.starts_with("IM") || diagnostic.sqlstate.starts_with("HY") ||
                                     diagnostic.sqlstate.starts_with("01") || diagnostic.sqlstate.starts_with("07") ||
                                     diagnostic.sqlstate.starts_with("08S") || diagnostic.sqlstate.starts_with("42S")
                                 ? "ODBC 3.0"
                                 : "ISO 9075");
        case SQL_DIAG_CONNECTION_NAME:
        case SQL_DIAG_SERVER_NAME: return give_text("");
        case SQL_DIAG_ROW_NUMBER: return give_number(static_cast<SQLLEN>(SQL_NO_ROW_NUMBER));
        case SQL_DIAG_COLUMN_NUMBER: return give_number(static_cast<SQLINTEGER>(SQL_NO_COLUMN_NUMBER));
        default: return SQL_ERROR;
    }
}

// The attributes whose value points to a text. For others the pointer may itself be the number, as
// with SQL_ATTR_AUTOCOMMIT, and reading characters through it would be an access to a wild
// address.
bool is_text_attribute(SQLINTEGER attribute) {
    return attribute == SQL_ATTR_CURRENT_CATALOG || attribute == kStatisticsLog || attribute == kQueryLog;
}

/// The answers of SQLGetInfo: a text, or a number of two or four bytes.
struct Information {
    // When set, the answer is this text and the other two fields are not looked at.
    std::optional<std::string> text;
    uint32_t number = 0;
    // The size in bytes of the number, which tells get_info through which type to write it.
    size_t width = 0;
};

// Nothing stands for a kind that is not offered, which get_info turns into HY096. Most kinds need
// no open connection, so a caller may ask before it connects.
std::optional<Information> information(Connection& connection, SQLUSMALLINT kind) {
    const auto number = [](uint32_t value, size_t width) { return Information{{}, value, width}; };
    switch (kind) {
        case SQL_DRIVER_ODBC_VER:
        case SQL_ODBC_VER: return Information{std::string(kOdbcVersion)};
        case SQL_DRIVER_VER: return Information{std::string(kDriverVersion)};
        case SQL_DRIVER_NAME: return Information{std::string("sqlserver_odbc.so")};
        case SQL_DBMS_NAME: return Information{std::string("SQL Server")};
        case SQL_DBMS_VER: {
            // PostgreSQL's number packs the version by decimal places: 160004 gives 16, 0 and 4,
            // written as "16.00.0004". Without an open connection the answer is "00.00.0000".
            const int version = connection.is_open() ? connection.database().server_version() : 0;
            return Information{formatted("%02d.%02d.%04d", version / 10000, version / 100 % 100, version % 100)};
        }
        case SQL_DATABASE_NAME: return Information{connection.catalog().value_or("")};
        case SQL_DATA_SOURCE_READ_ONLY: return Information{std::string("N")};
        // Tells callers that their cursors and prepared statements outlive the end of a
        // transaction, so the code that ends one must keep them usable.
        case SQL_CURSOR_COMMIT_BEHAVIOR:
        case SQL_CURSOR_ROLLBACK_BEHAVIOR: return number(SQL_CB_PRESERVE, sizeof(SQLUSMALLINT));
        case SQL_TXN_CAPABLE: return number(SQL_TC_ALL, sizeof(SQLUSMALLINT));
        case SQL_MAX_CONCURRENT_ACTIVITIES:
        // In ODBC a 0 here means that there is no limit, or none that is known.
        case SQL_MAX_DRIVER_CONNECTIONS: return number(0, sizeof(SQLUSMALLINT));
        // No extension is claimed, so callers may count only on the basic use of SQLGetData:
        // unbound columns behind the last bound one, in ascending order.
        case SQL_GETDATA_EXTENSIONS: return number(0, sizeof(SQLUINTEGER));
        case SQL_DEFAULT_TXN_ISOLATION: return number(SQL_TXN_READ_COMMITTED, sizeof(SQLUINTEGER));
        default: return std::nullopt;
    }
}

template <class Unit>
SQLRETURN get_info(SQLHDBC handle, SQLUSMALLINT kind, SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length) {
    return on_connection(handle, [&](Connection& self) -> SQLRETURN {
        const auto answer = information(self, kind);
        if (!answer) return self.refuse(kBadInformation, formatted("the information %u is not offered", kind));
        if (answer->text) {
            // A text's length is in bytes, whatever its units.
            SQLLEN units = 0;
            const bool fits =
                copy_out<Unit>(*answer->text, value, capacity / static_cast<SQLSMALLINT>(sizeof(Unit)), &units);
            if (length) *length = static_cast<SQLSMALLINT>(units * static_cast<SQLLEN>(sizeof(Unit)));
            return fits ? SQL_SUCCESS : self.warn(kTruncatedText, "the text was cut to fit its buffer");
        }
        // Each width is written through its own type. A caller who asks for a two-byte answer may
        // offer just two bytes, and a write of four would spoil what lies behind them. The
        // capacity is not consulted for numbers.
        if (value && answer->width == sizeof(SQLUSMALLINT)) *static_cast<SQLUSMALLINT*>(value) = answer->number;
        if (value && answer->width == sizeof(SQLUINTEGER)) *static_cast<SQLUINTEGER*>(value) = answer->number;
        if (length) *length = static_cast<SQLSMALLINT>(answer->width);
        return SQL_SUCCESS;
    });
}

// Fewer attributes can be read than set: the two logs count as texts in is_text_attribute, yet end
// in the refusal below.
template <class Unit>
SQLRETURN get_connect_attribute(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                                SQLINTEGER* length) {
    return on_connection(handle, [&](Connection& self) -> SQLRETURN {
        switch (attribute) {
            case SQL_ATTR_AUTOCOMMIT:
                if (value)
                    *static_cast<SQLUINTEGER*>(value) = self.autocommits() ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
                return SQL_SUCCESS;
            case SQL_ATTR_CURRENT_CATALOG: {
                SQLLEN units = 0;
                // The capacity arrives in bytes and copy_out counts units, hence the division on
                // the way in and the multiplication on the way out.
                const bool fits = copy_out<Unit>(self.catalog().value_or(""), value,
                                                 capacity / static_cast<SQLINTEGER>(sizeof(Unit)), &units);
                if (length) *length = static_cast<SQLINTEGER>(units * static_cast<SQLLEN>(sizeof(Unit)));
                return fits ? SQL_SUCCESS : self.warn(kTruncatedText, "the text was cut to fit its buffer");
            }
            default:
                return self.refuse(kBadAttribute, formatted("the connection attribute %d cannot be read", attribute));
        }
    });
}

// Shared by both widths; `wide` only chooses the units of the text that is given back. That text
// is the incoming one, without anything added from the data source. The capacity counts
// characters, so it is not divided as in get_info.
SQLRETURN connect_with(SQLHDBC handle, const std::optional<std::string>& text, void* out, SQLLEN capacity,
                       SQLSMALLINT* length, bool wide) {
    return on_connection(handle, [&](Connection& self) -> SQLRETURN {
        if (!text) return refuse_surrogate(self);
        const SQLRETURN connected = self.connect(*text);
        if (connected == SQL_ERROR || !out) return connected;
        return wide ? give_text<SQLWCHAR>(self, *text, out, capacity, length)
                    : give_text<SQLCHAR>(self, *text, out, capacity, length);
    });
}

// Hands the attributes over as a map, past the syntax of connection texts, so a password with ';'
// or '}' needs no braces. The keys are in upper case, as settings_of looks them up.
SQLRETURN connect_to_source(SQLHDBC handle, const std::optional<std::string>& source,
                            const std::optional<std::string>& user, const std::optional<std::string>& password) {
    return on_connection(handle, [&](Connection& self) -> SQLRETURN {
        if (!source || !user || !password) return refuse_surrogate(self);
        return self.connect({{"DSN", *source}, {"UID", *user}, {"PWD", *password}});
    });
}

// `text` is nothing for an attribute that is no text, and then `value` carries the setting. A
// failed conversion must therefore be refused before this call, or it would look like a missing
// text.
SQLRETURN set_connect_attribute(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                const std::optional<std::string>& text) {
    return on_connection(handle, [&](Connection& self) { return self.set_attribute(attribute, value, text); });
}

SQLRETURN prepare_text(SQLHSTMT handle, const std::optional<std::string>& sql) {
    return on_statement(handle, [&](Statement& self) { return sql ? self.prepare(*sql) : refuse_surrogate(self); });
}

// The statement is an element of its connection's list and is found by its address. Once remove_if
// is done `self` no longer exists, so nothing of it may be used after that line.
SQLRETURN free_statement(SQLHSTMT handle) {
    return on_statement(handle, [](Statement& self) {
        self.connection().statements.remove_if([&](const Statement& each) { return &each == &self; });
        return SQL_SUCCESS;
    });
}

SQLRETURN set_statement_attribute(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value) {
    return on_statement(handle, [&](Statement& self) { return self.set_attribute(attribute, value); });
}

// Prepares and executes under one entry, so the diagnostics are cleared just once and those of
// both steps can be read afterwards. Any result of prepare but SQL_SUCCESS is returned at once,
// and nothing is executed.
SQLRETURN execute_text(SQLHSTMT handle, const std::optional<std::string>& sql) {
    return on_statement(handle, [&](Statement& self) {
        if (!sql) return refuse_surrogate(self);
        const SQLRETURN prepared = self.prepare(*sql);
        return prepared == SQL_SUCCESS ? self.execute() : prepared;
    });
}

}  // namespace
}  // namespace tarv::sqlserver_odbc

using namespace tarv::sqlserver_odbc;

#pragma GCC visibility push(default)

extern "C" {

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE parent, SQLHANDLE* handle) {
    if (!handle) return SQL_ERROR;
    *handle = nullptr;
    switch (type) {
        case SQL_HANDLE_ENV: *handle = new Environment; return SQL_SUCCESS;
        // The parent is only checked: the connection gets no pointer to the environment and is not
        // owned by it. Each is freed by its own SQLFreeHandle.
        case SQL_HANDLE_DBC:
            return on_environment(parent, [&](Environment&) {
                *handle = new Connection;
                return SQL_SUCCESS;
            });
        case SQL_HANDLE_STMT:
            // The handle is the address of an element in the owner's list, so `statements` has to
            // be a container that never moves its elements when others are added or removed.
            return on_open_connection(parent, [&](Connection& owner) {
                *handle = &owner.statements.emplace_back(owner);
                return SQL_SUCCESS;
            });
        default: return SQL_ERROR;
    }
}

SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    switch (type) {
        case SQL_HANDLE_ENV:
            return on_environment(handle, [](Environment& self) {
                delete &self;
                return SQL_SUCCESS;
            });
        // Statements live in the connection's own list and go with it; their handles must not be
        // used afterwards.
        case SQL_HANDLE_DBC:
            return on_connection(handle, [](Connection& self) {
                delete &self;
                return SQL_SUCCESS;
            });
        case SQL_HANDLE_STMT: return free_statement(handle);
        default: return SQL_INVALID_HANDLE;
    }
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
    return on_environment(environment, [&](Environment& self) -> SQLRETURN {
        switch (attribute) {
            // Accepted without being stored; SQLGetEnvAttr answers with ODBC 3 whatever was set.
            case SQL_ATTR_ODBC_VERSION:
            case SQL_ATTR_CONNECTION_POOLING:
            case SQL_ATTR_CP_MATCH: return SQL_SUCCESS;
            // The value is the number in the pointer itself, so null is SQL_FALSE: a request for
            // texts without a NUL, which copy_out does not offer.
            case SQL_ATTR_OUTPUT_NTS:
                return value ? SQL_SUCCESS : self.refuse(kNotSupported, "texts always end in a NUL");
            default: return self.refuse(kBadAttribute, "unknown environment attribute");
        }
    });
}

SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                SQLINTEGER* length) {
    return on_environment(environment, [&](Environment& self) -> SQLRETURN {
        if (attribute != SQL_ATTR_ODBC_VERSION && attribute != SQL_ATTR_OUTPUT_NTS) {
            return self.refuse(kBadAttribute, "unknown environment attribute");
        }
        if (value) *static_cast<SQLINTEGER*>(value) = attribute == SQL_ATTR_ODBC_VERSION ? SQL_OV_ODBC3 : SQL_TRUE;
        if (length) *length = sizeof(SQLINTEGER);
        return SQL_SUCCESS;
    });
}

// The window and the kind of completion are ignored, so no dialogue is ever shown and the text has
// to hold all that is needed.
SQLRETURN SQL_API SQLDriverConnect(SQLHDBC connection, SQLHWND, SQLCHAR* text, SQLSMALLINT length, SQLCHAR* out,
                                   SQLSMALLINT capacity, SQLSMALLINT* out_length, SQLUSMALLINT) {
    return connect_with(connection, narrow_text(text, length), out, capacity, out_length, false);
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC connection, SQLHWND, SQLWCHAR* text, SQLSMALLINT length, SQLWCHAR* out,
                                    SQLSMALLINT capacity, SQLSMALLINT* out_length, SQLUSMALLINT) {
    return connect_with(connection, wide_text(text, length), out, capacity, out_length, true);
}

SQLRETURN SQL_API SQLConnect(SQLHDBC connection, SQLCHAR* source, SQLSMALLINT source_length, SQLCHAR* user,
                             SQLSMALLINT user_length, SQLCHAR* password, SQLSMALLINT password_length) {
    return connect_to_source(connection, narrow_text(source, source_length), narrow_text(user, user_length),
                             narrow_text(password, password_length));
}

SQLRETURN SQL_API SQLConnectW(SQLHDBC connection, SQLWCHAR* source, SQLSMALLINT source_length, SQLWCHAR* user,
                              SQLSMALLINT user_length, SQLWCHAR* password, SQLSMALLINT password_length) {
    return connect_to_source(connection, wide_text(source, source_length), wide_text(user, user_length),
                             wide_text(password, password_length));
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC connection) {
    return on_connection(connection, [](Connection& self) { return self.disconnect(); });
}

// The length counts bytes, which for narrow text are its characters too.
SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    return set_connect_attribute(
        connection, attribute, value,
        is_text_attribute(attribute) && value ? std::optional(narrow_text(value, length)) : std::nullopt);
}

SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    if (!is_text_attribute(attribute) || !value) return set_connect_attribute(connection, attribute, value, {});
    // The length is in bytes: 12 of them are the 6 units of "master". A negative one is passed on
    // undivided, as -1 / 2 would be 0 and make the text empty rather than ended by its NUL.
    const auto text = wide_text(value, length < 0 ? length : length / static_cast<SQLINTEGER>(sizeof(SQLWCHAR)));
    if (!text) return on_connection(connection, [](Connection& self) { return refuse_surrogate(self); });
    return set_connect_attribute(connection, attribute, value, text);
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                                    SQLINTEGER* length) {
    return get_connect_attribute<SQLCHAR>(connection, attribute, value, capacity, length);
}

SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC connection, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER capacity,
                                     SQLINTEGER* length) {
    return get_connect_attribute<SQLWCHAR>(connection, attribute, value, capacity, length);
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC connection, SQLUSMALLINT kind, SQLPOINTER value, SQLSMALLINT capacity,
                             SQLSMALLINT* length) {
    return get_info<SQLCHAR>(connection, kind, value, capacity, length);
}

SQLRETURN SQL_API SQLGetInfoW(SQLHDBC connection, SQLUSMALLINT kind, SQLPOINTER value, SQLSMALLINT capacity,
                              SQLSMALLINT* length) {
    return get_info<SQLWCHAR>(connection, kind, value, capacity, length);
}

SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
    // Success here ends no transaction; that is done through the handle of a connection.
    if (type == SQL_HANDLE_ENV) return on_environment(handle, [](Environment&) { return SQL_SUCCESS; });
    if (type != SQL_HANDLE_DBC) return SQL_INVALID_HANDLE;
    return on_connection(handle, [&](Connection& self) -> SQLRETURN {
        // Checked before the value becomes a bool, in which any unknown completion would pass for
        // a rollback.
        if (completion != SQL_COMMIT && completion != SQL_ROLLBACK) {
            return self.refuse("HY012", "a transaction ends by a commit or a rollback");
        }
        return self.end_transaction(completion == SQL_COMMIT);
    });
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* sqlstate,
                                SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
    return diagnostic_record<SQLCHAR>(handle, record, sqlstate, native, message, capacity, length);
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT record, SQLWCHAR* sqlstate,
                                 SQLINTEGER* native, SQLWCHAR* message, SQLSMALLINT capacity, SQLSMALLINT* length) {
    return diagnostic_record<SQLWCHAR>(handle, record, sqlstate, native, message, capacity, length);
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                  SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length) {
    return diagnostic_field<SQLCHAR>(handle, record, field, value, capacity, length);
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                   SQLPOINTER value, SQLSMALLINT capacity, SQLSMALLINT* length) {
    return diagnostic_field<SQLWCHAR>(handle, record, field, value, capacity, length);
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
    return set_statement_attribute(statement, attribute, value);
}

// Same as the narrow function, since no attribute of a statement is read as a text here; the
// length is ignored in both.
SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT statement, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
    return set_statement_attribute(statement, attribute, value);
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
    return prepare_text(statement, narrow_text(text, length));
}

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT statement, SQLWCHAR* text, SQLINTEGER length) {
    return prepare_text(statement, wide_text(text, length));
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT statement, SQLCHAR* text, SQLINTEGER length) {
    return execute_text(statement, narrow_text(text, length));
}

SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT statement, SQLWCHAR* text, SQLINTEGER length) {
    return execute_text(statement, wide_text(text, length));
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT statement) {
    return on_statement(statement, [](Statement& self) { return self.execute(); });
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT statement, SQLLEN* count) {
    return on_statement(statement, [&](Statement& self) {
        if (count) *count = self.row_count();
        return SQL_SUCCESS;
    });
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT statement, SQLSMALLINT* count) {
    return on_statement(statement, [&](Statement& self) {
        if (count) *count = self.result_columns();
        return SQL_SUCCESS;
    });
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT statement) {
    return on_statement(statement, [](Statement& self) { return self.fetch(); });
}

// The offset has no name because SQL_FETCH_NEXT, the one orientation offered, does not use it.
SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT statement, SQLSMALLINT orientation, SQLLEN) {
    return on_statement(statement, [&](Statement& self) {
        return orientation == SQL_FETCH_NEXT ? self.fetch() : self.refuse("HY106", "the cursor only goes forward");
    });
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT statement, SQLUSMALLINT option) {
    // SQL_DROP destroys the statement, so it takes the way of SQLFreeHandle; the other options
    // leave the handle alive and go to release.
    if (option == SQL_DROP) return free_statement(statement);
    return on_statement(statement, [&](Statement& self) { return self.release(option); });
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT statement) {
    return on_statement(statement, [](Statement& self) { return self.release(SQL_CLOSE); });
}

// The SQL type, size and digits that the caller declares are ignored; only the C type describes
// the value. By ODBC's rules the buffer and its indicator are deferred, so the caller has to keep
// both valid until the statement is executed.
SQLRETURN SQL_API SQLBindParameter(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT direction, SQLSMALLINT c_type,
                                   SQLSMALLINT, SQLULEN, SQLSMALLINT, SQLPOINTER data, SQLLEN capacity,
                                   SQLLEN* indicator) {
    return on_statement(statement, [&](Statement& self) {
        if (direction != SQL_PARAM_INPUT) return self.refuse(kNotSupported, "only input parameters are offered");
        return self.bind_parameter(number, {c_type, static_cast<char*>(data), capacity,
                                            tarv::call_level::Indicators(reinterpret_cast<int64_t*>(indicator))});
    });
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT statement, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER data,
                             SQLLEN capacity, SQLLEN* indicator) {
    return on_statement(statement, [&](Statement& self) {
        return self.get_data(column, {c_type, static_cast<char*>(data), capacity,
                                      tarv::call_level::Indicators(reinterpret_cast<int64_t*>(indicator))});
    });
}

// The buffers are deferred as in SQLBindParameter, here until the fetches that fill them;
// SQLGetData is given its buffer for the one call.
SQLRETURN SQL_API SQLBindCol(SQLHSTMT statement, SQLUSMALLINT number, SQLSMALLINT c_type, SQLPOINTER data,
                             SQLLEN capacity, SQLLEN* indicator) {
    return on_statement(statement, [&](Statement& self) {
        return self.bind_column(number, {c_type, static_cast<char*>(data), capacity,
                                         tarv::call_level::Indicators(reinterpret_cast<int64_t*>(indicator))});
    });
}

}  // extern "C"

#pragma GCC visibility pop
