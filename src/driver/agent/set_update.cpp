#include "driver/agent/set_update.h"

#include "driver/agent/qdb_fetch.h"

#include <cstdio>
#include <tuple>
#include <utility>

#include "db/common/errors.h"
#include "driver/common/errors.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/driver_ops.h"
#include "driver/framework/query/bind_variable.h"
#include "driver/framework/server/session.h"
#include "driver/framework/sql/operands.h"
#include "env/log.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/project.h"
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

void trace(std::string_view text) {
    if (tracing_calls()) logger() << text << sql_endl;
}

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
    void Visit(SQLRSSCColumnRef& column) override {
        if (column.GetNestingLevel() + GetDepth() <= 0) free = false;
    }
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
    SQLSchemaPtr schema;
    try {
        schema = sql_schema_get_dd(name, compnr);
    } catch (const SQLSchemaExNotExists&) {
        throw SQLExQDMError(E_QDM_NO_DD);
    }
    dbs_dd* dd = sql_get_dd(name, compnr);
    if (dd == nullptr) throw SQLExQDMError(dbs_errno);
    auto* table = arena.make<qps_table>();
    table->name = dd->name;
    table->dd = dd;
    return {std::move(schema), table};
}

/// A column of a table by its schema index, as the database can be given it in a set delete or update.
const dbs_column& statement_column(const SQLSchema& schema, int32_t index) {
    if (index < 0 || index >= schema.GetNumCols()) {
        throw SQLExUnknownNetWorkToken("Column " + std::to_string(index) + " outside the table");
    }
    // The time stamp that the schema adds for a table without one is no column of the database.
    if (!schema.HasOwnTimeStamp() && index == schema.GetNumCols() - 1) not_supported();
    const dbs_column& column = *schema.GetDBSBaseColumn(index);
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

QpCode comparison_code(int oper, bool negated) {
    switch (oper) {
        case kCompEqual: return negated ? QpCode::kNotEqual : QpCode::kEqual;
        case kCompNotEqual: return negated ? QpCode::kEqual : QpCode::kNotEqual;
        case kCompLessThan: return negated ? QpCode::kGreaterEqual : QpCode::kLess;
        case kCompGreaterThan: return negated ? QpCode::kLessEqual : QpCode::kGreater;
        case kCompLessThanOrEqual: return negated ? QpCode::kGreater : QpCode::kLessEqual;
        case kCompGreaterThanOrEqual: return negated ? QpCode::kLess : QpCode::kGreaterEqual;
        default: throw SQLExUnknownNetWorkToken("Unexpected comparison operator " + std::to_string(oper));
    }
}

}  // namespace

/// Turns the engine's search condition into a chain of the driver query processor. A NOT is carried down to the
/// leaves (De Morgan's rules and the inverse operators, which agree under three-valued logic), IN over a list
/// becomes a disjunction of equalities, BETWEEN two comparisons, a comparison of rows one of its columns.
/// A subquery of one table whose rows are those of a chain of filters, which reads the table's columns or
/// those around it, goes into the statement as the database's own subquery.
struct SQLETQDBSetTree::Conversion {
    /// A table of the statement: the changed one first, then those of the subqueries around the expression.
    struct Scope {
        qps_table* table;
        const SQLSchema* schema;
        const std::vector<int32_t>* columns =
            nullptr;  // the table's column of each column of the row, when not the same
    };

    explicit Conversion(SQLETQDBSetTree& tree) : tree(tree), scopes{{tree.table, tree.schema.get()}} {}

    SQLETQDBSetTree& tree;
    std::vector<Scope> scopes;

    int32_t Depth() const { return static_cast<int32_t>(scopes.size()) - 1; }

    qp_node* Chain(std::vector<qp_node*> members, QpConnective connective) {
        qp_node* first = nullptr;
        qp_node* last = nullptr;
        for (qp_node* chain : members) {
            qp_node* member = chain->next == nullptr ? chain : qp_wrap_node(tree.arena, chain, connective);
            member->connective = connective;
            member->next = nullptr;
            (last ? last->next : first) = member;
            last = member;
        }
        return first;
    }

