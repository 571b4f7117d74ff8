/*
 * Offers statements as plain functions over the classic query engine. sql_parse checks the dialect
 * and wraps the parsed query in a handle that owns it. Binding, executing, fetching and retrying
 * take that handle by reference and pass on the result of the classic call unchanged. The handle's
 * deleter gives the query back to the engine, so nothing obtained from a statement may be used
 * once it is closed.
 */
#include "db/statement/statement.h"

#include "db/classic/interface.h"
#include "db/classic/trace.h"
#include "db/client/errors.h"
#include "db/statement/client_statements.h"
#include "env/tools_version.h"

namespace tarv {

class SQLClassicHandle {
public:
    std::unique_ptr<classic::SqlId> query;
};

namespace {

constexpr int32_t kInvalidStatementError = 314;
constexpr uint32_t kDialects = kSqlDialectAnsi | kSqlDialectClassic | kSqlDialectRefused | kSqlDialectStatement;

/// The development tools from version 7.3 on neither choose nor accept the classic dialect.
bool asks_for_classic(uint32_t flags) {
    // No dialect bit at all counts as classic. The comparison is with the whole masked value, so
    // classic combined with another dialect is refused.
    const uint32_t dialects = flags & kDialects;
    return (dialects == 0 || dialects == kSqlDialectClassic) && !al_dt_version_flag2();
}

// The shared answer of the functions at the end, which pass their own __func__ as the name to
// report. It leaves their output parameters untouched, so a caller must look at the result before
// using them.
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

// The wrapper is taken over first, so it is freed when the call ends, after its query has been
// passed to SqlClose.
void SqlCloser::operator()(SQLClassicHandle* statement) const {
    const std::unique_ptr<SQLClassicHandle> owned(statement);
    classic::SqlClose(std::move(owned->query));
}

void sql_init() {
    classic::qp_set_trace();
    c_set_statement_factory(&client_statement_factory());
}

// Gives a null handle on failure. A refused dialect is reported here and sets qdm_errno before any
// parsing; for a text that does not parse, the reporting is left to SqlParse, which gets the
// binder and the silent mode.
SqlHandle sql_parse(std::string_view text, int32_t trans_id, uint32_t flags, SqlBinder& binder) {
    const bool silent = (flags & kSqlSilent) != 0;
    if (!asks_for_classic(flags)) {
        if (!silent) binder.report_error(0, "SQLState QP000: Incorrect SQL dialect specified (102)");
        qdm_errno = E_QDM_BAD_ARGUMENT;
        return nullptr;
    }
    // The interface's flags are translated one by one into the parser's own bits; other flags do
    // not reach the parser.
    const uint32_t mode =
        (silent ? classic::kParseSilent : 0U) | (flags & kSqlListNames ? classic::kParseWhereUsed : 0U);
    auto query = classic::SqlParse(text, trans_id, mode, binder);
    return query ? SqlHandle(new SQLClassicHandle{std::move(query)}) : nullptr;
}

// The other functions take a reference and use it unchecked, so a handle that may be null has to
// pass through here first.
bool sql_check_handle(const SQLClassicHandle* statement, SqlBinder& binder) {
    if (statement) return true;
    binder.report_error(0, "SQLState HYL00: Invalid Sql id: 0000000000000000");
    qdm_errno = kInvalidStatementError;
    return false;
}

int sql_bind_input(SQLClassicHandle& statement, std::string_view name, const SqlInput& value) {
    return classic::SqlBind(*statement.query, name, value);
}

int sql_bind_select(SQLClassicHandle& statement, std::string_view name, std::shared_ptr<SqlVariable> variable) {
    return classic::SqlSelectBind(*statement.query, name, variable);
}

int sql_exec(SQLClassicHandle& statement, Compnr compnr) {
    return classic::SqlExec(*statement.query, compnr);
}

int sql_fetch(SQLClassicHandle& statement) {
    return classic::SqlFetch(*statement.query);
}

int sql_break(SQLClassicHandle& statement) {
    return classic::SqlBreak(*statement.query);
}

int sql_close(SqlHandle statement) {
    // Closing comes before the reset of qdm_errno, so an error number set while closing does not
    // outlast the call, which reports success in any case.
    statement.reset();
    qdm_errno = 0;
    return 0;
}

int sql_save_retry_values(SQLClassicHandle& statement) {
    return classic::SqlSaveRpoint(*statement.query);
}

int sql_retry(SQLClassicHandle& statement) {
    return classic::SqlRetry(*statement.query);
}

bool sql_is_retry_query(const SQLClassicHandle& statement) {
    return statement.query->top().retry.has_value();
}

int sql_set_buffer_size(SQLClassicHandle& statement, int32_t rows) {
    return classic::SqlSetRdsFull(*statement.query, rows);
}

int sql_set_timeout(SQLClassicHandle& statement, int32_t seconds) {
    return classic::SqlSetTimeOut(*statement.query, seconds);
}

// SqlGetError runs before the fields are read, and its own result is not used. The const handle
// does not make the query const, so the call may still change it.
SqlError sql_get_error(const SQLClassicHandle& statement) {
    classic::SqlGetError(*statement.query);
    return {statement.query->error_number, statement.query->error_text};
}

// The kind is that of the top select, and the tests run in order: the first flag that is set
// decides. Anything else, even a valid statement of another kind, is kOther.
SqlStatementType sql_get_stmt_type(const SQLClassicHandle& statement) {
    const classic::qp_select& top = statement.query->top();
    if (top.has(classic::kSelectStatement)) return SqlStatementType::kSelect;
    if (top.has(classic::kUpdateStatement)) return SqlStatementType::kUpdate;
    return top.has(classic::kDeleteStatement) ? SqlStatementType::kDelete : SqlStatementType::kOther;
}

std::string_view sql_get_stmt_text(const SQLClassicHandle& statement) {
    return statement.query->text;
}

// sql_parse makes a handle only around a query it got, so this is false for the handles it
// returns.
bool sql_has_statement_object(const SQLClassicHandle& statement) {
    return statement.query == nullptr;
}

// The span refers to the query's own list and ends its life with the statement.
std::span<const SqlHostName> sql_get_host_names(const SQLClassicHandle& statement) {
    return statement.query->where_used_list;
}

uint32_t sql_set_query_limit(SQLClassicHandle& statement, uint32_t value) {
    // Zero stands for the query's own number. With qid 57, a value of 9 stores and returns 9, and
    // a later 0 stores and returns 57.
    return statement.query->stmt_id = value != 0 ? value : statement.query->qid;
}

uint32_t sql_get_query_limit(const SQLClassicHandle& statement) {
    return statement.query->stmt_id;
}

// Takes a number from the same source on each call, so it is not a way to look at the current one.
uint32_t sql_statement_count_next() {
    return classic::qp_next_query_id();
}

int sql_skip_rows(SQLClassicHandle& statement, int32_t, int32_t&) {
    return not_implemented(statement, __func__);
}

int sql_get_stmt_id(SQLClassicHandle& statement, uint32_t&, uint32_t&) {
    return not_implemented(statement, __func__);
}

int sql_get_num_parameters(SQLClassicHandle& statement) {
    return not_implemented(statement, __func__);
}

int sql_get_num_resultcols(SQLClassicHandle& statement) {
    return not_implemented(statement, __func__);
}

int sql_get_parameter_name(SQLClassicHandle& statement, int, std::string&) {
    return not_implemented(statement, __func__);
}

int sql_get_select_target(SQLClassicHandle& statement, int, std::string&, bool&) {
    return not_implemented(statement, __func__);
}

}  // namespace tarv
