/*
 * Runs prepared Oracle statements on the session's PostgreSQL connection. prepare translates the
 * text and makes room for the binds, execute picks a runner by the kind of the translation, and
 * fetch copies rows into the caller's defines. A query's rows are either held whole in the
 * statement or read in pages by its reader, and a later execution may go on in them if no change
 * has been noted since. Anything that may change data therefore calls note_change before it runs.
 * Work that OCIBreak may stop is marked as running under the session's lock, which is free while
 * the server works.
 */
#include "standins/oci/statements.h"

#include <algorithm>
#include <utility>

#include "standins/call_level/held_read.h"
#include "standins/oci/administration.h"
#include "standins/oci/values.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::ocilib {

using namespace oci;
using postgres::Parameter;
using postgres::Request;
using Kind = Translation::Kind;
using call_level::changes_so_far;
using call_level::note_change;

namespace {

// PostgreSQL reads a bare lock_timeout as milliseconds and 0 as no limit, so 1 is the shortest
// wait it can be given. SET LOCAL lasts until the transaction ends, which is why the limit is put
// back by hand within one.
constexpr std::string_view kNoWait = "SET LOCAL lock_timeout = 1", kWaitForever = "SET LOCAL lock_timeout = 0";
/// Longer than the server's deadlock_timeout, after which it cancels its cleaning that stands in the way.
constexpr std::string_view kOutwaitVacuum = "SET LOCAL lock_timeout = 3000";
constexpr std::string_view kLockNotAvailable = "55P03";
constexpr std::string_view kAnyScan = "SET enable_seqscan = on", kIndexScans = "SET enable_seqscan = off";

bool is_connected(const OCISession* session) {
    return session && session->connection && session->connection->is_open();
}

// A true outcome is a failure, so the result of a connection's call can be handed straight in and
// an empty one comes out as success.
int32_t failed(OCIError& error, const postgres::Outcome& failure, bool waits = false) {
    return failure ? error.fail(oracle_error(*failure, waits)) : OCI_SUCCESS;
}

/// The parameters of one row of the binds, in the order of the markers.
std::optional<OracleError> read_row(const OCIStmt& statement, size_t row, std::vector<Parameter>& parameters) {
    const size_t count = statement.translation->markers.size();
    parameters.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // A marker may have no bind yet: prepare leaves empty slots for the binds to fill.
        const OCIBind* bind = i < statement.binds.size() ? statement.binds[i].get() : nullptr;
        if (!bind) return oracle_error(kNotAllBound);
        if (auto fault = read_bind(*bind, row, parameters[i])) return fault;
        // A CHAR compared with a literal or a marker compares blank-padded, as nothing else gives it a type.
        if (statement.translation->compared[i] && bind->external_type == SQLT_AFC &&
            parameters[i].type == postgres::Type::kUnknown && parameters[i].bytes) {
            parameters[i].type = postgres::Type::kPaddedText;
        }
    }
    return std::nullopt;
}

/// Runs a step of the session's work as its call, which OCIBreak may stop.
template <typename Step>
auto as_call(OCISession& session, Step step) {
    {
        // The lock covers the flags but not the step itself. If it were held during the step,
        // break_call would wait for the very call that it is meant to stop.
        const std::lock_guard lock(session.calling);
        session.running = true;
        session.cancelled = false;
    }
    auto result = step();
    // Cleared under the same lock that break_call takes, so no cancel is sent on behalf of this
    // call once it counts as over.
    const std::lock_guard lock(session.calling);
    session.running = false;
    return result;
}

// Locators need to know their row to be changed later, so run_query asks for the row ids as well
// when this holds.
bool defines_locators(const OCIStmt& statement) {
    return std::ranges::any_of(statement.defines,
                               [](const auto& define) { return define && define->external_type == SQLT_BLOB; });
}

/// Closes the result; a read that may go on behind one of its rows keeps them, or its page.
void close_result(OCIStmt& statement) {
    statement.has_result = false;
    // Without such markers no later execution can go on in these rows, so their memory is given
    // back at once.
    if (statement.translation->markers_behind.empty()) {
        statement.rows = {};
        statement.reader.reset();
    }
}

