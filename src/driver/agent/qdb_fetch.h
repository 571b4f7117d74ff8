// The table leaf of the SQL agent that reads through the driver's generic SQL cursors.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/query/arena.h"
#include "driver/agent/column_ids.h"
#include "driver/agent/output_column.h"
#include "driver/agent/schema.h"
#include "driver/framework/query/db_expression.h"
#include "driver/framework/sql/cursor_calls.h"
#include "sql/exec/rowsource/fetch.h"
#include "sql/exec/tree_lists.h"

namespace tarv {
struct SQLIndexHint;
}

namespace tarv::driver {

class SQLRSFetchParameters;

/// Reads the rows of one table of one company with one SELECT that the driver's SQL text generator writes from a
/// query description (`qps_dbexpr`) that the fetch builds and keeps: its result columns are the table's schema
/// columns, in schema order, each converted from the fetched row into its value store (`SQLOutputCol`).
///
/// The description, the row buffer and the output bindings are made once, at Prepare. Exec opens the cursor when
/// none is open and executes it again otherwise; a parameter value that no longer fits its bind variable closes the
/// cursor, reshapes every bind and opens a new one. The end of the result (`dbs_errno` 110) is a normal end of data;
/// every other failure of the driver is an `SQLExQDMError` with `dbs_errno`. Detach closes the cursor and empties the
/// execution's memory; the fetch can be attached and executed again.
///
/// Runs on the driver's one request thread; the fetch belongs to the statement whose tree holds it.
class SQLRSQDBFetch final : public SQLRSFetch {
public:
    /// Every column of `table` (a dictionary name) in company `compnr`. `hint`, when given, is the client's index
    /// hint of the table, which goes to the database with the query (the fetch keeps a copy). Throws
    /// `SQLExQDMError` 513 when the schema cache has no schema of the table, and `SQLExQDMError` with `dbs_errno`
    /// when the driver has no dictionary of it for the company; nothing is left behind then.
    SQLRSQDBFetch(std::string_view table, int32_t compnr, const SQLIndexHint* hint);
    ~SQLRSQDBFetch() override;

    SQLRSQDBFetch(const SQLRSQDBFetch&) = delete;
    SQLRSQDBFetch& operator=(const SQLRSQDBFetch&) = delete;

    void SetBufferSize(int32_t rows) override;
    /// The first table reads only the languages of its multi-language columns that the parent uses.
    SQLRowSource* Simplify(SQLRSSimplifyInfo* info) override;
    void GetColumnRefs(int32_t level, int32_t mode, pSQLRSSCColumnRefList& list) override;
    int32_t RejectsAllOnNullifiedCols(int32_t level, const SQLColumnRanges& ranges) override;
    void CRefs2ParameterRefs(int32_t level, const SQLColumnIdList& columns,
                             const pSQLParameterList& parameters) override;
    /// The hints that the database understands go into the query: index hints, "ordered", a hint text and the row
    /// mode to the table's hints, array fetching and its size to those of the whole query.
    void PushHints(const SQLHints* hints) override;
    /// Each conjunct that the database can evaluate goes into WHERE, or into HAVING once a grouping is taken; a
    /// union takes none. What stays comes back in `rest`.
    SQLRowSource* PushFilter(SQLSearchCondPtr condition, SQLSearchCondPtr& rest) override;
    /// Taken when the order asked for is "any" (4) or the database's own; it becomes the ORDER BY at Prepare.
    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override;
    /// Grouped plain columns, MIN, MAX, SUM, AVG and COUNT of plain columns and COUNT(*) become the GROUP BY and the
    /// select list; `ok` 0, with nothing changed, for any other grouping, a second one, a union or DISTINCT.
    SQLRowSource* PushGroup(SQLRSGroupColList& columns, SQLRSGroupSpecList& specifications, int32_t& ok) override;
    /// Column references and integer constants become the select list, with DISTINCT; any other expression stays
    /// above the fetch, which delivers the columns that it reads. `projection` becomes the fetch's result columns.
    SQLRowSource* PushProject(SQLRSSCValueExprRefPtrList& projection, int32_t& distinct) override;
    /// The fetch takes part in join combination: its instance and its number of tables.
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& tables, SQLEnclosingCondList* enclosing,
                              int32_t& combined) override;
    /// Called on the right input: the left input merges this one (`CreateLeftOuterJoin`).
    SQLRowSource* CreateJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition, int32_t& ok) override;
    /// Merges the right fetch `other` into this one as one query over the tables of both, joined by `condition`;
    /// `ok` 0, with both as they were, when the database cannot join them so.
    SQLRowSource* CreateLeftOuterJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                      int32_t& ok) override;
    /// The condition becomes the outer join of the table with the constants; a condition that the database cannot
    /// take stays with a constant left outer join over the fetch.
    SQLRowSource* CreateConstLeftOuterJoin(SQLSearchCondPtr& condition) override;
    /// Merges the fetch `other` as one SELECT more of a UNION (ALL when `all` is set), the result columns widened to
    /// hold both; null, with both as they were, when their columns do not meet, when `other` is a union itself or
    /// when either is sorted.
    SQLRowSource* CombineUnion(SQLRowSource* other, int32_t all) override;
    /// Called on the second input of a union: the first input merges this one (`CombineUnion`).
    SQLRowSource* CombineUnionWith(SQLRowSource* other, int32_t all) override;
    int32_t GetRSType() override;
    /// A new fetch of the first table with the first index hint; nothing pushed into this one is carried over.
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override;

    void SetTimeOutLeaf(int64_t deadline) override;
    /// 1 when both or neither instance name a server (two instances of one driver are always the same), else 0.
    int32_t OperatesOnThisDBInstance(const SQLDatabaseInstance& instance) override;
    const SQLDatabaseInstance* GetDBInstance() override;
    /// Binds the query to the driver session of the id, mapped first when a session id mapper is set. An id that the
    /// driver does not know is "QP999" 518.
    void AttachLeaf(int32_t session) override;
    /// Closes the cursor and empties the execution's memory; a failed close is logged, never thrown.
    void DetachLeaf() override;
    int32_t IsVariable(int32_t level) override;
    int32_t IsConstant(int32_t level) override;
    void GetParameters(pSQLParameterList& parameters) override;
    /// The outer references and the parameters that its query binds before each execution.
    bool GetOuterInputs(std::vector<const SQLValueStore*>& stores) override;

    /// The query description and the arena of its records, for the conversions that push work into the fetch.
    qps_dbexpr& GetQuery() { return query; }
    qp_arena& GetArena() { return arena; }
    SQLRSFetchParameters& GetFetchParameters() { return *fetchParameters; }
    /// The result columns' origins (the top level of the column-id stack).
    SQLQdbColumnIdTable& GetColumnIds() { return columnIds; }
    /// The SQL text of the open cursor; empty while none is open.
    std::string_view GetSQLText() const;

