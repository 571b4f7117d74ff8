#include "standins/postgres/connection.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "platform/process.h"
#include "standins/postgres/cluster.h"
#include "standins/postgres/cursor.h"

namespace tarv::postgres {
namespace {

constexpr int kDefaultLockTimeout = 15000;

std::atomic<uint64_t> changes_sent;
constexpr int kConnectAttempts = 3;

std::string setting(const char* variable) {
    const char* value = platform::get_variable(variable);
    return value ? value : "";
}

constexpr size_t kLongestName = 63;

/// `address` is a list of settings, which `database` overrides, and an account's `user` and `password` too.
Link connect(const std::string& address, const std::string& database, const std::string& user,
             const std::string& password, bool as_account = false) {
    // Later keywords win, an empty value counts as not given, and only the first dbname is read as settings.
    if (as_account) {
        const char* keywords[] = {"dbname", "user", "password", "client_encoding", "fallback_application_name",
                                  "dbname", nullptr};
        const char* values[] = {address.c_str(), user.c_str(),     password.c_str(), "UTF8",
                                "tarv",          database.c_str(), nullptr};
        return Link(PQconnectdbParams(keywords, values, true));
    }
    const char* keywords[] = {"user",   "password", "dbname", "client_encoding", "fallback_application_name",
                              "dbname", nullptr};
    const char* values[] = {user.c_str(), password.c_str(), address.c_str(), "UTF8", "tarv", database.c_str(), nullptr};
    return Link(PQconnectdbParams(keywords, values, true));
}

Outcome verdict(const Link& link) {
    if (PQstatus(link.get()) == CONNECTION_OK) return std::nullopt;
    const bool refused = PQconnectionUsedPassword(link.get()) || PQconnectionNeedsPassword(link.get());
    return Failure{refused ? kInvalidPassword : kCannotConnect, std::string(trim(PQerrorMessage(link.get())))};
}

bool is_administrator(PGconn* link);

/// The database is made when the server can be reached without it and does not have it; another connection may make
/// it at the same time.
/// On the environment's own server the owner owns it, whoever makes it.
Outcome make_database(const std::string& address, const Login& login, const std::string& user,
                      const std::string& password, bool owner, bool own_server) {
    const Link link = connect(address, "", user, password, login.as_account);
    if (Outcome failed = verdict(link)) return failed;
    const char* name[] = {login.database.c_str()};
    Rows rows(PQexecParams(link.get(), "SELECT count(*) FROM pg_database WHERE datname = $1", 1, nullptr, name, nullptr,
                           nullptr, 0));
    if (Outcome failed = failure_of(rows, link.get())) return failed;
    if (rows.value(0, 0) != "0") return std::nullopt;
    char* quoted = PQescapeIdentifier(link.get(), login.database.c_str(), login.database.size());
    if (!quoted) return Failure{kCannotConnect, std::string(trim(PQerrorMessage(link.get())))};
    const std::string owned_by = owner || !own_server ? "" : std::string(" OWNER ") + Cluster::kRole;
    rows = Rows(PQexec(link.get(), (std::string("CREATE DATABASE ") + quoted + owned_by).c_str()));
    PQfreemem(quoted);
    Outcome failed = failure_of(rows, link.get());
    return failed && failed->sqlstate != kDuplicateDatabase ? failed : std::nullopt;
}

/// A server that has no such database says so only in words; one that refuses the login refuses it for its default
/// database too, which tells the two apart.
Outcome connect_to_database(const std::string& address, const Login& login, const std::string& user,
                            const std::string& password, bool owner, Link& link, bool own_server = false) {
    link = connect(address, login.database, user, password, login.as_account);
    Outcome failed = verdict(link);
    if (!failed || login.database.empty()) return failed;
    if (!owner) {
        const Link server = connect(address, "", user, password, login.as_account);
        if (Outcome refused = verdict(server)) return refused;
        if (!is_administrator(server.get())) return Failure{kNoSuchDatabase, "there is no database " + login.database};
    }
    if (Outcome not_made = make_database(address, login, user, password, owner, own_server)) return not_made;
    link = connect(address, login.database, user, password, login.as_account);
    return verdict(link);
}

/// Settings that name the host, and the port after the last ':' when digits follow it. Each value is quoted, so that
/// nothing in it is read as another setting.
std::string server_address(std::string_view server) {
    const auto quoted = [](std::string_view value) {
        std::string text = "'";
        for (const char c : value) {
            if (c == '\'' || c == '\\') text += '\\';
            text += c;
        }
        return text + "'";
    };
    const size_t colon = server.rfind(':');
    const std::string_view port = colon == std::string_view::npos ? std::string_view() : server.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return "host=" + quoted(server);
    return "host=" + quoted(server.substr(0, colon)) + " port=" + quoted(port);
}

/// The environment's own server is reached through the cluster's descriptor of its sockets, which must stay open for
/// a request to cancel a statement to find the server.
Outcome reach_server(const Login& login, Link& link, std::optional<Cluster>& cluster, bool& owner) {
    owner = true;
    if (!login.server.empty())
        return connect_to_database(server_address(login.server), login, login.user, login.password, owner, link);
    if (!(setting("TARV_POSTGRES") + setting("PGHOST") + setting("PGHOSTADDR") + setting("PGSERVICE")).empty()) {
        const bool own_login = setting("PGUSER").empty();
        return connect_to_database(setting("TARV_POSTGRES"), login, own_login ? login.user : "",
                                   own_login && setting("PGPASSWORD").empty() ? login.password : "", owner, link);
    }
    std::string user;
    if (login.as_account) {
        const auto name = account_name(login.user);
        if (!name) return Failure{kInvalidPassword, "the account's name is empty or longer than 63 bytes"};
        user = *name;
        owner = user == Cluster::kRole;
    }
    const std::string password = login.as_account && !owner ? login.password : "";
    cluster.emplace();
    for (int attempt = 1;; ++attempt) {
        Outcome failed = connect_to_database(cluster->address(), login, user, password, owner, link, true);
        // A refused password is the server's own answer: starting it would change nothing.
        if (!failed || failed->sqlstate != kCannotConnect || attempt == kConnectAttempts) return failed;
        if (Outcome not_started = cluster->start()) return not_started;
    }
}

/// Plans are made once and must stay good while a table grows, so they prefer indexes whatever the statistics say.
/// A prepared read that takes its tables whole is planned at its first execution with sequential scans allowed, and
/// keeps that plan: a plan made again at a later execution for the values at hand would be made under the session's
/// preference for indexes.
std::string session_settings(const Login& login) {
    return formatted(
        "SET search_path = %s; SET lock_timeout = %d; SET default_transaction_isolation = 'read committed';"
        "SET standard_conforming_strings = on; SET DateStyle = 'ISO, MDY'; SET client_min_messages = error;"
        "SET plan_cache_mode = force_generic_plan; SET enable_seqscan = off; SET jit = off;",
        login.search_path.c_str(), parse_integer<int>(setting("TARV_LOCK_TIMEOUT")).value_or(kDefaultLockTimeout));
}

/// Administrators are superusers, who may make what is missing as the owner does.
bool is_administrator(PGconn* link) {
    const Rows rows(PQexec(link, "SELECT rolsuper FROM pg_roles WHERE rolname = current_user"));
    return !failure_of(rows, link) && rows.size() == 1 && rows.at(0, 0).bytes == "t";
}

/// Whether the database is installed, by `is_installed`, and, only where it is, whether the account may use it: the
/// log-on asks both in the round trip of its settings.
std::string installed_and_entry(const Login& login, const std::string& is_installed) {
    if (login.may_enter.empty()) return is_installed;
    return "SELECT installed, CASE WHEN installed THEN (" + login.may_enter + ") END FROM (" + is_installed +
           ") AS checked(installed)";
}

/// The account may use the installed database, by the answer of `installed_and_entry`.
Outcome may_enter(const Login& login, const Rows& answer) {
    if (login.may_enter.empty() || answer.at(0, 1).bytes == "t") return std::nullopt;
    return Failure{kEntryRefused, "the account has no right to connect to the database"};
}

/// What an administrator installs on the environment's own server, the owner owns, as if it had come first: the
/// owner's sessions use it, and are no superuser's.
Outcome set_up(const Login& login, PGconn* link, bool owner, bool own_server) {
    PQsetNoticeProcessor(
        link, [](void*, const char*) {}, nullptr);
    const bool quick = !login.surely_installed.empty();
    Rows rows(PQexec(link, (session_settings(login) + login.settings + ";" +
                            installed_and_entry(login, quick ? login.surely_installed : login.is_installed))
                               .c_str()));
    if (Outcome failed = failure_of(rows, link)) return failed;
    if (rows.at(0, 0).bytes != "t" && quick) {
        rows = Rows(PQexec(link, installed_and_entry(login, login.is_installed).c_str()));
        if (Outcome failed = failure_of(rows, link)) return failed;
    }
    if (rows.at(0, 0).bytes == "t") return may_enter(login, rows);
    if (!owner && !is_administrator(link)) return Failure{kNoSuchDatabase, "there is no such database"};

    // Another connection may have been first.
    rows = Rows(PQexec(link, ("SELECT pg_advisory_lock(hashtext('tarv')); " + login.is_installed).c_str()));
    if (Outcome failed = failure_of(rows, link)) return failed;
    const std::string as_owner = owner || !own_server ? "" : formatted("SET ROLE %s;", Cluster::kRole);
    const std::string missing =
        rows.at(0, 0).bytes == "t" ? "" : as_owner + login.installation + (as_owner.empty() ? "" : "; RESET ROLE");
    return failure_of(Rows(PQexec(link, (missing + "; COMMIT; SELECT pg_advisory_unlock_all()").c_str())), link);
}

}  // namespace

std::optional<std::string> account_name(std::string_view user) {
    if (user.empty() || user.size() > kLongestName || user.find('\0') != std::string_view::npos) return std::nullopt;
    return to_lower(user);
}

Outcome Connection::open(const Login& login) {
    Link link;
    bool owner = true;
    if (Outcome failed = reach_server(login, link, cluster_, owner)) return failed;
    if (Outcome failed = set_up(login, link.get(), owner, cluster_.has_value())) return failed;
    canceller_.reset(PQgetCancel(link.get()));
    pipeline_.emplace(std::move(link));
    return std::nullopt;
}

bool Connection::cancel() const {
    char error[256];
    return canceller_ && PQcancel(canceller_.get(), error, sizeof error);
}

Outcome Connection::begin(std::string_view begin) {
    settle();
    if (in_transaction_) return Failure{kActiveTransaction, "a transaction is in progress"};
    pipeline_->send({.sql = begin, .worth_preparing = false});
    pipeline_->send({"SAVEPOINT statement"});
    pipeline_->send_sync();
    Reply reply = pipeline_->receive(pipeline_->outstanding());
    if (reply.failure) {
        run_alone({"ROLLBACK"});
        return reply.failure;
    }
    in_transaction_ = true;
    return std::nullopt;
}

Reply Connection::run(Effect effect, std::span<const Request> requests) {
    settle();
    Reply reply = attempt(effect, requests);
    if (!reply.failure || reply.failure->sqlstate != kStalePlan) return reply;
    // A table was made anew, with other types, under a statement prepared for the old one.
    pipeline_->forget_prepared();
    if (std::ranges::any_of(requests, &Request::stale_plan_fails)) return reply;
    return attempt(effect, requests);
}

Outcome Connection::configure(std::string_view statement) {
    const bool changed = changed_;
    const Request request{.sql = statement, .worth_preparing = false};
    Reply reply = run(in_transaction_ ? Effect::kChanges : Effect::kReads, request);
    if (!reply.failure) changed_ = changed;
    return reply.failure;
}

Reply Connection::run_alone(const Request& request) {
    settle();
    pipeline_->send(request);
    pipeline_->send_sync();
    return pipeline_->receive(pipeline_->outstanding());
}

void Connection::send_ahead(Cursor& cursor, std::span<const Request> requests) {
    settle();
    sent_ahead_ = start(Effect::kReads, requests);
    ahead_ = &cursor;
}

void Connection::settle() {
    if (unanswered_ > 0) {
        ahead_->keep_pieces();
        return;
    }
    Cursor* const cursor = std::exchange(ahead_, nullptr);
    if (!cursor) return;
    pipeline_->take_arrived_input();
    cursor->keep_ahead(finish(sent_ahead_));
}

Reply Connection::run_in_pieces(Cursor& cursor, std::span<const Request> requests, int64_t piece_rows) {
    settle();
    Reply reply = attempt(Effect::kReads, requests, piece_rows);
    if (reply.failure && reply.failure->sqlstate == kStalePlan) {
        pipeline_->forget_prepared();
        if (std::ranges::any_of(requests, &Request::stale_plan_fails)) return reply;
        reply = attempt(Effect::kReads, requests, piece_rows);
    }
    if (reply.unanswered > 0) {
        ahead_ = &cursor;
        piece_rows_ = piece_rows;
        unanswered_ = reply.unanswered;
    }
    return reply;
}

Reply Connection::next_piece() {
    Reply reply = pipeline_->receive(unanswered_, piece_rows_);
    unanswered_ = reply.unanswered;
    if (unanswered_ > 0) return reply;
    ahead_ = nullptr;
    return sent_ahead_.alone ? std::move(reply) : conclude(sent_ahead_, std::move(reply));
}

void Connection::drop_pieces() {
    while (unanswered_ > 0) next_piece();
}

uint64_t Connection::changes_so_far() {
    return changes_sent.load(std::memory_order_relaxed);
}

Connection::Sent Connection::start(Effect effect, std::span<const Request> requests) {
    if (effect == Effect::kChanges) changes_sent.fetch_add(1, std::memory_order_relaxed);
    Sent sent{.effect = effect, .begins = !in_transaction_};
    if (sent.begins && effect == Effect::kReads) {
        // Several make one implicit transaction, which a failure undoes whole, settings too.
        sent.alone = true;
        for (const Request& request : requests) pipeline_->send(request);
        pipeline_->send_sync();
        return sent;
    }

    if (sent.begins) pipeline_->send({"BEGIN"});
    in_transaction_ = true;
    sent.earlier = pipeline_->outstanding();
    for (const Request& request : requests) pipeline_->send(request);
    sent.own = pipeline_->outstanding() - sent.earlier;
    pipeline_->ask_answers();

    if (!sent.begins) pipeline_->send({effect == Effect::kReads ? "ROLLBACK TO statement" : "RELEASE statement"});
    if (sent.begins || effect != Effect::kReads) pipeline_->send({"SAVEPOINT statement"});
    pipeline_->flush();
    return sent;
}

Reply Connection::finish(const Sent& sent, int64_t piece_rows) {
    if (sent.alone) {
        Reply reply = pipeline_->receive(pipeline_->outstanding(), piece_rows);
        if (reply.unanswered > 0) sent_ahead_ = sent;
        return reply;
    }

    // If the savepoint could not be moved after the last statement, going back to it would undo that statement too.
    Reply reply = pipeline_->receive(sent.earlier);
    if (reply.failure) {
        recover(true, *reply.failure);
        return reply;
    }
    reply = pipeline_->receive(sent.own, piece_rows);
    if (reply.unanswered > 0) {
        sent_ahead_ = sent;
        return reply;
    }
    return conclude(sent, std::move(reply));
}

Reply Connection::conclude(const Sent& sent, Reply reply) {
    if (reply.failure) {
        recover(sent.begins, *reply.failure);
    } else {
        changed_ |= sent.effect == Effect::kChanges;
    }
    return reply;
}

void Connection::recover(bool whole_transaction, Failure& failure) {
    pipeline_->send_sync();
    pipeline_->receive(pipeline_->outstanding());
    if (!whole_transaction && !run_alone({"ROLLBACK TO statement"}).failure) return;

    const bool work_lost = changed_;
    for (Cursor* cursor : cursors_) cursor->lose();
    end_transaction("ROLLBACK");
    if (pipeline_->is_lost()) {
        failure.sqlstate = kConnectionLost;
    } else if (work_lost) {
        failure.sqlstate = kRolledBack;
    }
}

Outcome Connection::end_transaction(const char* command) {
    Reply reply = run_alone({command});
    if (reply.failure) run_alone({"ROLLBACK"});
    for (Cursor* cursor : cursors_) {
        if (reply.failure || cursor->locks()) cursor->lose();
    }
    cursors_.clear();
    in_transaction_ = changed_ = false;
    return reply.failure;
}

Outcome Connection::commit() {
    settle();
    const bool changed = changed_;
    for (Cursor* cursor : std::set(cursors_)) {
        if (!cursor->locks() && !pipeline_->is_lost()) cursor->take_rows_before_commit();
    }
    if (pipeline_->is_lost()) return Failure{kConnectionLost, "the connection to the database was lost"};
    if (changed && !in_transaction_) return Failure{kRolledBack, "the transaction was rolled back"};
    if (changed) changes_sent.fetch_add(1, std::memory_order_relaxed);
    return in_transaction_ ? end_transaction("COMMIT") : std::nullopt;
}

Outcome Connection::rollback() {
    settle();
    for (Cursor* cursor : std::set(cursors_)) {
        if (!cursor->locks()) cursor->take_remaining_rows();
    }
    const Outcome failed = in_transaction_ ? end_transaction("ROLLBACK") : std::nullopt;
    return pipeline_->is_lost() ? std::nullopt : failed;  // the server has done it for us
}

void Connection::close_cursor(Cursor& cursor) {
    settle();
    cursors_.erase(&cursor);
    const std::string command = "CLOSE " + cursor.name();
    const Request close{.sql = command, .worth_preparing = false};
    if (!in_transaction_) {
        run_alone(close);
        return;
    }
    pipeline_->send(close);
    if (!changed_ && cursors_.empty()) end_transaction("COMMIT");  // which frees its tables for others to alter
}

}  // namespace tarv::postgres