    qp_node* Leaf(QpCode op, qp_operand* first, qp_operand* second) {
        for (qp_operand* side : {first, second}) {
            qp_operand* other = side == first ? second : first;
            if (side != nullptr && side->type == QpCode::kBindVar && other != nullptr) {
                side->as<qps_bind_var>().compared_with = other;
            }
        }
        // The database layer says what it evaluates itself; a statement that changes rows has no other way.
        if (dbs_layer().supports_operator(static_cast<int>(op), first, second) != OperatorSupport::kInDatabase) {
            not_supported();
        }
        return qp_new_leaf(tree.arena, {first, second, op});
    }

    qp_operand* Operand(const SQLRSSCValueExpr& expression) {
        if (const auto* column = dynamic_cast<const SQLRSSCColumnRef*>(&expression)) {
            // Levels count outwards from 0, the row of the expression, through -1, -2 and so on.
            const int32_t level = Depth() + column->GetNestingLevel();
            if (column->GetNestingLevel() > 0 || level < 0) {
                throw SQLExUnknownNetWorkToken("Column reference outside the tables of a set delete or update");
            }
            const Scope& scope = scopes[static_cast<size_t>(level)];
            int32_t index = column->GetColumnId();
            if (scope.columns != nullptr) {
                if (index < 0 || static_cast<size_t>(index) >= scope.columns->size()) {
                    throw SQLExUnknownNetWorkToken("Column " + std::to_string(index) + " outside its row source");
                }
                index = (*scope.columns)[static_cast<size_t>(index)];
                if (index < 0) not_supported();
            }
            auto* use = tree.arena.make<qps_column>();
            use->table = scope.table;
            use->column = &statement_column(*scope.schema, index);
            scope.table->columns.push_back(use);
            return qp_new_operand(tree.arena, QpCode::kServerColumn, *use);
        }
        if (!column_free(mutable_of(expression))) not_supported();
        qps_bind_var& variable = tree.Computed(&mutable_of(expression), nullptr);
        return qp_new_operand(tree.arena, QpCode::kBindVar, variable);
    }

    qp_node* Compare(const SQLRSSCValueExpr& left, QpCode op, const SQLRSSCValueExpr& right) {
        return Leaf(op, Operand(left), Operand(right));
    }

