// SQL for the programs above the database client: parse a text, bind its parameters, execute it for a company, fetch
// its rows into the caller's variables. Operations return 0, or -1 with the reason in `qdm_errno`, after telling the
// statement's binder.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "db/common/names.h"
#include "db/query/binder.h"

namespace tarv {

/// The options of sql_parse(). At most one dialect may be named. The statement engine runs only for the two dialects
/// that name it; without a dialect, the classic query processor runs below version 7.3 of the development tools, and
/// from that version on nothing: a refused dialect is E_QDM_BAD_ARGUMENT. The options from 0x002 to 0x020 and 0x100
/// are the statement engine's prepare modes.
enum SqlParseFlag : uint32_t {
    kSqlSilent = 0x001,     // the binder does not hear the errors of the parse
    kSqlWhereUsed = 0x008,  // statement engine: SqlBinder::where_used() is called
    kSqlDialectAnsi = 0x010,
    kSqlDialectClassic = 0x040,
    kSqlListNames = 0x080,  // classic: SqlBinder::where_used() is called, and sql_get_host_names() answers
    kSqlDialectRefused = 0x200,
    kSqlDialectStatement = 0x400,
};

enum class SqlStatementType { kOther = 0, kSelect = 1, kUpdate = 2, kDelete = 4 };

/// "select", "update", "delete" or "unknown sql statement".
const char* qp_stmt_name(SqlStatementType type);

/// A parsed statement. Destroying it closes it.
class SQLClassicHandle;
struct SqlCloser {
    void operator()(SQLClassicHandle* statement) const;
};
using SqlHandle = std::unique_ptr<SQLClassicHandle, SqlCloser>;

/// Gives the database client its statement factory, starts the trace that the resource tt_sql_trace asks for, and
/// gives the statement engine the tables of the drivers in this process and the user's roles. The engine's trace
/// flags are computed anew now and at every later logon or change of tarv_sql_trace. For a program's start-up, after
/// `qdm_logon`.
void sql_init();
/// Ends the statement engine: its caches, and its trace of them. Once, when the program ends.
void sql_exit();

/// Null with `qdm_errno` set. `trans_id` may be 0 for a statement that is only checked. `binder` must outlive it.
SqlHandle sql_parse(std::string_view text, int32_t trans_id, uint32_t flags, SqlBinder& binder);
/// The classic query processor whatever the tools' version: the compiler's check of the classic dialect, which the
/// development tools refuse to programs from version 7.3 on. Only kSqlSilent and kSqlListNames count.
SqlHandle sql_parse_classic(std::string_view text, int32_t trans_id, uint32_t flags, SqlBinder& binder);

/// For a caller that may have no statement: null is an error, which `binder` hears.
bool sql_check_handle(const SQLClassicHandle* statement, SqlBinder& binder);

/// `name` is without the colon: "1", or a variable's name in lower case. One that the text does not use is ignored.
int sql_bind_input(SQLClassicHandle& statement, std::string_view name, const SqlInput& value);
/// As raw bytes, whatever the parameter's type: a zero byte does not end them.
int sql_bind_raw_input(SQLClassicHandle& statement, std::string_view name, std::string_view bytes);
int sql_bind_select(SQLClassicHandle& statement, std::string_view name, std::shared_ptr<SqlVariable> variable);

/// Opens a SELECT, breaking off an earlier execution; carries out an UPDATE or a DELETE.
int sql_exec(SQLClassicHandle& statement, Compnr compnr);

/// Puts the next row into the variables. After the last row it fails with E_QDM_END_OF_FILE, or with E_QDM_NO_RECORD
/// when there was none. A row may come with E_QDM_QUERY_REFERENCE in `qdm_errno`.
int sql_fetch(SQLClassicHandle& statement);

/// Ends the execution. The statement can be executed again.
int sql_break(SQLClassicHandle& statement);
int sql_close(SqlHandle statement);

/// For a query WITH RETRY: remembers the row last fetched.
int sql_save_retry_values(SQLClassicHandle& statement);
/// Takes the place of sql_exec(): the query goes on from the remembered row, or else starts again.
int sql_retry(SQLClassicHandle& statement);
bool sql_is_retry_query(const SQLClassicHandle& statement);

/// The number of rows in one answer of a driver.
int sql_set_buffer_size(SQLClassicHandle& statement, int32_t rows);
/// 0 for none.
int sql_set_timeout(SQLClassicHandle& statement, int32_t seconds);

struct SqlError {
    int32_t number = 0;
    std::string text;
};
/// Of the last operation on the statement.
SqlError sql_get_error(const SQLClassicHandle& statement);

SqlStatementType sql_get_stmt_type(const SQLClassicHandle& statement);
/// Empty when the resource dbcinit says that texts are not kept.
std::string_view sql_get_stmt_text(const SQLClassicHandle& statement);
/// False for a statement of the classic query processor.
bool sql_has_statement_object(const SQLClassicHandle& statement);

/// The named variables in the order of the text, one entry for each use, after a parse with kSqlListNames.
std::span<const SqlHostName> sql_get_host_names(const SQLClassicHandle& statement);

/// A number that the caller keeps with a classic statement; 0 stands for the statement's own number. A statement of
/// the statement engine keeps none and answers its own number.
uint32_t sql_set_query_limit(SQLClassicHandle& statement, uint32_t value);
uint32_t sql_get_query_limit(const SQLClassicHandle& statement);

/// Closes every statement of the statement engine under the transaction. The client calls it, through the observer
/// that sql_init() installs, when a transaction ends or its session closes.
void sql_transaction_end(int32_t trans_id);

/// Takes the next number of the counter that numbers all statements of the process.
uint32_t sql_statement_count_next();

// A classic statement answers the rest with E_QDM_ILLEGAL_STATE.

int sql_skip_rows(SQLClassicHandle& statement, int32_t rows, int32_t& skipped);
int sql_get_stmt_id(SQLClassicHandle& statement, uint32_t& number, uint32_t& query_id);
/// These two return a count.
int sql_get_num_parameters(SQLClassicHandle& statement);
int sql_get_num_resultcols(SQLClassicHandle& statement);
int sql_get_parameter_name(SQLClassicHandle& statement, int index, std::string& name);
int sql_get_select_target(SQLClassicHandle& statement, int index, std::string& name, bool& derived);

}  // namespace tarv
