/*
 * Turns equality conditions on company-number columns into set expressions per table and merges
 * them as the surrounding AND and OR demand. A comparison puts its restrictions into a map of its
 * own; the connectives then combine such maps, by intersection for conjuncts and by union for the
 * operands of a disjunction. A table absent from a map is unrestricted, which is why the two
 * merges treat missing keys in opposite ways.
 */
#include "sql/plan/conditions/compnr_restrictions.h"

#include <string>
#include <vector>

#include "sql/base/exceptions.h"
#include "sql/client/compnr_set.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/compnr_set_column_ref.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/wire/parameter.h"

namespace tarv {

// Builds an expression node over both operands, since a parameter or a join column has no value
// yet at this stage.
SQLVTCompnrSetExprRef sql_compnr_intersection(SQLVTCompnrSetExprRef current, SQLVTCompnrSetExprRef other) {
    return std::make_shared<SQLVTCompnrSetIntersection>(std::move(current), std::move(other));
}

SQLVTCompnrSetExprRef sql_compnr_union(SQLVTCompnrSetExprRef added, SQLVTCompnrSetExprRef current) {
    return std::make_shared<SQLVTCompnrSetUnion>(std::move(added), std::move(current));
}

bool sql_compnr_refers_to_column(const SQLVTCompnrSetExprRef& expression) {
    return expression->IsCompnrJoin();
}

void sql_restrict_table(SQLVTTable& table, SQLVTCompnrSetExprRef expression) {
    table.RestrictCompnrSet(std::move(expression));
}

// An empty list gives the empty set, thus no company at all rather than no restriction. The range
// is not checked here, so callers must keep to it.
SQLVTCompnrSetExprRef sql_compnr_constant_set(const std::vector<int32_t>& companies) {
    auto set = std::make_shared<SQLVTCompnrSet>();
    for (int32_t company : companies) set->Add(company);
    return set;
}

namespace {

constexpr uint32_t kHighestCompnr = 999;

// The set that `right` says the company number lies in, or the error of a value that names no company set.
SQLVTCompnrSetExprRef restriction_by(SQLVTreeData& data, SQLVTSCColumnRef& column, SQLVTSCValueExpr& right) {
    if (SQLVTSCIntegerConst* constant = right.AsIntegerConst()) {
        const int32_t value = constant->GetValue();
        // The cast to unsigned covers both ends with one test: -1 becomes 4294967295 and is
        // refused like 1000, while 0 and 999 pass.
        if (static_cast<uint32_t>(value) > kHighestCompnr)
            right.RaiseSyntaxError("42I79", "Invalid company number " + std::to_string(value));
        return std::make_shared<SQLVTCompnrSet>(value);
    }
    if (SQLVTSCParameterRef* reference = right.AsParameterRef()) {
        SQLParameter& parameter = *reference->GetParameter();
        // The value is unknown until execution, so the parameter is typed as an integer and
        // registered with the tree data, and the set expression refers to it in place of a
        // constant.
        parameter.SetType(QUARL_INTEGER, 0, 1);
        data.AddCompnrParameter(parameter);
        return std::make_shared<SQLVTCompnrSetParameter>(parameter);
    }
    SQLVTSCColumnRef* other = right.AsColumnRef();
    if (other == nullptr) column.RaiseSyntaxError("42I89", "Invalid company number expression");
    if (SQLVTSCCompnrColumnRef* companies = other->AsCompnrColumnRef()) {
        const SQLVTTableList& tables = companies->GetTables();
        // The reference stands for a list of tables, and the result is the union of their own set
        // expressions, folded from the left: for three tables ((s1 union s2) union s3). The list
        // must not be empty, as its first entry is read unconditionally.
        SQLVTCompnrSetExprRef expression = tables.front()->GetCompnrSetExpr();
        for (auto table = std::next(tables.begin()); table != tables.end(); ++table)
            expression = std::make_shared<SQLVTCompnrSetUnion>(std::move(expression), (*table)->GetCompnrSetExpr());
        return expression;
    }
    // Any other column supplies its value by row. The expression keeps a pointer to the column, so
    // the column must outlive it.
    return std::make_shared<SQLVTCompnrSetColumnRef>(*other);
}

}  // namespace

void sql_extract_compnr_restriction(SQLVTreeData& data, SQLVTSCValueExpr& left, int32_t op, SQLVTSCValueExpr& right,
                                    CompnrRestrictionMap& restrictions) {
    SQLVTSCColumnRef* column = left.AsColumnRef();
    if (column == nullptr || !column->IsCompnrColumnRef()) return;
    // Only equality can be expressed as membership in a set, so t._compnr <> 5 is an error and not
    // an ordinary condition.
    if (op != SQLVTSCComparison::kEqual) column->RaiseSyntaxError("42I89", "Invalid company number expression");
    if (column->GetLevel() != 0) {
        const SQLVTSCColumnRef* other = right.AsColumnRef();
        // An outer company-number column beside a column of this level is left alone without an
        // error; the call with the sides swapped looks at the inner column.
        if (other != nullptr && other->GetLevel() == 0) return;
        column->RaiseSyntaxError("42I89", "Compnr restriction on outer column reference");
    }
    SQLVTCompnrSetExprRef expression = restriction_by(data, *column, right);
    const int32_t table = column->GetColumnId();
    // One row comparison can name a table twice: (t._compnr, t._compnr) = (1, 2) leaves the
    // intersection of {1} and {2}. The old entry is removed before the insertion because a key may
    // occur only once.
    if (restrictions.Contains(table)) {
        expression = sql_compnr_intersection(std::move(expression), restrictions.Find(table));
        restrictions.Remove(table);
    }
    restrictions.Insert(table, std::move(expression));
}

void sql_restrict_conjunct(CompnrRestrictionMap& into, CompnrRestrictionMap& conjunct) {
    SkipListIterator<int32_t, SQLVTCompnrSetExprRef> entry(conjunct);
    for (bool more = entry.First(); more; more = entry.Next()) {
        int32_t table = entry.GetKey();
        // A table that only one conjunct restricts keeps that restriction, because the conjunction
        // as a whole implies it.
        if (!into.Contains(table)) {
            into.Insert(table, entry.GetValue());
            continue;
        }
        // Built before the removal, while the old entry can still be found.
        SQLVTCompnrSetExprRef combined = sql_compnr_intersection(into.Find(table), entry.GetValue());
        into.Remove(table);
        into.Insert(table, std::move(combined));
    }
}

void sql_restrict_disjunct(CompnrRestrictionMap& into, CompnrRestrictionMap& disjunct, bool first) {
    // The first operand is copied as it is. Merged like the others into the still empty map, it
    // would lose its restrictions, since an absent table means unrestricted.
    if (first) {
        SkipListIterator<int32_t, SQLVTCompnrSetExprRef> entry(disjunct);
        for (bool more = entry.First(); more; more = entry.Next()) into.Insert(entry.GetKey(), entry.GetValue());
        return;
    }
    // The keys are gathered beforehand because the loop below removes and inserts entries of the
    // very map that the iterator walks.
    std::vector<int32_t> tables;
    {
        SkipListIterator<int32_t, SQLVTCompnrSetExprRef> entry(into);
        for (bool more = entry.First(); more; more = entry.Next()) tables.push_back(entry.GetKey());
    }
    for (int32_t table : tables) {
        // An operand that leaves the table open lets every company through, so the whole
        // disjunction does. With {1: A, 2: B} in `into` and {1: C, 3: D} in `disjunct`, only {1: C
        // union A} remains; table 3 was already open in an earlier operand.
        if (!disjunct.Contains(table)) {
            into.Remove(table);
            continue;
        }
        SQLVTCompnrSetExprRef combined = sql_compnr_union(disjunct.Find(table), into.Find(table));
        into.Remove(table);
        into.Insert(table, std::move(combined));
    }
}

}  // namespace tarv
