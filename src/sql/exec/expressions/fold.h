#pragma once

#include "sql/exec/expressions/function.h"

namespace tarv {

/// UPPER and LOWER of a STRING by the case tables of the text support; a text that cannot be folded raises
/// "22502".
class SQLRSSCFold final : public SQLRSSCFunction {
public:
    explicit SQLRSSCFold(int32_t upper);

    int32_t GetUpper() const { return upper_; }

    int32_t GetFunctionId() const override { return upper_ ? kFunctionUpper : kFunctionLower; }
    std::string_view GetFunctionName() const override { return upper_ ? "UPPER" : "LOWER"; }

    void Accept(SQLVisitor& visitor) override;
    ColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override;
    bool Equals(const SQLRSSCValueExpr& other) const override { return other.EqualsFold(*this); }
    bool EqualsFold(const SQLRSSCFold& other) const override;
    SQLValueExprPtr Clone(SQLCloneContext context) const override;

private:
    int32_t upper_;
};

}  // namespace tarv
