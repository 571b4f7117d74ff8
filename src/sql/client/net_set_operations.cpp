/*
 * Carries a searched DELETE or UPDATE from its parsed parts to the agent that runs it. The
 * constructors check the parts, collect the parameters and write the token string, which does not
 * change afterwards. Prepare must come next, because it obtains the statement id that Attach,
 * SetTimeOut and Exec pass to the agent client. Exec lets the subclass check its values, then
 * binds the parameters and runs the statement. Close ends an execution but keeps the id, and the
 * destructor gives it up.
 */
#include "sql/client/net_set_operations.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "db/client/client.h"
#include "sql/base/exceptions.h"
#include "sql/base/hash_table.h"
#include "sql/base/logger.h"
#include "sql/client/agent_client.h"
#include "sql/client/extvar_conversion.h"
#include "sql/client/table_instance.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/prepare_info.h"
#include "sql/exec/visitors/question_visitors.h"
#include "sql/wire/parameter.h"
#include "sql/wire/tokens.h"
#include "sql/wire/value_store.h"

namespace tarv {

// The kind is kept as a bare pointer, so it must outlive the object, as the string literals of the
// two subclasses do.
SQLETNetSetOperation::SQLETNetSetOperation(const char* kind, std::string_view table, int32_t compnr)
    : kind(kind), table(table), dbInstance(sql_table_instance(table, compnr)) {}

// An id of 0 means that Prepare never registered a statement. The client may have dropped the
// statement already, and that exception is caught here because one that leaves a destructor ends
// the program.
SQLETNetSetOperation::~SQLETNetSetOperation() {
    if (statementId == 0) return;
    try {
        SQLNetAgentClient::Instance().RemoveStatement(statementId);
    } catch (const HashExNotExists&) {
        // Nothing to destroy.
    }
}

// Parameters are compared by id and kept as pointers, in the order of first appearance. With ids 1
// and 2 held, finding 2 and 3 gives 1, 2, 3.
void SQLETNetSetOperation::AddParameters(const pSQLParameterList& found) {
    for (SQLParameter* parameter : found) {
        const auto same = [&](const SQLParameter* held) { return held->GetId() == parameter->GetId(); };
        if (std::ranges::none_of(parameters, same)) parameters.push_back(parameter);
    }
}

void SQLETNetSetOperation::CheckCondition(const SQLRSSCSearchCond& condition, const char* refusal) {
    auto& walked = const_cast<SQLRSSCSearchCond&>(condition);
    SQLOperatesOnThisDBInstanceVisitor same(*dbInstance);
    walked.Accept(same);
    // The refusal comes before any parameter is collected and, in both constructors, before the
    // first token is written.
    if (same.GetResult() == 0) throw SQLException("QP060", 0, refusal);
    SQLGetParametersVisitor found;
    walked.Accept(found);
    AddParameters(found.GetParameters());
}

void SQLETNetSetOperation::WriteCondition(const SQLRSSCSearchCond* condition) {
    sql_write_search_cond(tokenString, condition, 0, outerRefMap);
}

void SQLETNetSetOperation::Unexpected(const char* operation) const {
    sql_internal_error(__FILE__, __LINE__, "Unexpected message %s::%s", kind, operation);
}

void SQLETNetSetOperation::Prepare(SQLPrepareContext& context) {
    // The token string is registered once, and preparing again reuses the id. The values are
    // prepared every time, because their stores come from the context of the call.
    if (statementId == 0) statementId = SQLNetAgentClient::Instance().NewStatement(context.GetFlags(), tokenString);
    PrepareValues(context);
}

void SQLETNetSetOperation::Attach(int32_t session) {
    SQLNetAgentClient::Instance().Attach(statementId, session, *dbInstance);
}

int32_t SQLETNetSetOperation::NumResultCols() {
    Unexpected("GetNumCols");
}

ColumnDescriptor* SQLETNetSetOperation::GetColumnDescriptor(int32_t) {
    Unexpected("GetColumnDescriptor");
}

SQLValueStore* SQLETNetSetOperation::GetValueStoreAddr(int32_t) {
    Unexpected("GetValueStoreAddr");
}

void SQLETNetSetOperation::SetMaxRows(int32_t) {
    Unexpected("SetMaxRows");
}

void SQLETNetSetOperation::SetTimeOut(int64_t deadline) {
    SQLNetAgentClient::Instance().SetTimeOut(statementId, deadline);
}

void SQLETNetSetOperation::SetBufferSize(int32_t) {
    Unexpected("SetBufferSize");
}

int32_t SQLETNetSetOperation::Exec() {
    // An exception from the check of the values leaves here before any parameter is bound, so the
    // agent does not run the statement.
    BeforeSend();
    SQLNetAgentClient& client = SQLNetAgentClient::Instance();
    client.BindParams(statementId, parameters);
    return client.Exec(statementId);
}

int32_t SQLETNetSetOperation::Fetch() {
    Unexpected("Fetch");
}

int32_t SQLETNetSetOperation::SkipRows(int32_t) {
    Unexpected("SkipRows");
}

void SQLETNetSetOperation::Break() {
    Unexpected("Break");
}

void SQLETNetSetOperation::Close() {
    // Without a registered statement there is nothing to close, so Close may be called before
    // Prepare.
    if (statementId != 0) SQLNetAgentClient::Instance().CloseStatement(statementId);
}

void SQLETNetSetOperation::SetHints(const SQLHints*) {
    Unexpected("SetHints");
}

void SQLETNetSetOperation::PrintColumnDescriptors() {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << kind << "(" << sql_endl << sql_indent;
    log << "TokenString: \"";
    tokenString.Log();
    log << "\"" << sql_endl;
    log << sql_unindent << ")" << sql_endl;
}

namespace {

// Both statements open alike, with the operation's token, the table name and the company number in
// two bytes.
void write_head(SQLTokenString& tokens, int16_t first, std::string_view table, int32_t compnr) {
    tokens.AddToken(first);
    tokens.AddMemory(table);
    tokens.AddBs2(static_cast<int16_t>(compnr));
}

}  // namespace

// A null condition skips the check but is still written, so the string has the same shape either
// way. An unknown table raises SQLSchemaExNotExists from the schema lookup.
SQLETNetDelete::SQLETNetDelete(std::string_view table, int32_t compnr, SQLSearchCondPtr condition)
    : SQLETNetSetOperation("SQLETNetDelete", table, compnr) {
    if (condition != nullptr)
        CheckCondition(*condition, "Search condition and delete are handled by different database drivers");
    schema = sql_schema_get(table);
    write_head(tokenString, SQLNWTETDelete, table, compnr);
    WriteCondition(condition.get());
}

SQLETNetUpdate::SQLETNetUpdate(std::string_view table, int32_t compnr, std::vector<int32_t> columnIds,
                               pSQLRSSCValueExprList values, SQLSearchCondPtr condition)
    : SQLETNetSetOperation("SQLETNetUpdate", table, compnr),
      columnIds(std::move(columnIds)),
      values(std::move(values)) {
    if (condition != nullptr)
        CheckCondition(*condition, "Search condition and update are handled by different database drivers");
    // Here the bare names columnIds and values mean the constructor's arguments, which have been
    // moved from and are empty. The members must be reached through this->.
    for (const std::unique_ptr<SQLRSSCValueExpr>& value : this->values) {
        SQLGetParametersVisitor found;
        value->Accept(found);
        AddParameters(found.GetParameters());
    }
    schema = sql_schema_get(table);
    write_head(tokenString, SQLNWTETUpdate, table, compnr);
    // Only complete pairs are counted and written, so 3 column ids with 2 values give 2 items. The
    // count must agree with the loop below, since it precedes the items in the string.
    const size_t items = std::min(this->columnIds.size(), this->values.size());
    tokenString.AddBs2(static_cast<int16_t>(items));
    for (size_t i = 0; i < items; ++i) {
        tokenString.AddBs4(this->columnIds[i]);
        // The SET values and the condition share one outer reference map and one token string.
        sql_write_value_expr(tokenString, this->values[i].get(), 0, outerRefMap);
    }
    WriteCondition(condition.get());
}

void SQLETNetUpdate::PrepareValues(SQLPrepareContext& context) {
    // The list is rebuilt on each Prepare, so that store i always belongs to value i.
    valueStores.clear();
    for (const std::unique_ptr<SQLRSSCValueExpr>& value : values) valueStores.push_back(value->GetValueStore(context));
}

void SQLETNetUpdate::BeforeSend() {
    for (size_t i = 0; i < values.size() && i < columnIds.size(); ++i) {
        // Evaluating a value fills the store that PrepareValues fetched for it, so the check must
        // follow. Without a Prepare the list of stores is empty, and at() throws.
        values[i]->Evaluate();
        CheckValue(columnIds[i], *valueStores.at(i));
    }
}

// Tests a value as it would stand in a row: it is converted to the column's stored form, put at
// the column's offset in an otherwise zero row, and then given to the domain check.
void SQLETNetUpdate::CheckValue(int32_t column, const SQLValueStore& value) const {
    const qpd_column& entry = *schema->GetDictColumn(column);
    const std::string& name = schema->GetColumnDescriptor(column).name;
    // The row needs to reach only to the end of this column. With offset 12 and size 4 it has 16
    // bytes, and the value begins at byte 12.
    std::string image(static_cast<size_t>(entry.offset) + entry.size, '\0');
    std::string converted;
    try {
        sql_convert_to_extvar(entry.type, entry.element_size(), entry.dept, value, converted);
    } catch (const std::bad_alloc&) {
        sql_internal_error(__FILE__, __LINE__, "Out of memory!");
    } catch (const SQLException& error) {
        throw SQLException(error.GetSQLState(), error.GetNativeError(), "Value cannot be assigned to column " + name);
    }
    // A converted value shorter than the column replaces only its own length, and the remaining
    // bytes stay zero.
    image.replace(entry.offset, std::min(converted.size(), static_cast<size_t>(entry.size)), converted);
    if (!c_mlv_check(entry, ConstRow(image.data(), image.size())))
        throw SQLException("23000", 205, "Domain contraint on column " + name + " violated");
}

}  // namespace tarv
