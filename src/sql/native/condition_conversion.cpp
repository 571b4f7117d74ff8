// Search conditions in native form. The dialect writes most of them; EXISTS and IS NULL are built here.
#include "sql/base/exceptions.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/value_expr.h"
#include "sql/exec/row_source.h"
#include "sql/exec/visitors/question_visitors.h"
#include "sql/native/conversion.h"
#include "sql/native/statement_factory.h"
#include "sql/native/subquery.h"

namespace tarv {
namespace {

// Null when the condition is of another class, which lets the dispatch below test and bind in one
// step.
template <class Node>
const Node* as(const SQLRSSCSearchCond& node) {
    return dynamic_cast<const Node*>(&node);
}

/// The query of a subquery tree's native form, closed first when it is a bare fetch; null when it has none.
SQLRSNatQueryPtr subquery_query(SQLRowSource& tree, SQLRSNatScopeStack& scopes) {
    std::unique_ptr<SQLRSNatSubquery> subquery = sql_nat_create_subquery(tree, &scopes);
    if (!subquery) return nullptr;
    // A bare fetch has a FROM list and a select list but no query object yet, so it is closed
    // before its query can be handed out.
    if (!subquery->GetQuery()) subquery->createNatQuery();
    return subquery->GetQuery();
}

SQLRSNatSearchCondPtr exists(const SQLRSSCExists& node, SQLRSNatScopeStack& scopes) {
    SQLRSNatQueryPtr query = subquery_query(node.Subquery(), scopes);
    // Raising here, instead of passing the null on, lets a caller such as the filter builder catch
    // the refusal and keep the conjunct in the engine.
    if (!query) throw SQLExUnsupported("Exists-subquery not supported");
    return std::make_shared<SQLRSNatExistsSubquery>(std::move(query));
}

/// x IS NULL holds as soon as one of the parts of x that can be null is; a constant never is.
SQLRSNatSearchCondPtr is_null(const SQLRSSCIsNull& node, SQLRSNatScopeStack& scopes) {
    SQLGetNullGeneratorsVisitor visitor;
    const_cast<SQLRSSCValueExpr&>(node.Operand()).Accept(visitor);
    // With nothing that can be null the predicate is constantly false, written as the comparison 0
    // = 1.
    if (visitor.GetGenerators().empty()) {
        return std::make_shared<SQLRSNatComparison>(kNatEqual,
                                                    SQLRSNatValueExprList{std::make_shared<SQLRSNatIntConst>(0)},
                                                    SQLRSNatValueExprList{std::make_shared<SQLRSNatIntConst>(1)});
    }
    SQLRSNatSearchCondList tests;
    for (const SQLRSSCValueExpr* generator : visitor.GetGenerators()) {
        // Where the server takes IS NULL on columns only, a single generator that is not a column
        // reference refuses the whole predicate. Leaving out just that test would lose rows for
        // which it alone is null.
        if (sql_nat_server_questions().IsNullColumnsOnly() != 0 && !generator->IsColumnRef()) {
            throw SQLExUnsupported("Only column references are supported in an IS NULL predicate");
        }
        tests.push_back(std::make_shared<SQLRSNatIsNull>(sql_nat_create_value_expr(*generator, scopes)));
    }
    // One test per generator: if x depends on nullable a and b, the result is a IS NULL OR b IS
    // NULL. A lone generator is still wrapped in an OR of one operand.
    return std::make_shared<SQLRSNatOr>(std::move(tests));
}

}  // namespace

// Picks the native form by the condition's class. The scope stack goes unchanged to whichever
// builder is chosen, so column references inside operands resolve against the caller's levels. A
// refusal raised below passes straight through to the caller.
SQLRSNatSearchCondPtr sql_nat_create_search_cond(const SQLRSSCSearchCond& condition, SQLRSNatScopeStack& scopes) {
    if (const auto* node = as<SQLRSSCExists>(condition)) return exists(*node, scopes);
    if (const auto* node = as<SQLRSSCIsNull>(condition)) return is_null(*node, scopes);
    SQLRSNatStatementFactory& factory = SQLRSNatStatementFactory::Instance();
    if (const auto* node = as<SQLRSSCAnd>(condition)) return factory.createAnd(scopes, node->Operands());
    if (const auto* node = as<SQLRSSCOr>(condition)) return factory.createOr(scopes, node->Operands());
    if (const auto* node = as<SQLRSSCNot>(condition)) return factory.createNot(scopes, node->Operand());
    if (const auto* node = as<SQLRSSCComparison>(condition)) {
        return factory.createComparison(scopes, node->Operator(), node->Left(), node->Right());
    }
    if (const auto* node = as<SQLRSSCBetween>(condition)) {
        return factory.createBetween(scopes, node->Operands(), node->Lower(), node->Upper());
    }
    if (const auto* node = as<SQLRSSCInSet>(condition)) return factory.createInSet(scopes, node->Tested(), node->Set());
    if (const auto* node = as<SQLRSSCLike>(condition)) {
        // The escape check comes before the choice of form, so it applies to ANSI and
        // regular-expression patterns alike. A pattern that the database would read differently
        // must be refused, or the filter would select other rows.
        if (!sql_like_escapes_read_alike(*node))
            throw SQLExUnsupported("escape in LIKE is read otherwise by the database");
        if (node->IsAnsi()) return factory.createLike(scopes, node->Tested(), node->Pattern(), node->Escape());
        // The regular-expression form is given no escape operand, unlike the ANSI form above.
        return factory.createRegexpLike(scopes, node->Tested(), node->Pattern());
    }
    if (const auto* node = as<SQLRSSCInSubquery>(condition)) {
        return factory.createInSubquery(scopes, node->Value(), node->Subquery());
    }
    // Reached by a condition class that has no branch above. This is reported as an internal error
    // and not as SQLExUnsupported, so a new class needs its own branch.
    sql_internal_error(__FILE__, __LINE__, "Method SQLRSSCSearchCond::createNatSearchCond called");
}

}  // namespace tarv