/// Whether the rows that the read asks for are those behind a row of its held read, which then gives them: the read
/// of the same session that has its values, with no change made in the process since, which may have moved them.
bool goes_on_behind_a_row(OCIStmt& statement, const OCISession& previous, const std::vector<Parameter>& key,
                          bool with_ids) {
    const std::vector<int>& columns = statement.translation->markers_behind;
    // execute has already stored the new session in the statement, so this compares the session
    // that made the read with the one that asks now. The count of changes must be the one noted
    // before the read, and each marker's value must have its column.
    if (columns.empty() || &previous != statement.session || statement.read_after != changes_so_far() ||
        key.size() != columns.size()) {
        return false;
    }
    if (statement.reader) {
        postgres::Cursor& reader = *statement.reader;
        // A reader in pages is opened without row ids, so it can't serve defines that now want
        // locators.
        if (with_ids || !reader.is_paged()) return false;
        const int row = call_level::last_row_of_key(reader, columns, key);
        if (row < 0) return false;
        // Makes the matching row the current one again, and the next fetch steps to the row behind
        // it.
        reader.return_to(row);
    } else {
        const postgres::Rows& rows = statement.rows;
        // first_column is 1 when the held rows begin with a row id. If that differs from what is
        // wanted now, the defines would read the wrong columns or lack the ids.
        if (statement.first_column != int{with_ids}) return false;
        const int row = call_level::last_row_of_key(
            columns, key, rows.size(), statement.next_row - 1,
            [&](int row, int column) { return rows.at(row, statement.first_column + column); });
        if (row < 0) return false;
        // If the key is that of row 4, the next fetch starts at row 5 without asking the server.
        statement.next_row = row + 1;
    }
    statement.has_result = true;
    return true;
}

/// A read in pages holds nothing at the server: its first page comes now, and each other one as the fetches come to
/// it, from the last key of the page before.
int32_t open_pages(OCISession& session, OCIStmt& statement, OCIError& error, std::vector<Parameter> parameters) {
    // The reader lasts beyond this call, so the parameters it works with are kept in the statement
    // and not in a local.
    statement.parameters = std::move(parameters);
    postgres::Cursor& reader = statement.reader.emplace(*session.connection, *statement.translation->paged,
                                                        statement.first_read, statement.parameters, 0);
    if (const postgres::Outcome failure = as_call(session, [&] { return reader.open(); })) {
        statement.reader.reset();
        return failed(error, failure);
    }
    statement.first_column = 0;
    statement.has_result = true;
    return OCI_SUCCESS;
}

// Tries to go on in the rows it already has, then to read in pages, and otherwise reads the whole
// result in one call. No row reaches the defines here, which is left to fetch.
int32_t run_query(OCISession& session, OCIStmt& statement, OCIError& error, uint32_t offset,
                  const OCISession* previous) {
    const Translation& translation = *statement.translation;
    std::vector<Parameter> parameters;
    if (auto fault = read_row(statement, offset, parameters)) return error.fail(*fault);
    const bool with_ids = defines_locators(statement) && !translation.with_row_ids.empty();
    // Has to come before the old rows and reader are dropped, since they are what the read would
    // go on in.
    if (previous && goes_on_behind_a_row(statement, *previous, parameters, with_ids)) return OCI_SUCCESS;
    statement.rows = {};
    statement.reader.reset();
    // Noted before the read is sent. A change made while the read runs then moves the count past
    // this value, and the rows are not reused.
    statement.read_after = changes_so_far();
    // lock_wait is in seconds and lock_timeout in milliseconds: a wait of 5 becomes "SET LOCAL
    // lock_timeout = 5000".
    const std::string wait = translation.lock_wait
                                 ? formatted("SET LOCAL lock_timeout = %lld", translation.lock_wait.value() * 1000LL)
                             : translation.no_wait ? std::string(kNoWait)
                                                   : "";
    // The reader sends its reads without any settings around them, so a query that needs a lock
    // limit, or row ids for its locators, takes the longer way below.
    if (translation.paged && !with_ids && wait.empty()) return open_pages(session, statement, error, parameters);
    // The plans of the statements that are prepared prefer indexes, to stay good while the tables grow. A query
    // without parameters is planned at each execution instead, for the rows that are there then.
    const bool planned_each_time = translation.markers.empty();
    std::vector<Request> requests;
    // The order matters: the settings go before the query and are put back after it, all in one
    // call, so that later statements of the session run under the usual ones.
    if (!wait.empty()) requests.push_back({wait});
    if (planned_each_time) requests.push_back({kAnyScan});
    requests.push_back({.sql = with_ids ? translation.with_row_ids : translation.sql,
                        .parameters = parameters,
                        .worth_preparing = !planned_each_time});
    if (planned_each_time) requests.push_back({kIndexScans});
    if (!wait.empty()) requests.push_back({kWaitForever});

    postgres::Reply reply = run_call(session, translation.locks ? Effect::kChanges : Effect::kReads, requests);
    if (reply.failure) return failed(error, reply.failure, translation.lock_wait.has_value());
    statement.rows = std::move(reply.rows);
    // True becomes 1: the row id is then column 0, and the first column that the caller asked for
    // is column 1.
    statement.first_column = with_ids;
    statement.next_row = 0;
    statement.has_result = true;
    return OCI_SUCCESS;
}

