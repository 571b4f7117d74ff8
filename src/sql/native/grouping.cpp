// A grouping as GROUP BY with its select list of grouping columns and set functions, and ORDER BY.
#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/value_expr.h"
#include "sql/native/builder_support.h"
#include "sql/native/column_refs.h"
#include "sql/native/statement_factory.h"
#include "sql/native/subquery.h"

namespace tarv {
namespace {

// A set function passes only with a code from kMin to kCount and an expression, because
// createNatQuerySpec and grouped_descriptor dereference that expression without another test. A
// kind outside the enumeration falls out of the switch and is refused.
bool known_spec(const SQLRSGroupSpec& spec) {
    switch (spec.kind) {
        case SQLRSGroupSpec::kGroupColumn:
        case SQLRSGroupSpec::kCountStar: return true;
        case SQLRSGroupSpec::kSetFunction:
            return spec.setFunction >= SQLRSGroupSpec::kMin && spec.setFunction <= SQLRSGroupSpec::kCount &&
                   spec.expression != nullptr;
    }
    return false;
}

/// A column of the input, or one data language of a multi-language column.
SQLRSNatValueExprPtr grouped_column(const SQLRSNatScopeStack& scopes, int32_t column, int32_t language) {
    // Level 0 is the one map that createNatQuerySpec pushes, so `column` counts through this
    // subquery's own select list.
    SQLRSNatValueExprPtr expression = scopes.Lookup(0, column);
    if (language < 0) return expression;
    // Only a multi-language reference has a column of each language to group by (see the one-language function).
    auto multi_language = std::dynamic_pointer_cast<SQLRSNatMLFColRef>(expression);
    // createNatQuerySpec catches this and answers 0, so the grouping is declined and no error
    // reaches its caller.
    if (!multi_language) throw SQLExUnsupported("MLOneLang on a column that is not multi-language");
    return std::make_shared<SQLRSNatMLOneLang>(std::move(multi_language), language);
}

ColumnDescriptor made_descriptor(int32_t type, int8_t nullable) {
    return ColumnDescriptor(std::string(), type, nullable);
}

// `input` has to be the descriptors from before the grouping, since columnId counts through the
// old columns.
ColumnDescriptor grouped_descriptor(const SQLRSGroupSpec& spec, const std::vector<ColumnDescriptor>& input) {
    switch (spec.kind) {
        case SQLRSGroupSpec::kGroupColumn: {
            ColumnDescriptor descriptor = input.at(static_cast<size_t>(spec.columnId));
            descriptor.name.clear();
            // One data language of a multi-language column is an ordinary string, so both the type
            // and the depth are reduced to that.
            if (descriptor.type == QUARL_ML_STRING) {
                descriptor.type = QUARL_STRING;
                descriptor.depth = 1;
            }
            return descriptor;
        }
        case SQLRSGroupSpec::kSetFunction:
            if (spec.setFunction == SQLRSGroupSpec::kAvg) return made_descriptor(QUARL_REAL, kColumnNullable);
            if (spec.setFunction == SQLRSGroupSpec::kCount) return made_descriptor(QUARL_INTEGER, kColumnNotNullable);
            {
                ColumnDescriptor descriptor = spec.expression->GetColumnDescriptor();
                descriptor.name.clear();
                // Over no rows, or only NULLs, these set functions yield NULL even when their
                // argument is declared not nullable. COUNT yields 0 there, which is why it is
                // handled apart.
                descriptor.nullable = kColumnNullable;
                return descriptor;
            }
        case SQLRSGroupSpec::kCountStar: break;
    }
    return made_descriptor(QUARL_INTEGER, kColumnNotNullable);
}

}  // namespace

int32_t SQLRSNatSubquery::createNatQuerySpec(const SQLRSGroupColList& columns, const SQLRSGroupSpecList& specs) {
    // The ORDER BY names positions of the select list that the grouping replaces.
    if (orderBy_ && !orderBy_->empty()) return 0;
    for (const SQLRSGroupSpec& spec : specs) {
        if (!known_spec(spec)) return 0;
    }
    if (!query_) {
        createNatQuery();
    } else {
        std::vector<int32_t> positions;
        for (const SQLRSGroupCol& column : columns) positions.push_back(column.columnId);
        SQLNatGroupingItemList items;
        for (const SQLRSGroupSpec& spec : specs) items.push_back({spec.expression, spec.kind});
        // The grouping can go straight onto the existing query only if it changes nothing that the
        // query already computes. DISTINCT rules it out because SQL groups first and removes
        // duplicates afterwards: of the rows 1, 1, 2 a distinct query leaves two, while COUNT(*)
        // added to that same query would count three.
        const bool direct =
            !query_->IsQueryExpr() && !query_->HasGroupBy() && query_->SelectsLocalColumnRefs(positions) &&
            !query_->IsDistinct() &&
            (sql_nat_server_questions().SubqueryInSetFunction() != 0 || !query_->GroupUsesSubqueryItems(items));
        if (!direct) {
            // Without derived tables the old query cannot be nested below the grouping. The answer
            // is given before createNatQuery has altered anything.
            if (sql_nat_server_questions().NoDerivedTables() != 0) return 0;
            createNatQuery();
        }
    }
    // The map is taken after the createNatQuery calls above, so it describes the select list that
    // the grouping will read. It must outlive `scopes`, which holds a pointer to it.
    const SQLNatColumnMap map = sql_nat_column_map(selectList_);
    SQLRSNatScopeStack scopes;
    scopes.Push(&map);
    SQLRSNatValueExprList group_by;
    auto items = std::make_shared<SQLRSNatSelectList>();
    try {
        // GROUP BY and the select list both resolve their columns through grouped_column, so a
        // selected grouping column has the same expression as its GROUP BY entry.
        for (const SQLRSGroupCol& column : columns) {
            group_by.push_back(grouped_column(scopes, column.columnId, column.language));
        }
        SQLRSNatStatementFactory* factory = nullptr;
        for (const SQLRSGroupSpec& spec : specs) {
            SQLRSNatValueExprPtr expression;
            switch (spec.kind) {
                case SQLRSGroupSpec::kGroupColumn:
                    expression = grouped_column(scopes, spec.columnId, spec.language);
                    break;
                case SQLRSGroupSpec::kSetFunction:
                    if (factory == nullptr) factory = &SQLRSNatStatementFactory::Instance();
                    expression = factory->createSetFuncSpec(scopes, spec.setFunction, *spec.expression);
                    break;
                case SQLRSGroupSpec::kCountStar: expression = std::make_shared<SQLRSNatSFCCountStar>(); break;
            }
            items->push_back(std::make_shared<SQLRSNatValueExprAlias>(nullptr, std::move(expression)));
        }
    } catch (const SQLExUnsupported&) {
        return 0;
    }
    std::vector<ColumnDescriptor> descriptors;
    // A second vector is needed because specs may reorder columns: with specs for columns 1 and 0,
    // writing in place would overwrite column 0 before it is read.
    for (const SQLRSGroupSpec& spec : specs) descriptors.push_back(grouped_descriptor(spec, descriptors_));
    descriptors_ = std::move(descriptors);
    // This copy must precede the next line, which moves `items` away. Afterwards the subquery and
    // its query share the same select items.
    selectList_ = *items;
    query_->SetGroupBy(std::move(group_by), std::move(items));
    return 1;
}

int32_t SQLRSNatSubquery::SetOrderBy(const SQLSortSpecList& keys) {
    // Output positions count from 1 and an item can take several of them. Items of 1, 3 and 1
    // columns give 1, 2, 5, 6, so a key on item 1 covers positions 2 to 4. The extra last entry
    // lets the final item find its end.
    std::vector<int32_t> positions(1, 1);
    for (const auto& item : selectList_) positions.push_back(positions.back() + item->NumColumns());
    SQLSortSpecList order_by;
    for (const SQLSortSpec& key : keys) {
        if (key.column < 0 || static_cast<size_t>(key.column) >= selectList_.size()) {
            sql_internal_error(__FILE__, __LINE__, "sort key %d outside the %zu select items", key.column,
                               selectList_.size());
        }
        int32_t first = positions[static_cast<size_t>(key.column)];
        int32_t count = positions[static_cast<size_t>(key.column) + 1] - first;
        if (key.language >= 0) {
            // An item's columns are divided evenly among the data languages, and the first column
            // of the chosen language's share is left out of the sort. With 6 columns from position
            // 2, two languages and language 1, per_language is 3, first becomes 2 + 3 + 1 = 6 and
            // count 2, so positions 6 and 7 are sorted. The max keeps the divisor from being 0.
            const int32_t per_language = count / std::max(al_lang_count(), 1);
            first += key.language * per_language + 1;
            count = per_language - 1;
        }
        for (int32_t j = 0; j < count; ++j) order_by.push_back({first + j, key.language, key.order});
    }
    // Earlier keys are replaced, not extended. An empty `keys` still sets orderBy_, which is why
    // createNatQuerySpec tests for an empty list as well.
    orderBy_ = std::move(order_by);
    return 1;
}

}  // namespace tarv
