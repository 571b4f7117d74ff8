// The literals of a statement as plan expressions: strings, raw bytes, integers, intervals, reals, dates and
// timestamps. A constant offers the types it can stand for, converts itself when its parent decides, and becomes
// the evaluable constant that holds its value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sql/plan/expressions/value_expr.h"

namespace tarv {

/// What every constant answers alike.
class SQLVTSCConstant : public SQLVTSCValueExpr {
public:
    void MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) override {}
    /// The constant itself; nothing is read.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack&, SQLVTreeData&, uint32_t,
                                     const SQLWhereUsedHook*, int32_t) override {
        return self;
    }
    bool IsConstant() const override { return true; }
};

/// The bytes of a string literal. Built from a buffer and a length, it copies up to the first NUL byte and fills
/// the rest of the length with NUL bytes; the length stays the given one.
class SQLVTSCStringConst : public SQLVTSCConstant {
public:
    SQLVTSCStringConst(const char* bytes, int64_t length);

    std::string_view GetText() const { return text; }
    int64_t GetLength() const { return static_cast<int64_t>(text.size()); }

    /// Itself for STRING; 42T16 for any other type.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    SQLVTSCValueExprPtr Clone() const override;
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_STRING); }
    /// StringConst(text), the text without quotes.
    void Dump() const override;
    bool IsStringConst() const override { return true; }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsStringConst(*this); }
    /// The same length and the same bytes.
    bool EqualsStringConst(const SQLVTSCStringConst& other) const override { return text == other.text; }

private:
    std::string text;
};

/// Any bytes, kept exactly.
class SQLVTSCRawConst : public SQLVTSCConstant {
public:
    SQLVTSCRawConst(const char* bytes, int64_t length);

    std::string_view GetBytes() const { return bytes; }

    /// Itself for RAW; 42T24 for any other type.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    SQLVTSCValueExprPtr Clone() const override;
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_RAW); }
    /// RawConst(01AB): upper-case hexadecimal of at most the first 5,000 bytes, without a mark of the cut.
    void Dump() const override;
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsRawConst(*this); }
    bool EqualsRawConst(const SQLVTSCRawConst& other) const override { return bytes == other.bytes; }

private:
    std::string bytes;
};

class SQLRSSCIntegerConst;
class SQLRSSCRealConst;
class SQLRSSCDateConst;
class SQLRSSCTimestampConst;

/// A constant of one number: its copy is a `Derived`, its evaluable constant an `Evaluable` of the same value, and
/// its dump `Derived::kDumpWord` with the value in parentheses, as IntegerConst(5).
template <class Derived, class Value, class Evaluable>
class SQLVTSCNumberConst : public SQLVTSCConstant {
public:
    explicit SQLVTSCNumberConst(Value value) : value(value) {}

    Value GetValue() const { return value; }

    SQLVTSCValueExprPtr Clone() const override;
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void Dump() const override;

protected:
    Value value;
};

/// A 32-bit integer, which can still serve as INTEGER, DATE, TIMESTAMP or either interval. Its copy and its dump
/// are an integer constant's, also for the interval subclasses.
class SQLVTSCIntegerConst : public SQLVTSCNumberConst<SQLVTSCIntegerConst, int32_t, SQLRSSCIntegerConst> {
public:
    static constexpr const char* kDumpWord = "IntegerConst";

    using SQLVTSCNumberConst::SQLVTSCNumberConst;

    /// Itself for INTEGER, and for REAL in a numeric context; a new real constant for REAL otherwise; a
    /// reinterpretation of itself for DATE, TIMESTAMP and the intervals; 42T14 for any other type.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override;
    bool IsIntegerConst() const override { return true; }
    SQLVTSCIntegerConst* AsIntegerConst() override { return this; }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsIntegerConst(*this); }
    bool EqualsIntegerConst(const SQLVTSCIntegerConst& other) const override { return value == other.value; }
};

/// A number of days; it offers INTERVAL DAYS only.
class SQLVTSCIntervalDaysConst : public SQLVTSCIntegerConst {
public:
    explicit SQLVTSCIntervalDaysConst(int32_t days) : SQLVTSCIntegerConst(days) {}

    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_INTERVAL_DAYS); }
};

/// A number of seconds; it offers INTERVAL SECONDS only.
class SQLVTSCIntervalSecondsConst : public SQLVTSCIntegerConst {
public:
    explicit SQLVTSCIntervalSecondsConst(int32_t seconds) : SQLVTSCIntegerConst(seconds) {}

    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_INTERVAL_SECONDS); }
};

/// A double, which can still serve as DATE, TIMESTAMP or either interval. It dumps as RealConst(1.500000).
class SQLVTSCRealConst : public SQLVTSCNumberConst<SQLVTSCRealConst, double, SQLRSSCRealConst> {
public:
    static constexpr const char* kDumpWord = "RealConst";

    using SQLVTSCNumberConst::SQLVTSCNumberConst;

    /// Itself for REAL; a reinterpretation for DATE, TIMESTAMP and the intervals; 42T15 otherwise, INTEGER
    /// included.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override;
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsRealConst(*this); }
    /// By floating-point comparison: a NaN equals nothing.
    bool EqualsRealConst(const SQLVTSCRealConst& other) const override { return value == other.value; }
};

/// A day number; 1 is 1 January 0001.
class SQLVTSCDateConst : public SQLVTSCNumberConst<SQLVTSCDateConst, int32_t, SQLRSSCDateConst> {
public:
    static constexpr const char* kDumpWord = "DateConst";

    using SQLVTSCNumberConst::SQLVTSCNumberConst;

    /// Itself for DATE; 42T17 otherwise.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_DATE); }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsDateConst(*this); }
    bool EqualsDateConst(const SQLVTSCDateConst& other) const override { return value == other.value; }
};

/// Seconds since 1970-01-01 00:00:00 UTC.
class SQLVTSCTimestampConst : public SQLVTSCNumberConst<SQLVTSCTimestampConst, int64_t, SQLRSSCTimestampConst> {
public:
    static constexpr const char* kDumpWord = "TimestampConst";

    using SQLVTSCNumberConst::SQLVTSCNumberConst;

    /// Itself for TIMESTAMP; 42T25 otherwise.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_TIMESTAMP); }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsTimestampConst(*this); }
    bool EqualsTimestampConst(const SQLVTSCTimestampConst& other) const override { return value == other.value; }
};
extern template class SQLVTSCNumberConst<SQLVTSCIntegerConst, int32_t, SQLRSSCIntegerConst>;
extern template class SQLVTSCNumberConst<SQLVTSCRealConst, double, SQLRSSCRealConst>;
extern template class SQLVTSCNumberConst<SQLVTSCDateConst, int32_t, SQLRSSCDateConst>;
extern template class SQLVTSCNumberConst<SQLVTSCTimestampConst, int64_t, SQLRSSCTimestampConst>;

}  // namespace tarv
