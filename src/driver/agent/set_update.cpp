/*
 * Translates a delete or update of one table into a request for the driver's cursor calls and runs
 * it again and again with fresh values. The constructors do the whole translation: what the
 * database evaluates goes into `query`, what the engine must evaluate goes into `computed`.
 * Prepare then gives those expressions their value stores and Attach gives them a session, and
 * Exec needs both. Exec moves each value from its store to a parameter, on to a bind variable and,
 * for an update, into `values`, before it opens or reuses the cursor.
 */
#include "driver/agent/set_update.h"

#include "driver/agent/qdb_fetch.h"

#include <cstdio>
#include <tuple>
#include <utility>

#include "db/common/errors.h"
#include "driver/agent/qp_trees.h"
#include "driver/common/errors.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/driver_ops.h"
#include "driver/framework/query/bind_variable.h"
#include "driver/framework/server/session.h"
#include "driver/framework/sql/operands.h"
#include "env/log/log.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/visitor.h"
#include "sql/exec/visitors/session_visitors.h"

namespace tarv::driver {
namespace {

SQLLogger& logger() {
    return SQLLogger::Instance();
}

bool tracing_calls() {
    return logger().Traces(kSQLTraceCalls);
}

// The flag is tested here, but a caller that joins strings for `text` pays for that even when
// tracing is off.
void trace(std::string_view text) {
    if (tracing_calls()) logger() << text << sql_endl;
}

// Raised while a tree is being built, so an unsupported statement fails before it is prepared or
// run.
[[noreturn]] void not_supported() {
    throw SQLException("QP060", 0, "Search condition contains expression that is not supported by the RDBMS");
}

[[noreturn]] void unexpected_message(const char* tree, const char* operation) {
    sql_internal_error(__FILE__, __LINE__, "Unexpected message %s::%s", tree, operation);
}

/// Whether an expression can be worked out before the statement runs: it reads no column of the statement's tables
/// (its own row or one around it), also not from inside a subquery. A subquery of its own tables is run by the engine,
/// as a parameter is read.
class ColumnFreeCheck final : public SQLVisitor {
public:
    // A level of 0 is the row of the query that holds the column, and -1 the row one query further
    // out. Inside one subquery (depth 1), level 0 gives 1, a table of the subquery itself, which
    // is fine; level -1 gives 0, the row of the statement, which is not. At depth 0 both count as
    // reading a row.
    void Visit(SQLRSSCColumnRef& column) override {
        if (column.GetNestingLevel() + GetDepth() <= 0) free = false;
    }
    // Counts as reading the row without a look at its level, so an expression that holds one is
    // not worked out beforehand.
    void Visit(SQLRSSCTextContent&) override { free = false; }

