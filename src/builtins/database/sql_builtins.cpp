/*
 * Lets programs parse, bind, run and read SQL statements through handles. parse sees to it that
 * the process has a database session, puts a ParsedStatement into the process's list and gives out
 * its handle; the binders, execute, fetch and skip_rows then work on that entry until close
 * removes it. Apart from parse and close, the built-ins run through on_statement, which finds the
 * statement and names its text for the log. Database errors arrive in qdm_errno, and the workers
 * that run or read a query pass it to the program with set_error after taking out the codes that
 * only mean no more rows.
 */
#include "builtins/database/error_handling.h"
#include "builtins/database/families.h"
#include "builtins/database/profiling.h"
#include "builtins/database/session.h"
#include "builtins/database/statements.h"
#include "db/client/client.h"
#include "util/markup.h"
#include "util/strings.h"
#include "vm/process/retry_points.h"
#include "vm/process/scheduler.h"

namespace tarv::builtins {
namespace {

using Progress = ParsedStatement::Progress;

/// The options of sql_parse that a program may set.
constexpr uint32_t kProgramParseFlags = 0x657;
constexpr size_t kMaxNameLength = 255;

ProcessStatements& statements_of(mir_process& process) {
    return process.extension<ProcessStatements>();
}

// Kept out of line, so that each inlined copy of statement_argument carries only a call for the
// rare miss.
[[gnu::noinline]] void refuse_statement(BuiltinCall& call) {
    sql_check_handle(nullptr, statements_of(call.process()).binder);
}

/// In each built-in on a statement, as a program names its statement at every row.
[[gnu::always_inline]] inline ParsedStatement* statement_argument(BuiltinCall& call) {
    ParsedStatement* const statement = find_statement(call.process(), call.long_arg(0));
    if (!statement) [[unlikely]]
        refuse_statement(call);
    return statement;
}

auto profiled_query(mir_process& process, const ParsedStatement& statement) {
    // The label's lambda holds references, so the process and the statement must outlive the
    // returned object; the callers keep it as a local for the length of their work.
    return ProfiledWork(process, [&process, &statement] {
        const int32_t id = database_profiler->query_id(process, sql_get_query_limit(*statement.handle), std::nullopt);
        // The link pads the id to eight places just as the anchor in parse does. For id 42 both
        // have six spaces before the number, and without the same padding the link would not meet
        // its anchor.
        return formatted("%8d<A HREF=\"#query id %8d\"> query id %d</A>", id, id, id);
    });
}

void report_sql_db_error(SqlStatementType type) {
    check_db_error({.kind = DbAction::kSql, .code = static_cast<int>(type)});
}

BuiltinResult parse(BuiltinCall& call) {
    mir_process& process = call.process();
    // The session must come first, as sql_parse below is given its id.
    if (!start_qdm_session(process)) return call.return_long(0);
    const std::string text(call.string_arg(0));
    // Bits outside the mask are dropped without an error: 0x0F becomes 0x07. A missing argument
    // counts as 0.
    const uint32_t flags = static_cast<uint32_t>(call.long_arg_or(1, 0)) & kProgramParseFlags;
    uint32_t id = 0;
    const CurrentQueryScope current(text);
    // id is captured by reference and set only once the parse has succeeded, so a label made after
    // that shows the statement's own number. Both id and text are declared earlier and so outlive
    // this object.
    const ProfiledWork profiled(process, [&] {
        const int32_t query = database_profiler->query_id(process, id, text);
        return formatted("%8d<A NAME=\"query id %8d\"></A> query id %d\n        %s", query, query, query,
                         html_escaped(text).c_str());
    });

    ProcessStatements& parsed = statements_of(process);
    SqlHandle handle = sql_parse(text, process.database_session.id, flags, parsed.binder);
    if (!handle) {
        // The silent flag suppresses only the report; the program still gets the error number and
        // a handle of 0.
        if (!(flags & kSqlSilent)) report_sql_db_error(SqlStatementType::kOther);
        call.set_error(qdm_errno);
        return call.return_long(0);
    }
    id = sql_get_query_limit(*handle);
    // The retry clause and the text are read before the entry is built, because the move into the
    // list leaves handle empty.
    const bool has_retry_clause = sql_is_retry_query(*handle);
    std::string stored_text(sql_get_stmt_text(*handle));
    parsed.statements.push_front({std::move(handle), std::move(stored_text), has_retry_clause});
    call.set_error(0);
    // The handle stands for the address of the list's entry. A std::list does not move its entries
    // when others come or go, so the address holds until close removes this one.
    return call.return_long(process.handles.mir_pointer_handle(HandleKind::kSqlStatement, &parsed.statements.front()));
}

std::string bound_name(BuiltinCall& call) {
    return call.stripped_arg(1, kMaxNameLength);
}

// Gives -1 after failing the call, so that the binders can return its result directly. The message
// shows the argument's flags in octal.
int32_t refuse_type(BuiltinCall& call) {
    (void)call.fail("Unimplemented type %#o for '%s'", call.arg(2).flags, bound_name(call).c_str());
    return -1;
}

int32_t bind_target(BuiltinCall& call, ParsedStatement& statement) {
    // The variable must be typed and assignable, since sql.fetch writes the row's value into it.
    if (!call.arg(2).has(sym::kType) || !call.is_assignable(call.arg(2))) return refuse_type(call);
    return sql_bind_select(*statement.handle, bound_name(call), host_variable(call.process(), call.arg(2)));
}

int32_t bind_input(BuiltinCall& call, ParsedStatement& statement) {
    if (call.arg(2).has(sym::ARRAY)) (void)call.fail("Array not implemented");
    // Unlike a select target, an input is not checked for being assignable; it is refused only
    // when no host value can be made from it.
    const std::optional<SqlInput> value = sql_get_host_value(call.arg(2));
    return value ? sql_bind_input(*statement.handle, bound_name(call), *value) : refuse_type(call);
}

/// After a jump to the retry point the query goes on from the row of the last commit.
int execute_with_retry(mir_process& process, ParsedStatement& statement) {
    const int32_t count = retry_point_find(kTransactionRetryPoint);
    if (count < 0) sql_report_error(process, "sql_exec: No RetryPoint specified");
    // Decided before progress and retry_count are overwritten below. A statement saved at a commit
    // goes on through sql_retry, as does one executed under another count: stored count 0 and
    // present count 1 resume, while 0 and 0 run the query afresh.
    const bool is_repeated = statement.progress == Progress::kSavedAtCommit ||
                             (statement.progress == Progress::kExecuted && statement.retry_count != count);
    // Without a retry point the progress stays kNone, so save_sql_retry_values passes the
    // statement over.
    statement.progress = count < 0 ? Progress::kNone : Progress::kExecuted;
    statement.retry_count = count;
    return count >= 0 && is_repeated ? sql_retry(*statement.handle) : sql_exec(*statement.handle, process.company);
}

int32_t execute(BuiltinCall& call, ParsedStatement& statement) {
    mir_process& process = call.process();
    const auto profiled = profiled_query(process, statement);
    const SqlStatementType type = sql_get_stmt_type(*statement.handle);
    // Cleared so that a successful run does not hand the program an error left by earlier work.
    qdm_errno = 0;
    int32_t result = statement.has_retry_clause ? execute_with_retry(process, statement)
                                                : sql_exec(*statement.handle, process.company);
    if (result == 0) {
        if (type != SqlStatementType::kSelect) add_bonus_ticks();
    } else if (qdm_errno == E_QDM_NO_RECORD && !statement.has_retry_clause) {
        // No qualifying row is a result here: the code 111 is returned and qdm_errno becomes 0, so
        // the program sees no error. A statement with a retry clause takes the branch below
        // instead, where the same code is reported as an error.
        result = std::exchange(qdm_errno, 0);
    } else {
        report_sql_db_error(type);
    }
    call.set_error(qdm_errno);
    return result;
}

/// The end of the rows is a result, and no error.
int32_t unless_at_end(int result) {
    const bool at_end = result < 0 && (qdm_errno == E_QDM_END_OF_FILE || qdm_errno == E_QDM_NO_RECORD);
    // For example, -1 with qdm_errno 110 becomes the result 110 and leaves qdm_errno at 0. As the
    // end codes are positive, a caller's test for a negative result finds only real errors. This
    // must run right after the database call, before anything else sets qdm_errno.
    return at_end ? std::exchange(qdm_errno, 0) : result;
}

int32_t fetch(BuiltinCall& call, ParsedStatement& statement) {
    const auto profiled = profiled_query(call.process(), statement);
    qdm_errno = 0;
    const int32_t result = unless_at_end(sql_fetch(*statement.handle));
    if (result < 0) {
        // Reporting may change qdm_errno. The block ends before set_error, so the program gets the
        // error of the fetch itself.
        const KeepQdmErrno kept;
        report_sql_db_error(sql_get_stmt_type(*statement.handle));
    }
    call.set_error(qdm_errno);
    return result;
}

int32_t skip_rows(BuiltinCall& call, ParsedStatement& statement) {
    const auto profiled = profiled_query(call.process(), statement);
    int32_t skipped = 0;
    const int32_t result = unless_at_end(sql_skip_rows(*statement.handle, call.long_arg(1), skipped));
    // Stored whatever the result, so that a program which meets the end early can still see how
    // many rows were passed over.
    call.put_long(2, skipped);
    call.set_error(qdm_errno);
    return result;
}

int32_t break_off(BuiltinCall&, ParsedStatement& statement) {
    const int result = sql_break(*statement.handle);
    // After a break the next run must start from the beginning, so the retry progress is
    // forgotten; when the break fails it is kept.
    if (result == 0) statement.progress = Progress::kNone;
    return result;
}

int32_t last_error(BuiltinCall& call, ParsedStatement& statement) {
    // Taken from the statement and not from qdm_errno, which execute and fetch clear at the start
    // of their work.
    const SqlError error = sql_get_error(*statement.handle);
    call.put_long(1, error.number);
    call.put_string(2, error.text);
    return 0;
}

int32_t set_buffer_size(BuiltinCall& call, ParsedStatement& statement) {
    return sql_set_buffer_size(*statement.handle, call.long_arg(1));
}

template <int32_t (*kWork)(BuiltinCall&, ParsedStatement&)>
BuiltinResult on_statement(BuiltinCall& call) {
    ParsedStatement* const statement = statement_argument(call);
    if (!statement) return call.return_long(-1);
    // The parse's copy of the text serves for as long as the statement keeps it; one closed since, at the end of a
    // transaction, has lost its text, and the log names none.
    const std::string_view text = sql_get_stmt_text(*statement->handle);
    // Both branches build a temporary, so the chosen scope is constructed directly in current.
    // That matters because the class cannot be copied and innermost_ keeps the scope's address.
    const CurrentQueryScope current(text.size() == statement->text.size()
                                        ? CurrentQueryScope(CurrentQueryScope::Lasting{statement->text})
                                        : CurrentQueryScope(text));
    // The workers find their own arguments from index 1 on, as index 0 is the handle already used
    // here.
    return call.return_long(kWork(call, *statement));
}

BuiltinResult close(BuiltinCall& call) {
    ParsedStatement* const statement = statement_argument(call);
    if (!statement) return call.return_long(-1);
    // The order matters from here on. The remembered lookup and any open scope that names this
    // statement's text must let go of it before the entry is freed, or they would point to freed
    // memory.
    forget_found_statement();
    keep_current_query_texts();
    const int result = sql_close(std::move(statement->handle));
    call.process().handles.pointer_handle_release(HandleKind::kSqlStatement, call.long_arg(0));
    // Compares addresses, so exactly this entry goes, even if another has the same text. The
    // statement pointer must not be used after this.
    statements_of(call.process()).statements.remove_if([&](const auto& other) { return &other == statement; });
    return call.return_long(result);
}

constexpr std::string_view kOnStatement = "[long] (long statement)";
constexpr std::string_view kBindInput = "[long] (long statement, void name, void value)";

// sql.where.bind and sql.bind.input share one worker and one signature, so a change to bind_input
// affects both names.
constexpr builtin_entry kSqlBuiltins[] = {
    {"sql.parse", parse, "long (const string text(), [long flags])",
     "Parses the SQL text (SELECT, and in dialect 6 DELETE and UPDATE; the flags choose the dialect and options) into "
     "a statement; its handle, or 0 with the error in sql.error."},
    {"sql.select.bind", on_statement<bind_target>, "[long] (long statement, void name, ref void variable)",
     "sql.select.bind(statement, name, variable) binds the variable to the select-list item of the name; 0, or -1."},
    {"sql.where.bind", on_statement<bind_input>, kBindInput,
     "sql.where.bind(statement, name, variable) binds the variable to the statement's parameter of the name; 0, or "
     "-1."},
    {"sql.bind.input", on_statement<bind_input>, kBindInput, "As sql.where.bind."},
    {"sql.exec", on_statement<execute>, kOnStatement, "Runs the statement; 0, 111 when no row qualifies, or an error."},
    {"sql.fetch", on_statement<fetch>, kOnStatement,
     "Fetches the next row into the bound variables; 0 for a row, 110 or 111 at the end, or a negative error."},
    {"sql.skip.rows", on_statement<skip_rows>, "[long] (long statement, long count, ref long skipped)",
     "sql.skip.rows(statement, count, skipped) passes over count rows, their number into skipped; 0, 110 or 111 at the "
     "end, or -1."},
    {"sql.break", on_statement<break_off>, kOnStatement,
     "Stops the statement's query, which can be run again; 0, or -1."},
    {"sql.close", close, kOnStatement, "Closes the statement and frees its handle; 0, or -1 for an invalid handle."},
    {"sql.error", on_statement<last_error>, "[long] (long statement, ref long number, ref string text())",
     "sql.error(statement, error, message) puts the statement's last error number and text into the variables; 0, or "
     "-1."},
    {"sql.set.rds.full", on_statement<set_buffer_size>, "[long] (long statement, long rows)",
     "Sets the size of the statement's row buffer; 0, or -1."},
};

}  // namespace

BuiltinFamily sql_builtins() {
    return {"SQL", kSqlBuiltins};
}

}  // namespace tarv::builtins
