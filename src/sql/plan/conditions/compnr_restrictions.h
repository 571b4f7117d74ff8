// The company-number restrictions that name resolution collects from a search condition.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sql/base/skip_list.h"

namespace tarv {

class SQLVTCompnrSetExpr;
class SQLVTSCValueExpr;
class SQLVTTable;
class SQLVTreeData;

/// Table id (the number by which a table is known in its scope level) to the set expression that the table's
/// company number must belong to; a key occurs at most once. Every map handed to a condition's ResolveNames is
/// empty on entry: the owner of the condition makes a fresh one and reads it afterwards.
using CompnrRestrictionMap = SkipList<int32_t, std::shared_ptr<SQLVTCompnrSetExpr>>;
using SQLVTCompnrSetExprRef = std::shared_ptr<SQLVTCompnrSetExpr>;

/// The restriction of a table that two conjuncts restrict: the intersection of both, `current` first.
SQLVTCompnrSetExprRef sql_compnr_intersection(SQLVTCompnrSetExprRef current, SQLVTCompnrSetExprRef other);
/// The restriction of a table that every operand of a disjunction restricts: the union, `added` first.
SQLVTCompnrSetExprRef sql_compnr_union(SQLVTCompnrSetExprRef added, SQLVTCompnrSetExprRef current);

/// Whether `expression` restricts a table by another table's company-number column, which only a join's ON clause
/// may do.
bool sql_compnr_refers_to_column(const SQLVTCompnrSetExprRef& expression);
/// Narrows the company numbers that `table` is read for by `expression`.
void sql_restrict_table(SQLVTTable& table, SQLVTCompnrSetExprRef expression);

/// The constant set of `companies`, each of them from 0 to 999.
SQLVTCompnrSetExprRef sql_compnr_constant_set(const std::vector<int32_t>& companies);
/// What `left` `op` `right` (a comparison operator code) restricts: nothing unless `left` is a company-number
/// column reference; else the restriction of its table goes into `restrictions`. Comparisons ask it for every
/// element pair, in both directions.
void sql_extract_compnr_restriction(SQLVTreeData& data, SQLVTSCValueExpr& left, int32_t op, SQLVTSCValueExpr& right,
                                    CompnrRestrictionMap& restrictions);

/// Merges the restrictions of one conjunct into `into`.
void sql_restrict_conjunct(CompnrRestrictionMap& into, CompnrRestrictionMap& conjunct);
/// Merges the restrictions of a disjunction's operand into `into`; `first` for its first operand.
void sql_restrict_disjunct(CompnrRestrictionMap& into, CompnrRestrictionMap& disjunct, bool first);

}  // namespace tarv
