#pragma once

#include "sql/exec/expressions/value_expr.h"
#include "sql/wire/value_store.h"

namespace tarv {

/// TRIM of a STRING by one character of the internal encoding, a blank when none is given. A trim character that
/// is not exactly one character raises "22027".
class SQLRSSCTrim final : public SQLRSSCValueExpr {
public:
    /// `character` may be null.
    SQLRSSCTrim(int32_t spec, SQLValueExprPtr character, SQLValueExprPtr source);

    int32_t GetSpec() const { return spec_; }
    /// Null without a trim character.
    const SQLRSSCValueExpr* GetCharacter() const { return character_.get(); }
    const SQLRSSCValueExpr& GetSource() const { return *source_; }

    SQL_VALUE_EXPR_OPERATIONS;
    /// Only the very same object.
    bool Equals(const SQLRSSCValueExpr& other) const override { return &other == this; }

private:
    SQLValueStore result_;
    int32_t spec_;
    SQLValueExprRef character_;
    SQLValueExprRef source_;
    SQLValueStore* character_value_ = nullptr;
    SQLValueStore* source_value_ = nullptr;
};

}  // namespace tarv
