// The reading of a number as a date, timestamp or interval, which type conversion inserts.
#pragma once

#include <cstdint>

#include "sql/plan/expressions/value_expr.h"

namespace tarv {

/// Reads its operand's INTEGER or REAL value as DATE, TIMESTAMP, INTERVAL DAYS or INTERVAL SECONDS without
/// converting it. Only numeric constants and dyadic operators make one, while the plan's types are decided; its
/// line is 0.
class SQLVTSCReinterpretCast : public SQLVTSCValueExpr {
public:
    SQLVTSCReinterpretCast(SQLVTSCValueExprPtr operand, uint32_t target_type);

    const SQLVTSCValueExpr& GetOperand() const { return *operand; }
    uint32_t GetTargetType() const { return target_type; }

    /// Never received: the type was decided when the reinterpretation was made.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    /// A whole copy, operand included.
    SQLVTSCValueExprPtr Clone() const override;
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(target_type); }
    /// ReinterpretCast(operand,QUARL_DATE).
    void Dump() const override;
    void MapColumnIds(int32_t level, const SQLVTColumnIdRangeList& ranges) override;
    /// Itself: its operand was resolved before the reinterpretation was made.
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack&, SQLVTreeData&, uint32_t,
                                     const SQLWhereUsedHook*, int32_t) override {
        return self;
    }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsReinterpretCast(*this); }
    /// The same target type and the same operand.
    bool EqualsReinterpretCast(const SQLVTSCReinterpretCast& other) const override;
    void CheckTypes() override { operand->CheckTypes(); }

private:
    SQLVTSCValueExprPtr operand;
    uint32_t target_type;
};

}  // namespace tarv
