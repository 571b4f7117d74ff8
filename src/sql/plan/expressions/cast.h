// CAST(x AS type), the explicit conversion of a statement.
#pragma once

#include <cstdint>

#include "sql/plan/expressions/value_expr.h"

namespace tarv {

/// The data type of a CAST as the statement writes it: a type code and, for a STRING target, its declared length
/// and whether it is CHAR(n) (fixed 1) or VARCHAR(n) (fixed 0).
struct SQLVTSCCastType {
    uint32_t type = QUARL_UNDEFINED;
    int32_t length = 0;
    int32_t fixed = 1;

    bool operator==(const SQLVTSCCastType&) const = default;
};

/// A conversion that the engine performs: STRING to INTEGER, INTEGER to CHAR(n) or VARCHAR(n), DATE to TIMESTAMP and
/// back. A cast to the operand's own type drops itself at conversion, and so does a cast of a parameter, which hands
/// its type to the parameter. Any other conversion is refused with 42T11.
class SQLVTSCCast : public SQLVTSCValueExpr {
public:
    SQLVTSCCast(SQLVTSCValueExprPtr operand, const SQLVTSCCastType& data_type);
    /// The cast that the parser puts around the statement's built-in date and timestamp parameters: length 0, CHAR.
    SQLVTSCCast(SQLVTSCValueExprPtr operand, uint32_t type);

    const SQLVTSCValueExpr& GetOperand() const { return *operand; }
    const SQLVTSCCastType& GetDataType() const { return data_type; }

    /// The type asked for is not looked at: the cast decides its operand's type and answers itself, or the
    /// converted operand when the cast changes nothing.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    SQLVTSCValueExprPtr Clone() const override;
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(data_type.type); }
    /// CAST(operand AS CHAR(5)); the type name for targets other than STRING.
    void Dump() const override;
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Resolves the operand, where a single value is allowed, and answers itself.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                     uint32_t flags, const SQLWhereUsedHook* hook, int32_t in_expression) override;
    bool IsConstant() const override { return operand->IsConstant(); }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsCast(*this); }
    /// The same data type and the same operand.
    bool EqualsCast(const SQLVTSCCast& other) const override;
    void CheckTypes() override { operand->CheckTypes(); }
    /// 42I50 when the operand is an array; the operand's own array use is not checked.
    void CheckArrayUse() override;

private:
    SQLVTSCValueExprPtr operand;
    SQLVTSCCastType data_type;
};

}  // namespace tarv
