/*
 * Represents a table in a row-source tree until the company number is known, and makes the real
 * table access when the tree is cloned. DoClone decides: if the cloner's list holds this leaf's
 * parameter, CreateLeaf builds the fetch, with the role condition on top where there is one;
 * otherwise a new placeholder comes out. Column count and descriptors come from the schema, so the
 * leaf can be described without being run. Preparing, executing or restructuring it ends in an
 * engine error, so the clone with the parameter listed has to come before execution.
 */
#include "sql/plan/nodes/compnr_table.h"

#include <algorithm>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/client/compnr_map.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/fetch_provider.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/simplify_info.h"
#include "sql/exec/visitor.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/wire/parameter.h"

namespace tarv {

namespace {

constexpr int32_t kNoDictionary = 513;  // E_QDM_NO_DD
// Tested as a single bit of the context's mode: 0x30 counts as native, 0x20 does not.
constexpr int32_t kModeNative = 0x10;

// The caller passes its own line, since __LINE__ in here would report this helper for every
// operation. Being [[noreturn]], it lets the value-returning operations below end without a
// return.
[[noreturn]] void refused(int line, const char* operation) {
    sql_internal_error(__FILE__, line, "Unexpected message SQLRSCompnrTable::%s", operation);
}

// Only a missing schema is translated into the QDM error; other exceptions from the lookup pass
// through unchanged.
SQLSchemaPtr schema_of(std::string_view table) {
    try {
        return sql_schema_get(table);
    } catch (const SQLSchemaExNotExists&) {
        throw SQLExQDMError(kNoDictionary);
    }
}

}  // namespace

SQLRSCompnrTable::SQLRSCompnrTable(const SQLVTCreateRSContext& context, std::string table_name, SQLParameter& parameter,
                                   const SQLIndexHint* hint)
    : context(context), table_name(std::move(table_name)), parameter(&parameter) {
    this->context.cloned_parameters = nullptr;  // valid only while the plan builds the tree
    // Uses the member, because the argument of the same name has already been moved from.
    schema = schema_of(this->table_name);
    // The hint is copied, so the caller's object need not outlive the leaf.
    if (hint != nullptr) this->hint = *hint;
}

SQLRSCompnrTable::~SQLRSCompnrTable() = default;

int32_t SQLRSCompnrTable::RejectsAllOnNullifiedCols(int32_t, const SQLColumnRanges&) {
    sql_unexpected_message("SQLRSCompnrTable", "RejectsAllOnNullifiedCols");
}

// Unlike the restructuring messages that follow, this one is allowed and leaves the tree
// unchanged.
SQLRowSource* SQLRSCompnrTable::Simplify(SQLRSSimplifyInfo* info) {
    sql_trace_simplify(*this, "SQLRSCompnrTable", info, "in-out");
    return this;
}

void SQLRSCompnrTable::PushHints(const SQLHints*) {
    sql_unexpected_message("SQLRSCompnrTable", "PushHints");
}

SQLRowSource* SQLRSCompnrTable::PushFilter(SQLSearchCondPtr, SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSCompnrTable", "PushFilter");
}

SQLRowSource* SQLRSCompnrTable::PullFilter(SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSCompnrTable", "PullFilter");
}

SQLRowSource* SQLRSCompnrTable::PullNullify(SQLColumnIdList&, SQLSearchCondPtr&) {
    sql_unexpected_message("SQLRSCompnrTable", "PullNullify");
}

int32_t SQLRSCompnrTable::PushSort(SQLSortSpecList&, int32_t&) {
    sql_unexpected_message("SQLRSCompnrTable", "PushSort");
}

SQLRowSource* SQLRSCompnrTable::PushGroup(SQLRSGroupColList&, SQLRSGroupSpecList&, int32_t&) {
    sql_unexpected_message("SQLRSCompnrTable", "PushGroup");
}

SQLRowSource* SQLRSCompnrTable::PushProject(SQLRSSCValueExprRefPtrList&, int32_t&) {
    sql_unexpected_message("SQLRSCompnrTable", "PushProject");
}

SQLRowSource* SQLRSCompnrTable::CombineJoin(const SQLDatabaseInstance*&, int32_t&, SQLEnclosingCondList*, int32_t&) {
    sql_unexpected_message("SQLRSCompnrTable", "CombineJoin");
}

// The mapped company number goes only to the fetch; the role lookup and the added column use the
// number as given. If the map turns 200 into 100, the rows are read from company 100, while the
// condition is looked up for 200 and sees 200 in the company column.
std::unique_ptr<SQLRowSource> SQLRSCompnrTable::CreateLeaf(int32_t compnr) const {
    if (context.fetches == nullptr) throw SQLExUnsupported("a table leaf without a fetch provider");
    const SQLIndexHint* own_hint = hint ? &*hint : nullptr;
    std::unique_ptr<SQLRowSource> fetch =
        context.fetches->CreateFetch(table_name, compnr_map_number(table_name, compnr), own_hint,
                                     {.session_id = context.session_id,
                                      .native = (context.mode & kModeNative) != 0,
                                      .combo_allowed = context.combo_allowed != 0});
    if (context.role_conditions == nullptr) return fetch;
    // The lookup is made at execution, after the statement's language dependence was decided: it must not change it.
    int32_t* language_used = context.tree_data != nullptr ? &context.tree_data->language_used : nullptr;
    // Reduced to 0 or 1, so a flag that held 5 comes back as 1. It is put back on both ways out,
    // after a normal lookup and before an exception is passed on.
    const int32_t before = language_used != nullptr && *language_used != 0 ? 1 : 0;
    SQLSearchCondPtr condition;
    try {
        condition = context.role_conditions->Get(table_name, compnr, context);
    } catch (...) {
        if (language_used != nullptr) *language_used = before;
        throw;
    }
    if (language_used != nullptr) *language_used = before;
    // Without a condition the bare fetch is returned, and no company column is added.
    if (condition == nullptr) return fetch;
    // A role condition may name the company-number column, which follows the table's columns; the column that the
    // extension adds is passed over by the table's own extension above.
    const int32_t columns = fetch->NumResultCols();
    // A fetch with 12 result columns delivers 13 after the extension, the last being this
    // constant. The filter must sit above the extension, or the condition could not reach that
    // column.
    SQLRSSCValueExprRefPtrList company{std::make_shared<SQLRSSCIntegerConst>(compnr)};
    auto extended = std::make_unique<SQLRSProjectExtension>(std::move(fetch), columns, std::move(company));
    return std::make_unique<SQLRSFilter>(std::move(extended), std::move(condition));
}

std::unique_ptr<SQLRowSource> SQLRSCompnrTable::DoClone(SQLCloneContext list) {
    // The parameter is matched by address, not by value or name, and its integer is read at this
    // moment; a later change does not affect the fetch already built. A null list counts as not
    // holding it.
    if (list != nullptr && std::find(list->begin(), list->end(), parameter) != list->end())
        return CreateLeaf(parameter->GetInteger());
    return std::make_unique<SQLRSCompnrTable>(context, table_name, *parameter, hint ? &*hint : nullptr);
}

int32_t SQLRSCompnrTable::DoNumResultCols() {
    return schema->GetNumCols();
}

ColumnDescriptor* SQLRSCompnrTable::DoGetColumnDescriptor(int32_t column) {
    return &schema->GetColumnDescriptor(column);
}

void SQLRSCompnrTable::DoPrepare(SQLRSPrepareInfo&) {
    refused(__LINE__, "DoPrepare");
}

SQLValueStore* SQLRSCompnrTable::DoGetValueStoreAddr(int32_t) {
    refused(__LINE__, "DoGetValueStoreAddr");
}

void SQLRSCompnrTable::DoSetMaxRows(int32_t) {
    refused(__LINE__, "DoSetMaxRows");
}

void SQLRSCompnrTable::DoExec() {
    refused(__LINE__, "DoExec");
}

int32_t SQLRSCompnrTable::DoFetch() {
    refused(__LINE__, "DoFetch");
}

int32_t SQLRSCompnrTable::DoSkipRows(int32_t) {
    refused(__LINE__, "DoSkipRows");
}

void SQLRSCompnrTable::DoBreak() {
    refused(__LINE__, "DoBreak");
}

// Returns before touching the parameter when tracing is off, so the parameter is not asked to
// print then.
void SQLRSCompnrTable::Print() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLRSCompnrTable(" << sql_endl << sql_indent << "name: " << table_name << sql_endl << "CompnrParameters: ";
    parameter->Print();
    log << sql_unindent << sql_endl << ")" << sql_endl;
}

// The leaf has no inputs to pass on, so it pushes itself.
void SQLRSCompnrTable::AcceptChildren(SQLVisitor& visitor) {
    visitor.PushRowSource(*this);
}

}  // namespace tarv
