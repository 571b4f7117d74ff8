// The leaf of a company-number set expression whose value comes from a column of the other side of a join.
#pragma once

#include "sql/client/compnr_set.h"

namespace tarv {

class SQLParameter;
class SQLVTSCColumnRef;

/// A table's company number equals a column that is not a constant: the column of another table, or of the other
/// side of a join, which supplies it row by row through a join parameter once the join analysis has assigned one.
/// Neither the column nor the parameter is owned.
class SQLVTCompnrSetColumnRef : public SQLVTCompnrSetExpr {
public:
    explicit SQLVTCompnrSetColumnRef(SQLVTSCColumnRef& column) : column(&column) {}

    void SetJoinParameter(SQLParameter* parameter) { join_parameter = parameter; }

    bool IsCompnrJoin() const override { return true; }
    SQLParameter* GetJoinParameter() const override { return join_parameter; }
    SQLVTSCColumnRef* GetJoinColumn() const override { return column; }
    bool IsColumnRef() const override { return true; }
    SQLVTCompnrSetColumnRef* AsColumnRef() override { return this; }
    /// The company of the join parameter's value once it is known (the empty set for a value that names no
    /// company), else every company, restricted, with the join parameter attached.
    SQLVTCompnrSet& Evaluate(SQLVTCompnrSet& result) const override;
    /// "Join", then the join parameter, or the column while there is none.
    void Print() const override;

private:
    SQLVTSCColumnRef* column;
    SQLParameter* join_parameter = nullptr;
};

}  // namespace tarv