/// Each row of binds is one statement, and all are sent at once. A failing row undoes those before it, which run
/// again, so that they stay done and counted as the array's.
int32_t run_changes(OCISession& session, OCIStmt& statement, OCIError& error, uint32_t iterations, uint32_t offset) {
    const Translation& translation = *statement.translation;
    // Has its full size from the start and stays until the calls are over, as the requests refer
    // to the parameters in it.
    std::vector<std::vector<Parameter>> rows(iterations);
    std::optional<OracleError> fault;
    size_t readable = 0;
    // The loop steps past the row that failed before it sees the fault, and the next line takes
    // that step back. If row 2 of 5 can't be read, readable goes to 3 and back to 2, and rows 0
    // and 1 are still sent.
    for (; readable < iterations && !fault; ++readable) fault = read_row(statement, offset + readable, rows[readable]);
    if (fault) --readable;

    // Comes before the call and whatever its result, so that a read held by any statement of the
    // process is not continued over a change.
    note_change();
    std::vector<Request> requests;
    for (size_t row = 0; row < readable; ++row) requests.push_back({.sql = translation.sql, .parameters = rows[row]});
    postgres::Reply reply = run_call(session, Effect::kChanges, requests);
    if (reply.failure && reply.failed_statement > 0 && reply.failed_statement <= requests.size()) {
        // failed_statement counts from 0, so it is also the number of rows before the failure. If
        // row 3 of 5 fails, rows 0 to 2 run again and row_count is what they changed. If row 0
        // fails there is nothing to repeat, and row_count stays 0.
        const auto done = std::span(requests).first(reply.failed_statement);
        postgres::Reply again = run_call(session, Effect::kChanges, done);
        statement.row_count = again.failure ? 0 : static_cast<uint32_t>(again.changed_rows);
    } else if (!reply.failure) {
        statement.row_count = static_cast<uint32_t>(reply.changed_rows);
    }
    // A failure at the server goes first, because it belongs to a row before the one whose bind
    // couldn't be read.
    if (reply.failure) return failed(error, reply.failure);
    return fault ? error.fail(*fault) : OCI_SUCCESS;
}

/// A definition commits the transaction before it and its own work, and takes only the locks that are free.
/// Whether the server's own cleaning runs, whose locks no session of Oracle's would meet. It gives them up to a
/// statement that has waited for them a while.
bool vacuum_runs(OCISession& session) {
    const Request request{"SELECT EXISTS (SELECT FROM pg_stat_activity WHERE backend_type = 'autovacuum worker')"};
    const postgres::Reply reply = run_call(session, Effect::kReads, {&request, 1});
    // In PostgreSQL's binary format a boolean is one byte, which is 1 for true. If the question
    // itself fails the answer is no, and the lock's failure stands as it was.
    return !reply.failure && reply.rows.size() == 1 && reply.rows.value(0, 0) == std::string_view("\1", 1);
}

// Commits the open transaction, then tries the definition with the shortest lock limit. If a lock
// was taken and an autovacuum worker is running, it tries once more with a limit of three seconds.
// The definition is then committed on its own.
int32_t run_definition(OCISession& session, OCIStmt& statement, OCIError& error) {
    note_change();
    postgres::Connection& connection = *session.connection;
    // If the earlier work can't be committed, the definition is not tried at all.
    if (int32_t result = failed(error, connection.commit()); result != OCI_SUCCESS) return result;
    const Request definition{.sql = statement.translation->sql, .worth_preparing = false};
    const Request requests[] = {{kNoWait}, definition};
    postgres::Reply reply = run_call(session, Effect::kChanges, requests);
    // The server is asked about its workers only after a lock has failed, so a definition that
    // succeeds pays nothing for it.
    if (reply.failure && reply.failure->sqlstate == kLockNotAvailable && vacuum_runs(session)) {
        const Request outwaiting[] = {{kOutwaitVacuum}, definition};
        reply = run_call(session, Effect::kChanges, outwaiting);
    }
    const postgres::Outcome committed = connection.commit();
    // The definition's own failure is reported before that of the commit, which is attempted in
    // both cases.
    return failed(error, reply.failure ? reply.failure : committed);
}

