/*
 * Turns a searched UPDATE into one network update for a single company. Mapping comes first,
 * because it gives the SET clauses the column numbers through which every later step finds its
 * target column. The checks then compare those targets with the schema's types and depths and with
 * the dictionary's keys and references. Execution builds a row source for each value, adds the
 * time column where the table has one, and hands everything over with the condition.
 */
#include "sql/plan/nodes/update.h"

#include <algorithm>

#include "db/dictionary/dictionary.h"
#include "db/dictionary/keys.h"
#include "db/dictionary/table.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "sql/client/net_set_operations.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/plan/nodes/set_operation.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/plan/usage_reports.h"

namespace tarv {

namespace {

constexpr int32_t kRoleUpdate = 0;
constexpr const char* kRcdUtc = "rcd_utc";

// True for the column itself and for a direct child of a combined column. Addresses are compared,
// so both arguments must come from the same dictionary entry.
bool member_of(const qpd_column& column, const qpd_column& target) {
    if (&column == &target) return true;
    if (!column.combined()) return false;
    return std::find(column.children.begin(), column.children.end(), &target) != column.children.end();
}

}  // namespace

SQLVTUpdate::SQLVTUpdate(std::unique_ptr<SQLVTTable> table, std::unique_ptr<SQLVTSetClauseList> set_clauses,
                         SQLVTSCSearchCondPtr condition)
    : SQLVTSetOperation("SQLVTUpdate"),
      table(std::move(table)),
      condition(std::move(condition)),
      set_clauses(std::move(set_clauses)) {
    // The name is read through the member because the parameter of the same name has already been
    // moved from.
    schema = sql_schema_get(this->table->GetTableName());
}

SQLVTUpdate::~SQLVTUpdate() {
    table.reset();
    condition.reset();
    set_clauses.reset();
    schema.reset();
}

// Valid only once mapping has set the clause's column number.
const ColumnDescriptor& SQLVTUpdate::TargetDescriptor(const SQLVTSetClause& clause) const {
    return *table->GetColumnDescriptor(clause.GetColumnNumber());
}

SQLVTNodePtr SQLVTUpdate::MapColumnNamesToIds(SQLVTNodePtr self, SQLVTScopeStack& scopes, SQLVTreeData& data,
                                              uint32_t flags, const SQLWhereUsedHook* hook) {
    // Kept because building the execution tree needs the statement's data again for the condition.
    statement_data = &data;
    // The first pass maps the table with an empty condition, which puts its columns in scope for
    // the SET clauses.
    SQLVTSCSearchCondPtr none;
    sql_map_set_operation(*table, none, scopes, data, flags, hook);
    set_clauses->MapColumnIds(scopes, data, flags);
    for (std::unique_ptr<SQLVTSetClause>& clause : set_clauses->GetClauses())
        sql_resolve_names(clause->GetValue(), scopes, data, flags, hook, 1);
    if (table->HasUtcColumn()) utc_parameter = &data.GetUtcTimeParameter();
    // The table is mapped a second time, now with the condition. The level from the first pass is
    // popped before that, or the table would be in scope twice.
    if (condition != nullptr) {
        scopes.Pop();
        sql_map_set_operation(*table, condition, scopes, data, flags, hook);
    }
    // Has to follow the mapping, since the reported column names are looked up by column number.
    ReportUse(hook);
    return self;
}

void SQLVTUpdate::ReportUse(const SQLWhereUsedHook* hook) const {
    if (hook == nullptr) return;
    sql_report_table(hook, table->GetTableName());
    for (const std::unique_ptr<SQLVTSetClause>& clause : set_clauses->GetClauses())
        sql_qualified_name(hook, table->GetTableName(), TargetDescriptor(*clause).name);
}

void SQLVTUpdate::CheckArrayUse() {
    for (std::unique_ptr<SQLVTSetClause>& clause : set_clauses->GetClauses()) {
        const ColumnDescriptor& target = TargetDescriptor(*clause);
        // ML strings are let through although their depth may exceed 1; any other type with a
        // depth of 2 or more is refused.
        if (target.depth > 1 && target.type != QUARL_ML_STRING)
            clause->RaiseSyntaxError("42I64", "Array column '" + target.name + "' used in SET clause");
    }
    if (condition != nullptr) condition->CheckArrayUse();
}

void SQLVTUpdate::CheckTypes() {
    for (std::unique_ptr<SQLVTSetClause>& clause : set_clauses->GetClauses())
        sql_cast(clause->GetValue(), static_cast<uint32_t>(TargetDescriptor(*clause).type), 1);
    if (condition != nullptr) condition->CheckTypes();
}

void SQLVTUpdate::CheckIntegrity() {
    const qpd_table* entry = qpd_get_table(table->GetTableName());
    // A table without a dictionary entry has no keys or references to compare with, so nothing is
    // refused here.
    if (entry == nullptr) return;
    ColumnList key = qpd_index_parts(*entry, kPrimaryIndex);
    for (std::unique_ptr<SQLVTSetClause>& clause : set_clauses->GetClauses()) {
        const std::string& name = TargetDescriptor(*clause).name;
        const qpd_column* column = qpd_find_column(*entry, name);
        // A pseudo column of the schema, such as the company number, has no dictionary column.
        if (column == nullptr) continue;
        // A member of a combined key column is a key column too.
        if (qpd_column_in_list(key, *column))
            clause->RaiseSyntaxError("42I67", "Update on primary key column '" + name + "'");
        // Stands after the key test, so primary-key columns are refused even when references are
        // not checked.
        if (!sql_references_checked()) continue;
        // A column counts when it refers to another table itself or is a child of a combined
        // column that does.
        const bool references =
            column->has(kColumnReference) || (column->has(kColumnChild) && column->has(kColumnReferenceChild));
        if (!references) continue;
        for (const qpd_ref_from& parent : entry->from_refs) {
            // References that are not checked or are switched off do not block the update. One
            // remaining reference that covers the column is enough to refuse it.
            if (parent.flag.kind() == ReferenceMode::kNotChecked || parent.flag.switched_off()) continue;
            if (parent.column != nullptr && member_of(*parent.column, *column))
                clause->RaiseSyntaxError("42I68", "Update on foreign key column '" + name + "'");
        }
    }
}

std::unique_ptr<SQLExecTree> SQLVTUpdate::CreateExecTree(const SQLVTCreateRSContext& context) const {
    const SQLVTSetOperationCompany company = sql_set_operation_company(*table, kRoleUpdate, context);
    SQLVTCreateRSContext own = context;
    // Values and condition are built with combo_allowed at 0 in a private copy; the caller's
    // context stays unchanged.
    own.combo_allowed = 0;
    // The two lists run in parallel: the value at a position belongs to the column at that
    // position, so every push to one needs a push to the other.
    std::vector<int32_t> columns;
    pSQLRSSCValueExprList values;
    for (const std::unique_ptr<SQLVTSetClause>& clause : set_clauses->GetClauses()) {
        columns.push_back(clause->GetColumnNumber());
        values.push_back(clause->GetValue()->CreateRS(own));
    }
    // With SET a = 1 on a table that has the time column, the lists end up with two entries each:
    // a with 1, then "rcd_utc" with the time parameter.
    if (table->HasUtcColumn() && utc_parameter != nullptr) {
        columns.push_back(table->FindColumnIndex(kRcdUtc));
        values.push_back(std::make_unique<SQLRSSCParameterRef>(utc_parameter));
    }
    // Built for the company determined above, the same number that the update itself receives.
    SQLSearchCondPtr evaluable =
        sql_set_operation_condition(condition.get(), *table, statement_data, company.compnr, own);
    return std::make_unique<SQLETNetUpdate>(table->GetTableName(), company.compnr, std::move(columns),
                                            std::move(values), std::move(evaluable));
}

void SQLVTUpdate::Dump() const {
    SQLLogger& log = SQLLogger::Instance();
    bool tracing = log.GetFlags() != 0;
    if (tracing) log << "VTUpdate(" << sql_endl << sql_indent << "SetClauseList:" << sql_endl << sql_indent;
    set_clauses->Dump();
    if (tracing) log << sql_unindent << "Table: " << sql_endl << sql_indent;
    table->Dump();
    if (tracing) log << sql_unindent << "SearchCond: " << sql_endl << sql_indent;
    if (condition != nullptr)
        condition->Dump();
    else if (tracing)
        log << "NULL" << sql_endl;
    if (tracing) log << sql_unindent << sql_unindent << ")" << sql_endl;
}

}  // namespace tarv
