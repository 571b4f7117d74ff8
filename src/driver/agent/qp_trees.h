// Row-source trees, search conditions and value expressions of the SQL engine as the driver query processor's own
// trees (db_expression.h), so that the SQL text generator can hand them to the database.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>

#include "db/query/arena.h"
#include "db/query/tree.h"
#include "driver/agent/column_ids.h"
#include "driver/agent/fetch_parameters.h"
#include "driver/framework/query/db_expression.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/tree_lists.h"

namespace tarv {
class SQLRowSource;
class SQLRSFilter;
class SQLRSGroup;
class SQLRSHints;
class SQLRSJoin;
class SQLRSConstLeftOuterJoin;
class SQLRSProject;
class SQLRSSCSearchCond;
class SQLRSSCComparison;
class SQLRSSCInSet;
class SQLRSSCLike;
class SQLRSSCIsNull;
class SQLRSSCValueExpr;
class SQLRSSCColumnRef;
class SQLRSSCIndexing;
class SQLRSSCParameterRef;
class SQLRSSCTrim;
class SQLRSSCSubstr;
class SQLRSSCReinterpretCast;
class SQLRSSCMLOneLang;
}  // namespace tarv

namespace tarv::driver {

class SQLRSQDBFetch;

/// The conversions `createQPexpr` and `createQPsubquery`. Each answers a new tree in `arena`, or null when the
/// construct has no form in the query processor or the database layer does not evaluate it; the caller then keeps
/// evaluating it in the engine. A null answer leaves `parameters` and the levels of `columnIds` as they were.
///
/// `columnIds` maps the column references of every query level: its top is the level of the query being converted,
/// and a reference to a level below its bottom belongs to a query around the converted tree, whose value the engine
/// binds as an outer reference. A subquery's conversion pushes the levels of its tables and pops them again.
///
/// Trees that the optimiser cannot build (a sort or an "as prepared set" in a subquery, a reinterpretation into a type
/// that has none, a column outside its row source) raise an `SQLException`, which the agent answers as a diagnostic
/// record; the nodes that the engine itself keeps above its fetches (a network fetch, a cloner, a company-number table,
/// a clear-unreferenced node) stop the driver.
class SQLQPConversion {
public:
    SQLQPConversion(qp_arena& arena, SQLQdbColumnIdTable& columnIds, SQLRSFetchParameters& parameters);
    virtual ~SQLQPConversion() = default;

    SQLQPConversion(const SQLQPConversion&) = delete;
    SQLQPConversion& operator=(const SQLQPConversion&) = delete;

    /// A chain of conditions, its members joined by their connective.
    qp_node* createQPexpr(const SQLRSSCSearchCond& condition);
    qp_operand* createQPexpr(const SQLRSSCValueExpr& expression);
    /// A SELECT over the tables of the row source's fetches, whose level stays pushed on `columnIds`.
    qps_select* createQPsubquery(SQLRowSource& source);
    /// `sql_list_to_qptree`: the expressions as one combined operand, in list order.
    qp_operand* sql_list_to_qptree(const pSQLRSSCValueExprList& list);

protected:
    /// What an expression without a form of its own becomes: null here.
    virtual qp_operand* Unconverted(const SQLRSSCValueExpr& expression);
    /// A column of a query around the converted tree, `nesting` levels out (negative): a variable whose value the
    /// engine binds before every execution.
    virtual qp_operand* OuterReference(int32_t nesting, const SQLRSSCColumnRef& column);

    qp_arena& arena;
    SQLQdbColumnIdTable& columnIds;
    SQLRSFetchParameters& parameters;

private:
    class Attempt;

    qp_node* Condition(const SQLRSSCSearchCond& condition);
    qp_node* OwnForm(const SQLRSSCSearchCond& condition);
    qp_operand* Expression(const SQLRSSCValueExpr& expression);
    qp_operand* List(const pSQLRSSCValueExprList& list);
    qps_select* Subquery(SQLRowSource& source);
    qps_select* SubqueryOf(SQLRowSource& source);

    /// The operator over its operands, or null when the database layer cannot evaluate it; with `decisive` false the
    /// layer is still asked, so that it marks the operands it would cast, but its answer is not heeded.
    qp_node* Leaf(QpCode op, qp_operand* first, qp_operand* second, bool decisive = true);
    qp_node* Connect(const pSQLRSSCSearchCondList& operands, QpConnective connective);
    qp_node* Comparison(const SQLRSSCComparison& comparison);
    qp_node* InSet(const SQLRSSCInSet& set);
    qp_node* Like(const SQLRSSCLike& like);
    qp_node* IsNull(const SQLRSSCIsNull& test);
    /// A condition without a form of its own that is the same for every row and execution (`sql_is_fixed`), decided
    /// here once: a test that always holds, or one that never does. Null when deciding it fails.
    qp_node* Decided(const SQLRSSCSearchCond& condition);
    qp_node* Always(bool holds);
    qp_node* WithSubquery(QpCode op, const SQLRSSCValueExpr* tested, SQLRowSource& subquery);

    qp_operand* Constant(const SQLRSSCValueExpr& expression);
    qp_operand* ColumnRef(const SQLRSSCColumnRef& column);
    qp_operand* Parameter(const SQLRSSCParameterRef& parameter);
    qp_operand* Operation(QpCode op, const SQLRSSCValueExpr& left, const SQLRSSCValueExpr& right);
    qp_operand* ScalarSubquery(SQLRowSource& subquery);
    qp_operand* Substring(const SQLRSSCSubstr& substring);
    qp_operand* Trim(const SQLRSSCTrim& trim);
    qp_operand* Reinterpret(const SQLRSSCReinterpretCast& cast);
    qp_operand* OneLanguage(const SQLRSSCMLOneLang& function);

    std::optional<SQLQdbColumnId> Element(const SQLRSSCIndexing& indexing) const;

    qps_select* Fetch(SQLRSQDBFetch& fetch);
    qps_select* Filter(SQLRSFilter& filter);
    qps_select* Project(SQLRSProject& project);
    qps_select* Group(SQLRSGroup& group);
    qps_select* Hints(SQLRSHints& hints);
    qps_select* Join(SQLRSJoin& join);
    qps_select* ConstLeftOuterJoin(SQLRSConstLeftOuterJoin& join);

    std::unordered_set<const qps_select*> closed;  // whose rows are a grouping's
    int32_t depth = 0;                             // of the public calls under way
    int32_t negations = 0;                         // NOTs around the condition at hand, within its own query
};

/// Makes every equality of an AND chain a reference whose optional end is `optional`, the null-supplying table of an
/// outer join, and registers it with the table; false, with nothing registered, for a chain that holds anything
/// else.
bool qp_make_references(qp_node* chain, qps_table& optional);

/// The operator that holds where `op` does not, for the negation of a chain; an operator without one stops the
/// driver.
QpCode qp_negate_operator(QpCode op);

/// Negates a chain in place, by De Morgan's rules: every leaf's operator and every node's connective.
void qp_negate_chain(qp_node* chain);

}  // namespace tarv::driver
