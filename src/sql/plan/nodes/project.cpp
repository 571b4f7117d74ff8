#include "sql/plan/nodes/project.h"

#include <iterator>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/rowsource/project.h"
#include "sql/plan/conditions/comparison.h"
#include "sql/plan/conditions/connectives.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/ml_functions.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/plan/nodes/retry_filter.h"
#include "sql/plan/parse/tree_data.h"

namespace tarv {

SQLVTProject::SQLVTProject(SQLVTNodePtr child, std::unique_ptr<SQLVTSelectList> select_list, int32_t distinct)
    : child(std::move(child)), select_list(std::move(select_list)), distinct(distinct) {}

SQLVTProject::~SQLVTProject() {
    child.reset();
    select_list.reset();
    while (!items.empty()) items.pop_back();
}

SQLVTNode* SQLVTProject::BuildRetryFilter(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs) {
    for (SQLRetrySpec& key : specs) {
        const SQLVTProjectItem& item = items.at(static_cast<size_t>(key.column));
        if (item.kind == SQLVTProjectItem::kChildColumn) {
            key.position = item.column;
        } else if (item.expression->IsColumnRef()) {
            key.position = item.expression->AsColumnRef()->GetColumnId();
        } else {
            throw SQLExSyntaxError(
                "42I75", "RETRY clause cannot be used in an ORDER BY clause that references a generic value expression",
                0);
        }
    }
    auto filter = std::make_unique<SQLVTRetryFilter>(std::move(child));
    SQLVTRetryFilter* retry = filter.get();
    child = std::move(filter);
    retry->SetCondition(BuildRetryCondition(data, retry_kind, specs, specs.begin()));
    return retry;
}

SQLVTSCSearchCondPtr SQLVTProject::BuildRetryCondition(SQLVTreeData& data, int32_t retry_kind, SQLRetrySpecList& specs,
                                                       std::list<SQLRetrySpec>::iterator from) {
    auto strict = [](int32_t direction) {
        if (direction == 0) return SQLVTSCComparison::kGreater;
        if (direction == 1) return SQLVTSCComparison::kLess;
        return SQLVTSCComparison::kEqual;
    };
    const SQLRetrySpec& key = *from;
    if (std::next(from) == specs.end()) {
        SQLVTSCComparison::Operator op = strict(key.direction);
        if (retry_kind == 2 && op == SQLVTSCComparison::kGreater) op = SQLVTSCComparison::kGreaterOrEqual;
        if (retry_kind == 2 && op == SQLVTSCComparison::kLess) op = SQLVTSCComparison::kLessOrEqual;
        return BuildRetryComparison(data, key, op);
    }
    SQLVTSCSearchCondPtr equal = BuildRetryComparison(data, key, SQLVTSCComparison::kEqual);
    SQLVTSCSearchCondPtr rest = BuildRetryCondition(data, retry_kind, specs, std::next(from));
    SQLVTSCSearchCondPtr beyond = BuildRetryComparison(data, key, strict(key.direction));
    return std::make_unique<SQLVTSCOr>(std::move(beyond),
                                       std::make_unique<SQLVTSCAnd>(std::move(equal), std::move(rest)));
}

SQLVTSCSearchCondPtr SQLVTProject::BuildRetryComparison(SQLVTreeData& data, const SQLRetrySpec& key, int32_t op) {
    const ColumnDescriptor& descriptor = *child->GetColumnDescriptor(key.position);
    SQLVTSCValueExprPtr column = std::make_unique<SQLVTSCColumnRef>(0, key.position, descriptor);
    if (descriptor.type == QUARL_ML_STRING) column = sql_select_statement_language(std::move(column), data);
    auto left = std::make_unique<SQLVTSCGenericRowValueConstr>();
    left->AddElement(std::move(column));
    auto right = std::make_unique<SQLVTSCGenericRowValueConstr>();
    right->AddElement(std::make_unique<SQLVTSCParameterRef>(key.parameter.get()));
    return std::make_unique<SQLVTSCComparison>(std::move(left), op, std::move(right));
}

int32_t SQLVTProject::AddItem(SQLVTProjectItem item, std::unique_ptr<ColumnDescriptor> descriptor,
                              bool has_descriptor_entry) {
    items.push_back(std::move(item));
    if (has_descriptor_entry) descriptors.push_back(std::move(descriptor));
    return GetNumCols();
}

ColumnDescriptor* SQLVTProject::GetColumnDescriptor(int32_t column) {
    auto index = static_cast<size_t>(column);
    if (column >= 0 && index < descriptors.size() && descriptors[index] != nullptr) return descriptors[index].get();
    return child->GetColumnDescriptor(items.at(index).column);
}

std::unique_ptr<SQLRowSource> SQLVTProject::DoCreateRS(const SQLVTCreateRSContext& context) const {
    std::unique_ptr<SQLRowSource> input = child->CreateRSWithHints(context);
    SQLRSSCValueExprRefPtrList projection;
    projection.reserve(items.size());
    for (const SQLVTProjectItem& item : items) {
        switch (item.kind) {
            case SQLVTProjectItem::kExpression: projection.push_back(item.expression->CreateRS(context)); break;
            case SQLVTProjectItem::kChildColumn:
                projection.push_back(std::make_shared<SQLRSSCColumnRef>(
                    0, item.column, ColumnDescriptor("<incomplete>", QUARL_UNDEFINED, kColumnMaybeNullable)));
                break;
            default: sql_internal_error(__FILE__, __LINE__, "Unknown project item type: %d", item.kind);
        }
    }
    return std::make_unique<SQLRSProject>(std::move(input), std::move(projection), distinct != 0 ? 1 : 0);
}

void SQLVTProject::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) {
        log << "VTProject(" << sql_endl << sql_indent;
        if (distinct != 0) log << "distinct" << sql_endl;
    }
    if (select_list != nullptr) {
        bool first = true;
        for (const std::unique_ptr<SQLVTSelectItem>& item : select_list->GetItems()) {
            if (tracing && !first) log << "," << sql_endl;
            first = false;
            item->Dump();
        }
        if (tracing) log << sql_endl;
    }
    if (!items.empty()) {
        if (tracing) log << "Projection:" << sql_endl << sql_indent;
        bool first = true;
        for (const SQLVTProjectItem& item : items) {
            if (tracing && !first) log << ",";
            first = false;
            if (item.kind == SQLVTProjectItem::kExpression)
                item.expression->Dump();
            else if (item.kind == SQLVTProjectItem::kChildColumn && tracing)
                log << "ColumnRef(0," << static_cast<uint32_t>(item.column) << ")";
            else if (item.kind != SQLVTProjectItem::kChildColumn)
                sql_internal_error(__FILE__, __LINE__, "Unknown project item type: %d", item.kind);
        }
        if (tracing) log << sql_endl << sql_unindent;
    }
    if (tracing) log << "Child:" << sql_endl << sql_indent;
    child->Dump();
    if (tracing) log << sql_unindent << sql_unindent << ")" << sql_endl;
}

void SQLVTProject::CheckTypes() {
    for (size_t index = 0; index < items.size(); ++index) {
        SQLVTProjectItem& item = items[index];
        if (item.kind != SQLVTProjectItem::kExpression) continue;
        item.expression->CheckTypes();
        sql_cast(item.expression, static_cast<uint32_t>(GetColumnDescriptor(static_cast<int32_t>(index))->type), 0);
    }
    child->CheckTypes();
}

void SQLVTProject::CheckArrayUse() {
    for (SQLVTProjectItem& item : items)
        if (item.kind == SQLVTProjectItem::kExpression) item.expression->CheckArrayUse();
    child->CheckArrayUse();
}

}  // namespace tarv
