// The REFERS TO predicates of a FROM clause: resolved into links between its tables, ordered so that every
// referencing table comes before the tables it refers to, and built into a join tree in that order.
#include <algorithm>
#include <list>

#include "db/common/names.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/table.h"
#include "sql/base/exceptions.h"
#include "sql/client/schema.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/connectives.h"
#include "sql/plan/conditions/refers.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/nodes/clear_unref.h"
#include "sql/plan/nodes/const_left_outer_join.h"
#include "sql/plan/nodes/filter.h"
#include "sql/plan/nodes/join.h"
#include "sql/plan/nodes/multi_compnr_union.h"
#include "sql/plan/nodes/multi_join.h"
#include "sql/plan/nodes/reference_graph.h"
#include "sql/plan/nodes/table.h"
#include "sql/plan/parse/tree_data.h"

namespace tarv {

namespace {

constexpr const char* kPrimaryKeyName = "_index1";

[[noreturn]] void raise(std::string_view state, std::string message, int32_t line) {
    throw SQLExSyntaxError(state, std::move(message), line);
}

SQLVTSCSearchCondPtr and_of(SQLVTSCSearchCondPtr left, SQLVTSCSearchCondPtr right) {
    if (left == nullptr) return right;
    return std::make_unique<SQLVTSCAnd>(std::move(left), std::move(right));
}

/// The reference columns of `name` of `table`, whose columns start at `first`: the column itself, or the members of
/// a combined column or index; null when the table knows no such name.
SQLVTSCRowValueConstrPtr index_column_refs(SQLVTTable& table, int32_t first, std::string_view name) {
    int32_t column = table.FindColumnIndex(name);
    if (column >= 0) {
        auto row = std::make_unique<SQLVTSCGenericRowValueConstr>();
        row->AddElement(std::make_unique<SQLVTSCColumnRef>(0, first + column, *table.GetColumnDescriptor(column)));
        return row;
    }
    const std::vector<int32_t>* members = table.GetSchema().FindColumn(name);
    if (members == nullptr) return nullptr;
    auto row = std::make_unique<SQLVTSCPseudoColRowValueConstr>(std::string(name));
    for (int32_t member : *members)
        row->AddElement(std::make_unique<SQLVTSCColumnRef>(0, first + member, *table.GetColumnDescriptor(member)));
    return row;
}

/// The unref mode that the data dictionary gives the reference from `from_table`.`from_column` to `target`; 0 when
/// it gives none.
int32_t dictionary_unref_mode(const std::string& from_table, const std::string& from_column, const std::string& target,
                              const std::optional<std::string>& target_column) {
    const qpd_table* entry = qpd_get_table(target);
    if (entry == nullptr) return 0;
    if (target_column) {
        if (!qpd_is_field_name(target + "." + *target_column)) return 0;
        if (qpd_find_column(*entry, *target_column) == nullptr) return 0;
        ColumnList key = qpd_index_parts(*entry, kPrimaryIndex);
        if (key.size() != 1 || key[0]->name_proper() != *target_column) return 0;
    }
    const std::string field = from_table + "." + from_column;
    for (const qpd_ref_to& reference : entry->to_refs) {
        if (reference.f_name.view() != field) continue;
        switch (reference.flag.kind()) {
            case ReferenceMode::kChecked: return SQLPTTable::kUnrefSet;
            case ReferenceMode::kCheckedWhenFilled: return SQLPTTable::kUnrefClearUnref;
            case ReferenceMode::kNotChecked: return SQLPTTable::kUnrefClear;
            default:
                sql_internal_error(__FILE__, __LINE__, "Unexpected reference mode %d",
                                   static_cast<int>(reference.flag.kind()));
        }
    }
    return 0;
}

/// The mode of one step that reaches `table` under the predicate's mode `mode` (already taken from the dictionary).
int32_t step_mode(int32_t mode, int32_t current, bool unref) {
    if (!unref) mode = mode == SQLPTTable::kUnrefSkip ? SQLPTTable::kUnrefSkip : SQLPTTable::kUnrefClear;
    if (mode == SQLPTTable::kUnrefSkip || current == SQLPTTable::kUnrefSkip) return SQLPTTable::kUnrefSkip;
    if (current == SQLPTTable::kUnrefClearUnref) return SQLPTTable::kUnrefClear;
    if (current != SQLPTTable::kUnrefNone && current != mode) return SQLPTTable::kUnrefClear;
    return mode;
}

}  // namespace

SQLPTTable& SQLVTMultiJoin::TableAt(int32_t index) {
    SQLPTTable* table = tables.at(static_cast<size_t>(index))->AsTable();
    if (table == nullptr || !table->IsBaseTable())
        throw SQLExUnsupported("REFERS TO predicates beside a join or a derived table in FROM");
    return *table;
}

int32_t SQLVTMultiJoin::FindVisibleTableIndex(std::string_view name) {
    for (int32_t index = 0; index < GetNumTables(); ++index) {
        SQLPTTable& table = TableAt(index);
        if (!table.IsHidden() && table.GetName() == name) return index;
    }
    return -1;
}

int32_t SQLVTMultiJoin::TableOfColumn(int32_t column) {
    for (int32_t index = 0; index < GetNumTables(); ++index) {
        SQLPTTable& table = TableAt(index);
        const int32_t first = table.GetFirstColumn();
        if (column >= first && column < first + table.GetNode()->GetNumCols()) return index;
    }
    return -1;
}

int32_t SQLVTMultiJoin::OperandTable(SQLVTSCRowValueConstr& operand) {
    bool more = operand.FirstElement();
    if (!more) return -1;
    const int32_t line = operand.lineNumber;
    const std::string mixed = "Combined reference operand must contain only constants or only columns";
    if (operand.CurrentElement()->IsColumnRef()) {
        const int32_t table = TableOfColumn(operand.CurrentElement()->AsColumnRef()->GetColumnId());
        for (more = operand.NextElement(); more; more = operand.NextElement()) {
            SQLVTSCValueExpr& element = *operand.CurrentElement();
            if (!element.IsColumnRef()) raise("42I12", mixed, line);
            if (TableOfColumn(element.AsColumnRef()->GetColumnId()) != table)
                raise("42I13", "Columns in combined reference operand cannot be of different tables.", line);
        }
        return table;
    }
    for (; more; more = operand.NextElement())
        if (!operand.CurrentElement()->IsConstant()) raise("42I12", mixed, line);
    return -1;
}

void SQLVTMultiJoin::ReferenceSource(int32_t from_table, SQLVTSCRowValueConstr& operand,
                                     const SQLVTSCIdentifier* clause, std::optional<std::string>& table_name,
                                     std::optional<std::string>& column_name) {
    table_name.reset();
    column_name.reset();
    if (from_table == -1) {
        if (clause == nullptr) return;
        const int32_t line = clause->lineNumber;
        if (!clause->HasQualifier())
            raise("42I70", "Invalid reference FROM clause element '" + clause->GetText() + "'", line);
        const qpd_table* entry = qpd_get_table(clause->GetQualifier());
        if (entry == nullptr)
            raise("42I04", "Unknown table '" + clause->GetQualifier() + "' in reference FROM clause", line);
        if (qpd_find_column(*entry, clause->GetName()) == nullptr)
            raise("42I03", "Unknown column '" + clause->GetName() + "' in reference FROM clause", line);
        table_name = clause->GetQualifier();
        column_name = clause->GetName();
        return;
    }
    if (clause != nullptr)
        raise("42I70", "Reference FROM clause '" + clause->GetText() + "' used with non-constant reference",
              clause->lineNumber);
    SQLPTTable& table = TableAt(from_table);
    table_name = table.GetTableName();
    if (operand.GetKind() == SQLVTSCRowValueConstr::kPseudoColumn) {
        column_name = static_cast<SQLVTSCPseudoColRowValueConstr&>(operand).GetName();
    } else if (operand.Count() == 1) {
        operand.FirstElement();
        const int32_t column = operand.CurrentElement()->AsColumnRef()->GetColumnId() - table.GetFirstColumn();
        column_name = table.GetNode()->GetColumnDescriptor(column)->name;
    }
}

void SQLVTMultiJoin::ResolveReference(SQLVTSCRefers& predicate, int32_t& key_counter, SQLVTReferenceLinkList& links,
                                      SQLVTSCSearchCondPtr& filter, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                      bool unref, const SQLWhereUsedHook* hook) {
    SQLVTSCRowValueConstrPtr operand = predicate.ReleaseFrom();
    sql_resolve_names(operand, scopes, data, 0, hook);
    int32_t from_table = OperandTable(*operand);
    std::optional<std::string> from_name;
    std::optional<std::string> from_column;
    ReferenceSource(from_table, *operand, predicate.GetForeignKey(), from_name, from_column);

    const SQLVTSCReferencePath* path = predicate.GetPath();
    const size_t steps = (path != nullptr ? path->size() : 0) + 1;
    for (size_t step = 0; step < steps; ++step) {
        const bool is_path = step + 1 < steps;
        int32_t referred = -1;
        int32_t mode = SQLPTTable::kUnrefClear;
        SQLVTSCRowValueConstrPtr target;
        SQLVTSCRowValueConstrPtr next_operand;
        if (is_path) {
            const SQLVTSCIdentifier& element = *(*path)[step];
            std::unique_ptr<SQLVTTable> table;
            try {
                table = std::make_unique<SQLVTTable>(element.GetQualifier(), std::nullopt);
            } catch (const SQLSchemaExNotExists&) {
                raise("42I04", "Unknown table '" + element.GetQualifier() + "'", element.lineNumber);
            }
            data.AddTable(*table);
            data.NewTableParameter(*table);
            SQLVTTable& node = *table;
            referred = AddTable(std::make_unique<SQLPTTable>(std::move(table), true), false);
            const int32_t first = TableAt(referred).GetFirstColumn();
            target = index_column_refs(node, first, kPrimaryKeyName);
            next_operand = index_column_refs(node, first, element.GetName());
            if (target == nullptr || next_operand == nullptr)
                raise("42I03", "Unknown column '" + element.GetText() + "'", element.lineNumber);
        } else {
            const SQLVTSCIdentifier& to = predicate.GetTarget();
            const std::string table_name = to.HasQualifier() ? to.GetQualifier() : to.GetText();
            std::optional<std::string> column;
            if (to.HasQualifier()) column = to.GetName();
            referred = FindVisibleTableIndex(table_name);
            if (referred == -1) raise("42I04", "Unknown table '" + table_name + "'", to.lineNumber);
            SQLPTTable& table = TableAt(referred);
            target = index_column_refs(*table.GetBaseTable(), table.GetFirstColumn(), column.value_or(kPrimaryKeyName));
            if (target == nullptr) raise("42I03", "Unknown column '" + to.GetText() + "'", to.lineNumber);
            mode = predicate.GetUnrefMode();
            if (mode == SQLVTSCRefers::kAuto)
                mode = from_column ? dictionary_unref_mode(*from_name, *from_column, table.GetTableName(), column) : 0;
            if (mode == SQLPTTable::kUnrefNone) mode = SQLPTTable::kUnrefSet;
            mode = step_mode(mode, table.unref_mode, unref);
        }

        SQLPTTable& table = TableAt(referred);
        table.unref_mode = mode;
        if (mode != SQLPTTable::kUnrefClearUnref) table.clear_unref_key.reset();
        const int32_t count = std::min(operand->Count(), target->Count());
        operand->Truncate(count);
        target->Truncate(count);
        if (mode == SQLPTTable::kUnrefClearUnref)
            table.clear_unref_key = std::make_shared<SQLVTClearUnrefKey>(key_counter++, operand->Clone());
        const int32_t line = operand->lineNumber;
        SQLVTSCSearchCondPtr condition =
            std::make_unique<SQLVTSCComparison>(std::move(operand), SQLVTSCComparison::kEqual, std::move(target));
        condition->lineNumber = line;
        if (predicate.GetUnrefMode() == SQLVTSCRefers::kSkip) {
            filter = and_of(std::move(filter), std::move(condition));
        } else {
            auto link = std::make_unique<SQLVTReferenceLink>();
            link->from_table = from_table;
            link->to_table = referred;
            link->condition = std::move(condition);
            links.push_back(std::move(link));
        }
        if (is_path) {
            operand = std::move(next_operand);
            from_table = referred;
            from_name = (*path)[step]->GetQualifier();
            from_column = (*path)[step]->GetName();
        }
    }
}

void SQLVTMultiJoin::ResolveReferences(SQLVTReferenceLinkList& links, SQLVTSCSearchCondPtr& filter,
                                       SQLVTScopeStack& scopes, SQLVTreeData& data, bool unref,
                                       const SQLWhereUsedHook* hook) {
    int32_t key_counter = 0;
    for (SQLVTSCSearchCondPtr& reference : references)
        ResolveReference(static_cast<SQLVTSCRefers&>(*reference), key_counter, links, filter, scopes, data, unref,
                         hook);
}

SQLVTNodePtr SQLVTMultiJoin::BuildReferenceJoin(SQLVTScopeStack& scopes, SQLVTreeData& data, uint32_t flags,
                                                const SQLWhereUsedHook* hook) {
    const bool unref = (flags & kMapClearUnref) != 0;
    for (int32_t index = 0; index < GetNumTables(); ++index) TableAt(index);
    PushScopeLevel(scopes, true, unref);
    SQLVTReferenceLinkList links;
    SQLVTSCSearchCondPtr filter;
    ResolveReferences(links, filter, scopes, data, unref, hook);

    SQLVTReferenceGraph graph(GetNumTables());
    for (std::unique_ptr<SQLVTReferenceLink>& link : links) {
        SQLPTTable& referred = TableAt(link->to_table);
        if (referred.link == nullptr) {
            referred.link = link.get();
            if (!link->IsConstantReference()) graph.AddEdge(link->from_table, link->to_table);
            continue;
        }
        if (referred.link->from_table != link->from_table)
            raise("42I18", "Table '" + referred.GetName() + "' is referred to by different tables", 0);
        auto merged = std::make_unique<SQLVTReferenceLink>();
        merged->from_table = link->from_table;
        merged->to_table = link->to_table;
        merged->condition =
            std::make_unique<SQLVTSCAnd>(std::move(link->condition), std::move(referred.link->condition));
        referred.link = merged.get();
        link = std::move(merged);
    }
    std::list<int32_t> order;
    try {
        order = graph.TopologicalSort();
    } catch (const GraphExCycle&) {
        raise("42I17", "Cycle in REFERS TO predicates", 0);
    }

    SQLVTNodePtr result;
    int32_t next_column = 0;
    SQLVTColumnIdRangeList mapping;
    for (int32_t index : order) {
        SQLPTTable& table = TableAt(index);
        const int32_t first = table.GetFirstColumn();
        const int32_t width = table.GetNode()->GetNumCols();
        if (next_column != first) mapping.push_back({first, first + width - 1, next_column - first});
        SQLVTNodePtr wrapped = table.AnalyzeCompnrJoin(scopes, data, flags, hook);
        scopes.Pop();
        SQLVTNodePtr piece;
        if (table.link != nullptr && table.link->IsConstantReference()) {
            SQLVTSCSearchCondPtr condition = std::move(table.link->condition);
            if (first != 0) condition->MapColumnIds(0, {{first, first + width - 1, -first}});
            table.GetBaseTable()->SetNullExtended();
            piece = std::make_unique<SQLVTConstLeftOuterJoin>(std::move(wrapped), std::move(condition));
            if (result != nullptr)
                piece = std::make_unique<SQLVTJoin>(SQLVTJoin::kInner, std::move(result), std::move(piece), nullptr);
        } else if (result == nullptr) {
            piece = std::move(wrapped);
        } else if (table.link != nullptr) {
            SQLVTSCSearchCondPtr condition = std::move(table.link->condition);
            condition->MapColumnIds(0, mapping);
            table.GetBaseTable()->SetNullExtended();
            piece = std::make_unique<SQLVTJoin>(SQLVTJoin::kLeftOuter, std::move(result), std::move(wrapped),
                                                std::move(condition));
        } else {
            piece = std::make_unique<SQLVTJoin>(SQLVTJoin::kInner, std::move(result), std::move(wrapped), nullptr);
        }
        if (table.unref_mode == SQLPTTable::kUnrefClearUnref && table.clear_unref_key != nullptr)
            table.clear_unref_key->GetOperand().MapElementColumnIds(0, mapping);
        next_column = table.AssignColumns(next_column);
        result = std::move(piece);
    }
    if (filter != nullptr) {
        filter->MapColumnIds(0, mapping);
        result = std::make_unique<SQLVTFilter>(std::move(result), std::move(filter));
    }
    for (int32_t index = 0; index < GetNumTables(); ++index) TableAt(index).link = nullptr;
    scopes.Pop();
    PushScopeLevel(scopes, false, unref);
    return result;
}

}  // namespace tarv
