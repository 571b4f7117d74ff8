#include "sql/plan/nodes/project.h"

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/rowsource/project.h"

namespace tarv {

SQLVTProject::SQLVTProject(SQLVTNodePtr child, std::unique_ptr<SQLVTSelectList> select_list, int32_t distinct)
    : child(std::move(child)), select_list(std::move(select_list)), distinct(distinct) {}

SQLVTProject::~SQLVTProject() {
    child.reset();
    select_list.reset();
    while (!items.empty()) items.pop_back();
}

SQLVTNode* SQLVTProject::BuildRetryFilter(SQLVTreeData&, int32_t, SQLRetrySpecList&) {
    throw SQLExUnsupported("RETRY filters");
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
