// What the grammar's actions build for a query specification and for a query statement.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "sql/plan/conditions/search_condition.h"
#include "sql/plan/nodes/group.h"
#include "sql/plan/nodes/hints.h"
#include "sql/plan/nodes/multi_join.h"
#include "sql/plan/nodes/select_list.h"
#include "sql/plan/nodes/sort.h"

namespace tarv {

class SQLVTreeData;
class SQLVTTable;

// They read the parse state (flags, tree data, subquery level) and own every argument; on failure all of them and
// whatever was built from them are gone.

/// The chain FROM clause, WHERE filter, grouping, HAVING filter and projection. REFERS TO conjuncts of WHERE move
/// into the FROM clause. In implicit-FROM mode the tables that the select list qualifies join the FROM clause, which
/// must then hold one (42I60). Outside ANSI mode a top-level query with a value set function and no GROUP BY gets
/// COUNT(*) > 0 in its HAVING, so that empty input gives no row. A grouped query may not read a table FOR UPDATE
/// (42I57), nor have a REFERS TO predicate in HAVING (42I33). Index hints go to the tables, the statement hints to
/// the projection.
SQLVTNodePtr sql_make_query_specification(int32_t distinct, int32_t for_update, std::unique_ptr<SQLVTSelectList> list,
                                          std::unique_ptr<SQLVTMultiJoin> from, SQLVTSCSearchCondPtr where,
                                          std::unique_ptr<SQLVTGroupByList> group_by, SQLVTSCSearchCondPtr having,
                                          std::unique_ptr<SQLVTHints> hints);

/// The query expression with its ORDER BY, AS PREPARED SET and hints, and a clear-unreferenced node on top when
/// the parse asks for one.
SQLVTNodePtr sql_make_query_statement(SQLVTNodePtr query, std::unique_ptr<SQLVTSortSpecList> order, int32_t prepared,
                                      std::unique_ptr<SQLVTHints> hints);

/// The statement hints of a hint clause go to `node`, its index hints to the tables below it; nothing for null.
void sql_apply_hints(SQLVTNode& node, std::unique_ptr<SQLVTHints> hints);

/// The plans of DELETE and UPDATE over the table of their FROM or UPDATE clause. A REFERS TO predicate in the WHERE
/// clause raises 42I61 or 42I62 at its line; all the arguments are gone then.
SQLVTNodePtr sql_make_delete(std::unique_ptr<SQLVTTable> table, SQLVTSCSearchCondPtr where);
SQLVTNodePtr sql_make_update(std::unique_ptr<SQLVTTable> table, std::unique_ptr<SQLVTSetClauseList> set_clauses,
                             SQLVTSCSearchCondPtr where);

/// Every table that a REFERS TO predicate refers to (its target's qualifier, else its whole name) joins the FROM
/// clause, unless it is there.
void sql_add_refers_to_tables(SQLVTMultiJoin& from, const pSQLVTSCSearchCondList& references, SQLVTreeData& data);
/// Every table that a qualifier in the select list names joins the FROM clause, unless it is there.
void sql_add_select_list_tables(SQLVTMultiJoin& from, SQLVTSelectList& list, SQLVTreeData& data);
/// The table `name` joins the FROM clause unless a visible table has that name; a table that the dictionary does
/// not know adds nothing (a column of it is reported when it cannot be resolved).
void sql_add_table_by_name(std::string_view name, SQLVTMultiJoin& from, SQLVTreeData& data);

}  // namespace tarv