    qp_node* Condition(const SQLRSSCSearchCond& condition, bool negated) {
        if (const auto* both = dynamic_cast<const SQLRSSCAnd*>(&condition)) {
            return Members(both->Operands(), negated, negated ? QpConnective::kOr : QpConnective::kAnd);
        }
        if (const auto* either = dynamic_cast<const SQLRSSCOr*>(&condition)) {
            return Members(either->Operands(), negated, negated ? QpConnective::kAnd : QpConnective::kOr);
        }
        if (const auto* inverse = dynamic_cast<const SQLRSSCNot*>(&condition)) {
            return Condition(inverse->Operand(), !negated);
        }
        if (const auto* comparison = dynamic_cast<const SQLRSSCComparison*>(&condition)) {
            return Comparison(*comparison, negated);
        }
        if (const auto* range = dynamic_cast<const SQLRSSCBetween*>(&condition)) {
            if (range->Operands().size() != 1 || range->Lower().size() != 1 || range->Upper().size() != 1) {
                not_supported();
            }
            const SQLRSSCValueExpr& tested = *range->Operands().front();
            std::vector<qp_node*> bounds{
                Compare(tested, negated ? QpCode::kLess : QpCode::kGreaterEqual, *range->Lower().front()),
                Compare(tested, negated ? QpCode::kGreater : QpCode::kLessEqual, *range->Upper().front())};
            return Chain(std::move(bounds), negated ? QpConnective::kOr : QpConnective::kAnd);
        }
        if (const auto* set = dynamic_cast<const SQLRSSCInSet*>(&condition)) {
            if (set->Set().empty()) not_supported();
            std::vector<qp_node*> members;
            for (const auto& member : set->Set()) {
                members.push_back(Compare(set->Tested(), negated ? QpCode::kNotEqual : QpCode::kEqual, *member));
            }
            return Chain(std::move(members), negated ? QpConnective::kAnd : QpConnective::kOr);
        }
        if (const auto* like = dynamic_cast<const SQLRSSCLike*>(&condition)) {
            // A regular expression is the engine's own; the database knows only the ANSI pattern.
            if (!like->IsAnsi()) not_supported();
            qp_operand* tested = Operand(like->Tested());
            if (!column_free(mutable_of(like->Pattern()))) not_supported();
            qp_operand* pattern = Operand(like->Pattern());
            const QpCode op = negated ? QpCode::kNotAlike : QpCode::kAlike;
            if (like->Escape() == nullptr) return Leaf(op, tested, pattern);
            if (!column_free(mutable_of(*like->Escape()))) not_supported();
            qp_operand* escape = Operand(*like->Escape());
            return Leaf(op, tested, qp_new_subexpr(tree.arena, op, {pattern, escape, nullptr, nullptr}, QpType::kNone));
        }
        if (const auto* in = dynamic_cast<const SQLRSSCInSubquery*>(&condition)) {
            qp_operand* tested = Operand(in->Value());
            qps_select* select = Select(in->Subquery(), false);
            if (select == nullptr) not_supported();
            return Leaf(negated ? QpCode::kNotIn : QpCode::kIn, tested,
                        qp_new_operand(tree.arena, QpCode::kServerSubquery, *select));
        }
        if (const auto* exists = dynamic_cast<const SQLRSSCExists*>(&condition)) {
            qps_select* select = Select(exists->Subquery(), true);
            if (select == nullptr) not_supported();
            return Leaf(negated ? QpCode::kNotExists : QpCode::kExists, nullptr,
                        qp_new_operand(tree.arena, QpCode::kServerSubquery, *select));
        }
        if (const auto* null = dynamic_cast<const SQLRSSCIsNull*>(&condition)) {
            // Only a column can be asked; a value worked out before the statement runs is no database operand here.
            if (dynamic_cast<const SQLRSSCColumnRef*>(&null->Operand()) == nullptr) not_supported();
            return Leaf(negated ? kQpIsNotNull : kQpIsNull, Operand(null->Operand()), nullptr);
        }
        not_supported();
    }

    /// The database's subquery for a projection of one column (any first item for EXISTS, `any_item`) over
    /// projections of columns and filters over a fetch of the driver; null for another shape.
    qps_select* Select(SQLRowSource& subquery, bool any_item) {
        std::vector<SQLRowSource*> chain;
        SQLRowSource* input = &subquery;
        for (;;) {
            if (auto* project = dynamic_cast<SQLRSProject*>(input); project && project->GetRSType() == kRSProject) {
                chain.push_back(project);
                input = &project->GetChild();
            } else if (auto* filter = dynamic_cast<SQLRSFilter*>(input)) {
                chain.push_back(filter);
                input = &filter->GetChild();
            } else {
                break;
            }
        }
        auto* fetch = dynamic_cast<SQLRSQDBFetch*>(input);
        if (fetch == nullptr || chain.empty() || dynamic_cast<SQLRSProject*>(chain.front()) == nullptr) return nullptr;

        const auto [table, schema] = tree.SubqueryTableEntry(fetch->GetTableName(), fetch->GetCompanyNumber());
        // From the fetch up: which column of the table each column of a row is, -1 for one that is none.
        std::vector<std::pair<const SQLRSSCSearchCond*, std::vector<int32_t>>> filters;
        std::vector<int32_t> columns(static_cast<size_t>(schema->GetNumCols()));
        for (size_t i = 0; i < columns.size(); ++i) columns[i] = static_cast<int32_t>(i);
        for (auto node = chain.rbegin(); node != chain.rend(); ++node) {
            if (auto* filter = dynamic_cast<SQLRSFilter*>(*node)) {
                filters.emplace_back(&filter->GetCondition(), columns);
                continue;
            }
            std::vector<int32_t> projected;
            for (const auto& item : static_cast<SQLRSProject*>(*node)->GetProjection()) {
                const auto* column = dynamic_cast<const SQLRSSCColumnRef*>(item.get());
                const bool mapped = column != nullptr && column->GetNestingLevel() == 0 && column->GetColumnId() >= 0 &&
                                    static_cast<size_t>(column->GetColumnId()) < columns.size();
                projected.push_back(mapped ? columns[static_cast<size_t>(column->GetColumnId())] : -1);
            }
            columns = std::move(projected);
        }
        const int32_t first = columns.empty() ? -1 : columns.front();
        if (first < 0 && !any_item) return nullptr;

        auto* select = tree.arena.make<qps_select>();
        select->tables.push_back(table);
        select->items.push_back(
            {.table = table, .column = first >= 0 ? &statement_column(*schema, first) : schema->GetDBSBaseColumn(0)});
        std::vector<qp_node*> conditions;
        for (const auto& [condition, mapping] : filters) {
            scopes.push_back({table, schema, &mapping});
            conditions.push_back(Condition(*condition, false));
            scopes.pop_back();
        }
        select->where = Chain(std::move(conditions), QpConnective::kAnd);
        return select;
    }

