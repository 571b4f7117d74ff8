#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "sql/wire/value_store.h"

// A typed input of a statement: a value that the caller binds, or one that the engine supplies itself. Its value
// enters only through the checked assignments, which accept it when its type suits the declared type and raise
// SQLExInvalidParameterType ("QP010") or SQLExZeroLengthRawBound ("QP011") otherwise, leaving the parameter as it
// was. Every parameter has a process-wide id, one higher than the last one constructed.

namespace tarv {

class SQLParameter {
public:
    SQLParameter();
    SQLParameter(const SQLParameter&) = delete;
    SQLParameter& operator=(const SQLParameter&) = delete;
    virtual ~SQLParameter() = default;

    /// The value's buffer and length.
    virtual void GetData(const char*& data, int32_t& length) const;
    virtual SQLValueStore& GetValueStore() { return value_; }
    const SQLValueStore& GetValueStore() const { return value_; }

    void SetType(int32_t type, int32_t string_length, int32_t count);
    int32_t GetId() const { return id_; }
    int32_t GetType() const { return type_; }
    int32_t GetStrLength() const { return string_length_; }
    int32_t GetCount() const { return count_; }
    bool IsValueSet() const { return value_set_; }
    /// False for an array value.
    bool IsNull() const { return value_.IsNullValue(); }
    void SetNull();
    void ClearValueSet() { value_set_ = false; }
    /// Weak from construction on: while the type was chosen only by contexts that accept promotion, a REAL parameter
    /// may still become INTEGER, and an integer assigned to it stays an INTEGER value. The plan's type inference
    /// clears it once a context asks for the type without accepting promotion.
    bool IsWeak() const { return keeps_integers_; }
    void SetWeak(bool weak) { keeps_integers_ = weak; }

    int32_t GetInteger() const { return value_.GetInteger(); }
    int64_t GetInt64() const { return value_.GetTimestamp(); }
    /// A REAL value's double, else the 32-bit integer.
    double GetReal() const;
    void CopyValueTo(SQLValueStore& target) const { target.Assign(value_); }

    /// Any value store: its type (of the first element, for an array) must be the declared one, INTEGER for a REAL
    /// parameter or STRING for an ML STRING one, and its count the parameter's. A NULL is always taken.
    static void CheckAssignable(SQLParameter& parameter, const SQLValueStore& value);
    static void AssignChecked(SQLParameter& parameter, int32_t value);
    /// A real into a date, timestamp or interval is cut toward zero; one outside the target's range raises "22008".
    static void AssignChecked2(SQLParameter& parameter, double value);
    static void AssignChecked3(SQLParameter& parameter, const char* bytes, int32_t length);
    static void AssignChecked4(SQLParameter& parameter, const char* bytes, int32_t length);
    static void AssignChecked5(SQLParameter& parameter, int32_t day_number);
    static void AssignChecked6(SQLParameter& parameter, int64_t seconds);
    static void AssignChecked7(SQLParameter& parameter, int32_t days);
    static void AssignChecked8(SQLParameter& parameter, int64_t seconds);

    /// Parameter(id=3,Int:5,QUARL_INTEGER) through the SQL trace logger.
    void Print() const;

private:
    void Require(bool suits) const;
    /// For a value of exactly the declared type.
    void AssignExactly(int32_t type, const std::function<void(SQLValueStore&)>& store);

    int32_t type_ = QUARL_UNDEFINED;
    bool keeps_integers_ = true;
    bool value_set_ = false;
    int32_t string_length_ = 0;
    int32_t count_ = 1;
    SQLValueStore value_;
    int32_t id_;
};

/// An INTEGER parameter of count 1.
class SQLIntegerParameter : public SQLParameter {
public:
    SQLIntegerParameter();
    void GetData(const char*& data, int32_t& length) const override;
};

/// The language parameters of a plan's tree data.
class SQLLanguageParameter : public SQLIntegerParameter {
public:
    SQLLanguageParameter() = default;
    void GetData(const char*& data, int32_t& length) const override;
};

}  // namespace tarv
