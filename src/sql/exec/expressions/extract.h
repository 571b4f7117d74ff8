#pragma once

#include "sql/exec/expressions/function.h"

namespace tarv {

/// EXTRACT(field FROM a DATE or TIMESTAMP) as an INTEGER, from the UTC calendar; a DATE's time fields are 0.
class SQLRSSCExtract final : public SQLRSSCFunction {
public:
    explicit SQLRSSCExtract(int32_t field);

    int32_t GetField() const { return field_; }

    int32_t GetFunctionId() const override { return kFunctionExtract; }
    std::string_view GetFunctionName() const override { return "EXTRACT"; }

    void Accept(SQLVisitor& visitor) override;
    ColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsExtract(*this); }
    bool EqualsExtract(const SQLRSSCExtract& other) const override;
    void Print() const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    int32_t field_;
};

}  // namespace tarv