protected:
    SQL_ROW_SOURCE_OPERATIONS;

private:
    struct LanguageSlot;

    /// The select items and output entries of every result column, over a new row buffer.
    void LayOutRow();
    void AddItem(const qps_select_item& item, const ValueDescription& description, char* data);
    void BindColumn(const SQLQdbColumnId& id, const SQLQdbColumnShape& shape, char* data);
    void BindParts(const SQLQdbColumnId& id, std::span<const dbs_column> parts, int language, char* data);
    void BindLanguages(const SQLQdbColumnId& id, const SQLQdbColumnShape& shape, std::span<const dbs_column> parts,
                       char* data);
    void BindOutputColumns();
    /// Binds the parameters; a value that no longer fits asks for a re-bind.
    void BindParameters();
    void OpenCursor();
    /// Closes the open cursor and empties the execution's memory; `trace` goes first to the call trace.
    void CloseCursor(const char* trace);
    /// For every language slot, the entry that tells whether its table's row was found.
    void FindWitnesses();
    /// Gives blanks, and the language's own code, to a language that a found row has no text in.
    void FillMissingLanguages();
    /// Nothing but its tables, their columns and the conditions of its rows has been taken over.
    bool OnlyRowsTaken() const;
    /// Converts a condition over the current result columns; null, with the parameters as they were, when the
    /// database cannot evaluate it.
    qp_node* Convert(const SQLRSSCSearchCond& condition);
    /// An element of an array column by a constant index, or one language of a multi-language column, which the
    /// database reads as a column of its own: the column's kind of part, with the result column's position times
    /// 256 plus the element or the language as `extra`.
    std::optional<SQLQdbColumnId> PartOf(const SQLRSSCValueExpr& expression) const;
    /// Whether the select list can take a projection: a select without DISTINCT, not grouped by aggregates alone
    /// unless the projection reads one of them.
    bool TakesProjection(const SQLRSSCValueExprRefPtrList& projection) const;
    /// The GROUP BY of the taken grouping, over the select items laid out.
    void BuildGrouping();
    /// The ORDER BY of the taken sort, over the select items laid out.
    void BuildOrder();
    void LogCursorFailure(const char* operation) const;

    std::unique_ptr<SQLDatabaseInstance> dbInstance;
    pSQLOutputColList outputColumns;
    std::unique_ptr<SQLRSFetchParameters> fetchParameters;
    std::vector<SQLSchemaPtr> schemas;
    std::string tableName;
    int32_t companyNumber;

    qp_arena arena{"qdb:fetch"};     // the description's records, for the life of the fetch
    std::unique_ptr<qp_arena> pool;  // of one execution: reserved at Prepare, emptied at Detach
    qps_dbexpr query;
    qdb_array_spec output;
    dbs_sql_request request;
    qdb_kept_statement keptStatement;  // the cursor's text, from one open to the next
    SqlCursorPtr cursor;
    bool cursorClosed = true;
    bool rebindNeeded = false;
    int64_t timeOut = 0;

    SQLSortSpecList sortSpec;  // taken by PushSort: result-column positions
    bool sorted = false;
    bool outerJoined = false;                    // a table of the query is the null-supplying side of an outer join
    std::optional<SQLRSGroupColList> groupSpec;  // taken by PushGroup: result-column positions

    std::vector<std::unique_ptr<SQLRSQDBFetch>> merged;  // joined or united with this one: they hold its records
    std::vector<qps_select_item> unionItems;             // of the first SELECT of a union, as it was combined

    SQLQdbColumnIdTable columnIds;  // the result columns' origins: the top level
    std::vector<char> rowBuffer;
    std::vector<SQLQdbColumnShape> shapes;  // of each result column
    std::vector<size_t> firstEntries;       // each result column's first output entry
    std::vector<LanguageSlot> languageSlots;
    SQLWholeNumberRow wholeNumbers;  // of the binding, when every result column is a single whole number
};

}  // namespace tarv::driver
