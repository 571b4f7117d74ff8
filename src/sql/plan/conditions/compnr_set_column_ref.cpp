/*
 * Evaluates a company restriction that depends on a join column: a single company while the join
 * parameter has a value, all companies before that.
 */
#include "sql/plan/conditions/compnr_set_column_ref.h"

#include "sql/base/logger.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/wire/parameter.h"

namespace tarv {

SQLVTCompnrSet& SQLVTCompnrSetColumnRef::Evaluate(SQLVTCompnrSet& result) const {
    if (join_parameter != nullptr && join_parameter->IsValueSet()) {
        // NULL equals no company, so it gives the empty set and not the unrestricted one.
        result = join_parameter->IsNull() ? SQLVTCompnrSet() : SQLVTCompnrSet::OfValue(join_parameter->GetInteger());
        return result;
    }
    result.Clear();
    // The parameter may still be null here, when none has been assigned.
    result.SetAllRestricted(join_parameter);
    return result;
}

void SQLVTCompnrSetColumnRef::Print() const {
    SQLLogger& logger = SQLLogger::Instance();
    if (logger.GetFlags() == 0) return;
    logger << "Join";
    if (join_parameter != nullptr)
        join_parameter->Print();
    else
        column->Dump();
}

}  // namespace tarv