    bool free = true;
};

bool column_free(SQLRSSCValueExpr& expression) {
    ColumnFreeCheck check;
    expression.Accept(check);
    return check.free;
}

/// The schema and a new statement entry of a table in the company: "QP999" 513 without a schema, `dbs_errno` without
/// the driver's dictionary.
std::pair<SQLSchemaPtr, qps_table*> statement_table(qp_arena& arena, std::string_view name, int32_t compnr) {
    // The schema is looked up first, and only its "not exists" exception is translated; others
    // pass through unchanged.
    SQLSchemaPtr schema;
    try {
        schema = sql_schema_get_dd(name, compnr);
    } catch (const SQLSchemaExNotExists&) {
        throw SQLExQDMError(E_QDM_NO_DD);
    }
    dbs_dd* dd = sql_get_dd(name, compnr);
    // `dbs_errno` is read straight after the failed lookup, before another call can change it.
    if (dd == nullptr) throw SQLExQDMError(dbs_errno);
    // Made in the arena, so the plain pointers to it in the query and the request hold as long as
    // the tree does.
    auto* table = arena.make<qps_table>();
    table->name = dd->name;
    table->dd = dd;
    return {std::move(schema), table};
}

/// A column of a table by its schema index, as the database can be given it in a set delete or update.
const dbs_column& statement_column(const SQLSchema& schema, int32_t index) {
    // Checked before the index reaches a schema accessor: a schema of 5 columns takes 0 to 4.
    if (index < 0 || index >= schema.GetNumCols()) {
        throw SQLExUnknownNetWorkToken("Column " + std::to_string(index) + " outside the table");
    }
    // The time stamp that the schema adds for a table without one is no column of the database.
    if (!schema.HasOwnTimeStamp() && index == schema.GetNumCols() - 1) not_supported();
    const dbs_column& column = *schema.GetDBSBaseColumn(index);
    // One assignment sets one database column, so an index that stands for several elements,
    // languages or parts is refused.
    const ColumnDescriptor& descriptor = schema.GetColumnDescriptor(index);
    if (descriptor.depth != 1 || column.has(kColMlf) || column.has(kColArray) || dbs_col_parts(column).size() != 1) {
        not_supported();
    }
    return column;
}

SQLRSSCValueExpr& mutable_of(const SQLRSSCValueExpr& expression) {
    // The tree owns every expression of its condition and values; the conversion keeps them for the executions.
    return const_cast<SQLRSSCValueExpr&>(expression);
}

}  // namespace

/// The search condition as the driver query processor's: what has no form there but reads no column of the table is
/// worked out by the engine before every execution, as the new values are; a column of a query around the tree
/// cannot be.
class SQLETQDBSetTree::Conversion final : public SQLQPConversion {
public:
    // The tree's own arena and fetch parameters are passed on, so that what the conversion makes
    // outlives it and is there for every Exec.
    Conversion(SQLETQDBSetTree& tree, SQLQdbColumnIdTable& columnIds)
        : SQLQPConversion(tree.arena, columnIds, *tree.fetchParameters), tree(tree) {}

private:
    // Null means that there is no form for the expression; when it reaches the top of the
    // conversion, SetCondition and RowValue answer with "QP060". No column is given to Computed,
    // so the variable takes the value's own type.
    qp_operand* Unconverted(const SQLRSSCValueExpr& expression) override {
        if (!column_free(mutable_of(expression))) return nullptr;
        return qp_new_operand(arena, QpCode::kBindVar, tree.Computed(&mutable_of(expression), nullptr));
    }
    qp_operand* OuterReference(int32_t, const SQLRSSCColumnRef&) override {
        throw SQLExUnknownNetWorkToken("Column reference outside the table of a set delete or update");
    }