int32_t run_lock(OCISession& session, OCIStmt& statement, OCIError& error) {
    note_change();
    const Translation& translation = *statement.translation;
    // Without a stated wait this gives 0, which PostgreSQL takes as no limit. A wait of 3 seconds
    // gives 3000, and the last request lifts the limit for the rest of the transaction.
    const std::string wait = formatted("SET LOCAL lock_timeout = %lld", translation.lock_wait.value_or(0) * 1000LL);
    const Request requests[] = {{wait}, {.sql = translation.sql, .worth_preparing = false}, {kWaitForever}};
    return failed(error, run_call(session, Effect::kChanges, requests).failure, translation.lock_wait.has_value());
}

/// A session's setting outlives the transaction it was made in, unless that is rolled back.
int32_t run_setting(OCISession& session, OCIStmt& statement, OCIError& error) {
    note_change();
    const Request request{.sql = statement.translation->sql, .worth_preparing = false};
    const Effect effect = session.connection->in_transaction() ? Effect::kChanges : Effect::kReads;
    return failed(error, run_call(session, effect, {&request, 1}).failure);
}

/// Commits what the session did before, as a definition does, and its own work.
int32_t run_administration(OCISession& session, OCIStmt& statement, OCIError& error) {
    note_change();
    postgres::Connection& connection = *session.connection;
    if (int32_t result = failed(error, connection.commit()); result != OCI_SUCCESS) return result;
    std::optional<OracleError> refused;
    {
        // Marks the work as a running call, so that break_call may cancel it. The lock is released
        // before administer starts, for the same reason as in as_call.
        const std::lock_guard lock(session.calling);
        session.running = true;
    }
    refused = administer(connection, session.user, *statement.translation->administration);
    {
        const std::lock_guard lock(session.calling);
        session.running = false;
    }
    // The outcome of the rollback is dropped on purpose, as the caller is told of the refusal that
    // led to it.
    if (refused) (void)connection.rollback();
    return refused ? error.fail(*refused) : OCI_SUCCESS;
}

}  // namespace

postgres::Reply run_call(OCISession& session, Effect effect, std::span<const Request> requests) {
    return as_call(session, [&] { return session.connection->run(effect, requests); });
}

void break_call(OCISession& session) {
    const std::lock_guard lock(session.calling);
    // With no call running there is nothing to stop, and a cancel sent anyway could hit the next
    // one. The lock also keeps end_session from removing the connection in the meantime.
    if (!session.running || !session.connection) return;
    session.cancelled = true;
    session.connection->cancel();
}

// A handle can be prepared again and again, so everything that belongs to the text before is
// dropped first: its reader, rows, binds and defines.
int32_t prepare(OCIStmt& statement, OCIError& error, std::string_view sql) {
    statement.reader.reset();
    statement.first_read = {};
    statement.binds.clear();
    statement.defines.clear();
    statement.rows = {};
    statement.has_result = false;
    statement.row_count = 0;
    statement.translation = translate(sql);
    // The refused translation stays in the statement, so a later execute fails as well instead of
    // running an older text.
    if (statement.translation->refused) return error.fail(statement.translation->refused);
    // One empty slot for each marker. A slot that is still empty at execution makes read_row
    // report that not all are bound.
    statement.binds.resize(statement.translation->markers.size());
    return OCI_SUCCESS;
}

