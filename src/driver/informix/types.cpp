/*
 * Chooses the host variable for a framework value type and works out its size and its alignment
 * filler. Both public functions start from the same switch in host_type, so a type without a host
 * variable is an internal error in either. The runtime's own size and alignment rules come in as
 * function pointers.
 */
#include "driver/informix/types.h"

#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/informix/esql/esql.h"

namespace tarv::driver {
namespace {

constexpr int32_t kDefaultTextLength = 3073;
// Nineteen characters of "YYYY-MM-DD HH:MM:SS" and the NUL.
constexpr int32_t kTimeTextLength = 20;

/// The length of a raw value's text form.
constexpr int32_t raw_text_length(int32_t length) {
    // Four characters for each group of three bytes, a partial group counting as whole: 16 bytes
    // give 18 / 3 * 4 = 24.
    return (length + 2) / 3 * 4;
}

/// The host type and the length given to the runtime's size of it.
std::optional<DatabaseType> host_type(ValueType type, int32_t length) {
    switch (type) {
        case ValueType::kChar:
        case ValueType::kShort: return DatabaseType{esql::kHostShort, 2};
        case ValueType::kLong:
        case ValueType::kDate: return DatabaseType{esql::kHostInteger, 4};
        case ValueType::kFloat: return DatabaseType{esql::kHostFloat, 4};
        case ValueType::kDouble: return DatabaseType{esql::kHostDouble, 8};
        case ValueType::kString:
        // A length of 10 asks for 11 bytes, the last for the NUL; length 0 takes the default.
        case ValueType::kTstring: return DatabaseType{esql::kHostText, length == 0 ? kDefaultTextLength : length + 1};
        case ValueType::kTime: return DatabaseType{esql::kHostText, kTimeTextLength};
        // The text form and its NUL, as the column's char(n) holds n characters of it.
        case ValueType::kRaw: return DatabaseType{esql::kHostText, raw_text_length(length) + 1};
        case ValueType::kBlob: return DatabaseType{esql::kHostFixedBinary, raw_text_length(length)};
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<DatabaseType> inf_info_by_type(ValueType type, int32_t length, int32_t (*type_size)(int16_t, int32_t)) {
    const std::optional<DatabaseType> host = host_type(type, length);
    if (!host) {
        dbs_internal_error(Condition::kIllegal, {static_cast<int64_t>(type)});
        return std::nullopt;
    }
    if (type != ValueType::kBlob)
        return DatabaseType{host->type, type_size(static_cast<int16_t>(host->type), host->size)};
    // The buffer must be large enough for the text form and for the locator, whichever is larger.
    const int32_t size =
        std::max(type_size(esql::kHostText, host->size), static_cast<int32_t>(sizeof(esql::LargeObjectLocator)));
    dbs_log_trace("\nDBS_BLOB: db_size=%d", size);
    return DatabaseType{host->type, size};
}

int inf_convert_data(ValueType type, size_t offset, int32_t (*type_align)(int32_t, int16_t)) {
    // The length has no influence on the host type, so 1 serves for each of them.
    const std::optional<DatabaseType> host = host_type(type, 1);
    if (!host) return dbs_internal_error(Condition::kIllegal, {static_cast<int64_t>(type)});
    const int32_t at = static_cast<int32_t>(offset);
    // If the runtime moves offset 5 up to 8, the filler is 3 bytes; an offset already aligned
    // needs 0.
    return type_align(at, static_cast<int16_t>(host->type)) - at;
}

}  // namespace tarv::driver