    qp_node* Members(const pSQLRSSCSearchCondList& operands, bool negated, QpConnective connective) {
        std::vector<qp_node*> members;
        for (const auto& operand : operands) members.push_back(Condition(*operand, negated));
        return Chain(std::move(members), connective);
    }

    qp_node* Comparison(const SQLRSSCComparison& comparison, bool negated) {
        const auto& left = comparison.Left();
        const auto& right = comparison.Right();
        if (left.size() != right.size() || left.empty()) {
            throw SQLExUnknownNetWorkToken("Comparison of rows of different degrees");
        }
        const QpCode op = comparison_code(comparison.Operator(), negated);
        if (left.size() == 1) return Compare(*left.front(), op, *right.front());
        // Rows: equal when every column is, different when one is.
        if (op != QpCode::kEqual && op != QpCode::kNotEqual) not_supported();
        std::vector<qp_node*> members;
        for (size_t i = 0; i < left.size(); ++i) members.push_back(Compare(*left[i], op, *right[i]));
        return Chain(std::move(members), op == QpCode::kEqual ? QpConnective::kAnd : QpConnective::kOr);
    }
};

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
    request.query = &query;
}

SQLETQDBSetTree::~SQLETQDBSetTree() {
    CloseCursor();
}

const dbs_column& SQLETQDBSetTree::Column(int32_t index) const {
    return statement_column(*schema, index);
}

std::pair<qps_table*, const SQLSchema*> SQLETQDBSetTree::SubqueryTableEntry(std::string_view table_name,
                                                                            int32_t compnr) {
    auto [subquery_schema, subquery_table] = statement_table(arena, table_name, compnr);
    query.touched.push_back(subquery_table);
    fetchParameters->AddTable(*subquery_table);
    subquerySchemas.push_back(subquery_schema);
    return {subquery_table, subquery_schema.get()};
}

void SQLETQDBSetTree::SetCondition(SQLSearchCondPtr search) {
    condition = std::move(search);
    if (!condition) return;
    Conversion conversion{*this};
    query.where = conversion.Condition(*condition, false);
}

qps_bind_var& SQLETQDBSetTree::Computed(SQLRSSCValueExpr* expression, const dbs_column* column) {
    qps_bind_var& variable = arena.make<qps_holder>()->variable(arena, column);
    ComputedValue& value = computed.emplace_back();
    value.expression = expression;
    value.variable = &variable;
    value.parameter = std::make_unique<SQLParameter>();
    fetchParameters->AddParamBind(*value.parameter, variable, column != nullptr);
    return variable;
}

void SQLETQDBSetTree::Accept(SQLVisitor&) {}

SQLExecTree* SQLETQDBSetTree::SimplifyTree() {
    for (ComputedValue& value : computed) value.expression->SimplifySubqueries();
    return this;
}

