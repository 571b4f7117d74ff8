/*
 * Binds values to typed statement parameters, testing each against the declared type before the
 * value store is touched. SetType makes that declaration and has to run first, as a new parameter
 * is QUARL_UNDEFINED and the typed assignments refuse it. Integers and reals are converted to suit
 * the declaration, strings, raws and the exact types must match it, and CheckAssignable takes over
 * a whole store. Success updates the store, string_length_ and value_set_ together.
 */
#include "sql/wire/parameter.h"

#include <cmath>
#include <functional>
#include <limits>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/wire/value_arithmetic.h"

namespace tarv {

namespace {

int32_t& parameter_id_counter() {
    static int32_t counter = 0;
    return counter;
}

}  // namespace

// The counter is read before it is raised, so the first parameter gets id 0.
SQLParameter::SQLParameter() : id_(parameter_id_counter()++) {}

void SQLParameter::GetData(const char*& data, int32_t& length) const {
    data = value_.GetData();
    length = value_.GetLength();
}

// Only the declaration changes: a value already stored is neither converted nor checked again, and
// value_set_ keeps its state.
void SQLParameter::SetType(int32_t type, int32_t string_length, int32_t count) {
    type_ = type;
    string_length_ = string_length;
    count_ = count;
}

void SQLParameter::SetNull() {
    value_.SetNull();
    value_set_ = false;
}

// A weak REAL parameter may hold an INTEGER store, so the store's type decides here, not type_: an
// integer 5 kept that way comes back as 5.0.
double SQLParameter::GetReal() const {
    return value_.GetType() == QUARL_REAL ? value_.GetReal() : value_.GetInteger();
}

void SQLParameter::Require(bool suits) const {
    if (!suits) throw SQLExInvalidParameterType();
}

void SQLParameter::CheckAssignable(SQLParameter& parameter, const SQLValueStore& value) {
    bool array = value.GetType() == QUARL_ARRAY;
    // The first element speaks for the type and length of the whole array; an empty array has none
    // and stands for itself.
    const SQLValueStore& standing = array && value.GetCount() > 0 ? value.GetElement(0) : value;
    int32_t count = array ? value.GetCount() : 1;
    int32_t string_length = parameter.string_length_;
    // A NULL scalar skips the checks and keeps the declared string length. An array that is empty
    // or starts with a NULL offers no type to test, but must still match count_ in the branch
    // below.
    if (!standing.IsNullValue() && !(array && count == 0)) {
        int32_t type = standing.GetType();
        parameter.Require(type == parameter.type_ || (type == QUARL_INTEGER && parameter.type_ == QUARL_REAL) ||
                          (type == QUARL_STRING && parameter.type_ == QUARL_ML_STRING));
        parameter.Require(count == parameter.count_);
        string_length = type == QUARL_STRING || type == QUARL_RAW ? standing.GetLength() : 0;
    } else if (array) {
        parameter.Require(count == parameter.count_);
    }
    // Nothing is written until the checks have passed. Three STRINGs, the first of 4 bytes, bound
    // where count_ is 3 leave string_length_ at 4.
    parameter.string_length_ = string_length;
    parameter.value_.Assign(value);
    parameter.value_set_ = !value.IsNullValue();
}

void SQLParameter::AssignChecked(SQLParameter& parameter, int32_t value) {
    SQLValueStore& store = parameter.value_;
    switch (parameter.type_) {
        case QUARL_INTEGER: store.SetInteger(value); break;
        case QUARL_REAL:
            if (parameter.keeps_integers_)
                store.SetInteger(value);
            else
                store.SetReal(value);
            break;
        case QUARL_DATE: store.SetDate(value); break;
        case QUARL_TIMESTAMP: store.SetTimestamp(value); break;
        case QUARL_INTERVAL_DAYS: store.SetIntervalDays(value); break;
        case QUARL_INTERVAL_SECONDS: store.SetIntervalSeconds(value); break;
        default: throw SQLExInvalidParameterType();
    }
    parameter.string_length_ = 0;
    parameter.value_set_ = true;
}

// An INTEGER parameter has no case here, so a double is refused rather than cut. Elsewhere the
// conversion runs before the setter: 2.9 days store 2, and an out-of-range value throws with the
// store unchanged.
void SQLParameter::AssignChecked2(SQLParameter& parameter, double value) {
    SQLValueStore& store = parameter.value_;
    switch (parameter.type_) {
        case QUARL_REAL: store.SetReal(value); break;
        case QUARL_DATE: store.SetDate(sql_truncated<int32_t>(value)); break;
        case QUARL_TIMESTAMP: store.SetTimestamp(sql_truncated<int64_t>(value)); break;
        case QUARL_INTERVAL_DAYS: store.SetIntervalDays(sql_truncated<int32_t>(value)); break;
        case QUARL_INTERVAL_SECONDS: store.SetIntervalSeconds(sql_truncated<int64_t>(value)); break;
        default: throw SQLExInvalidParameterType();
    }
    parameter.string_length_ = 0;
    parameter.value_set_ = true;
}

void SQLParameter::AssignChecked3(SQLParameter& parameter, const char* bytes, int32_t length) {
    // An ML STRING parameter is refused here, although CheckAssignable lets it take a STRING
    // store. An empty string is accepted.
    parameter.Require(parameter.type_ == QUARL_STRING);
    parameter.value_.SetString(bytes, length);
    parameter.string_length_ = length;
    parameter.value_set_ = true;
}

void SQLParameter::AssignChecked4(SQLParameter& parameter, const char* bytes, int32_t length) {
    parameter.Require(parameter.type_ == QUARL_RAW);
    if (length == 0) throw SQLExZeroLengthRawBound();
    parameter.value_.SetRaw(bytes, length);
    parameter.string_length_ = length;
    parameter.value_set_ = true;
}

void SQLParameter::AssignChecked5(SQLParameter& parameter, int32_t day_number) {
    parameter.AssignExactly(QUARL_DATE, [day_number](SQLValueStore& store) { store.SetDate(day_number); });
}

void SQLParameter::AssignChecked6(SQLParameter& parameter, int64_t seconds) {
    parameter.AssignExactly(QUARL_TIMESTAMP, [seconds](SQLValueStore& store) { store.SetTimestamp(seconds); });
}

void SQLParameter::AssignChecked7(SQLParameter& parameter, int32_t days) {
    parameter.AssignExactly(QUARL_INTERVAL_DAYS, [days](SQLValueStore& store) { store.SetIntervalDays(days); });
}

void SQLParameter::AssignChecked8(SQLParameter& parameter, int64_t seconds) {
    parameter.AssignExactly(QUARL_INTERVAL_SECONDS,
                            [seconds](SQLValueStore& store) { store.SetIntervalSeconds(seconds); });
}

// The type test precedes the callback, so a mismatch throws before the setter runs.
void SQLParameter::AssignExactly(int32_t type, const std::function<void(SQLValueStore&)>& store) {
    Require(type_ == type);
    store(value_);
    string_length_ = 0;
    value_set_ = true;
}

void SQLParameter::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "Parameter("
        << "id=" << id_ << ",";
    value_.Print();
    log << "," << sql_quarl_type_name(type_);
    if (type_ == QUARL_STRING) log << ",strLength=" << string_length_;
    log << ")";
}

SQLIntegerParameter::SQLIntegerParameter() {
    SetType(QUARL_INTEGER, 0, 1);
}

// Neither output is written, so whatever the caller had in both stands unchanged.
void SQLIntegerParameter::GetData(const char*& /*data*/, int32_t& /*length*/) const {}

void SQLLanguageParameter::GetData(const char*& /*data*/, int32_t& /*length*/) const {}

}  // namespace tarv
