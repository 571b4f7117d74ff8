// TRIM of a string.
#pragma once

#include <cstdint>

#include "sql/plan/expressions/value_expr.h"

namespace tarv {

/// Removes a trim character (SQLTrimSpec) from the start, the end or both ends of a STRING. Without a trim character
/// the evaluable trim decides what is removed.
class SQLVTSCTrim : public SQLVTSCValueExpr {
public:
    /// `trim_character` may be null.
    SQLVTSCTrim(int32_t trim_spec, SQLVTSCValueExprPtr trim_character, SQLVTSCValueExprPtr string)
        : trim_spec(trim_spec), trim_character(std::move(trim_character)), string(std::move(string)) {}

    int32_t GetTrimSpec() const { return trim_spec; }
    const SQLVTSCValueExpr* GetTrimCharacter() const { return trim_character.get(); }
    const SQLVTSCValueExpr& GetString() const { return *string; }

    SQL_VTSC_VALUE_EXPR_OPERATIONS;
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsTrim(*this); }
    /// The same mode, equal strings, and equal trim characters or none on either side.
    bool EqualsTrim(const SQLVTSCTrim& other) const override;
    void CheckTypes() override;
    /// 42I50 when an operand is an array.
    void CheckArrayUse() override;

private:
    int32_t trim_spec;
    SQLVTSCValueExprPtr trim_character;
    SQLVTSCValueExprPtr string;
};

}  // namespace tarv
