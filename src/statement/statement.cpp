/*
 * Routes operations on a parsed SQL statement to one of two engines. A parse picks the engine from
 * the dialect flags and the tools version and returns a handle in which exactly one of two
 * pointers is set. Later operations test `statement` first and otherwise dereference `query`
 * without a check, so that rule must hold for as long as the handle lives. What the classic
 * processor cannot do ends in not_implemented(). sql_init() comes first, after the logon, and
 * hooks the session so that a finished transaction closes its statements; sql_exit() runs the
 * cleanup.
 */
#include "statement/statement.h"

#include "db/classic/interface.h"
#include "db/classic/trace.h"
#include "db/client/client.h"
#include "env/system/tools_version.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/text_table.h"
#include "sql/plan/roles/role_conditions.h"
#include "sql/plan/roles/roles_cache.h"
#include "sql/statement/classic_interface.h"
#include "sql/statement/combo_fetches.h"
#include "sql/statement/sql_lifetime.h"
#include "statement/client_statements.h"

namespace tarv {

/// Either a query of the classic query processor or a statement of the statement engine.
class SQLClassicHandle {
public:
    // Set by sql_parse_classic(). It is dereferenced unchecked wherever `statement` is null, so a
    // handle with both pointers null must not be built.
    std::unique_ptr<classic::SqlId> query;
    // Its presence alone decides which engine an operation goes to.
    std::unique_ptr<SQLClassicStatement> statement;
};

namespace {

constexpr int32_t kInvalidStatementError = 314;
// The mask covers all dialect bits together, so that engine_of() sees a combination as a value of
// its own and not as the first dialect that happens to match.
constexpr uint32_t kDialects = kSqlDialectAnsi | kSqlDialectClassic | kSqlDialectRefused | kSqlDialectStatement;

enum class Engine { kRefused, kClassic, kStatement };

/// Without a dialect the development tools choose the statement engine from version 7.3 on, and the classic query
/// processor below it; from that version on they do not accept the classic dialect.
Engine engine_of(uint32_t flags) {
    // The masked bits are compared as one number. ANSI with classic, 0x010 | 0x040 = 0x050, equals
    // no case label and ends in the default, which is how naming two dialects is refused.
    switch (flags & kDialects) {
        case 0: return al_dt_version_flag2() ? Engine::kStatement : Engine::kClassic;
        case kSqlDialectClassic: return al_dt_version_flag2() ? Engine::kRefused : Engine::kClassic;
        case kSqlDialectAnsi:
        case kSqlDialectStatement: return Engine::kStatement;
        default: return Engine::kRefused;
    }
}

/// The parse flags that reach the statement engine.
constexpr uint32_t kStatementFlags = kSQLClassicSilent | kSQLClassicMode01 | kSQLClassicMode02 | kSQLClassicWhereUsed |
                                     kSQLClassicAnsi | kSQLClassicMode20 | kSQLClassicMode200;

/// Tells the statement engine that a transaction is over, and that the settings of its trace were read again.
class EngineObserver final : public SessionObserver {
public:
    void settings_changed() override { SQLLogger::ResetFlags(); }
    // The client reports the end here, and the statements opened under that transaction are closed
    // with it.
    void transaction_ended(int32_t trans_id) override { sql_transaction_end(trans_id); }
};

// One object for the whole process. Adding and removing an observer must name the same address,
// and the calls in sql_init() and in its cleanup all get it from here.
EngineObserver& engine_observer() {
    static EngineObserver observer;
    return observer;
}

// The number is cast straight to SqlStatementType by sql_get_stmt_type(), so the two enumerations
// must agree on 1 for select, 2 for update and 4 for delete. The compiler would not notice a
// renumbering of either.
int statement_type_code(SQLClassicStatement::Type type) {
    return static_cast<int>(type);
}

// For classic handles alone: callers have already found `statement` null, and `query` is
// dereferenced here. The scope is opened before the message because qp_error() is given no
// statement.
int not_implemented(SQLClassicHandle& statement, const char* function) {
    const QueryErrorScope errors(*statement.query);
    qp_error("Function %s is not implemented in 7.1 mode", function);
    return qdm_fail(E_QDM_ILLEGAL_STATE);
}

}  // namespace

const char* qp_stmt_name(SqlStatementType type) {
    switch (type) {
        case SqlStatementType::kSelect: return "select";
        case SqlStatementType::kUpdate: return "update";
        case SqlStatementType::kDelete: return "delete";
        default: return "unknown sql statement";
    }
}

// Ownership is taken first, so the handle is freed however the function is left. A classic query
// is given to SqlClose(); a statement of the other engine goes with its own destructor when
// `owned` ends. The pointer must not be null, which SqlHandle ensures, as a unique_ptr does not
// call its deleter for null.
void SqlCloser::operator()(SQLClassicHandle* statement) const {
    const std::unique_ptr<SQLClassicHandle> owned(statement);
    if (owned->query) classic::SqlClose(std::move(owned->query));
}

void sql_init() {
    classic::qp_set_trace();
    c_set_statement_factory(&client_statement_factory());
    sql_startup();
    sql_roles_cache_create();
    // Registered right after the cache is created, so the cleanup finds it if the program ends
    // from here on.
    sql_set_cleanup(SQLCleanupStage::kRoles, sql_roles_cache_destroy);
    sql_set_statement_sources({.fetches = &sql_combo_fetches(), .role_conditions = &sql_roles_condition_source()});
    // Removing before adding leaves a single registration when sql_init() runs a second time;
    // otherwise each transaction end would be handled twice.
    c_remove_session_observer(engine_observer());
    c_add_session_observer(engine_observer());
    sql_set_cleanup(SQLCleanupStage::kTransactionEnd, [] { c_remove_session_observer(engine_observer()); });
    // The logon that came before has read the resources.
    SQLLogger::ResetFlags();
}

void sql_exit() {
    sql_cleanup();
}

// The statements are closed before the text table, which may throw, so its failure cannot leave
// them open.
void sql_transaction_end(int32_t trans_id) {
    sql_session_statements_close(trans_id);
    try {
        SQLTextTable::CloseInstance();
    } catch (const SQLException&) {
        // The transaction is over whatever the text lookup's query could not release; the next text attaches anew.
    }
}

SqlHandle sql_parse(std::string_view text, int32_t trans_id, uint32_t flags, SqlBinder& binder) {
    const bool silent = (flags & kSqlSilent) != 0;
    const Engine engine = engine_of(flags);
    if (engine == Engine::kRefused) {
        // The statement interface's own error, which its hooks hear.
        const SqlHooksOf hooks(SqlEngine::kStatementEngine);
        // Silence withholds only the message. The null result and `qdm_errno` are the same either
        // way.
        if (!silent) binder.report_error(0, "SQLState QP000: Incorrect SQL dialect specified (102)");
        // Set after the report, so that nothing the binder or a hook does in between can replace
        // the reason.
        qdm_errno = E_QDM_BAD_ARGUMENT;
        return nullptr;
    }
    if (engine == Engine::kStatement) {
        // Bits outside kStatementFlags are masked off before they reach the engine.
        auto statement = SQLClassicStatement::Parse(text, trans_id, flags & kStatementFlags, binder);
        return statement ? SqlHandle(new SQLClassicHandle{nullptr, std::move(statement)}) : nullptr;
    }
    return sql_parse_classic(text, trans_id, flags, binder);
}

SqlHandle sql_parse_classic(std::string_view text, int32_t trans_id, uint32_t flags, SqlBinder& binder) {
    // The options are translated, not passed through: 0x081 gives both classic bits, while 0x008
    // alone gives 0, because kSqlWhereUsed is not looked at here.
    const uint32_t mode =
        (flags & kSqlSilent ? classic::kParseSilent : 0U) | (flags & kSqlListNames ? classic::kParseWhereUsed : 0U);
    auto query = classic::SqlParse(text, trans_id, mode, binder);
    return query ? SqlHandle(new SQLClassicHandle{std::move(query), nullptr}) : nullptr;
}

// The message goes to the caller's binder since there is no statement to supply one. Only null is
// detected; a pointer to a closed statement passes.
bool sql_check_handle(const SQLClassicHandle* statement, SqlBinder& binder) {
    if (statement) return true;
    const SqlHooksOf hooks(SqlEngine::kStatementEngine);
    binder.report_error(0, "SQLState HYL00: Invalid Sql id: 0000000000000000");
    qdm_errno = kInvalidStatementError;
    return false;
}

int sql_bind_input(SQLClassicHandle& statement, std::string_view name, const SqlInput& value) {
    if (statement.statement) return statement.statement->BindInput(name, value);
    return classic::SqlBind(*statement.query, name, value);
}

// The third argument of BindInput() marks the bytes as raw; the classic processor has a separate
// call for it.
int sql_bind_raw_input(SQLClassicHandle& statement, std::string_view name, std::string_view bytes) {
    if (statement.statement) return statement.statement->BindInput(name, bytes, true);
    return classic::SqlBindRaw(*statement.query, name, bytes);
}

int sql_bind_select(SQLClassicHandle& statement, std::string_view name, std::shared_ptr<SqlVariable> variable) {
    if (statement.statement) return statement.statement->BindSelect(name, std::move(variable));
    return classic::SqlSelectBind(*statement.query, name, variable);
}

int sql_exec(SQLClassicHandle& statement, Compnr compnr) {
    if (statement.statement) return statement.statement->Exec(compnr);
    return classic::SqlExec(*statement.query, compnr);
}

int sql_fetch(SQLClassicHandle& statement) {
    if (statement.statement) return statement.statement->Fetch();
    return classic::SqlFetch(*statement.query);
}

int sql_break(SQLClassicHandle& statement) {
    if (statement.statement) return statement.statement->Break();
    return classic::SqlBreak(*statement.query);
}

// Taking the handle by value empties the caller's. `qdm_errno` is cleared after the closing, so
// whatever the closing left there is not reported. An empty handle is accepted too.
int sql_close(SqlHandle statement) {
    statement.reset();
    qdm_errno = 0;
    return 0;
}

int sql_save_retry_values(SQLClassicHandle& statement) {
    if (statement.statement) return statement.statement->SaveRetryValues();
    return classic::SqlSaveRpoint(*statement.query);
}

int sql_retry(SQLClassicHandle& statement) {
    if (statement.statement) return statement.statement->Retry();
    return classic::SqlRetry(*statement.query);
}

bool sql_is_retry_query(const SQLClassicHandle& statement) {
    if (statement.statement) return statement.statement->IsRetryQuery();
    return statement.query->top().retry.has_value();
}

int sql_set_buffer_size(SQLClassicHandle& statement, int32_t rows) {
    if (statement.statement) return statement.statement->SetBufferSize(rows);
    return classic::SqlSetRdsFull(*statement.query, rows);
}

int sql_set_timeout(SQLClassicHandle& statement, int32_t seconds) {
    if (statement.statement) return statement.statement->SetTimeOut(seconds);
    return classic::SqlSetTimeOut(*statement.query, seconds);
}

// The classic error is asked for first, and only then are the fields read. The handle is const,
// but what its pointers refer to is not, so the query may change here.
SqlError sql_get_error(const SQLClassicHandle& statement) {
    if (statement.statement) return {statement.statement->ErrorNumber(), statement.statement->ErrorText()};
    classic::SqlGetError(*statement.query);
    return {statement.query->error_number, statement.query->error_text};
}

// The classic bits are tested in turn and the first match wins; a query with none of the three is
// kOther.
SqlStatementType sql_get_stmt_type(const SQLClassicHandle& statement) {
    if (statement.statement) return SqlStatementType{statement_type_code(statement.statement->GetType())};
    const classic::qp_select& top = statement.query->top();
    if (top.has(classic::kSelectStatement)) return SqlStatementType::kSelect;
    if (top.has(classic::kUpdateStatement)) return SqlStatementType::kUpdate;
    return top.has(classic::kDeleteStatement) ? SqlStatementType::kDelete : SqlStatementType::kOther;
}

// For a classic statement the view refers to the query's own text, so it must not be used after
// the handle is closed.
std::string_view sql_get_stmt_text(const SQLClassicHandle& statement) {
    if (statement.statement) return statement.statement->Text();
    return statement.query->text;
}

bool sql_has_statement_object(const SQLClassicHandle& statement) {
    return statement.statement != nullptr;
}

std::span<const SqlHostName> sql_get_host_names(const SQLClassicHandle& statement) {
    if (statement.statement) return {};
    return statement.query->where_used_list;
}

// For a classic statement 7 stores and returns 7, while 0 stores and returns `qid`. The other
// engine ignores `value`.
uint32_t sql_set_query_limit(SQLClassicHandle& statement, uint32_t value) {
    if (statement.statement) return statement.statement->StatementNumber();
    return statement.query->stmt_id = value != 0 ? value : statement.query->qid;
}

uint32_t sql_get_query_limit(const SQLClassicHandle& statement) {
    if (statement.statement) return statement.statement->StatementNumber();
    return statement.query->stmt_id;
}

uint32_t sql_statement_count_next() {
    return sql_statement_number_next();
}

// With a classic statement `skipped` is left as the caller set it.
int sql_skip_rows(SQLClassicHandle& statement, int32_t rows, int32_t& skipped) {
    if (statement.statement) return statement.statement->SkipRows(rows, skipped);
    return not_implemented(statement, __func__);
}

// Both outputs are written only for the statement engine, and the query id is narrowed to 32 bits.
int sql_get_stmt_id(SQLClassicHandle& statement, uint32_t& number, uint32_t& query_id) {
    if (statement.statement) {
        qdm_errno = 0;
        number = statement.statement->StatementNumber();
        query_id = static_cast<uint32_t>(statement.statement->QueryId());
        return 0;
    }
    return not_implemented(statement, __func__);
}

int sql_get_num_parameters(SQLClassicHandle& statement) {
    if (statement.statement) return statement.statement->NumParameters();
    return not_implemented(statement, __func__);
}

int sql_get_num_resultcols(SQLClassicHandle& statement) {
    if (statement.statement) return statement.statement->NumResultCols();
    return not_implemented(statement, __func__);
}

// The engine answers a plain true or false; false is turned into the -1 and `qdm_errno` convention
// of the other operations.
int sql_get_parameter_name(SQLClassicHandle& statement, int index, std::string& name) {
    if (statement.statement) return statement.statement->ParameterName(index, name) ? 0 : qdm_fail(E_QDM_BAD_ARGUMENT);
    return not_implemented(statement, __func__);
}

int sql_get_select_target(SQLClassicHandle& statement, int index, std::string& name, bool& derived) {
    if (statement.statement) {
        return statement.statement->SelectTarget(index, name, derived) ? 0 : qdm_fail(E_QDM_BAD_ARGUMENT);
    }
    return not_implemented(statement, __func__);
}

}  // namespace tarv