void SQLETQDBSetTree::Prepare(SQLPrepareContext& context) {
    SQLPrepareContext::Stack& stack = context.GetStack();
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
        if (tracing_calls())
            logger() << name << "::Prepare attach failed, session id invalid (" << session << ")" << sql_endl;
        throw SQLException("QP999", E_QDM_BAD_SESSION, "Invalid session code specified");
    }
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
        value.expression->Reset();
        value.expression->Evaluate();
        if (value.value->GetType() == QUARL_UNDEFINED) {
            value.parameter->SetNull();
        } else {
            value.parameter->GetValueStore().Assign(*value.value);
        }
    }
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
    cursor->deadline = timeOut;
    int32_t rows = 0;
    if (dbs_sql_exec_cursor(*cursor, 0, rows) >= 0) return rows;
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
        if (value.variable->column != nullptr || !value.variable->holder->value().is_null()) continue;
        const uint32_t shape = value.variable->shape;
        if (!qs_adapt_variable(*value.variable)) throw SQLExQDMError(dbs_errno != 0 ? dbs_errno : E_QDM_ILLEGAL_STATE);
        reshaped = reshaped || value.variable->shape != shape;
    }
    if (reshaped) CloseCursor();
}

void SQLETQDBSetTree::Close() {
    CloseCursor();
    SQLDetachVisitor detach;
    for (ComputedValue& value : computed) value.expression->Accept(detach);
    fetchParameters->DetachSubstrOperands();
    request.session = nullptr;
}

void SQLETQDBSetTree::CloseCursor() {
    if (cursor && dbs_sql_close_cursor(cursor) < 0) LogFailure("dbs_sql_close_cursor");
    cursor.reset();
}

void SQLETQDBSetTree::LogFailure(const char* what) const {
    log_mesg(LogArea(what, __FILE__, __LINE__), 0, "%s::%s() failed (dbs_errno=%d)", name, what,
             static_cast<int>(dbs_errno));
}

void SQLETQDBSetTree::PrintColumnDescriptors() {
    SQLLogger& log = logger();
    if (log.GetFlags() == 0) return;
    log << name << "(" << sql_endl << sql_indent << sql_unindent << ")" << sql_endl;
}

std::string_view SQLETQDBSetTree::GetSQLText() const {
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
    for (size_t i = 0; i < columns.size(); ++i) {
        Assignment assignment;
        assignment.column = &Column(columns[i]);
        SQLRSSCValueExpr* value = newValues[i].get();
        // The column plus an amount is the one form of a new value that reads the table.
        if (auto* sum = dynamic_cast<SQLRSSCAdd*>(value); sum != nullptr && !column_free(*value)) {
            const auto* left = dynamic_cast<const SQLRSSCColumnRef*>(&sum->GetLeft());
            const auto* right = dynamic_cast<const SQLRSSCColumnRef*>(&sum->GetRight());
            const auto is_self = [&](const SQLRSSCColumnRef* column) {
                return column != nullptr && column->GetNestingLevel() == 0 && column->GetColumnId() == columns[i];
            };
            if (is_self(left) && column_free(mutable_of(sum->GetRight()))) {
                value = &mutable_of(sum->GetRight());
            } else if (is_self(right) && column_free(mutable_of(sum->GetLeft()))) {
                value = &mutable_of(sum->GetLeft());
            } else {
                not_supported();
            }
            assignment.increment = true;
        } else if (!column_free(*value)) {
            not_supported();
        }
        assignment.variable = &Computed(value, assignment.column);
        assignments.push_back(assignment);
    }
    request.values = &values;
    SetCondition(std::move(search));
}

void SQLETQDBUpdate::LoadValues() {
    values.entries.clear();
    for (const Assignment& assignment : assignments) {
        std::optional<qdb_var> value = qdb_col_to_value(*assignment.variable);
        if (!value) throw SQLExQDMError(dbs_errno != 0 ? dbs_errno : E_QDM_ILLEGAL_STATE);
        value->flags |= kBindStored | (assignment.increment ? uint32_t{kBindIncrement} : 0u);
        values.entries.push_back(*value);
    }
}

}  // namespace tarv::driver