// For a change, iterations is the number of rows of binds to run. For a query it is the number of
// rows to fetch right away, and 0 leaves all of them to later fetches. The offset is the first row
// of binds in both cases.
int32_t execute(OCISvcCtx& service, OCIStmt& statement, OCIError& error, uint32_t iterations, uint32_t offset) {
    if (!statement.translation || statement.translation->refused) return error.fail(kInvalidStatement);
    OCISession* session = service.session;
    if (!is_connected(session)) return error.fail(kNotLoggedOn);
    // The session that last executed the statement is kept aside before it is overwritten, because
    // run_query may go on in held rows only if it is the same one. It is null at the first
    // execution.
    const OCISession* previous = std::exchange(statement.session, session);
    // A query keeps its rows for now, as run_query decides whether it can go on in them. Any other
    // kind has no use for them.
    if (statement.translation->kind != Kind::kQuery) {
        statement.rows = {};
        statement.reader.reset();
    }
    statement.has_result = false;
    statement.row_count = 0;

    switch (statement.translation->kind) {
        case Kind::kNothing: return OCI_SUCCESS;
        case Kind::kAdminister: return run_administration(*session, statement, error);
        case Kind::kSetting: return run_setting(*session, statement, error);
        case Kind::kDefinition: return run_definition(*session, statement, error);
        case Kind::kLock: return run_lock(*session, statement, error);
        case Kind::kChange:
            if (iterations == 0) return error.fail(kZeroIterations);
            return run_changes(*session, statement, error, iterations, offset);
        case Kind::kQuery: {
            const int32_t result = run_query(*session, statement, error, offset, previous);
            return result == OCI_SUCCESS && iterations > 0 ? fetch(statement, error, iterations) : result;
        }
    }
    return error.fail(kInvalidStatement);
}

// Each turn moves to the next row, in the reader or in the held rows, and writes one element of
// every define. Elements are numbered from 0 in each call, while row_count goes on adding up over
// the calls.
int32_t fetch(OCIStmt& statement, OCIError& error, uint32_t wanted) {
    if (wanted == 0) {  // closes a result, if there is one
        if (statement.translation) close_result(statement);
        return OCI_SUCCESS;
    }
    // A statement that was prepared but has no open result is out of sequence. One that was never
    // prepared counts as not executed.
    if (!statement.has_result) return error.fail(statement.translation ? kOutOfSequence : kNotExecuted);
    const Translation& translation = *statement.translation;
    const postgres::Rows& rows = statement.rows;
    postgres::Cursor* reader = statement.reader ? &*statement.reader : nullptr;
    bool truncated = false;
    uint32_t done = 0;
    for (; done < wanted; ++done, ++statement.row_count) {
        if (reader) {
            // Only a row behind the page asks the server.
            const auto step = [&] { return reader->next(wanted - done); };
            // In a page of 100 rows, current row 98 still has row 99 behind it, which needs no
            // server. At row 99 the next step has to read another page, and so needs an open
            // connection.
            const bool in_page = reader->current_row() + 1 < reader->page_size();
            if (!in_page && !is_connected(statement.session)) {  // whose connection the page would be read on
                statement.has_result = false;
                statement.reader.reset();
                return error.fail(kNotLoggedOn);
            }
            // A step within the page touches only memory, so it skips the locks and flags of a
            // call.
            if (const postgres::Outcome failure = in_page ? step() : as_call(*statement.session, step)) {
                statement.has_result = false;
                statement.reader.reset();
                return failed(error, failure);
            }
            if (reader->at_end()) break;
        } else if (statement.next_row >= rows.size()) {
            break;
        }
        // next_row has already moved on when the defines are written, so a row that fails there
        // counts as taken.
        const int row = reader ? reader->current_row() : statement.next_row++;
        const int width = reader ? reader->width() : rows.width();
        for (size_t position = 0; position < statement.defines.size(); ++position) {
            const OCIDefine* define = statement.defines[position].get();
            // A column for which the caller gave no buffer is passed over.
            if (!define) continue;
            // With row ids in front, define 0 reads column 1, define 1 reads column 2, and so on.
            const int column = statement.first_column + static_cast<int>(position);
            if (column >= width) return error.fail(kNotInSelectList);
            std::optional<LobSource> source;
            // Column 0 then holds the row's id. Together with the table and column from the
            // translation it tells a locator where its value lives, which change_lob needs.
            if (statement.first_column == 1 && position < translation.columns.size()) {
                source = LobSource{statement.session, &translation.table, &translation.columns[position],
                                   rows.value(row, 0).value_or("")};
            }
            const postgres::Field field =
                reader ? postgres::Field{reader->type(column), reader->value(column)} : rows.at(row, column);
            const uint16_t code = write_define(*define, done, field, source);
            if (define->codes) define->codes[done] = code;
            // A NULL is no error as long as the caller has an indicator that can show it. Without
            // one it falls through and ends the fetch.
            if (code == 0 || (code == kNullFetched && define->indicators)) continue;
            // Truncation is forgiven if the caller gets codes for each row, which show where it
            // happened. The fetch then goes on and ends with a warning. Without codes it is an
            // error like the others.
            if (code == kTruncated && define->codes) {
                truncated = true;
                continue;
            }
            // After an error in a define the result is closed, so a further fetch fails as out of
            // sequence.
            statement.has_result = false;
            return error.fail(code);
        }
    }
    // Rows may still have been written. If 10 are wanted and 3 are left, elements 0 to 2 are
    // filled, row_count grows by 3, and the result is OCI_NO_DATA.
    if (done < wanted) {
        close_result(statement);
        return OCI_NO_DATA;
    }
    return truncated ? error.fail(oracle_error(kFetchFault), OCI_SUCCESS_WITH_INFO) : OCI_SUCCESS;
}

