/*
 * Carries out connecting, preparing, cursors and transactions, mostly on the runtime's current
 * session. A text goes through make_prepared, which translates it and, unless preparing is
 * deferred, has the server describe it; run_statement executes it, or open, fetch and close take a
 * cursor over it. A query cursor holds its rows whole in `rows` or reads them in pages through
 * `reader`, while an insert cursor collects rows until flush sends them. The outcome lands in the
 * runtime's status, and commit_alone ends the transaction of work done outside BEGIN WORK. Reads
 * that closed cursors hold are reused only while no change has been noted in the process.
 */
#include "standins/esql/statements.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/process.h"
#include "platform/system.h"
#include "standins/call_level/held_read.h"
#include "standins/esql/values.h"
#include "util/strings.h"

namespace tarv::esqllib {
namespace {

using namespace esql;
using postgres::Effect;
using postgres::Parameter;
using postgres::Request;
using Kind = Translation::Kind;

/// An insert cursor sends what it holds when it holds this many rows.
constexpr size_t kHeldRows = 1000;
/// The reads that closed cursors hold take no more memory than this in all.
constexpr size_t kHeldReadBytes = size_t{64} << 20;

// The sum of held_bytes over the cursors whose read is held. hold_read adds to it and
// drop_held_read takes off, so a cursor has to go through the latter before it is destroyed.
std::atomic<size_t> held_read_bytes;

Runtime& runtime() {
    return Runtime::instance();
}

int32_t fail(int32_t sqlcode, std::string parameter = "") {
    return runtime().fail(informix_error(sqlcode, std::move(parameter)));
}

int32_t fail(const postgres::Failure& failure, Kind kind, int64_t rows = 0) {
    return runtime().fail(informix_error(failure, kind), rows);
}

// Empty text, a leading digit, blanks, quotes and dots all fail. connect relies on this when it
// puts the database's name between double quotes without escaping it.
bool is_plain_word(std::string_view text) {
    return !text.empty() && is_letter(text.front()) &&
           std::ranges::all_of(text, [](char c) { return is_letter(c) || is_digit(c) || c == '_'; });
}

/// A user given as host\user names an account of this machine, which needs no host.
std::string without_own_host(const std::string& user) {
    const size_t slash = user.find('\\');
    if (slash == user.npos) return user;
    const auto host = platform::host_name();
    return host && equal_ignoring_case(user.substr(0, slash), *host) ? user.substr(slash + 1) : user;
}

// A variable set in the runtime's own environment wins over the process's. The pointer may lead
// into that map, so it is to be used before the entry changes.
const char* runtime_variable(const char* name) {
    const auto& environment = runtime().environment;
    if (const auto found = environment.find(name); found != environment.end()) return found->second.c_str();
    return platform::get_variable(name);
}

// The quotes make the dot part of one name: Shop gives "shop.informix", a single schema.
std::string schema_of(const std::string& database) {
    return '"' + to_lower(database) + ".informix\"";
}

// Fills in the session's flags from the one row of database_marks and turns them into the warnings
// of CONNECT. It takes the session as an argument because connect calls it before the session is
// current.
int32_t read_marks(Session& session) {
    const Request request{"SELECT logged, ansi, locale FROM database_marks"};
    postgres::Reply reply = runtime().run(session, Effect::kReads, {&request, 1});
    if (reply.failure) return fail(*reply.failure, Kind::kQuery);
    if (reply.rows.size() != 1) return fail(-329);
    // A boolean arrives in binary, one byte that is 1 for true; a null compares as false.
    const auto flag = [&](int column) { return reply.rows.value(0, column) == std::string_view("\1", 1); };
    session.logged = flag(0);
    session.ansi = flag(1);
    const std::string locale(reply.rows.value(0, 2).value_or(""));
    // Has to come before the letters are set, as succeed fills all the warnings with blanks.
    runtime().succeed();
    char* warnings = runtime().status().warnings;
    const char* wanted = runtime_variable("DB_LOCALE");
    // With DB_LOCALE unset or empty there is nothing to compare, and no warning.
    const bool other_locale = wanted && *wanted && !equal_ignoring_case(wanted, locale);
    if (session.logged) warnings[kWarningLogged] = 'W';
    if (session.ansi) warnings[kWarningAnsi] = 'W';
    if (other_locale) warnings[kWarningLocale] = 'W';
    // One position sums up the others, so that a caller can test it alone.
    if (session.logged || session.ansi || other_locale) warnings[kWarningAny] = 'W';
    return 0;
}

Session* current_session() {
    return runtime().current();
}

/// What the transaction changed now shows to the other connections, or is gone.
void transaction_ended(Session& session) {
    // The exchange notes the change once per transaction. A transaction that changed nothing
    // leaves the held reads usable.
    if (std::exchange(session.changed, false)) call_level::note_change();
}

/// A closed cursor keeps its read in pages for an OPEN that goes on behind one of the rows of its page.
void hold_read(Cursor& cursor, bool held) {
    // Takes the cursor's earlier share off the total first, so that it is never counted twice.
    cursor.drop_held_read();
    // A read is worth keeping only if it is paged and its query has markers for the key of a row
    // to go on behind; the rest is forgotten at the end.
    if (held && cursor.reader && cursor.reader->is_paged() && !cursor.prepared->translation.markers_behind.empty()) {
        const auto bytes = static_cast<size_t>(cursor.reader->page_bytes());
        // Reserves before it checks, so that two threads closing cursors at once cannot both pass
        // on the same old total. fetch_add gives the sum before the addition: with 60 MiB held, a
        // page of 5 MiB makes 65, over the limit of 64, so it is given back and the rows are
        // forgotten.
        if (held_read_bytes.fetch_add(bytes) + bytes <= kHeldReadBytes) {
            cursor.read_held = true;
            cursor.held_bytes = bytes;
            return;
        }
        held_read_bytes -= bytes;
    }
    cursor.forget_rows();
}

/// Opened with the key of a row of the page that it holds, the cursor goes on behind that row as its read would,
/// unless a change anywhere in the process since that read may have moved what it holds.
bool goes_on_behind_a_row(Cursor& cursor, const std::vector<Parameter>& key) {
    const std::vector<int>& columns = cursor.prepared->translation.markers_behind;
    // A change noted since the read began, on whichever connection of the process, sends open back
    // to the server.
    if (!cursor.read_held || columns.empty() || cursor.read_after != call_level::changes_so_far()) return false;
    postgres::Cursor& reader = *cursor.reader;
    // Finds the last row of the page with this key; a negative result means that the page has
    // none, and the read stays held until open forgets it.
    const int row = call_level::last_row_of_key(reader, columns, key);
    if (row < 0) return false;
    // Ends the holding but keeps the reader, which serves the reopened cursor from here;
    // forget_rows would destroy it.
    cursor.drop_held_read();
    reader.return_to(row);
    return true;
}

/// The parameters of a descriptor for a prepared statement, by the types that the server inferred.
std::optional<InformixError> read_parameters(const Prepared& prepared, const Descriptor* descriptor,
                                             std::vector<Parameter>& parameters) {
    const size_t count = prepared.translation.markers;
    const int given = descriptor ? descriptor->count : 0;
    // No descriptor counts as no values. Too few are refused, surplus ones ignored: three entries
    // for two markers use the first two.
    if (given < static_cast<int>(count)) return informix_error(-254);
    parameters.resize(count);
    const PGresult* description = prepared.description.result();
    for (size_t i = 0; i < count; ++i) {
        // Without a description the type is 0, and read_variable gets no hint from the server.
        const Oid type = description ? PQparamtype(description, static_cast<int>(i)) : 0;
        if (auto fault = read_variable(descriptor->entries[i], type, parameters[i])) return fault;
    }
    return std::nullopt;
}

int32_t describe_at_server(Session& session, Prepared& prepared) {
    // Asks the server once for each prepared text and keeps the answer, which all the cursors and
    // statements that share the text then use. On success the status is left alone, so the caller
    // sets it.
    if (prepared.described || prepared.translation.sql.empty()) return 0;
    // Leaving all the parameters' types unknown makes the server infer them; read_parameters later
    // converts the caller's variables by that result.
    const std::vector<Parameter> unknown(prepared.translation.markers, Parameter{postgres::Type::kUnknown});
    const Request request{.sql = prepared.translation.sql, .parameters = unknown, .describe_only = true};
    postgres::Reply reply = runtime().run(session, Effect::kReads, {&request, 1});
    if (reply.failure) return fail(*reply.failure, prepared.translation.kind);
    prepared.description = std::move(reply.rows);
    prepared.described = true;
    return 0;
}

/// The objects that a row's locators refer to.
std::vector<uint32_t> objects_of(const Descriptor* row) {
    std::vector<uint32_t> objects;
    for (int i = 0; row && i < row->count; ++i) {
        const DescriptorEntry& entry = row->entries[i];
        // A locator is known by its host type and by being long enough; the other variables are
        // passed over.
        if (entry.type != kHostFixedBinary || !entry.data || entry.length < int32_t{sizeof(LargeObjectLocator)})
            continue;
        // A negative indicator marks a null, whose data means nothing.
        if (entry.indicator && *entry.indicator < 0) continue;
        LargeObjectLocator locator;
        // Copied out, as the caller's data need not be aligned for the struct.
        std::memcpy(&locator, entry.data, sizeof locator);
        objects.push_back(locator.object);
    }
    return objects;
}

/// Of the objects made since the last statement, those that `objects` names are settled: kept, or unlinked.
void settle_objects(Session& session, std::span<const uint32_t> objects, bool keep) {
    std::vector<uint32_t> made;
    for (uint32_t object : objects) {
        const auto found = std::ranges::find(session.new_objects, object);
        // An object that is not in the session's list, such as one whose locator was read from a
        // table, is left alone: a failed statement must not unlink what a row still holds.
        if (found == session.new_objects.end()) continue;
        session.new_objects.erase(found);
        made.push_back(object);
    }
    // Called with an empty list too, where it does no more than call commit_alone.
    if (!keep) unlink_objects(session, made);
}

int32_t run_transaction_command(Session& session, Kind kind) {
    switch (kind) {
        case Kind::kBeginWork: return begin_work();
        case Kind::kCommitWork: return commit_work();
        case Kind::kRollbackWork: return rollback_work();
        default: break;
    }
    (void)session;
    return fail(kBadCall, "not a transaction statement");
}

// The isolation level is only remembered here, for open and share_lock to act on; the lock wait
// goes to the server. A statement that translates to nothing simply succeeds.
int32_t run_setting(Session& session, const Translation& translation) {
    if (translation.kind == Kind::kIsolation) {
        session.isolation = translation.isolation;
        return runtime().succeed();
    }
    if (translation.kind == Kind::kLockMode) {
        const std::string setting = formatted("SET lock_timeout = %d", translation.lock_wait);
        if (auto failed = session.connection.configure(setting)) return fail(*failed, translation.kind);
    }
    return runtime().succeed();
}

// Compares the counts and types of columns and parameters, not names or type modifiers, so a
// renamed column still passes. A missing description equals only another missing one.
bool same_shape(const PGresult* before, const PGresult* now) {
    if (!before || !now) return before == now;
    if (PQnfields(before) != PQnfields(now) || PQnparams(before) != PQnparams(now)) return false;
    for (int i = 0; i < PQnfields(before); ++i) {
        if (PQftype(before, i) != PQftype(now, i)) return false;
    }
    for (int i = 0; i < PQnparams(before); ++i) {
        if (PQparamtype(before, i) != PQparamtype(now, i)) return false;
    }
    return true;
}

/// Runs a prepared statement's requests. When the server finds its plan out of date, as a table that it names was made
/// anew or altered since, the statement's own description decides: one that no longer holds is refused with -710, as
/// Informix refuses a statement prepared before such a change until it is prepared again; else the requests go again,
/// to be prepared anew at the server.
struct PreparedRun {
    postgres::Reply reply;
    bool stale = false;
};

PreparedRun run_prepared(Session& session, Prepared& prepared, Effect effect, std::span<const Request> requests) {
    // Once marked, the text is refused without asking the server again.
    if (prepared.stale) return {{}, true};
    postgres::Reply reply = runtime().run(session, effect, requests);
    // Without a description there is nothing to compare with, so the failure goes to the caller as
    // it is.
    if (!reply.failure || reply.failure->sqlstate != postgres::kStalePlan || !prepared.described)
        return {std::move(reply)};
    const std::vector<Parameter> unknown(prepared.translation.markers, Parameter{postgres::Type::kUnknown});
    const Request describe{.sql = prepared.translation.sql, .parameters = unknown, .describe_only = true};
    const postgres::Reply now = runtime().run(session, Effect::kReads, {&describe, 1});
    // If the text no longer describes at all, as when its table is gone, that counts as a change
    // too.
    if (now.failure || !same_shape(prepared.description.result(), now.rows.result())) {
        prepared.stale = true;
        return {std::move(reply), true};
    }
    // Tried again only once; a further failure goes back to the caller in the reply.
    return {runtime().run(session, effect, requests)};
}

/// Runs a statement that returns no rows, or a query whose rows the caller does not want.
int32_t run_statement(Session& session, Prepared& prepared, const Descriptor* descriptor) {
    const Translation& translation = prepared.translation;
    // Transaction commands and settings are dealt with before anything is described, and their
    // parameters are not looked at.
    switch (translation.kind) {
        case Kind::kBeginWork:
        case Kind::kCommitWork:
        case Kind::kRollbackWork: return run_transaction_command(session, translation.kind);
        case Kind::kIsolation:
        case Kind::kLockMode:
        case Kind::kNothing: return run_setting(session, translation);
        default: break;
    }
    if (int32_t failed = describe_at_server(session, prepared)) return failed;
    std::vector<Parameter> parameters;
    if (auto fault = read_parameters(prepared, descriptor, parameters)) return runtime().fail(*fault);

    std::vector<Request> requests;
    // The translation's statements before and after go in the same run as the main one, in that
    // order.
    for (const std::string& sql : translation.before) requests.push_back({.sql = sql, .worth_preparing = false});
    requests.push_back({.sql = translation.sql,
                        .parameters = parameters,
                        .worth_preparing = !translation.is_definition(),
                        .stale_plan_fails = true});
    for (const std::string& sql : translation.after) requests.push_back({.sql = sql, .worth_preparing = false});
    // Only a query without locks runs as a read. Everything else makes end_call mark the session
    // changed.
    const bool reads = translation.kind == Kind::kQuery && !translation.locks;
    auto [reply, stale] = run_prepared(session, prepared, reads ? Effect::kReads : Effect::kChanges, requests);
    const std::vector<uint32_t> objects = objects_of(descriptor);
    if (stale || reply.failure) {
        // No row came to refer to the objects made for this statement, so they are unlinked.
        settle_objects(session, objects, false);
        return stale ? fail(kTableChanged, translation.table) : fail(*reply.failure, translation.kind);
    }
    settle_objects(session, objects, true);
    commit_alone(session);
    // A query run without a cursor may answer one row at most; two give -284.
    if (translation.kind == Kind::kQuery && reply.rows.size() > 1) return fail(-284);
    const int64_t rows = translation.kind == Kind::kQuery ? reply.rows.size() : reply.changed_rows;
    // An ANSI database reports a change that found no row as NOTFOUND.
    const bool searched = translation.kind == Kind::kUpdate || translation.kind == Kind::kDelete;
    // In other databases the same UPDATE or DELETE succeeds with a count of 0.
    if (session.ansi && searched && rows == 0) return runtime().not_found();
    return runtime().succeed(rows);
}

/// Under repeatable read, the row that a fetch returns stays share-locked until the work ends.
int32_t share_lock(Cursor& cursor, FunctionRef<std::optional<std::string_view>()> row_id) {
    Session* session = current_session();
    // Without ctids there is no single row to lock; for such a read, open has already locked the
    // rows with FOR SHARE where the translation allows it.
    if (!cursor.row_ids || !session || session->isolation != Isolation::kRepeatableRead) return 0;
    // The ctid is asked for only here, so a fetch that needs no lock never reads it.
    const Parameter id{postgres::Type::kRowId, std::string(row_id().value_or(""))};
    const std::string sql = "SELECT 1 FROM " + cursor.prepared->translation.table + " WHERE ctid = $1 FOR SHARE";
    const Request request{.sql = sql, .parameters = {&id, 1}};
    postgres::Reply reply = runtime().run(*session, Effect::kChanges, {&request, 1});
    if (reply.failure) return fail(*reply.failure, Kind::kQuery);
    // In BEGIN WORK or an ANSI database this does nothing and the lock stays; otherwise the commit
    // lets it go at once.
    commit_alone(*session);
    return 0;
}

/// Whether the columns of the reader's rows are those that the statement was described with: the server may have
/// prepared it again after another session changed a table that it names.
bool has_described_columns(const Cursor& cursor) {
    const PGresult* description = cursor.prepared->description.result();
    const postgres::Cursor& reader = *cursor.reader;
    const int width = description ? PQnfields(description) : 0;
    // A read with row ids has the ctid as one more column at its end: three described columns then
    // make a reader four wide.
    if (reader.width() != width + (cursor.row_ids ? 1 : 0)) return false;
    for (int column = 0; column < width; ++column) {
        if (static_cast<Oid>(reader.type(column)) != PQftype(description, column)) return false;
    }
    return true;
}

/// As the server refuses a statement whose table changed since it was prepared, until it is prepared again.
int32_t refuse_as_changed(Cursor& cursor) {
    // The mark sits on the shared text, so the statement and all its cursors are refused from now
    // on. PREPARE clears the way by putting a new text in the statement's place, to which a cursor
    // must then be declared again.
    cursor.forget_rows();
    cursor.prepared->stale = true;
    return fail(kTableChanged, cursor.prepared->translation.table);
}

/// The row that a fetch returns, into the caller's variables: `field(column)` gives a column's value,
/// `modifier(column)` its type's modifier, which only a DATETIME variable reads, and `row_id()` the row's ctid, which
/// only a share lock needs.
template <class FieldOf, class ModifierOf, class RowIdOf>
int32_t write_row(Cursor& cursor, const Descriptor& row, int width, const FieldOf& field, const ModifierOf& modifier,
                  const RowIdOf& row_id) {
    // The ctid is not the caller's to read: of four columns with row ids, at most three variables
    // can be filled. Fewer variables than columns are accepted.
    if (row.count > width - (cursor.row_ids ? 1 : 0)) return fail(kBadCall, "more variables than columns");
    // Locks before writing, so that a lock that cannot be had leaves the caller's variables as
    // they were.
    if (int32_t failed = share_lock(cursor, row_id)) return failed;
    bool truncated = false;
    for (int column = 0; column < row.count; ++column) {
        const DescriptorEntry& entry = row.entries[column];
        const int type_modifier = entry.type == kHostDateTime ? modifier(column) : 0;
        // Stops at the first variable that cannot take its value; those before it are already
        // written.
        if (auto fault = write_variable(entry, field(column), type_modifier, truncated)) return runtime().fail(*fault);
    }
    runtime().succeed(1);
    // Set after succeed, which blanks the warnings.
    if (truncated) runtime().status().warnings[kWarningAny] = runtime().status().warnings[1] = 'W';
    return 0;
}

/// The first page of a read that goes on in pages as FETCH comes to them.
int32_t open_reader(Session& session, Cursor& cursor, std::vector<Parameter> values) {
    Prepared& prepared = *cursor.prepared;
    if (prepared.stale) return fail(kTableChanged, prepared.translation.table);
    // The values move into the cursor because the reader is built on cursor.parameters; the
    // argument itself ends with this call, while later pages still need the values.
    cursor.parameters = std::move(values);
    postgres::Cursor& reader =
        cursor.reader.emplace(session.connection, *prepared.translation.query, cursor.first_read, cursor.parameters, 0);
    if (postgres::Outcome failure = runtime().read(session, [&] { return reader.open(); })) {
        cursor.forget_rows();
        return fail(*failure, Kind::kQuery);
    }
    // Fetch checks the columns again only when the page number differs from this one.
    cursor.page = reader.page_number();
    // The first page may already come from a table altered since the text was described, in which
    // case no row of it is handed out.
    if (!has_described_columns(cursor)) return refuse_as_changed(cursor);
    commit_alone(session);
    cursor.open = true;
    return runtime().succeed();
}

int32_t fetch_from_reader(Cursor& cursor, const Descriptor& row) {
    Session* session = current_session();
    if (!session) return fail(kNotConnected);
    postgres::Cursor& reader = *cursor.reader;
    // A row of the page at hand asks nothing of the server, so that there is no call to interrupt.
    const postgres::Outcome failure =
        reader.next_is_at_hand() ? reader.next(1) : runtime().read(*session, [&] { return reader.next(1); });
    if (failure) return fail(*failure, Kind::kQuery);
    if (reader.at_end()) return runtime().not_found();
    // A new page is a new question to the server, which may have planned the statement anew; rows
    // of the same page need no second check.
    if (reader.page_number() != cursor.page) {
        if (!has_described_columns(cursor)) return refuse_as_changed(cursor);
        cursor.page = reader.page_number();
    }
    const PGresult* description = cursor.prepared->description.result();
    // Types and values come from the page, the modifiers from the description. The ctid, when
    // there is one, is the last column.
    return write_row(
        cursor, row, reader.width(),
        [&](int column) {
            return postgres::Field{reader.type(column), reader.value(column)};
        },
        [&](int column) { return PQfmod(description, column); }, [&] { return reader.value(reader.width() - 1); });
}

// Gives null on failure, with the status set and its code in `sqlcode`. The caller's text is kept
// beside the translation.
std::shared_ptr<Prepared> make_prepared(Session& session, std::string_view text, int32_t& sqlcode) {
    auto translation = translate(utf8_of(text));
    if (!translation) {
        sqlcode = fail(kSyntaxError);
        return nullptr;
    }
    auto prepared =
        std::make_shared<Prepared>(Prepared{.translation = std::move(*translation), .text = std::string(text)});
    // Deferred, the server does not see the text until it is first executed, opened or described,
    // so its errors come up there instead of at PREPARE.
    sqlcode = runtime().deferred_prepare ? runtime().succeed() : describe_at_server(session, *prepared);
    if (sqlcode == 0) runtime().succeed();
    return sqlcode == 0 ? prepared : nullptr;
}

}  // namespace

// Ends the transaction that the server needed for a single piece of work, where the program has
// none of its own. It may be called at any time and leaves the status alone.
void commit_alone(Session& session) {
    // In an ANSI database a transaction needs no BEGIN WORK and lasts until COMMIT or ROLLBACK, so
    // nothing is committed for it here.
    if (session.in_work || session.ansi || !session.connection.in_transaction()) return;
    // A commit would end the server's descriptor of the open object, so the object whose opening
    // began the transaction holds it until close_object.
    const bool object_open = std::ranges::any_of(runtime().objects, [&](const auto& entry) {
        return entry.second.session == &session && entry.second.began_transaction;
    });
    if (object_open) return;
    session.connection.commit();
    transaction_ended(session);
}

// Leaves the runtime's status as it was, and goes on to the next object when one cannot be
// unlinked, so the failure that led here is still the caller's to report.
void unlink_objects(Session& session, std::span<const uint32_t> objects) {
    for (uint32_t object : objects) {
        const Parameter parameter{postgres::Type::kUnknown, std::to_string(object), true};
        const Request request{.sql = "SELECT lo_unlink($1::oid)", .parameters = {&parameter, 1}};
        runtime().run(session, Effect::kChanges, {&request, 1});
    }
    commit_alone(session);
}

int32_t connect(const std::string& database, const std::string& connection, const std::string& user,
                const std::string& password) {
    // Without a name of its own the connection goes by its database's, so a second unnamed one to
    // the same database is refused.
    const std::string name = connection.empty() ? database : connection;
    if (runtime().sessions().contains(name)) return fail(kConnectionNameInUse, name);
    if (!is_plain_word(database)) return fail(-329);
    // Owned here until it is entered among the sessions, so an early return on failure also
    // destroys its connection.
    auto session = std::make_unique<Session>();
    session->name = name;
    session->schema = schema_of(database);
    const std::string& schema = session->schema;
    // has_schema_privilege takes the name as a string, without the identifier's quotes.
    const std::string unquoted = schema.substr(1, schema.size() - 2);
    const postgres::Login login{.user = without_own_host(user),
                                .password = password,
                                .as_account = !user.empty(),
                                .search_path = schema + ", pg_catalog",
                                // Informix waits for no lock unless it is told to.
                                .settings = "SET lock_timeout = 1; " + dba_members_converted(schema),
                                .is_installed = "SELECT to_regnamespace('" + schema + "') IS NOT NULL",
                                .installation = database_schema(schema),
                                // CONNECT is the use of the database's schema.
                                .may_enter = "SELECT has_schema_privilege('" + unquoted + "', 'USAGE')"};
    if (auto failed = session->connection.open(login)) return fail(*failed, Kind::kQuery);
    if (int32_t sqlcode = read_marks(*session)) return sqlcode;
    // The warnings of read_marks are part of CONNECT's answer, so they are saved here and put back
    // once the session is current.
    const esql::Status marks = runtime().status();
    // Taken before the move, which leaves `session` empty.
    Session* made = session.get();
    runtime().sessions().emplace(name, std::move(session));
    runtime().make_current(made);
    runtime().status() = marks;
    return 0;
}

int32_t disconnect(std::string_view connection) {
    auto& sessions = runtime().sessions();
    // Each pass erases the first session, so the loop ends when none is left. The words ALL and
    // CURRENT are matched before names, in either case of letters.
    if (equal_ignoring_case(connection, "ALL")) {
        while (!sessions.empty()) disconnect(sessions.begin()->first);
        return runtime().succeed();
    }
    if (equal_ignoring_case(connection, "CURRENT")) {
        const Session* current = runtime().current();
        // Passes a copy of the name, as the session that owns it is destroyed in the call.
        return current ? disconnect(std::string(current->name)) : fail(kNoConnection);
    }
    const auto found = sessions.find(connection);
    if (found == sessions.end()) return fail(kNoConnection);
    Session* session = found->second.get();
    // The entries point to the session and would dangle once it is gone.
    std::erase_if(runtime().objects, [&](const auto& entry) { return entry.second.session == session; });
    // Work that was not committed is undone, not saved.
    session->connection.rollback();
    transaction_ended(*session);
    // Gives the held bytes back to the total and drops the readers while the connection that they
    // read from still exists.
    for (auto& [name, cursor] : session->cursors) cursor->forget_rows();
    if (runtime().current() == session) runtime().make_current(nullptr);
    sessions.erase(found);
    return runtime().succeed();
}

int32_t set_connection(std::string_view connection) {
    auto& sessions = runtime().sessions();
    const auto found = sessions.find(connection);
    if (found == sessions.end()) return fail(kNoConnection);
    // Only the pointer moves: the former session keeps its transaction, statements and cursors for
    // when it is current again.
    runtime().make_current(found->second.get());
    return runtime().succeed();
}

int32_t prepare(std::string_view name, std::string_view text) {
    Session* session = current_session();
    if (!session) return fail(kNotConnected);
    int32_t sqlcode = 0;
    auto prepared = make_prepared(*session, text, sqlcode);
    // A text that fails leaves an earlier statement of this name as it was.
    if (!prepared) return sqlcode;
    auto& slot = session->statements[std::string(name)];
    // An existing Statement is reused, as callers hold its address; only its text is replaced.
    // Cursors declared on the old text go on sharing that.
    if (!slot) slot = std::make_unique<Statement>(Statement{{false, std::string(name)}, nullptr});
    slot->prepared = std::move(prepared);
    return runtime().succeed();
}

// Finds a name in the current session, for the use the caller states. A null result comes with the
// status set.
Named* locate(std::string_view name, int32_t usage) {
    Session* session = current_session();
    if (!session) {
        fail(kNotConnected);
        return nullptr;
    }
    const auto find = [&](auto& map) -> Named* {
        const auto found = map.find(name);
        return found == map.end() ? nullptr : found->second.get();
    };
    Named* named = nullptr;
    switch (usage) {
        case kLocateNewCursor: {
            // A known cursor is returned as it stands, perhaps open; declare closes it and clears
            // what it held.
            auto& slot = session->cursors[std::string(name)];
            if (!slot) {
                slot = std::make_unique<Cursor>();
                slot->is_cursor = true;
                slot->name = name;
            }
            named = slot.get();
            break;
        }
        case kLocateDeclaredStatement:
        case kLocateStatement: named = find(session->statements); break;
        case kLocateCursor: named = find(session->cursors); break;
        case kLocateToFree:
            // Where a cursor and a statement share the name, the cursor is freed first.
            named = find(session->cursors);
            if (!named) named = find(session->statements);
            break;
        default: fail(kBadCall, "an unknown use of a name"); return nullptr;
    }
    if (!named) fail(kNotPrepared, std::string(name));
    return named;
}

int32_t declare(Cursor& cursor, Statement& statement, int32_t options) {
    const Kind kind = statement.prepared->translation.kind;
    if (kind != Kind::kQuery && kind != Kind::kInsert) return fail(kBadCall, "a cursor for neither SELECT nor INSERT");
    // Closing sends the rows that an insert cursor still holds, under the old statement, before
    // the new one takes its place.
    if (cursor.open) close(cursor);
    cursor.forget_rows();
    // It was made for the old statement's query and would not fit another.
    cursor.first_read = {};
    // Shared, so that preparing the statement's name anew does not change what this cursor runs.
    cursor.prepared = statement.prepared;
    cursor.with_hold = (options & kDeclareWithHold) != 0;
    return runtime().succeed();
}

// An insert cursor just starts empty. A query goes on in the page that it held, or reads in pages
// through open_reader, or reads all its rows at once, tried in that order.
int32_t open(Cursor& cursor, const Descriptor* parameters) {
    Session* session = current_session();
    if (!session) return fail(kNotConnected);
    if (!cursor.prepared) return fail(kNotPrepared, cursor.name);
    // Opening an open cursor closes it first, which may hold its read for this very OPEN to go on
    // with.
    if (cursor.open) close(cursor);
    Prepared& prepared = *cursor.prepared;
    const Translation& translation = prepared.translation;
    // Needed before the parameters are read, as their types come from the description.
    if (int32_t failed = describe_at_server(*session, prepared)) return failed;
    if (translation.kind == Kind::kInsert) {
        cursor.held.clear();
        cursor.held_objects.clear();
        cursor.open = true;
        return runtime().succeed();
    }
    std::vector<Parameter> values;
    if (auto fault = read_parameters(prepared, parameters, values)) return runtime().fail(*fault);
    // Repeatable read keeps a share lock on each row that it reads: as it fetches it where the row is known, else all
    // of them now.
    const bool row_ids = !translation.with_row_ids.empty();
    // Where the translation has a text with row ids, share_lock takes the rows one by one;
    // otherwise FOR SHARE locks them all, and that read is neither paged nor reused.
    const bool shares = translation.shareable && !row_ids && session->isolation == Isolation::kRepeatableRead;
    const std::string sql = row_ids  ? translation.with_row_ids
                            : shares ? translation.sql + " FOR SHARE"
                                     : translation.sql;
    // Must come before forget_rows, which would throw the held page away. A read that takes share
    // locks has to reach the server, so it is left out.
    if (!shares && goes_on_behind_a_row(cursor, values)) {
        cursor.open = true;
        return runtime().succeed();
    }
    cursor.forget_rows();
    // Noted before the read starts, so that a change made while it runs counts as later and keeps
    // its page from being reused.
    cursor.read_after = call_level::changes_so_far();
    cursor.row_ids = row_ids;
    if (translation.query && !shares) return open_reader(*session, cursor, std::move(values));
    const Request request{.sql = sql, .parameters = values, .stale_plan_fails = true};
    auto [reply, stale] = run_prepared(*session, prepared,
                                       translation.locks || shares ? Effect::kChanges : Effect::kReads, {&request, 1});
    if (stale) return fail(kTableChanged, translation.table);
    if (reply.failure) return fail(*reply.failure, Kind::kQuery);
    // The rows are already in this process, so ending the transaction does not disturb the fetches
    // to come.
    commit_alone(*session);
    cursor.rows = std::move(reply.rows);
    cursor.next_row = 0;
    cursor.open = true;
    return runtime().succeed();
}

// Hands the caller a descriptor of the result's columns in one block from ::operator new, which is
// the caller's to release. A statement that returns no columns gives null and still succeeds.
int32_t describe(Statement& statement, Descriptor** columns) {
    Session* session = current_session();
    if (!session) return fail(kNotConnected);
    *columns = nullptr;
    Prepared& prepared = *statement.prepared;
    if (int32_t failed = describe_at_server(*session, prepared)) return failed;
    const PGresult* description = prepared.description.result();
    const int width = description ? PQnfields(description) : 0;
    if (width == 0) return runtime().succeed();

    // One block: the descriptor, its entries and their names.
    size_t names = 0;
    for (int i = 0; i < width; ++i) names += std::strlen(PQfname(description, i)) + 1;
    // The names lie behind the entries, each with its closing zero: columns id and name take 3 + 5
    // = 8 bytes.
    const size_t size = sizeof(Descriptor) + width * sizeof(DescriptorEntry) + names;
    auto* block = static_cast<char*>(::operator new(size));
    // Zeroes the fields that are not set below, such as the data and indicator pointers.
    std::memset(block, 0, size);
    auto* descriptor = reinterpret_cast<Descriptor*>(block);
    descriptor->count = width;
    descriptor->entries = reinterpret_cast<DescriptorEntry*>(block + sizeof(Descriptor));
    char* name = block + sizeof(Descriptor) + width * sizeof(DescriptorEntry);
    for (int i = 0; i < width; ++i) {
        const auto [type, length] = host_type_of(PQftype(description, i), PQfmod(description, i));
        DescriptorEntry& entry = descriptor->entries[i];
        entry.type = type;
        entry.length = length;
        entry.name = name;
        const size_t length_of_name = std::strlen(PQfname(description, i));
        // The one byte more is the closing zero, which the block's size allowed for.
        std::memcpy(name, PQfname(description, i), length_of_name + 1);
        name += length_of_name + 1;
    }
    *columns = descriptor;
    return runtime().succeed();
}

int32_t fetch(Cursor& cursor, const Descriptor& row) {
    if (!cursor.open || !cursor.prepared || cursor.prepared->translation.kind != Kind::kQuery) {
        return fail(kCursorNotOpen);
    }
    if (cursor.reader) return fetch_from_reader(cursor, row);
    if (cursor.next_row >= cursor.rows.size()) return runtime().not_found();
    // Moves on before the row is written, so a row that does not fit the variables is not fetched
    // again.
    const int at = cursor.next_row++;
    const PGresult* result = cursor.rows.result();
    return write_row(
        cursor, row, cursor.rows.width(), [&](int column) { return cursor.rows.at(at, column); },
        [&](int column) { return PQfmod(result, column); },
        [&] { return cursor.rows.value(at, cursor.rows.width() - 1); });
}

int32_t execute(Statement& statement, const Descriptor* parameters) {
    Session* session = current_session();
    if (!session) return fail(kNotConnected);
    return run_statement(*session, *statement.prepared, parameters);
}

int32_t execute_immediate(std::string_view text) {
    Session* session = current_session();
    if (!session) return fail(kNotConnected);
    int32_t sqlcode = 0;
    auto prepared = make_prepared(*session, text, sqlcode);
    if (!prepared) return sqlcode;
    // EXECUTE IMMEDIATE has no variables to put in the markers' place.
    if (prepared->translation.markers > 0) return fail(-254);
    return run_statement(*session, *prepared, nullptr);
}

int32_t put(Cursor& cursor, const Descriptor* row) {
    if (!cursor.open || !cursor.prepared || cursor.prepared->translation.kind != Kind::kInsert) {
        return fail(kCursorNotOpen);
    }
    std::vector<Parameter> values;
    if (auto fault = read_parameters(*cursor.prepared, row, values)) return runtime().fail(*fault);
    cursor.held.push_back(std::move(values));
    // Taken now, as the caller may fill the same variables with the next row before this one is
    // sent.
    cursor.held_objects.push_back(objects_of(row));
    // The thousandth row sends all of them, so an error in an earlier row may come up at this PUT.
    if (cursor.held.size() >= kHeldRows) return flush(cursor);
    return runtime().succeed();
}

/// All rows go at once. When one fails, those before it run again, so that they stay inserted and counted.
int32_t flush(Cursor& cursor) {
    Session* session = current_session();
    if (!session) return fail(kNotConnected);
    if (!cursor.open || !cursor.prepared || cursor.prepared->translation.kind != Kind::kInsert) {
        return fail(kCursorNotOpen);
    }
    // Empties the cursor before sending, so that rows that fail are not sent a second time by a
    // later flush or by close.
    auto held = std::exchange(cursor.held, {});
    auto objects = std::exchange(cursor.held_objects, {});
    std::vector<Request> requests;
    requests.reserve(held.size());
    // The requests refer to the values in `held`, which therefore stays in place until the second
    // run is over too.
    for (const auto& values : held) requests.push_back({.sql = cursor.prepared->translation.sql, .parameters = values});
    postgres::Reply reply = runtime().run(*session, Effect::kChanges, requests);
    size_t done = reply.failure ? 0 : held.size();
    std::optional<postgres::Failure> failure = reply.failure;
    // failed_statement counts from 0, so it is also the number of rows before the one that failed.
    // With 2 of 5, rows 0 and 1 run again and the call fails with 2 rows counted; with 0 there is
    // nothing to repeat.
    if (failure && reply.failed_statement > 0 && reply.failed_statement <= requests.size()) {
        postgres::Reply again =
            runtime().run(*session, Effect::kChanges, std::span(requests).first(reply.failed_statement));
        if (again.failure) {
            // The repeat failed as well: no row counts as inserted, and the later failure is the
            // one reported.
            failure = again.failure;
        } else {
            done = reply.failed_statement;
        }
    }
    // Objects of the inserted rows are kept, those of the failed row and of all behind it
    // unlinked.
    for (size_t row = 0; row < objects.size(); ++row) settle_objects(*session, objects[row], row < done);
    commit_alone(*session);
    if (failure) return fail(*failure, Kind::kInsert, static_cast<int64_t>(done));
    return runtime().succeed(static_cast<int64_t>(done));
}

int32_t close(Cursor& cursor) {
    if (!cursor.open) return fail(kCursorNotOpen);
    int32_t sqlcode = 0;
    // Has to come while the cursor is still open, as flush refuses a closed one.
    if (!cursor.held.empty()) sqlcode = flush(cursor);
    const esql::Status status = runtime().status();
    cursor.open = false;
    // A held read remembers the row fetched last, mostly the one that the next OPEN goes on behind.
    hold_read(cursor, cursor.prepared && cursor.prepared->translation.kind == Kind::kQuery);
    if (!cursor.read_held) cursor.next_row = 0;
    // The cursor is closed even when its last rows failed, and the failure with its row count is
    // what the caller sees.
    if (sqlcode != 0) {
        runtime().status() = status;
        return sqlcode;
    }
    // Carries over the row count that the status had, so that the count from flush survives the
    // close.
    return runtime().succeed(status.diagnostics[kRowsProcessed]);
}

// Destroys the object behind `named`, so the caller must not use its address again. A name that is
// no longer known is no error.
int32_t free(Named& named) {
    Session* session = current_session();
    if (!session) return fail(kNotConnected);
    if (named.is_cursor) {
        if (const auto found = session->cursors.find(named.name); found != session->cursors.end()) {
            // Destroying a cursor does not by itself take its bytes off the total of held reads.
            found->second->drop_held_read();
            session->cursors.erase(found);
        }
    } else {
        session->statements.erase(named.name);
    }
    return runtime().succeed();
}

int32_t begin_work() {
    Session* session = current_session();
    if (!session) return fail(kNotConnected);
    if (!session->logged) return fail(kNoTransactions);
    if (session->in_work) return fail(kAlreadyInTransaction);
    // A transaction may be running already, such as one that an open large object began; it is
    // taken over, and commit_alone no longer ends it once in_work is set.
    if (!session->connection.in_transaction()) {
        if (auto failed = session->connection.begin("BEGIN ISOLATION LEVEL READ COMMITTED")) {
            return fail(*failed, Kind::kBeginWork);
        }
    }
    session->in_work = true;
    return runtime().succeed();
}

namespace {

int32_t end_work(bool commit) {
    Session* session = current_session();
    if (!session) return fail(kNotConnected);
    if (!session->logged) return fail(kNoTransactions);
    // An ANSI database is always in a transaction as far as the program can tell, so there it
    // needs no BEGIN WORK.
    if (!session->in_work && !session->ansi) return fail(kNotInTransaction);
    // The outcome is looked at only at the end: the work is over for the session even when the
    // server refused the commit.
    postgres::Outcome failed = commit ? session->connection.commit() : session->connection.rollback();
    session->in_work = false;
    transaction_ended(*session);
    // The end of the work closes the queries' cursors that were not declared WITH HOLD.
    for (auto& [name, cursor] : session->cursors) {
        // Insert cursors stay open with the rows they hold. A closed cursor is passed over as well
        // and keeps its held read, which goes_on_behind_a_row checks for changes.
        if (!cursor->open || cursor->with_hold || cursor->prepared->translation.kind != Kind::kQuery) continue;
        cursor->open = false;
        cursor->forget_rows();
    }
    // What was made in the transaction went with it.
    if (!commit) session->new_objects.clear();
    if (failed) return fail(*failed, commit ? Kind::kCommitWork : Kind::kRollbackWork);
    return runtime().succeed();
}

}  // namespace

int32_t commit_work() {
    return end_work(true);
}

int32_t rollback_work() {
    return end_work(false);
}

// Gives back only the share of memory and the mark; the reader and its page stay. A second call
// does nothing, so the bytes are taken off once.
void Cursor::drop_held_read() {
    if (!std::exchange(read_held, false)) return;
    held_read_bytes -= std::exchange(held_bytes, 0);
}

// Leaves the prepared text and the first read in place, so the cursor can be opened again without
// being declared anew.
void Cursor::forget_rows() {
    drop_held_read();
    reader.reset();
    rows = {};
    next_row = 0;
}

}  // namespace tarv::esqllib
