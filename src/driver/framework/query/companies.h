// In which companies a query reads its tables.
#pragma once

#include <vector>

#include "driver/framework/query/tree_walk.h"

namespace tarv::driver {

/// The referent of a kCompnrOper operand. As the second operand of kCompnr it goes through the companies that it names.
struct qps_compnr_spec : qp_referent {
    std::vector<qp_operand*> specifications;  // none: the table's allowed companies
    std::vector<int32_t> companies;
    size_t next = 0;
    bool running = false;
};

/// Notes a kCompnr condition with its table.
void qs_add_company_condition(qps_table& table, qp_oper& condition);

/// Makes the first table go through the allowed companies, unless a condition says which to read.
void qs_restrict_to_allowed_compnrs(qps_query& query);

/// Takes the conditions that give a table one company in an integer variable out of the WHERE clauses. True when no
/// other company condition remains.
bool qs_prune_compnr_conditions(qps_query& query);

/// Puts the tables of the pruned conditions in their companies. kNo when a table of the main block has none.
QpResult qs_set_table_compnrs(qps_query& query);

/// Switches the query, and every table that has no company of its own. False after a query error.
[[nodiscard]] bool qs_find_query_dd(qps_query& query, int compnr);

/// Puts the table of a kCompnr condition in its next company. After kNo it starts anew.
QpResult qp_eval_compnr_spec(qp_oper& condition);

/// Whether a condition selects the table's company. It is a query error when only some branches of an OR do, or when
/// several members of an AND do.
QpResult qs_selects_company(const qp_node& condition, const qps_table& table);
QpResult qs_selects_company(const Conditions& conditions, const qps_table& table);

/// Unless the conditions select the table's company, puts one in front that goes through all the companies that the
/// table's company conditions name; these then only check.
void make_fts_srch_with_compnr(qp_arena& arena, Conditions& conditions, qps_table& table);

}  // namespace tarv::driver
