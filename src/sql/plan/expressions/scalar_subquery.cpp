/*
 * Lets a whole query plan stand where an expression expects a value, mostly by passing the work on
 * to the plan. Type, depth and the cast check are read from the descriptor of the plan's column 0,
 * and ResolveNames refuses a plan with any other number of columns than one. Evaluation wraps the
 * plan's evaluable form, created with its hints.
 */
#include "sql/plan/expressions/scalar_subquery.h"

#include <string>

#include "sql/base/exceptions.h"
#include "sql/base/names.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/plan/expressions/dump.h"
#include "sql/plan/parse/scope.h"
#include "sql/wire/column_descriptor.h"

namespace tarv {

const ColumnDescriptor& SQLVTSCScalarSubquery::Column() const {
    const ColumnDescriptor* column = subquery->GetColumnDescriptor(0);
    if (column == nullptr) sql_internal_error(__FILE__, __LINE__, "SQLVTSCScalarSubquery: no result column");
    return *column;
}

SQLVTSCValueExprPtr SQLVTSCScalarSubquery::Cast(SQLVTSCValueExprPtr self, uint32_t type, int32_t) {
    const auto column_type = static_cast<uint32_t>(Column().type);
    // The cast is a check and changes nothing in the subquery: an INTEGER column asked for REAL
    // answers the same node, and no conversion is inserted here.
    if (type == column_type || (type == QUARL_REAL && column_type == QUARL_INTEGER)) return self;
    std::string message = "Invalid type ";
    message += sql_type_name(static_cast<int32_t>(type));
    message += " for scalar subquery";
    RaiseSyntaxError("42T19", std::move(message));
}

SQLVTSCValueExprPtr SQLVTSCScalarSubquery::Clone() const {
    throw SQLExUnsupported("A scalar subquery cannot be copied");
}

SQLValueExprPtr SQLVTSCScalarSubquery::CreateRS(const SQLVTCreateRSContext& context) const {
    return std::make_unique<SQLRSSCScalarSubquery>(subquery->CreateRSWithHints(context));
}

void SQLVTSCScalarSubquery::AddTypeFlags(SQLVTTypeFlags& flags) {
    flags.Add(static_cast<uint32_t>(Column().type));
}

void SQLVTSCScalarSubquery::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "ScalarSubquery(" << sql_endl << sql_indent;
    subquery->Dump();
    if (SQLLogger* log = sql_dump_log()) *log << sql_unindent << ")";
}

void SQLVTSCScalarSubquery::MapColumnIds(int32_t, const SQLVTColumnIdRangeList&) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTSCScalarSubquery::MapColumnIds() called");
}

SQLVTSCValueExprPtr SQLVTSCScalarSubquery::ResolveNames(SQLVTSCValueExprPtr self, SQLVTScopeStack& scopes,
                                                        SQLVTreeData& data, uint32_t flags,
                                                        const SQLWhereUsedHook* hook, int32_t) {
    if ((flags & kMapSetFunctionArgument) != 0)
        subquery->RaiseSyntaxError("42I90", "Subquery used in set function specification");
    // Just these three flags pass into the subquery; the others describe the expression around it
    // and are masked out.
    const uint32_t subquery_flags = flags & (kMapIdentifierNames | kMapAnsi | kMapRcdUtcNull);
    sql_map_names(subquery, scopes, data, subquery_flags, hook);
    // Mapping leaves the subquery's scope on the stack. Without this Pop, names resolved later in
    // the outer query would be looked up with the subquery's scope still innermost.
    scopes.Pop();
    if (subquery->GetNumCols() != 1)
        subquery->RaiseSyntaxError("42I25", "SELECT clause of scalar subquery contains more than 1 item");
    return self;
}

int32_t SQLVTSCScalarSubquery::GetDepth() const {
    const ColumnDescriptor& column = Column();
    // The descriptor's own depth is ignored for ML STRING, so that checks requiring depth 1, such
    // as SQLVTSCSubstr::CheckArrayUse, accept such a column as a single value.
    return column.type == QUARL_ML_STRING ? 1 : column.depth;
}

}  // namespace tarv
