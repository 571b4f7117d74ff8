/*
 * Maps the framework's value types to SQL Server column types, sizes and ODBC buffer types, and
 * back to usable lengths. `msql_column_type` is the central table; `msql_info` applies it to
 * columns and `msql_info_by_type` to values that are no column. Sizes of text and binary types
 * include room for a terminator, which `msql_data_length` takes off again, so the two must change
 * together. Whether Tstring values are wide depends on `TSSis_utft`, which is asked on each call.
 */
#include "driver/msql/types.h"

#include <sqlext.h>

#include "driver/common/errors.h"
#include "driver/common/server_property.h"
#include "driver/msql/diagnostics.h"
#include "driver/msql/settings.h"
#include "text/store_mode.h"

namespace tarv::driver {
namespace {

constexpr int32_t kBlobReferenceSize = 49;
// The sizes of the ODBC structures in the bind buffer: a date has three 2-byte fields, 6 bytes,
// and a timestamp has six 2-byte fields and a 4-byte fraction, 16 bytes.
constexpr int32_t kDateSize = 6, kTimeSize = 16;
constexpr int32_t kTssBytesPerCharacter = 4;

bool small_types() {
    return msql_settings().use_small_datatypes > 0;
}

/// Whether a text of `length` is kept in a variable-length type.
bool is_variable(int32_t length, bool variable) {
    // Disabling varchar only switches off the threshold; a caller that asks for a variable type
    // still gets one.
    const MsqlSettings& settings = msql_settings();
    return variable || (settings.disable_varchar == 0 && length >= settings.varchar_threshold);
}

// Adds one byte for the terminator, so a length of 10 gives a size of 11. Length 0 stands for no
// stated length and gets the largest column size.
DatabaseType text_type(int32_t length, bool variable) {
    if (length == 0) return {SQL_CHAR, dbs_properties().max_column_size};
    return {is_variable(length, variable) ? SQL_VARCHAR : SQL_CHAR, length + 1};
}

// `length` counts TSS bytes, four to a character, and the size counts UTF-16 bytes with a 2-byte
// terminator. A length of 40 gives 40 / 4 * 2 + 2 = 22.
DatabaseType wide_type(int32_t length, bool variable) {
    if (length == 0) return {SQL_WCHAR, dbs_properties().max_column_size};
    return {is_variable(length, variable) ? SQL_WVARCHAR : SQL_WCHAR, length / kTssBytesPerCharacter * 2 + 2};
}

// Removes the terminator's room from a column size. In wide mode a Tstring size is first rounded
// down to an even number, so 22 and 23 both give 20 bytes.
int32_t usable_size(ValueType type, int32_t db_size) {
    const bool wide = TSSis_utft();
    switch (type) {
        case ValueType::kString: return (db_size - 1) * (wide ? 2 : 1);
        case ValueType::kRaw: return db_size - 1;
        case ValueType::kTstring: return wide ? db_size / 2 * 2 - 2 : db_size - 1;
        default: return db_size;
    }
}

}  // namespace

std::optional<DatabaseType> msql_column_type(ValueType type, int32_t length, bool variable) {
    switch (type) {
        // The small types need 1 or 2 bytes and the others 4. `store_integer` and the fetch choose
        // their width by the SQL type, so they follow this choice.
        case ValueType::kChar: return small_types() ? DatabaseType{SQL_TINYINT, 1} : DatabaseType{SQL_INTEGER, 4};
        case ValueType::kShort: return small_types() ? DatabaseType{SQL_SMALLINT, 2} : DatabaseType{SQL_INTEGER, 4};
        case ValueType::kLong: return DatabaseType{SQL_INTEGER, 4};
        case ValueType::kFloat: return DatabaseType{SQL_REAL, 4};
        case ValueType::kDouble: return DatabaseType{SQL_DOUBLE, 8};
        case ValueType::kString: return text_type(length, variable);
        case ValueType::kDate: return DatabaseType{SQL_TYPE_TIMESTAMP, kDateSize};
        // Raw data has no terminator, but the extra byte is needed because `msql_data_length`
        // subtracts one from each binary size: 8 bytes become 9 here and 8 again there.
        case ValueType::kRaw: return DatabaseType{SQL_BINARY, length + 1};
        case ValueType::kTstring: return TSSis_utft() ? wide_type(length, variable) : text_type(length, variable);
        case ValueType::kTime: return DatabaseType{SQL_TYPE_TIMESTAMP, kTimeSize};
        case ValueType::kBlob: return DatabaseType{SQL_VARBINARY, kBlobReferenceSize};
        default: dbs_internal_error(Condition::kIllegal, {static_cast<int64_t>(type)}); return std::nullopt;
    }
}

/// A column without a name is the framework's question how much of a value one database column holds.
int msql_info(dbs_column& column) {
    const std::optional<DatabaseType> db = msql_column_type(column.type, column.size, false);
    if (!db) return -1;
    column.db_type = db->type;
    column.db_size = db->size;
    // Must follow the assignment of `db_type` above, which would otherwise overwrite the binary
    // type.
    if (column.has(kColBinary)) msql_mark_binary(column);
    if (column.name.empty()) column.db_size = usable_size(column.type, db->size);
    return 0;
}

// The flag is set for any type, but the SQL type changes only for single-byte text. A wide Tstring
// stays a wide character type.
void msql_mark_binary(dbs_column& column) {
    column.flags |= kColBinary;
    const bool single_byte = column.type == ValueType::kString || (column.type == ValueType::kTstring && !TSSis_utft());
    if (single_byte) column.db_type = SQL_BINARY;
}

// A wide length of 10 characters becomes 40 TSS bytes, which `wide_type` turns into 22 bytes. Text
// with a nonzero length always gets a variable type here.
std::optional<DatabaseType> msql_info_by_type(ValueType type, int32_t length) {
    const bool wide = type == ValueType::kTstring && TSSis_utft();
    return msql_column_type(type, wide ? length * kTssBytesPerCharacter : length, true);
}

// Undoes the additions of `msql_column_type`: 11 gives 10 for single-byte text, 22 gives 20 for
// wide text. Fixed-size types use their whole size.
int32_t msql_data_length(int32_t sql_type, int32_t db_size) {
    switch (sql_type) {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_BINARY:
        case SQL_VARBINARY: return db_size - 1;
        case SQL_WCHAR:
        case SQL_WVARCHAR: return db_size / 2 * 2 - 2;
        default: return db_size;
    }
}

std::optional<SQLSMALLINT> msql_to_sql_type(ValueType type, int32_t sql_type) {
    switch (sql_type) {
        case SQL_CHAR:
        // Char and Raw values are bytes and not text, so they travel as binary, which keeps the
        // ODBC driver from converting them between character sets.
        case SQL_VARCHAR: return type == ValueType::kChar || type == ValueType::kRaw ? SQL_C_BINARY : SQL_C_CHAR;
        case SQL_BINARY:
        case SQL_VARBINARY: return SQL_C_BINARY;
        case SQL_INTEGER: return SQL_C_LONG;
        case SQL_SMALLINT: return SQL_C_SHORT;
        case SQL_FLOAT:
        case SQL_DOUBLE: return SQL_C_DOUBLE;
        case SQL_REAL: return SQL_C_FLOAT;
        // Both are timestamps in the database. The value type decides whether the buffer holds the
        // 6-byte date or the 16-byte timestamp structure, matching the sizes given by
        // `msql_column_type`.
        case SQL_TYPE_TIMESTAMP: return type == ValueType::kTime ? SQL_C_TYPE_TIMESTAMP : SQL_C_TYPE_DATE;
        case SQL_WCHAR:
        case SQL_WVARCHAR: return SQL_C_WCHAR;
        case SQL_TINYINT: return SQL_C_TINYINT;
        default: break;
    }
    dbs_errno = E_QDM_ILLEGAL_STATE;
    msql_mesg_begin("Illegal condition");
    dbs_mesg_printf("\nIllegal sqltype %d encountered for Tarv type %d.", sql_type, static_cast<int>(type));
    return std::nullopt;
}

int msql_convert_data(ValueType type, size_t offset) {
    constexpr size_t kAlignment = 8;
    // Unsigned negation wraps, and the remainder by 8 is then the distance to the next multiple of
    // 8: offset 13 gives 3, offset 16 gives 0.
    const int to_next = static_cast<int>(-offset % kAlignment);
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort:
        case ValueType::kLong:
        case ValueType::kFloat:
        case ValueType::kDouble:
        case ValueType::kDate:
        case ValueType::kTime: return to_next;
        case ValueType::kString:
        case ValueType::kRaw:
        case ValueType::kTstring:
        // Text and bytes need no alignment of their own, so they follow directly unless the wide
        // mode is on.
        case ValueType::kBlob: return TSSis_utft() ? to_next : 0;
        default: return dbs_internal_error(Condition::kIllegal, {int64_t{64}, static_cast<int64_t>(type)});
    }
}

// For logs and messages. An unlisted type gives a placeholder text, never a null pointer.
const char* msql_sql_type_name(int32_t sql_type) {
    switch (sql_type) {
        case SQL_CHAR: return "SQL_CHAR";
        case SQL_INTEGER: return "SQL_INTEGER";
        case SQL_SMALLINT: return "SQL_SMALLINT";
        case SQL_REAL: return "SQL_REAL";
        case SQL_DOUBLE: return "SQL_DOUBLE";
        case SQL_VARCHAR: return "SQL_VARCHAR";
        case SQL_TYPE_TIMESTAMP: return "SQL_TYPE_TIMESTAMP";
        case SQL_WVARCHAR: return "SQL_WVARCHAR";
        case SQL_WCHAR: return "SQL_WCHAR";
        case SQL_TINYINT: return "SQL_TINYINT";
        case SQL_VARBINARY: return "SQL_VARBINARY";
        case SQL_BINARY: return "SQL_BINARY";
        default: return "<t.b.d.>";
    }
}

}  // namespace tarv::driver