    SQLETQDBSetTree& tree;
};

// Only the pointer `name` is kept, so it must outlive the tree; both subclasses pass a literal.
// The arena's name becomes, for example, "SQLETQDBDelete::SQLETQDBDelete (1)".
SQLETQDBSetTree::SQLETQDBSetTree(const char* name, StatementKind kind, std::string_view table_name, int32_t compnr)
    : name(name),
      kind(kind),
      arena(std::string(name) + "::" + name + " (1)"),
      fetchParameters(std::make_unique<SQLRSFetchParameters>()),
      dbInstance(std::make_unique<SQLServerDatabaseInstance>()) {
    std::tie(schema, table) = statement_table(arena, table_name, compnr);
    query.tables.push_back(table);
    query.touched = query.tables;
    fetchParameters->AddTable(*table);
    request.kind = kind;
    request.dd = table->dd;
    // The request points into this object, which therefore must stay at its address.
    request.query = &query;
}

SQLETQDBSetTree::~SQLETQDBSetTree() {
    // Closed in the body, while the request, query and arena that the cursor was opened from still
    // exist.
    CloseCursor();
}

const dbs_column& SQLETQDBSetTree::Column(int32_t index) const {
    return statement_column(*schema, index);
}

SQLQdbColumnIdTable SQLETQDBSetTree::ColumnIds() const {
    SQLQdbColumnIdTable columnIds;
    SQLQdbColumnIdTable::Level level;
    // An entry's position is its schema index, so no column may be left out; the added time stamp
    // keeps its place and is only flagged.
    for (int32_t i = 0; i < schema->GetNumCols(); ++i) {
        level.push_back({table, schema->GetDBSBaseColumn(i), kColumnIdColumn, 0});
    }
    // The time stamp that the schema adds for a table without one is no column of the database.
    if (!schema->HasOwnTimeStamp() && !level.empty()) level.back().flags = kColumnIdTimeStamp;
    columnIds.Push(std::move(level));
    return columnIds;
}

void SQLETQDBSetTree::SetCondition(SQLSearchCondPtr search) {
    // Stored before the conversion, because `computed` keeps plain pointers to expressions inside
    // the condition.
    condition = std::move(search);
    if (!condition) return;
    SQLQdbColumnIdTable columnIds = ColumnIds();
    Conversion conversion(*this, columnIds);
    query.where = conversion.createQPexpr(*condition);
    if (query.where == nullptr) not_supported();
    // Read again after the conversion, which can have added the tables of subqueries to the one
    // set by the constructor.
    query.touched = fetchParameters->GetTables();
}

qp_operand* SQLETQDBSetTree::RowValue(const SQLRSSCValueExpr& value) {
    SQLQdbColumnIdTable columnIds = ColumnIds();
    Conversion conversion(*this, columnIds);
    qp_operand* converted = conversion.createQPexpr(value);
    if (converted == nullptr) not_supported();
    query.touched = fetchParameters->GetTables();
    return converted;
}

// Only the wiring is done here: the value store stays null until Prepare. The parameter is
// allocated on its own because the fetch parameters are given a reference to it, which must not
// move.
qps_bind_var& SQLETQDBSetTree::Computed(SQLRSSCValueExpr* expression, const dbs_column* column) {
    qps_bind_var& variable = arena.make<qps_holder>()->variable(arena, column);
    ComputedValue& value = computed.emplace_back();
    value.expression = expression;
    value.variable = &variable;
    value.parameter = std::make_unique<SQLParameter>();
    fetchParameters->AddParamBind(*value.parameter, variable, column != nullptr);
    return variable;
}

// Visitors from outside do not reach the expressions; Attach and Close send their own visitors to
// them.
void SQLETQDBSetTree::Accept(SQLVisitor&) {}

SQLExecTree* SQLETQDBSetTree::SimplifyTree() {
    for (ComputedValue& value : computed) value.expression->SimplifySubqueries();
    return this;
}

void SQLETQDBSetTree::Prepare(SQLPrepareContext& context) {
    SQLPrepareContext::Stack& stack = context.GetStack();
    // The computed expressions read no row of the statement, so an empty buffer and a null row
    // source stand in for it. Scope removes both again, also when a value store cannot be made and
    // an exception leaves the method.
    stack.PushBuffer({});
    stack.PushRowSource(nullptr);
    struct Scope {
        SQLPrepareContext::Stack& stack;
        ~Scope() {
            stack.Pop();
            stack.PopRowSource();
        }
    } scope{stack};
    fetchParameters->ResolveValueStores(context);
    for (ComputedValue& value : computed) value.value = value.expression->GetValueStore(context);
}

void SQLETQDBSetTree::Attach(int32_t session) {
    dbs_session* found = session > 0 ? dbs_find_session(session) : nullptr;
    if (found == nullptr) {
        // No session is kept, and the statement refuses its Exec; what it binds is attached with the id all the same.
        std::printf("%s::Prepare attach failed, session id invalid\n", name);
        std::fflush(stdout);
    }
    // A cursor belongs to the session it was opened in. It is closed before the request gets the
    // new session; attaching the same session again keeps it open.
    if (cursor && request.session != found) CloseCursor();
    request.session = found;
    SQLAttachVisitor visitor(session);
    for (ComputedValue& value : computed) value.expression->Accept(visitor);
    fetchParameters->AttachSubstrOperands(session);
}

int32_t SQLETQDBSetTree::NumResultCols() {
    unexpected_message(name, "GetNumCols");
}

ColumnDescriptor* SQLETQDBSetTree::GetColumnDescriptor(int32_t) {
    unexpected_message(name, "GetColumnDescriptor");
}

SQLValueStore* SQLETQDBSetTree::GetValueStoreAddr(int32_t) {
    unexpected_message(name, "GetValueStoreAddr");
}

void SQLETQDBSetTree::SetMaxRows(int32_t) {
    unexpected_message(name, "SetMaxRows");
}

void SQLETQDBSetTree::SetBufferSize(int32_t) {
    unexpected_message(name, "SetBufferSize");
}

int32_t SQLETQDBSetTree::Fetch() {
    unexpected_message(name, "Fetch");
}

int32_t SQLETQDBSetTree::SkipRows(int32_t) {
    unexpected_message(name, "SkipRows");
}

void SQLETQDBSetTree::Break() {
    unexpected_message(name, "Break");
}

// The order matters: evaluate, bind, type the NULLs, load the new values, and only then open the
// cursor if there is none, since the steps before can close it.
int32_t SQLETQDBSetTree::Exec() {
    if (request.session == nullptr) {
        throw SQLException("QP999", E_QDM_BAD_SESSION, "Invalid session code specified");
    }
    if (tracing_calls()) {
        logger() << "Parameters: " << sql_endl;
        fetchParameters->Print();
        logger() << sql_endl;
    }
    for (ComputedValue& value : computed) {
        // Reset comes first so that the expression is worked out anew and not answered from the
        // previous execution.
        value.expression->Reset();
        value.expression->Evaluate();
        // A result without a type has nothing to assign, so the parameter is set to NULL instead.
        if (value.value->GetType() == QUARL_UNDEFINED) {
            value.parameter->SetNull();
        } else {
            value.parameter->GetValueStore().Assign(*value.value);
        }
    }
    // Any SQL exception here is taken to mean that a value no longer fits the present binding,
    // such as a string that has become too long. The three handlers differ only in what they
    // trace.
    try {
        fetchParameters->Bind();
    } catch (const SQLExDEStringDataRightTruncation&) {
        trace("Binding results in \"string data right truncation\"");
        rebindNeeded = true;
    } catch (const SQLExDEStringDataLengthMismatch&) {
        trace("Binding results in \"string data length mismatch\"");
        rebindNeeded = true;
    } catch (const SQLException& exception) {
        trace(std::string("Binding results in SQLState ") + exception.GetSQLState());
        rebindNeeded = true;
    }
    if (rebindNeeded) {
        // Cleared before the second attempt. If that Bind fails too, its exception leaves Exec,
        // and the next Exec starts with a plain Bind.
        rebindNeeded = false;
        trace("Close DBS-SQL cursor; re-bind parameters");
        CloseCursor();
        fetchParameters->PrepareParamBinds();
        fetchParameters->Bind();
    }
    TypeNullValues();
    LoadValues();
    if (!cursor) {
        cursor = dbs_sql_open_cursor(request);
        if (!cursor) {
            trace("dbs_sql_open_cursor() failed");
            throw SQLExQDMError(dbs_errno);
        }
    }
    // Set for every run, as SetTimeOut may have changed the deadline while the cursor stayed open.
    cursor->deadline = timeOut;
    int32_t rows = 0;
    if (dbs_sql_exec_cursor(*cursor, 0, rows) >= 0) return rows;
    // Finding no row is a result, not a failure; the error number is cleared so that later code
    // does not take it for its own.
    if (dbs_errno == E_QDM_NO_RECORD) {
        dbs_errno = 0;
        return 0;
    }
    trace(std::string(name) + "::Exec() failed");
    throw SQLExQDMError(dbs_errno);
}

void SQLETQDBSetTree::TypeNullValues() {
    // A NULL that has only ever been NULL has no type of its own; the database is told that of what it meets.
    bool reshaped = false;
    for (ComputedValue& value : computed) {
        // Variables laid out for a column already have a type, and a value that is not NULL brings
        // its own.
        if (value.variable->column != nullptr || !value.variable->holder->value().is_null()) continue;
        const uint32_t shape = value.variable->shape;
        if (!qs_adapt_variable(*value.variable)) throw SQLExQDMError(dbs_errno != 0 ? dbs_errno : E_QDM_ILLEGAL_STATE);
        reshaped = reshaped || value.variable->shape != shape;
    }
    // The open cursor was made for the old shapes. One changed variable is enough to close it, and
    // Exec then opens a new one.
    if (reshaped) CloseCursor();
}

// The translated statement is kept, so the tree can be attached and run again; without a new
// Attach, Exec refuses for want of a session.
void SQLETQDBSetTree::Close() {
    CloseCursor();
    SQLDetachVisitor detach;
    for (ComputedValue& value : computed) value.expression->Accept(detach);
    fetchParameters->DetachSubstrOperands();
    request.session = nullptr;
}

// Runs from the destructor too, so a failure is logged and not thrown. Without an open cursor it
// does nothing.
void SQLETQDBSetTree::CloseCursor() {
    if (cursor && dbs_sql_close_cursor(cursor) < 0) LogFailure("dbs_sql_close_cursor");
    cursor.reset();
}

void SQLETQDBSetTree::LogFailure(const char* what) const {
    // Logs `dbs_errno` as it stands, so call this directly after the call that failed.
    log_mesg(LogArea(what, __FILE__, __LINE__), 0, "%s::%s() failed (dbs_errno=%d)", name, what,
             static_cast<int>(dbs_errno));
}

void SQLETQDBSetTree::PrintColumnDescriptors() {
    SQLLogger& log = logger();
    if (log.GetFlags() == 0) return;
    log << name << "(" << sql_endl << sql_indent << sql_unindent << ")" << sql_endl;
}

std::string_view SQLETQDBSetTree::GetSQLText() const {
    // The view points into the cursor's own text and must not be used after the cursor is closed,
    // which Exec can do as well as Close.
    return cursor ? std::string_view(cursor->sql) : std::string_view();
}

SQLETQDBDelete::SQLETQDBDelete(std::string_view table_name, int32_t compnr, SQLSearchCondPtr search)
    : SQLETQDBSetTree("SQLETQDBDelete", StatementKind::kDelete, table_name, compnr) {
    SetCondition(std::move(search));
}

SQLETQDBUpdate::SQLETQDBUpdate(std::string_view table_name, int32_t compnr, std::vector<int32_t> columns,
                               pSQLRSSCValueExprList new_values, SQLSearchCondPtr search)
    : SQLETQDBSetTree("SQLETQDBUpdate", StatementKind::kUpdate, table_name, compnr), newValues(std::move(new_values)) {
    if (columns.size() != newValues.size() || columns.empty()) {
        throw SQLExUnknownNetWorkToken("An update sets as many columns as it has values");
    }
    // Each column takes one of three ways. `a = 7` becomes a bound value, `a = a + 5` and `a = 5 +
    // a` a bound 5 marked as an increment, and `a = b + 1` or `a = a + b` an expression that the
    // database works out from the row.
    for (size_t i = 0; i < columns.size(); ++i) {
        Assignment assignment;
        assignment.column = &Column(columns[i]);
        SQLRSSCValueExpr* value = newValues[i].get();
        // The column plus an amount is bound as an increment; another value that reads the row the database works
        // out itself.
        const auto is_self = [&](const SQLRSSCValueExpr& operand) {
            // The column must be of the changed row itself (level 0) and the very one being set;
            // `b + 5` assigned to `a` is no increment.
            const auto* column = dynamic_cast<const SQLRSSCColumnRef*>(&operand);
            return column != nullptr && column->GetNestingLevel() == 0 && column->GetColumnId() == columns[i];
        };
        // A sum that reads no column, such as 2 + 3, skips this and is bound as one value.
        if (auto* sum = dynamic_cast<SQLRSSCAdd*>(value); sum != nullptr && !column_free(*value)) {
            if (is_self(sum->GetLeft()) && column_free(mutable_of(sum->GetRight()))) {
                value = &mutable_of(sum->GetRight());
                assignment.increment = true;
            } else if (is_self(sum->GetRight()) && column_free(mutable_of(sum->GetLeft()))) {
                value = &mutable_of(sum->GetLeft());
                assignment.increment = true;
            }
        }
        if (!assignment.increment && !column_free(*value)) {
            // Goes into the query and not into `assignments`, so LoadValues has nothing to fetch
            // for it at each execution.
            query.assignments.push_back({assignment.column, RowValue(*value)});
            continue;
        }
        assignment.variable = &Computed(value, assignment.column);
        assignments.push_back(assignment);
    }
    // The request keeps the address of the member, which LoadValues fills anew before each run.
    request.values = &values;
    SetCondition(std::move(search));
}

void SQLETQDBUpdate::LoadValues() {
    // Rebuilt from empty in the order of `assignments`, so every execution gives the open cursor
    // the same number of entries in the same order. Must run after Bind, which puts the current
    // values into the variables.
    values.entries.clear();
    for (const Assignment& assignment : assignments) {
        std::optional<qdb_var> value = qdb_col_to_value(*assignment.variable);
        if (!value) throw SQLExQDMError(dbs_errno != 0 ? dbs_errno : E_QDM_ILLEGAL_STATE);
        // The increment flag tells a bound 5 that is to be added to the column from a 5 that
        // replaces its value.
        value->flags |= kBindStored | (assignment.increment ? uint32_t{kBindIncrement} : 0u);
        values.entries.push_back(*value);
    }
}

}  // namespace tarv::driver
