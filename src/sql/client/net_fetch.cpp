/*
 * Runs a table leaf as a statement of the process-wide agent client, with statementId as the
 * handle passed to nearly every call. Construction fills the column descriptors and the token
 * string. DoPrepare() registers that string as a new statement, binds the result stores and
 * remembers where the outer columns' values live. DoExec() copies those values into parameters,
 * and DoFetch() lets the client deliver rows into the bound stores. Execution therefore relies on
 * an earlier prepare, and the enclosing sources' stores must outlive the executions that read
 * them.
 */
#include "sql/client/net_fetch.h"

#include <algorithm>
#include <string>
#include <utility>

#include "db/query/monitor.h"
#include "sql/base/exceptions.h"
#include "sql/base/hash_table.h"
#include "sql/base/logger.h"
#include "sql/client/agent_client.h"
#include "sql/client/table_instance.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/visitor.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"

namespace tarv {

SQLRSNetFetch::SQLRSNetFetch(std::string_view table, int32_t compnr, const SQLIndexHint* hint)
    : outer(std::make_shared<SQLOuterCRef2ParamList>()) {
    instance = sql_table_instance(table, compnr);
    SQLSchemaPtr schema = sql_schema_get(table);
    descriptors.reserve(static_cast<size_t>(schema->GetNumCols()));
    for (int32_t column = 0; column < schema->GetNumCols(); ++column)
        descriptors.push_back(schema->GetColumnDescriptor(column));
    // Moved only now, since the loop above still reads the schema through the local pointer.
    schemas.push_back(std::move(schema));
    // The agent maps the company itself.
    sql_write_table_leaf(tokens, table, compnr, hint);
}

// An id of 0 means that no statement is held. The client may have dropped the statement already,
// and that exception must not leave a destructor, which would end the program.
SQLRSNetFetch::~SQLRSNetFetch() {
    if (statementId == 0) return;
    try {
        SQLNetAgentClient::Instance().RemoveStatement(statementId);
    } catch (const HashExNotExists&) {
        // Nothing to destroy.
    }
}

void SQLRSNetFetch::SetBufferSize(int32_t rows) {
    SQLNetAgentClient::Instance().SetBufferSize(statementId, rows);
}

std::unique_ptr<SQLRowSource> SQLRSNetFetch::DoClone(SQLCloneContext) {
    // The default constructor is private, out of reach for std::make_unique. The copy starts with
    // statement id 0 and without value stores or outer bindings, so it needs a prepare of its own
    // before it can execute.
    std::unique_ptr<SQLRSNetFetch> copy(new SQLRSNetFetch);
    copy->descriptors = descriptors;
    copy->schemas = schemas;
    copy->parameters = parameters;
    copy->outer = outer;
    copy->instance = instance->Clone();
    copy->tokens = tokens;
    copy->tableCount = tableCount;
    return copy;
}

void SQLRSNetFetch::SetTimeOutLeaf(int64_t deadline) {
    SQLNetAgentClient::Instance().SetTimeOut(statementId, deadline);
}

int32_t SQLRSNetFetch::OperatesOnThisDBInstance(const SQLDatabaseInstance& other) {
    return instance->IsSame(other) ? 1 : 0;
}

void SQLRSNetFetch::AttachLeaf(int32_t session) {
    if (qmon_enabled()) qmon_add_value(statementId);
    SQLNetAgentClient::Instance().Attach(statementId, session, *instance);
}

void SQLRSNetFetch::DetachLeaf() {
    // The id is kept, so the destructor or the next prepare still removes the statement.
    if (statementId != 0) SQLNetAgentClient::Instance().CloseStatement(statementId);
}

// Entry levels are relative to the leaf: one of -1 reaches level 1, as 1 - 1 = 0, but not level 2,
// where the sum is 1.
bool SQLRSNetFetch::ReachesLevel(int32_t level) const {
    return std::ranges::any_of(outer->GetEntries(),
                               [&](const SQLOuterCRef2Param& entry) { return level + entry.level <= 0; });
}

int32_t SQLRSNetFetch::IsVariable(int32_t level) {
    return ReachesLevel(level) ? 1 : 0;
}

// A leaf that has parameters but no outer reference reaching the level is neither constant nor
// variable.
int32_t SQLRSNetFetch::IsConstant(int32_t level) {
    return parameters.empty() && !ReachesLevel(level) ? 1 : 0;
}

void SQLRSNetFetch::GetParameters(pSQLParameterList& list) {
    list.insert(list.end(), parameters.begin(), parameters.end());
}

// The counts differ while outer references exist that no prepare has bound; the answer is then
// false and `stores` is left as it was. A leaf without outer references passes even before
// Prepare.
bool SQLRSNetFetch::GetOuterInputs(std::vector<const SQLValueStore*>& stores) {
    if (outerValues.size() != outer->GetEntries().size()) return false;
    stores.insert(stores.end(), outerValues.begin(), outerValues.end());
    for (SQLParameter* parameter : parameters) stores.push_back(&parameter->GetValueStore());
    return true;
}

// Compares ids rather than pointers, and the first holder of an id stays. Parameters added in this
// loop are compared too, so duplicates within `found` also collapse to one.
void SQLRSNetFetch::AddParameters(const pSQLParameterList& found) {
    for (SQLParameter* parameter : found) {
        const auto same = [&](const SQLParameter* held) { return held->GetId() == parameter->GetId(); };
        if (std::ranges::none_of(parameters, same)) parameters.push_back(parameter);
    }
}

void SQLRSNetFetch::DoPrepare(SQLRSPrepareInfo& info) {
    SQLNetAgentClient& client = SQLNetAgentClient::Instance();
    // Each prepare is a statement of its own; the agent is told to destroy the one before.
    if (statementId != 0) {
        try {
            // The id is zeroed before the call, so a removal that throws does not leave the leaf
            // holding a dead statement.
            client.RemoveStatement(std::exchange(statementId, 0));
        } catch (const HashExNotExists&) {
            // Gone with its session.
        }
    }
    statementId = client.NewStatement(info.GetFlags(), tokens);

    // The enclosing blocks' columns, seen from a level of the leaf's own.
    SQLPrepareContext::Stack& stack = info.GetStack();
    // The entries' levels count from inside the leaf, one level below the enclosing blocks. An
    // empty buffer and the leaf itself stand in for that level, and both must come off again after
    // the loop, or later lookups would be one level out.
    stack.PushBuffer({});
    stack.PushRowSource(this);
    outerValues.clear();
    for (const SQLOuterCRef2Param& entry : outer->GetEntries()) {
        SQLValueStore* value = stack.Get(entry.level, entry.column);
        SQLRowSource* source = stack.GetRowSource(entry.level);
        if (value == nullptr || source == nullptr)
            sql_internal_error(__FILE__, __LINE__, "Unexpected outer reference level %d column %d", entry.level,
                               entry.column);
        const ColumnDescriptor& column = *source->GetColumnDescriptor(entry.column);
        // The parameter gets its type here because the row source that supplies the column is
        // known only from the prepare stack.
        entry.parameter->SetType(column.type, column.length, column.depth);
        // Only the address is kept; the value is read at each execution.
        outerValues.push_back(value);
    }
    stack.PopRowSource();
    stack.Pop();

    // Destroys the stores of the previous prepare, which is why the statement that was bound to
    // them is removed first.
    values.clear();
    std::vector<SQLValueStore*> stores;
    std::vector<const ColumnDescriptor*> columns;
    for (const ColumnDescriptor& descriptor : descriptors) {
        // Each store is allocated separately, so the addresses collected here stay valid while
        // `values` grows.
        stores.push_back(values.emplace_back(std::make_unique<SQLValueStore>()).get());
        columns.push_back(&descriptor);
    }
    client.SetResultColumns(statementId, stores, columns);
    // Needs the new statement's id, so a buffer size from the hints can be applied only now; 0
    // leaves the client's own setting in force.
    if (bufferSize != 0) client.SetBufferSize(statementId, bufferSize);
}

int32_t SQLRSNetFetch::DoNumResultCols() {
    return static_cast<int32_t>(descriptors.size());
}

ColumnDescriptor* SQLRSNetFetch::DoGetColumnDescriptor(int32_t column) {
    return &descriptors.at(static_cast<size_t>(column));
}

SQLValueStore* SQLRSNetFetch::DoGetValueStoreAddr(int32_t column) {
    // Before Prepare there are no stores, and at() throws std::out_of_range for any column.
    return values.at(static_cast<size_t>(column)).get();
}

void SQLRSNetFetch::DoSetMaxRows(int32_t rows) {
    SQLNetAgentClient::Instance().SetMaxRows(statementId, rows);
}

// The leaf's own parameters are bound first and the outer ones added after them. Assigning on
// every call lets a repeated execution see the enclosing row's current values without another
// prepare.
void SQLRSNetFetch::DoExec() {
    SQLNetAgentClient& client = SQLNetAgentClient::Instance();
    client.BindParams(statementId, parameters);
    const std::vector<SQLOuterCRef2Param>& entries = outer->GetEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        // at() stops an execution whose outer references have grown since Prepare: with two
        // entries and one bound value, i = 1 throws std::out_of_range.
        entries[i].parameter->GetValueStore().Assign(*outerValues.at(i));
        client.AddParameter(statementId, *entries[i].parameter);
    }
    client.Exec(statementId);
}

