// A statement parameter as a plan expression, and the inference of its type.
#pragma once

#include <cstdint>

#include "sql/plan/expressions/value_expr.h"

namespace tarv {

class SQLParameter;

/// Stands for a value bound at execution. The parameter has no type when the statement is prepared: the first
/// context that casts a reference decides it, and later casts of any reference to the same parameter must agree
/// (Cast). The parameter belongs to the statement's tree data; several references share it.
class SQLVTSCParameterRef : public SQLVTSCValueExpr {
public:
    explicit SQLVTSCParameterRef(SQLParameter* parameter) : parameter(parameter) {}

    SQLParameter* GetParameter() const { return parameter; }

    /// An undefined parameter takes the type; it stays weak (a REAL that an INTEGER context may still narrow) when
    /// the caller accepts promotion. A weak REAL asked for INTEGER becomes INTEGER; an INTEGER asked for REAL in a
    /// numeric context serves as it is. Any other disagreement raises 42T13 and leaves the parameter as it was.
    SQLVTSCValueExprPtr Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t promotion) override;
    SQLVTSCValueExprPtr Clone() const override;
    /// An evaluable reference to the same parameter.
    SQLValueExprPtr CreateRS(const SQLVTCreateRSContext& context) const override;
    /// Every type a caller can bind, whatever the parameter has taken already.
    void AddTypeFlags(SQLVTTypeFlags& flags) override;
    /// ParameterRef(Parameter(...)).
    void Dump() const override;
    void MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) override {}
    SQLVTSCValueExprPtr ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack&, SQLVTreeData&, uint32_t,
                                     const SQLWhereUsedHook*, int32_t) override {
        return self;
    }
    bool IsConstant() const override { return true; }
    bool IsParameterRef() const override { return true; }
    SQLVTSCParameterRef* AsParameterRef() override { return this; }
    bool Equals(const SQLVTSCValueExpr& other) const override { return other.EqualsParameterRef(*this); }
    /// References to parameters of the same id.
    bool EqualsParameterRef(const SQLVTSCParameterRef& other) const override;

private:
    SQLParameter* parameter;
};

}  // namespace tarv
