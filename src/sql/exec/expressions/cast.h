#pragma once

#include <string>

#include "sql/exec/expressions/function.h"

namespace tarv {

/// CAST(x AS type): STRING to INTEGER, INTEGER to STRING (CHAR of the target length is padded with blanks),
/// TIMESTAMP to DATE and DATE to TIMESTAMP, and a value to its own type. Values that do not convert raise "42I91".
class SQLRSSCCast final : public SQLRSSCFunction {
public:
    /// A target length of 0 sets no limit; `fixed` 1 is CHAR of the length, 0 VARCHAR.
    SQLRSSCCast(int32_t target_type, int32_t target_length, int32_t fixed);

    int32_t GetTargetType() const { return target_type_; }
    int32_t GetTargetLength() const { return target_length_; }
    int32_t GetFixed() const { return fixed_; }

    int32_t GetFunctionId() const override { return kFunctionCast; }
    std::string_view GetFunctionName() const override { return "CAST"; }

    /// The argument only when the visitor wants cast operands.
    void Accept(SQLVisitor& visitor) override;
    ColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsCast(*this); }
    bool EqualsCast(const SQLRSSCCast& other) const override;
    void Print() const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    void CastToInteger(std::string_view text);
    void CastToString(int32_t value);
    void CastToDate(int64_t timestamp);
    void CastToTimestamp(int32_t day);

    int32_t target_type_;
    int32_t target_length_;
    int32_t fixed_;
};

/// "CHAR(n)" or "VARCHAR(n)" for a STRING target, else the type's name.
std::string sql_cast_type_text(int32_t type, int32_t length, int32_t fixed);

}  // namespace tarv
