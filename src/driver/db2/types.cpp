/*
 * Translates value types into Db2 SQL types, C buffer types, buffer sizes and row padding.
 * TSSis_utft() decides whether text travels as SQL_VARGRAPHIC in 16-bit units or as SQL_CHAR in
 * bytes, and sizes and padding both depend on it, so its answer must not change between laying out
 * a buffer and using it. Each SQL type that db2_type_info gives has a C type in db2_c_type.
 */
#include "driver/db2/types.h"

#include "driver/common/server_property.h"
#include "driver/db2/calls/messages.h"
#include "text/encoding.h"
#include "text/store_mode.h"

namespace tarv::driver {
namespace {

using namespace cli;

constexpr int32_t kBlobLocatorSize = 49;
constexpr int32_t kBytesPerCharacter = kTssMultibyteSize;

// The size is in bytes of the database buffer, not of the row. With wide text, a kTstring of 10 *
// kTssMultibyteSize bytes is 10 units and so 20 bytes; a kString of 10 bytes also takes 20. A
// length of 0 asks for the largest column that the properties allow.
DatabaseType text_type(ValueType type, int32_t length) {
    const bool wide = TSSis_utft();
    const int32_t units = wide && type == ValueType::kTstring ? length / kBytesPerCharacter : length;
    const int32_t size = wide ? units * static_cast<int32_t>(sizeof(char16_t)) : units;
    return {wide ? SQL_VARGRAPHIC : SQL_CHAR, length == 0 ? dbs_properties().max_column_size : size};
}

}  // namespace

std::optional<DatabaseType> db2_type_info(ValueType type, int32_t length) {
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort: return DatabaseType{SQL_SMALLINT, sizeof(int16_t)};
        case ValueType::kLong: return DatabaseType{SQL_INTEGER, sizeof(int32_t)};
        case ValueType::kFloat: return DatabaseType{SQL_FLOAT, sizeof(double)};
        case ValueType::kDouble: return DatabaseType{SQL_DOUBLE, sizeof(double)};
        case ValueType::kString:
        case ValueType::kTstring: return text_type(type, length);
        case ValueType::kDate: return DatabaseType{SQL_DATE, sizeof(DATE_STRUCT)};
        case ValueType::kRaw: return DatabaseType{SQL_CHAR, length};
        case ValueType::kTime: return DatabaseType{SQL_TIMESTAMP, sizeof(TIMESTAMP_STRUCT)};
        // The buffer holds a locator and not the contents, so `length` plays no part.
        case ValueType::kBlob: return DatabaseType{SQL_CHAR, kBlobLocatorSize};
        default: dbs_internal_error(Condition::kIllegal, {static_cast<int64_t>(type)}); return std::nullopt;
    }
}

// Scales characters up to row bytes, because text_type divides a wide kTstring by the same factor
// again.
std::optional<DatabaseType> db2_bind_type_info(ValueType type, int32_t length) {
    return db2_type_info(type, type == ValueType::kTstring && TSSis_utft() ? length * kBytesPerCharacter : length);
}

// Bytes held in a character column are fetched as SQL_C_BINARY, so that no text conversion touches
// them. On an unknown SQL type the message is begun here and left pending.
std::optional<SQLSMALLINT> db2_c_type(ValueType type, int32_t sql_type) {
    switch (sql_type) {
        case SQL_CHAR:
        case SQL_BINARY:
            return type == ValueType::kChar || type == ValueType::kRaw || type == ValueType::kBlob ? SQL_C_BINARY
                                                                                                   : SQL_C_CHAR;
        case SQL_INTEGER: return SQL_C_LONG;
        case SQL_SMALLINT: return SQL_C_SHORT;
        case SQL_FLOAT:
        case SQL_DOUBLE: return SQL_C_DOUBLE;
        case SQL_REAL: return SQL_C_FLOAT;
        case SQL_DATE: return SQL_C_DATE;
        case SQL_TIMESTAMP: return SQL_C_TIMESTAMP;
        case SQL_BLOB: return SQL_C_BLOB_LOCATOR;
        case SQL_GRAPHIC:
        case SQL_VARGRAPHIC: return SQL_C_WCHAR;
        default: break;
    }
    dbs_errno = E_QDM_ILLEGAL_STATE;
    dbs_mesg_begin("Illegal condition");
    dbs_mesg_printf("\nIllegal sqltype %d encountered for Tarv type %d.", sql_type, static_cast<int>(type));
    return std::nullopt;
}

// Bytes and narrow text need no alignment; the rest, wide text included, starts at a multiple of
// 8. The unsigned negation gives the distance to it: offset 13 gives 3, offset 16 gives 0.
int db2_value_padding(ValueType type, size_t offset) {
    constexpr size_t kAlignment = 8;
    if (*dbs_type_name(type) == '\0' || type == ValueType::kNone) {
        return dbs_internal_error(Condition::kIllegal, {static_cast<int64_t>(type)});
    }
    const bool is_bytes = type == ValueType::kRaw || type == ValueType::kBlob || (is_text(type) && !TSSis_utft());
    return is_bytes ? 0 : static_cast<int>(-offset % kAlignment);
}

}  // namespace tarv::driver
