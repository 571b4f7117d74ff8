/*
 * Carries an aggregate from the parser to name resolution, where ResolveNames gives its argument
 * to the scope's grouping and answers a plain column reference in its place. Later steps therefore
 * work on that reference, and Cast and CreateRS raise an internal error if they are reached.
 */
#include "sql/plan/expressions/set_func_spec.h"

#include "sql/base/exceptions.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/dump.h"
#include "sql/plan/parse/scope.h"

namespace tarv {

namespace {

// Each word brings its own opening parenthesis, which is why Dump ends with two closing ones, as
// in SetFuncSpec(SUM(argument)).
const char* kind_word(int32_t kind) {
    switch (kind) {
        case SQLRSGroupSpec::kMin: return "MIN(";
        case SQLRSGroupSpec::kMax: return "MAX(";
        case SQLRSGroupSpec::kSum: return "SUM(";
        case SQLRSGroupSpec::kAvg: return "AVG(";
        case SQLRSGroupSpec::kCount: return "COUNT(";
        default: return "";
    }
}

}  // namespace

SQLVTSCValueExprPtr SQLVTSCSetFuncSpec::Cast(SQLVTSCValueExprPtr, uint32_t, int32_t) {
    sql_internal_error(__FILE__, __LINE__, "SQLVTSCSetFuncSpec::Cast() called");
}

SQLVTSCValueExprPtr SQLVTSCSetFuncSpec::Clone() const {
    // No argument means COUNT(*), which the default constructor builds; there is nothing to clone.
    if (argument == nullptr) return std::make_unique<SQLVTSCSetFuncSpec>();
    return std::make_unique<SQLVTSCSetFuncSpec>(kind, argument->Clone());
}

SQLValueExprPtr SQLVTSCSetFuncSpec::CreateRS(const SQLVTCreateRSContext&) const {
    sql_internal_error(__FILE__, __LINE__, "SQLVTSCSetFuncSpec::CreateRS() called");
}

void SQLVTSCSetFuncSpec::Dump() const {
    if (SQLLogger* log = sql_dump_log()) *log << "SetFuncSpec(" << kind_word(kind);
    if (argument != nullptr) {
        argument->Dump();
    } else if (SQLLogger* log = sql_dump_log()) {
        *log << "*";
    }
    if (SQLLogger* log = sql_dump_log()) *log << "))";
}

SQLVTSCValueExprPtr SQLVTSCSetFuncSpec::ResolveNames(SQLVTSCValueExprPtr, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                                     uint32_t flags, const SQLWhereUsedHook* hook,
                                                     int32_t in_expression) {
    if ((flags & kMapSetFunctionArgument) != 0)
        RaiseSyntaxError("42I90", "Set function specification used in set function specification");
    if (argument != nullptr)
        sql_resolve_names(argument, scopes, data, flags | kMapSetFunctionArgument, hook, in_expression);
    SQLVTColumnRefInfo info;
    // This empties `argument`, after which the node would look like COUNT(*) and must not be used
    // as an aggregate again. The call fills `info` with the output column and its descriptor.
    scopes.AddSetFunction(std::shared_ptr<SQLVTSCValueExpr>(std::move(argument)), kind, info);
    if (info.descriptor == nullptr)
        sql_internal_error(__FILE__, __LINE__, "SQLVTSCSetFuncSpec::ResolveNames(): no descriptor for column %d",
                           info.column);
    auto reference = std::make_unique<SQLVTSCColumnRef>(0, info.column, *info.descriptor);
    // Keeps errors raised on the reference at the line where the aggregate was written; it is read
    // before the unnamed self parameter destroys this node.
    reference->lineNumber = lineNumber;
    return reference;
}

}  // namespace tarv
