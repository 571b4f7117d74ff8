/*
 * Gives expression nodes one place to read stored values by type, build descriptors and write
 * trace text. The value readers switch on the type held in the store and raise an internal error
 * for types they do not cover. The trace helpers fetch the shared logger on each call and write
 * nothing while its flags are 0.
 */
#include "sql/exec/expressions/evaluation.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/wire/column_descriptor.h"
#include "sql/wire/value_store.h"

namespace tarv {

bool sql_value_is_null(const SQLValueStore& value) {
    return value.IsNullValue();
}

double sql_value_as_double(const SQLValueStore& value) {
    switch (value.GetType()) {
        case QUARL_REAL: return value.GetReal();
        case QUARL_TIMESTAMP:
        // Counts beyond 2^53 may be rounded here, so large neighbouring values can become equal.
        case QUARL_INTERVAL_SECONDS: return static_cast<double>(value.GetTimestamp());
        case QUARL_INTEGER:
        case QUARL_DATE:
        // These types share the 32-bit accessor, and a double holds each such number exactly.
        case QUARL_INTERVAL_DAYS: return value.GetInteger();
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", value.GetType());
    }
}

std::string_view sql_value_bytes(const SQLValueStore& value) {
    switch (value.GetType()) {
        case QUARL_STRING:
        case QUARL_ML_STRING:
        case QUARL_RAW:
        case QUARL_BLOB: return value.GetBytes();
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", value.GetType());
    }
}

// Unlike the readers above it does not check the type, so the caller must pass an ML STRING.
std::string_view sql_value_language_code(const SQLValueStore& value) {
    return value.GetLanguage();
}

// An empty list of ranges holds no column.
bool sql_column_in_ranges(int32_t column, const SQLColumnRanges& ranges) {
    for (const SQLColumnRange& range : ranges) {
        if (range.Contains(column)) {
            return true;
        }
    }
    return false;
}

void sql_trace(std::string_view text) {
    SQLLogger& logger = SQLLogger::Instance();
    // A single set flag of whatever kind is enough; callers that want output for one kind only
    // must test that flag themselves.
    if (logger.GetFlags() != 0) {
        logger.WriteString(text);
    }
}

void sql_trace_int(int64_t value) {
    SQLLogger& logger = SQLLogger::Instance();
    if (logger.GetFlags() != 0) {
        logger.WriteInt64(value);
    }
}

void sql_trace_new_line() {
    SQLLogger& logger = SQLLogger::Instance();
    if (logger.GetFlags() != 0) {
        logger.NewLine();
    }
}

void sql_trace_indent() {
    SQLLogger& logger = SQLLogger::Instance();
    if (logger.GetFlags() != 0) {
        logger.Indent();
    }
}

void sql_trace_unindent() {
    SQLLogger& logger = SQLLogger::Instance();
    if (logger.GetFlags() != 0) {
        logger.Unindent();
    }
}

}  // namespace tarv

namespace tarv {

// The last two codes are narrowed to 8 bits and must fit there.
ColumnDescriptor sql_expression_descriptor(int32_t type, int32_t length, int32_t depth, bool multibyte,
                                           int32_t nullable, int32_t length_kind) {
    return ColumnDescriptor("", type, length, multibyte, static_cast<int8_t>(length_kind),
                            static_cast<int8_t>(nullable), depth);
}

}  // namespace tarv
