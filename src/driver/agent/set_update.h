// The set delete and set update that the SQL engine hands whole to one driver: one DELETE or UPDATE statement on one
// table of one company, written by the driver's SQL text generator from the search condition and the new values.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/query/arena.h"
#include "driver/agent/column_ids.h"
#include "driver/agent/database_instance.h"
#include "driver/agent/fetch_parameters.h"
#include "driver/agent/schema.h"
#include "driver/framework/query/db_expression.h"
#include "driver/framework/sql/cursor_calls.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/exec_tree.h"
#include "sql/exec/tree_lists.h"
#include "sql/wire/parameter.h"

namespace tarv::driver {

/// What the two trees share. The search condition and the new values become the driver query processor's
/// conditions and bind variables when the tree is built: a column of the table becomes a column of the statement, a
/// part without columns (a parameter, a constant, an expression over them, a subquery that does not read the table's
/// row) a bind variable whose value the engine works out before every execution, and a subquery that the query
/// processor's conversion takes (qp_trees.h) the database's own subquery, which may read the changed row. What the
/// database cannot be given that way is refused with "QP060".
///
/// Exec runs the statement and answers the number of rows it changed, 0 when it found none; the cursor stays open,
/// so that the next Exec binds the new values and runs it again. Close releases the cursor. The row-source
/// operations that a query has and these trees have not stop the driver.
class SQLETQDBSetTree : public SQLExecTree {
public:
    ~SQLETQDBSetTree() override;

    void Accept(SQLVisitor& visitor) override;
    /// Simplifies the subqueries of the values worked out before the statement runs; the tree stays as it is.
    SQLExecTree* SimplifyTree() override;
    void Prepare(SQLPrepareContext& context) override;
    /// A session that the driver does not know is refused: "QP999" 518 "Invalid session code specified".
    void Attach(int32_t session) override;
    int32_t NumResultCols() override;
    ColumnDescriptor* GetColumnDescriptor(int32_t column) override;
    SQLValueStore* GetValueStoreAddr(int32_t column) override;
    void SetMaxRows(int32_t rows) override;
    void SetTimeOut(int64_t deadline) override { timeOut = deadline; }
    void SetBufferSize(int32_t rows) override;
    int32_t Exec() override;
    int32_t Fetch() override;
    int32_t SkipRows(int32_t rows) override;
    void Break() override;
    void Close() override;
    void PrintColumnDescriptors() override;

    /// The SQL text of the open cursor; empty while none is open.
    std::string_view GetSQLText() const;

protected:
    SQLETQDBSetTree(const char* name, StatementKind kind, std::string_view table, int32_t compnr);

    /// A column of the table by its schema index, for the statement.
    const dbs_column& Column(int32_t index) const;
    /// Turns the search condition into the statement's; null stays null (every row of the company).
    void SetCondition(SQLSearchCondPtr condition);
    /// A value that reads the table's row, as the database works it out; "QP060" when it cannot.
    qp_operand* RowValue(const SQLRSSCValueExpr& value);
    /// A bind variable for an expression without columns: a fixed one in the column's layout when `column` is
    /// given (a new value), else one of the value's own type. The tree keeps the expression.
    qps_bind_var& Computed(SQLRSSCValueExpr* expression, const dbs_column* column);
    /// The new values, laid out for the statement before every execution; none for a delete.
    virtual void LoadValues() {}

    const char* name;
    StatementKind kind;
    qp_arena arena;
    qps_dbexpr query;
    dbs_sql_request request;
    std::unique_ptr<SQLRSFetchParameters> fetchParameters;
    qps_table* table = nullptr;

private:
    class Conversion;
    /// One expression whose value the engine works out before every execution, and the parameter that carries it.
    struct ComputedValue {
        SQLRSSCValueExpr* expression = nullptr;  // of the condition or of the new values
        SQLValueStore* value = nullptr;
        qps_bind_var* variable = nullptr;  // through which the database gets it
        std::unique_ptr<SQLParameter> parameter;
    };

    /// The levels of a conversion: the changed table's columns.
    SQLQdbColumnIdTable ColumnIds() const;
    void CloseCursor();
    /// Gives a NULL without a type the type of what it is compared with; a changed type closes the cursor.
    void TypeNullValues();
    void LogFailure(const char* what) const;

    std::unique_ptr<SQLServerDatabaseInstance> dbInstance;
    SQLSchemaPtr schema;
    std::deque<ComputedValue> computed;
    SQLSearchCondPtr condition;  // kept for the trace
    SqlCursorPtr cursor;
    int64_t timeOut = 0;
    bool rebindNeeded = false;
};

class SQLETQDBDelete final : public SQLETQDBSetTree {
public:
    /// Every row of `table` (a dictionary name) in company `compnr` for which `condition` holds, or every row
    /// without one. "QP999" 513 when the driver has no schema of the table, `dbs_errno` when it has no dictionary
    /// for the company, "QP060" for a condition that the database cannot be given.
    SQLETQDBDelete(std::string_view table, int32_t compnr, SQLSearchCondPtr condition);
};

class SQLETQDBUpdate final : public SQLETQDBSetTree {
public:
    /// Column `columns[i]` (a schema index) of the rows gets `values[i]`. A value may not read the table's columns,
    /// but for a column that is set to itself plus an amount; columns that are arrays, multi-language or stored in
    /// parts cannot be set ("QP060"); an index outside the schema is "QP511".
    SQLETQDBUpdate(std::string_view table, int32_t compnr, std::vector<int32_t> columns, pSQLRSSCValueExprList values,
                   SQLSearchCondPtr condition);

protected:
    void LoadValues() override;

private:
    struct Assignment {
        const dbs_column* column = nullptr;
        qps_bind_var* variable = nullptr;
        bool increment = false;
    };
    pSQLRSSCValueExprList newValues;
    std::vector<Assignment> assignments;
    qdb_var_list values;
};

}  // namespace tarv::driver
