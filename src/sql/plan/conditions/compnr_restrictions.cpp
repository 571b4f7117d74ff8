#include "sql/plan/conditions/compnr_restrictions.h"

#include <vector>

#include "sql/base/exceptions.h"
#include "sql/client/compnr_set.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/nodes/table.h"

namespace tarv {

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

SQLVTCompnrSetExprRef sql_compnr_constant_set(const std::vector<int32_t>& companies) {
    auto set = std::make_shared<SQLVTCompnrSet>();
    for (int32_t company : companies) set->Add(company);
    return set;
}

void sql_extract_compnr_restriction(SQLVTreeData&, SQLVTSCValueExpr& left, int32_t, SQLVTSCValueExpr&,
                                    CompnrRestrictionMap&) {
    SQLVTSCColumnRef* column = left.AsColumnRef();
    if (column == nullptr || !column->IsCompnrColumnRef()) return;
    throw SQLExUnsupported("company-number restrictions of a WHERE clause");
}

void sql_restrict_conjunct(CompnrRestrictionMap& into, CompnrRestrictionMap& conjunct) {
    SkipListIterator<int32_t, SQLVTCompnrSetExprRef> entry(conjunct);
    for (bool more = entry.First(); more; more = entry.Next()) {
        int32_t table = entry.GetKey();
        if (!into.Contains(table)) {
            into.Insert(table, entry.GetValue());
            continue;
        }
        SQLVTCompnrSetExprRef combined = sql_compnr_intersection(into.Find(table), entry.GetValue());
        into.Remove(table);
        into.Insert(table, std::move(combined));
    }
}

void sql_restrict_disjunct(CompnrRestrictionMap& into, CompnrRestrictionMap& disjunct, bool first) {
    if (first) {
        SkipListIterator<int32_t, SQLVTCompnrSetExprRef> entry(disjunct);
        for (bool more = entry.First(); more; more = entry.Next()) into.Insert(entry.GetKey(), entry.GetValue());
        return;
    }
    std::vector<int32_t> tables;
    {
        SkipListIterator<int32_t, SQLVTCompnrSetExprRef> entry(into);
        for (bool more = entry.First(); more; more = entry.Next()) tables.push_back(entry.GetKey());
    }
    for (int32_t table : tables) {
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
