// The execution trees of searched DELETE and UPDATE statements: each runs whole in the SQL agent of the table's
// driver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/client/schema.h"
#include "sql/codec/token_writer.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/exec_tree.h"
#include "sql/exec/expressions/value_expr.h"
#include "sql/exec/tree_lists.h"
#include "sql/wire/token_string.h"

namespace tarv {

class SQLDatabaseInstance;
class SQLHints;

/// What the delete and the update share. At construction the node writes the whole set operation (table, company
/// number, SET list and search condition) into one token string and keeps only the string and the parameters that it
/// uses; every execution sends the parameters' current values with it to the agent and answers the rows processed.
///
/// A condition that reads, in a subquery, a table that another driver serves is refused at construction with "QP060".
/// The cursor operations (columns, value stores, row limit, buffer size, fetch, skip, break, hints) stop the engine:
/// the statement never sends them to these trees.
class SQLETNetSetOperation : public SQLExecTree {
public:
    ~SQLETNetSetOperation() override;

    /// Visitors do not enter these trees.
    void Accept(SQLVisitor&) override {}
    SQLExecTree* SimplifyTree() override { return this; }
    /// Registers the statement with the SQL agent client.
    void Prepare(SQLPrepareContext& context) override;
    void Attach(int32_t session) override;
    [[noreturn]] int32_t NumResultCols() override;
    [[noreturn]] ColumnDescriptor* GetColumnDescriptor(int32_t column) override;
    [[noreturn]] SQLValueStore* GetValueStoreAddr(int32_t column) override;
    [[noreturn]] void SetMaxRows(int32_t rows) override;
    /// Sent, as the seconds left, with the next execution.
    void SetTimeOut(int64_t deadline) override;
    [[noreturn]] void SetBufferSize(int32_t rows) override;
    int32_t Exec() override;
    [[noreturn]] int32_t Fetch() override;
    [[noreturn]] int32_t SkipRows(int32_t rows) override;
    [[noreturn]] void Break() override;
    /// Closes an executed agent statement and keeps it for the next Exec.
    void Close() override;
    /// "SQLETNetDelete(" (or Update) with the token string, while the SQL trace is on.
    void PrintColumnDescriptors() override;
    [[noreturn]] virtual void SetHints(const SQLHints* hints);

    const SQLTokenString& GetTokenString() const { return tokenString; }
    const pSQLParameterList& GetParameters() const { return parameters; }
    int32_t GetStatementId() const { return statementId; }

protected:
    /// `kind` names the class in the texts: "SQLETNetDelete" or "SQLETNetUpdate".
    SQLETNetSetOperation(const char* kind, std::string_view table, int32_t compnr);

    /// Refuses a condition of another driver and collects its parameters.
    void CheckCondition(const SQLRSSCSearchCond& condition, const char* refusal);
    /// Appends the parameters that a walk found, each id once.
    void AddParameters(const pSQLParameterList& found);
    /// Writes the condition, or SQLNWTNull.
    void WriteCondition(const SQLRSSCSearchCond* condition);
    [[noreturn]] void Unexpected(const char* operation) const;
    /// Before the values are sent; the update evaluates and checks its SET values.
    virtual void BeforeSend() {}
    virtual void PrepareValues(SQLPrepareContext&) {}

    const char* kind;
    std::string table;
    SQLSchemaPtr schema;
    SQLTokenString tokenString;
    std::unique_ptr<SQLDatabaseInstance> dbInstance;
    pSQLParameterList parameters;
    SQLOuterCRef2ParamList outerRefMap;
    int32_t statementId = 0;
};

class SQLETNetDelete final : public SQLETNetSetOperation {
public:
    /// `table` a dictionary name, `compnr` the company as the statement names it; a null condition deletes every row.
    SQLETNetDelete(std::string_view table, int32_t compnr, SQLSearchCondPtr condition);
};

class SQLETNetUpdate final : public SQLETNetSetOperation {
public:
    /// Each of `columnIds` is the index of a column in the table's schema; `values` has as many expressions, at least
    /// one.
    SQLETNetUpdate(std::string_view table, int32_t compnr, std::vector<int32_t> columnIds, pSQLRSSCValueExprList values,
                   SQLSearchCondPtr condition);

private:
    void PrepareValues(SQLPrepareContext& context) override;
    /// Every SET value is evaluated and checked before anything is sent: "Value cannot be assigned to column ..."
    /// with the conversion's SQLSTATE, or "23000" for a value outside the column's domain.
    void BeforeSend() override;
    void CheckValue(int32_t column, const SQLValueStore& value) const;

    std::vector<int32_t> columnIds;
    pSQLRSSCValueExprList values;
    std::vector<SQLValueStore*> valueStores;
};

}  // namespace tarv
