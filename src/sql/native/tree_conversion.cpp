// Row-source trees as native subqueries: the children first, left before right, then the operator's own builder.
#include "sql/base/exceptions.h"
#include "sql/exec/combo_proxies.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/expressions/value_expr.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/group.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/union.h"
#include "sql/native/conversion.h"
#include "sql/native/scope_stack.h"
#include "sql/native/subquery.h"

namespace tarv {
namespace {

using Subquery = std::unique_ptr<SQLRSNatSubquery>;

// Answers a subquery only when the whole condition went native. The condition is taken out of the
// node for the builder and put back in every outcome, since after a refusal the engine still runs
// this filter; a child that refuses leaves the node untouched.
Subquery filter(SQLRSFilter& node, SQLRSNatScopeStack* scopes) {
    Subquery subquery = sql_nat_create_subquery(node.GetChild(), scopes);
    if (!subquery) return nullptr;
    SQLSearchCondPtr native;
    SQLSearchCondPtr rest;
    subquery->createNatSearchCondForInstance(node.TakeCondition(), native, rest, scopes, nullptr);
    // Must be read before the pointers are moved below: moving `rest` into the node empties it,
    // and a refused filter would then look like a complete one.
    const bool whole = rest == nullptr;
    // The conjuncts may change order. If only the middle one of A AND B AND C does not translate,
    // `native` holds A AND C, `rest` holds B, and the node gets (A AND C) AND B.
    if (native && rest) {
        node.SetCondition(std::make_unique<SQLRSSCAnd>(std::move(native), std::move(rest)));
    } else {
        node.SetCondition(native ? std::move(native) : std::move(rest));
    }
    // With a rest left over, the subquery would return rows that the filter must drop, so it is
    // discarded.
    return whole ? std::move(subquery) : nullptr;
}

Subquery project(SQLRSProject& node, SQLRSNatScopeStack* scopes) {
    Subquery subquery = sql_nat_create_subquery(node.GetChild(), scopes);
    if (!subquery) return nullptr;
    // A local copy, because the builder sets it to 0 when it refuses; the node keeps its own
    // DISTINCT for the engine.
    int32_t distinct = node.IsDistinct() ? 1 : 0;
    if (subquery->createNatProjectionForInstance(node.GetProjection(), distinct, scopes, nullptr) == 0) return nullptr;
    return subquery;
}

/// Whether a set-function argument reads a column of an enclosing query level.
bool reads_enclosing_levels(const SQLRSGroupSpecList& specs) {
    for (const SQLRSGroupSpec& spec : specs) {
        // A specification without an expression has no argument that could read an outer column.
        if (!spec.expression) continue;
        pSQLRSSCColumnRefList outer;
        spec.expression->GetColumnRefs(0, kOuterColumnRefs, outer);
        if (!outer.empty()) return true;
    }
    return false;
}

Subquery group(SQLRSGroup& node, SQLRSNatScopeStack* scopes) {
    // A grouping translates its set-function arguments against its own columns alone, so that an enclosing column
    // becomes a value bound from outside the statement. Inside a statement that column is the statement's own.
    if (scopes != nullptr && scopes->TopIndex() >= 0 && reads_enclosing_levels(node.GetGroupSpecs())) return nullptr;
    // Reached also with outer references when there is no enclosing scope, where binding their
    // values from outside is right.
    Subquery subquery = sql_nat_create_subquery(node.GetChild(), scopes);
    if (!subquery || subquery->createNatQuerySpec(node.GetGroupCols(), node.GetGroupSpecs()) == 0) return nullptr;
    return subquery;
}

// The left subquery grows into the union and is the answer; the right one is only a source and is
// destroyed on return. A refusal on either side refuses the whole union, and the right side is not
// tried once the left has refused.
Subquery unite(SQLRSUnion& node, SQLRSNatScopeStack* scopes) {
    Subquery left = sql_nat_create_subquery(node.GetLeft(), scopes);
    if (!left) return nullptr;
    Subquery right = sql_nat_create_subquery(node.GetRight(), scopes);
    if (!right || left->createNatQueryExpr(node.GetAll(), *right) == 0) return nullptr;
    return left;
}

Subquery join(SQLRSJoin& node, SQLRSNatScopeStack* scopes) {
    // The inner side reads parameters that the join sets from each driving row, which one statement never sets.
    if (node.HasOuterReferences()) return nullptr;
    Subquery left = sql_nat_create_subquery(node.Left(), scopes);
    if (!left) return nullptr;
    Subquery right = sql_nat_create_subquery(node.Right(), scopes);
    // The condition numbers the left's columns first and then the right's, so with three left
    // columns its fourth is the right's first. Swapping the operands would therefore break the
    // condition as well as the meaning of left and right outer joins.
    if (!right || left->createNatJoinedTable(node.GetJoinType(), *right, node.Condition(), scopes) == 0) {
        return nullptr;
    }
    return left;
}

Subquery const_left_outer_join(SQLRSConstLeftOuterJoin& node, SQLRSNatScopeStack* scopes) {
    Subquery subquery = sql_nat_create_subquery(node.GetChild(), scopes);
    if (!subquery) return nullptr;
    // The result is not tested because the builder always answers 1. A condition without native
    // form raises SQLExUnsupported instead, and unwinding destroys the half-built subquery as the
    // builder requires.
    subquery->createNatTableRef(node.GetJoinCondition(), scopes);
    return subquery;
}

// Being [[noreturn]], it lets the cases below end without a break or return.
[[noreturn]] void unexpected(const char* class_name) {
    sql_internal_error(__FILE__, __LINE__, "Unexpected message %s::createNatSubquery", class_name);
}

}  // namespace

// Dispatches on the row-source type, and the operators call back here for their children. Null
// means refused: the operator stays in the engine. SQLExUnsupported is not caught here and passes
// to the caller. The static casts rely on GetRSType naming the node's real class.
std::unique_ptr<SQLRSNatSubquery> sql_nat_create_subquery(SQLRowSource& source, SQLRSNatScopeStack* scopes) {
    switch (source.GetRSType()) {
        case kRSFilter: return filter(static_cast<SQLRSFilter&>(source), scopes);
        case kRSProject:
        case kRSProjectExtension: return project(static_cast<SQLRSProject&>(source), scopes);
        case kRSGroup: return group(static_cast<SQLRSGroup&>(source), scopes);
        // Hints add nothing to the statement; the child's subquery, or its refusal, is passed on
        // as it is.
        case kRSHints: return sql_nat_create_subquery(static_cast<SQLRSHints&>(source).GetChild(), scopes);
        case kRSUnion: return unite(static_cast<SQLRSUnion&>(source), scopes);
        case kRSJoin: return join(static_cast<SQLRSJoin&>(source), scopes);
        // Its right side runs under a cloner, for the companies that each left row names.
        case kRSCompnrJoin: return nullptr;
        case kRSConstLeftOuterJoin: return const_left_outer_join(static_cast<SQLRSConstLeftOuterJoin&>(source), scopes);
        case kRSNullify:
        case kRSPrepare:
        case kRSSort: return nullptr;
        case kRSNatFetch:
            // The recursion ends at such a leaf, which builds its own subquery. A native fetch
            // that is not one is an internal error, not a refusal.
            if (auto* leaf = dynamic_cast<SQLNatSubqueryLeaf*>(&source)) return leaf->CreateNatSubquery(scopes);
            unexpected("SQLRSNatFetch");
        case kRSQDBFetch: unexpected("SQLRSQDBFetch");
        case kRSNetFetch: sql_combo_nat_subquery_refused("SQLRSNetFetch");
        case kRSClearUnref: sql_combo_nat_subquery_refused("SQLRSClearUnref");
        case kRSCompnrTable: unexpected("SQLRSCompnrTable");
        case kRSCloner: unexpected("SQLRSCloner");
        default: break;
    }
    // A type without a case stops here instead of being refused, so a new row source needs its own
    // case above, even if that only returns null.
    sql_internal_error(__FILE__, __LINE__, "Unexpected row source %d in a native conversion", source.GetRSType());
}

}  // namespace tarv
