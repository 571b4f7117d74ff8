#include "sql/wire/value_arithmetic.h"

#include "sql/base/exceptions.h"

namespace tarv {

namespace {

[[noreturn]] void unexpected_type(int32_t type) {
    sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", type);
}

/// The 32-bit value of a value store that holds one, whatever its type.
int32_t small_value(const SQLValueStore& value) {
    return value.GetInteger();
}

}  // namespace

void SQLValueStore::AddInteger(const SQLValueStore& right, SQLValueStore& result) const {
    switch (right.GetType()) {
        case QUARL_INTEGER: result.SetInteger(sql_checked_add(GetInteger(), right.GetInteger())); break;
        case QUARL_REAL: result.SetReal(GetInteger() + right.GetReal()); break;
        default: unexpected_type(right.GetType());
    }
}

void SQLValueStore::AddReal(const SQLValueStore& right, SQLValueStore& result) const {
    double addend = right.GetType() == QUARL_REAL ? right.GetReal() : small_value(right);
    result.SetReal(GetReal() + addend);
}

void SQLValueStore::AddDate(const SQLValueStore& right, SQLValueStore& result) const {
    result.SetDate(sql_checked_add(GetDate(), small_value(right)));
}

void SQLValueStore::AddTimestamp(const SQLValueStore& right, SQLValueStore& result) const {
    result.SetTimestamp(sql_checked_add(GetTimestamp(), right.GetIntervalSeconds()));
}

void SQLValueStore::AddIntervalDays(const SQLValueStore& right, SQLValueStore& result) const {
    switch (right.GetType()) {
        case QUARL_DATE: result.SetDate(sql_checked_add(GetIntervalDays(), right.GetDate())); break;
        case QUARL_INTERVAL_DAYS:
            result.SetIntervalDays(sql_checked_add(GetIntervalDays(), right.GetIntervalDays()));
            break;
        default: unexpected_type(right.GetType());
    }
}

void SQLValueStore::AddIntervalSeconds(const SQLValueStore& right, SQLValueStore& result) const {
    switch (right.GetType()) {
        case QUARL_TIMESTAMP: result.SetTimestamp(sql_checked_add(GetIntervalSeconds(), right.GetTimestamp())); break;
        case QUARL_INTERVAL_SECONDS:
            result.SetIntervalSeconds(sql_checked_add(GetIntervalSeconds(), right.GetIntervalSeconds()));
            break;
        default: unexpected_type(right.GetType());
    }
}

void sql_value_store_add(SQLValueStore& result, const SQLValueStore& left, const SQLValueStore& right) {
    if (left.IsNullValue() || right.IsNullValue()) {
        result.SetNull();
        return;
    }
    switch (left.GetType()) {
        case QUARL_INTEGER: left.AddInteger(right, result); break;
        case QUARL_REAL: left.AddReal(right, result); break;
        case QUARL_DATE: left.AddDate(right, result); break;
        case QUARL_TIMESTAMP: left.AddTimestamp(right, result); break;
        case QUARL_INTERVAL_DAYS: left.AddIntervalDays(right, result); break;
        case QUARL_INTERVAL_SECONDS: left.AddIntervalSeconds(right, result); break;
        default: unexpected_type(left.GetType());
    }
}

}  // namespace tarv