int32_t SQLRSNetFetch::DoFetch() {
    return SQLNetAgentClient::Instance().Fetch(statementId);
}

int32_t SQLRSNetFetch::DoSkipRows(int32_t rows) {
    return SQLNetAgentClient::Instance().SkipRows(statementId, rows);
}

void SQLRSNetFetch::DoBreak() {
    // Only the client's statement is reset; the leaf keeps its id and its bound stores.
    SQLNetAgentClient::Instance().ResetStatement(statementId);
}

void SQLRSNetFetch::Print() {
    SQLLogger& log = SQLLogger::Instance();
    // Leaves early while tracing is off, which saves walking the descriptors and the token string.
    if (log.GetFlags() == 0) return;
    log << "SQLRSNetFetch(" << sql_endl << sql_indent;
    log << "Column Descriptors: " << sql_indent << sql_endl;
    for (size_t i = 0; i < descriptors.size(); ++i) {
        log << static_cast<int32_t>(i) << ": ";
        descriptors[i].Print();
        log << sql_endl;
    }
    log << sql_unindent;
    log << "TokenString: \"";
    tokens.Log();
    log << "\"" << sql_endl;
    log << sql_unindent << ")" << sql_endl;
}

void SQLRSNetFetch::AcceptChildren(SQLVisitor& visitor) {
    SQLRSFetch::AcceptChildren(visitor);
}

std::unique_ptr<SQLRSNetFetch> sql_new_text_fetch(int32_t compnr) {
    return std::make_unique<SQLRSNetFetch>("tttxt010", compnr, nullptr);
}

}  // namespace tarv