// Runs outside as_call, so OCIBreak finds no running call and doesn't interrupt it. The session
// must have a connection, which is not tested here. The same holds for rollback and
// begin_read_only.
int32_t commit(OCISession& session, OCIError& error) {
    note_change();
    return failed(error, session.connection->commit());
}

int32_t rollback(OCISession& session, OCIError& error) {
    note_change();
    return failed(error, session.connection->rollback());
}

// Repeatable read gives all queries of the transaction one snapshot, taken at the first of them,
// as a read-only transaction of Oracle's sees the data of one moment.
int32_t begin_read_only(OCISession& session, OCIError& error) {
    note_change();
    return failed(error, session.connection->begin("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
}

int32_t ping(OCISession& session, OCIError& error) {
    if (!is_connected(&session)) return error.fail(kNotLoggedOn);
    const Request request{"SELECT 1"};
    return failed(error, run_call(session, Effect::kReads, {&request, 1}).failure);
}

namespace {

/// Changes the locator's row, and follows it to where the change put it.
int32_t change_lob(OCILobLocator& locator, OCIError& error, const std::string& assignment,
                   std::span<const Parameter> values) {
    // A locator that was filled without a source has no table. Its value can be read but there is
    // no row to change.
    if (!is_connected(locator.session) || locator.table.empty()) return error.fail(kBadLocator);
    note_change();
    std::vector<Parameter> parameters(values.begin(), values.end());
    // The values take $1 onwards, and the row id goes last, so its number is the count of
    // parameters. Appending to column c of table t gives "UPDATE t SET c = c || $1 WHERE ctid = $2
    // RETURNING ctid".
    parameters.push_back({postgres::Type::kRowId, locator.row_id});
    const std::string sql = formatted("UPDATE %s SET %s = %s WHERE ctid = $%zu RETURNING ctid", locator.table.c_str(),
                                      locator.column.c_str(), assignment.c_str(), parameters.size());
    const Request request{.sql = sql, .parameters = parameters};
    postgres::Reply reply = run_call(*locator.session, Effect::kChanges, {&request, 1});
    if (reply.failure) return failed(error, reply.failure);
    // No row comes back if the row was deleted or has moved since it was read, as the old ctid
    // then names no current version of it.
    if (reply.rows.size() != 1) return error.fail(kBadLocator);
    // PostgreSQL writes an updated row as a new version with a new ctid. Without taking that over,
    // a second change through the same locator would miss the row.
    locator.row_id = reply.rows.value(0, 0).value_or("");
    return OCI_SUCCESS;
}

}  // namespace

int32_t append_to_lob(OCILobLocator& locator, OCIError& error, std::string_view bytes) {
    const Parameter appended{postgres::Type::kBytes, std::string(bytes)};
    const int32_t result = change_lob(locator, error, locator.column + " || $1", {&appended, 1});
    // The locator's copy of the value follows after the server has accepted the change, so that
    // the two agree after a failure too.
    if (result == OCI_SUCCESS) locator.value.append(bytes);
    return result;
}

int32_t trim_lob(OCILobLocator& locator, OCIError& error, uint32_t length) {
    // Trimming can shorten but not lengthen. The length is checked against the locator's own copy,
    // without asking the server.
    if (length > locator.value.size()) return error.fail(kTrimBeyondEnd);
    std::string bytes;
    ByteWriter(bytes).write<int32_t>(static_cast<int32_t>(length));
    const Parameter kept{postgres::Type::kInteger, bytes};
    // substring counts from 1, so a length of 0 leaves an empty value and the full length changes
    // nothing.
    const int32_t result = change_lob(locator, error, "substring(" + locator.column + " FROM 1 FOR $1)", {&kept, 1});
    if (result == OCI_SUCCESS) locator.value.resize(length);
    return result;
}

}  // namespace tarv::ocilib
