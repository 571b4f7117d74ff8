// What the query processor hands to the SQL text generator: the complex form of a `dbs_sql_request`.
//
// Conditions are chains of db/query/tree.h. Their operators are the comparisons, the ranges, (NOT) IN, (NOT) EXISTS,
// the patterns and the references, as far as `supports_operator` accepted them. An optional reference always has
// columns of two tables of the statement: the optional one first. Operands are of these kinds:
//
//   kServerColumn        as<qps_column>(), of a table of this statement or of one around it
//   kServerHaving        as<qps_column>(), with a function
//   kBindVar             as<qps_bind_var>(): constants, sets, and whatever the driver works out itself
//   kServerSubquery      as<qps_select>(), with one item and no order
//   kServerColumnList    `parts`, all columns of one table
//   kServerCombined      `parts`
//   kSubexpr             `subexpr`; a range has its bounds there, a pattern may have its text and its escape
//
// `supports_operator` is asked about the same kinds. The first operand of EXISTS is null.
#pragma once

#include <optional>
#include <vector>

#include "db/query/hints.h"
#include "driver/framework/query/bind_variable.h"
#include "driver/framework/query/query_table.h"

namespace tarv::driver {

using qps_hints = qp_hints<qps_table*>;

struct qps_order_item {
    size_t position = 0;  // among the select items, from 0
    bool descending = false;
};

/// One SELECT: of a statement, or of a subquery in it. The item of an EXISTS subquery is a plain column.
struct qps_select : qp_referent {
    std::vector<qps_table*> tables;
    std::vector<qps_select_item> items;
    qp_node* where = nullptr;
    std::vector<qps_select_item> group_by;
    qp_node* having = nullptr;
    std::vector<qps_order_item> order_by;
    std::optional<qps_hints> hints;
    bool distinct = false;
};

/// One SQL statement. Item n is fetched into entry n of the request's `output`, which also has the row limit. Of an
/// UPDATE or DELETE only the one table and `where` count.
struct qps_dbexpr : qps_select {
    std::vector<qps_table*> touched;  // its own tables, then those of its subqueries

    /// Further SELECTs whose rows are added. The order applies to the whole.
    struct Union {
        qps_select* select = nullptr;
        bool all = false;  // duplicates stay
    };
    std::vector<Union> unions;

    /// An UPDATE's new values that the database works out from the row: the column gets the expression.
    struct Assignment {
        const dbs_column* column = nullptr;
        qp_operand* value = nullptr;
    };
    std::vector<Assignment> assignments;
};

}  // namespace tarv::driver
