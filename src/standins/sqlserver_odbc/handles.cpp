#include "standins/sqlserver_odbc/handles.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <ranges>

#include "platform/clock.h"
#include "standins/call_level/rows_behind.h"
#include "standins/postgres/quoting.h"
#include "standins/postgres/tokens.h"
#include "standins/sqlserver_odbc/administration.h"
#include "standins/sqlserver_odbc/connection_text.h"
#include "standins/sqlserver_odbc/recent_translations.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::sqlserver_odbc {

using call_level::Fault;
using postgres::Effect;
using postgres::Failure;
using postgres::Outcome;

namespace {

constexpr std::string_view kDuplicateKey = "23505";

SQLULEN number_of(SQLPOINTER value) {
    return static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(value));
}

/// A name that needs no quotes, so that it is safe inside them.
bool is_plain_word(const std::string& name) {
    const auto tokens = postgres::tokenize(name);
    return tokens && tokens->size() == 1 && tokens->front().kind == postgres::Token::Kind::kWord;
}

}  // namespace

SQLRETURN Handle::report(Diagnostic diagnostic) {
    diagnostics.push_back(std::move(diagnostic));
    return SQL_ERROR;
}

SQLRETURN Handle::warn(const char* sqlstate, std::string message) {
    diagnostics.push_back({sqlstate, 0, std::move(message)});
    return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN Connection::connect(std::string_view text) {
    if (is_open()) return refuse(kConnected, "the connection is open already");
    const auto attributes = parse_connection_text(text);
    if (!attributes) return refuse(kBadConnectionText, "the connection text is no list of KEY=value attributes");
    return connect(*attributes);
}

SQLRETURN Connection::connect(const std::map<std::string, std::string>& attributes) {
    if (is_open()) return refuse(kConnected, "the connection is open already");
    const ConnectionSettings settings = settings_of(attributes);
    if (!is_local_server(settings.server)) {
        return report({"08001", kNoSuchServer,
                       formatted("A network-related error occurred while establishing a connection to SQL Server: "
                                 "the server '%s' was not found or was not accessible.",
                                 settings.server.c_str())});
    }
    const postgres::Login login{.user = settings.user,
                                .password = settings.password,
                                // Without a login, the connection is the owner's, as the environment's own account.
                                .as_account = !settings.user.empty(),
                                .search_path = "msql",
                                .is_installed = kIsInstalled,
                                .installation = kInstallation};
    if (const Outcome failed = database_.open(login)) return fail_to_connect(*failed, settings.user);
    profile_.note_connection();
    std::string catalog = !settings.database.empty() ? settings.database : catalog_.value_or("");
    if (catalog.empty()) {
        const postgres::Reply reply = database_.run(
            Effect::kReads, {"SELECT default_database FROM msql.logins WHERE name = current_user", {}, false});
        const auto named = reply.failure || reply.rows.size() == 0 ? std::nullopt : reply.rows.value(0, 0);
        catalog = named ? std::string(*named) : "master";
    }
    if (use_catalog(catalog, kConnecting) == SQL_ERROR) {
        database_ = {};
        return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

SQLRETURN Connection::fail_to_connect(const Failure& failure, const std::string& user) {
    if (failure.message.find("authentication failed") != std::string::npos) {
        return report({"28000", kLoginFailed, formatted("Login failed for user '%s'.", user.c_str())});
    }
    return report(diagnostic_for(failure));
}

/// A database is the schema "NAME.dbo", as its tables are called dbo.TABLE. The owner's or an administrator's first
/// connection to one makes it; a USE never does, and a login that is no user of the database may not enter it.
SQLRETURN Connection::use_catalog(const std::string& name, CatalogUse use) {
    const auto missing = [&] {
        if (use == kConnecting) {
            return report(
                {"42000", kCannotOpenDatabase,
                 formatted("Cannot open database \"%s\" requested by the login. The login failed.", name.c_str())});
        }
        return report(
            {"42000", kNoSuchDatabase,
             formatted("Database '%s' does not exist. Make sure that the name is entered correctly.", name.c_str())});
    };
    if (!is_plain_word(name)) {
        return report(
            {"42000", kNoSuchDatabase,
             formatted("Database '%s' does not exist. Make sure that the name is entered correctly.", name.c_str())});
    }
    const std::string schema = postgres::quoted_literal(name + ".dbo");
    const postgres::Reply found = database_.run(
        Effect::kReads,
        {"SELECT CASE WHEN n.oid IS NOT NULL THEN has_schema_privilege(n.oid, 'USAGE')::text END, " +
             sysadmin_condition("r") + "::text FROM pg_roles r LEFT JOIN pg_namespace n ON n.nspname = " + schema +
             " WHERE r.rolname = current_user",
         {},
         false});
    if (found.failure) return report(diagnostic_for(*found.failure));
    if (found.rows.size() != 1) return missing();
    const auto entered = found.rows.value(0, 0);
    const bool may_make = found.rows.value(0, 1) == "true";
    if (!entered) {
        if (use != kConnecting || !may_make) return missing();
        // Another connection may make it at the same time, and be first.
        const std::string quoted = postgres::quoted_identifier(name + ".dbo");
        Outcome failed = database_.configure("CREATE SCHEMA IF NOT EXISTS " + quoted);
        if (failed) failed = database_.configure("CREATE SCHEMA IF NOT EXISTS " + quoted);
        if (!failed) failed = database_.configure(sysadmins_use(name));
        if (failed) return report(diagnostic_for(*failed));
    } else if (entered != "true") {
        return missing();
    }
    wanted_.search_path = postgres::quoted_identifier(name + ".dbo") + ", msql";
    if (const Outcome applied = apply_settings(0)) return report(diagnostic_for(*applied));
    catalog_ = name;
    return SQL_SUCCESS;
}

SQLRETURN Connection::disconnect() {
    if (!is_open()) return refuse(kNotConnected, "the connection is not open");
    const bool written = profile_.write_statistics();
    statements.clear();
    database_ = {};
    catalog_.reset();
    wanted_ = applied_ = {};
    return written ? SQL_SUCCESS : warn("01000", "the statistics could not be written to their log");
}

Outcome Connection::apply_settings(SQLULEN query_timeout) {
    wanted_.query_timeout = query_timeout;
    if (wanted_.search_path && applied_.search_path != wanted_.search_path) {
        if (Outcome failed = database_.configure("SET search_path = " + *wanted_.search_path)) return failed;
        applied_.search_path = wanted_.search_path;
    }
    if (wanted_.lock_timeout && applied_.lock_timeout != wanted_.lock_timeout) {
        if (Outcome failed = database_.configure(formatted("SET lock_timeout = %d", *wanted_.lock_timeout))) {
            return failed;
        }
        applied_.lock_timeout = wanted_.lock_timeout;
    }
    if (applied_.query_timeout != wanted_.query_timeout) {
        // Seconds become milliseconds, which PostgreSQL takes up to the largest 32-bit number.
        const SQLULEN milliseconds = std::min<SQLULEN>(query_timeout, INT32_MAX / 1000) * 1000;
        if (Outcome failed = database_.configure(
                formatted("SET statement_timeout = %llu", static_cast<unsigned long long>(milliseconds)))) {
            return failed;
        }
        applied_.query_timeout = wanted_.query_timeout;
    }
    return std::nullopt;
}

SQLRETURN Connection::set_attribute(SQLINTEGER attribute, SQLPOINTER value, const std::optional<std::string>& text) {
    const SQLULEN number = number_of(value);
    const auto needs_text = [&]() {
        return text ? SQL_SUCCESS : refuse(kBadValue, "the attribute's value is no text");
    };
    switch (attribute) {
        case SQL_ATTR_AUTOCOMMIT:
            if (number != SQL_AUTOCOMMIT_OFF && number != SQL_AUTOCOMMIT_ON) break;
            if (number == SQL_AUTOCOMMIT_ON && !autocommit_ && is_open()) {
                if (const Outcome failed = database_.commit()) return report(diagnostic_for(*failed));
            }
            autocommit_ = number == SQL_AUTOCOMMIT_ON;
            return SQL_SUCCESS;
        // PostgreSQL reads no row that is not committed; every level reads committed rows at least.
        case SQL_ATTR_TXN_ISOLATION:
            if (number != SQL_TXN_READ_UNCOMMITTED && number != SQL_TXN_READ_COMMITTED &&
                number != SQL_TXN_REPEATABLE_READ && number != SQL_TXN_SERIALIZABLE) {
                break;
            }
            return SQL_SUCCESS;
        case SQL_ATTR_CURRENT_CATALOG:
            if (needs_text() != SQL_SUCCESS) return SQL_ERROR;
            if (!is_open()) {
                catalog_ = *text;
                return SQL_SUCCESS;
            }
            return use_catalog(*text, kConnecting);
        case SQL_ATTR_LOGIN_TIMEOUT:
        case SQL_ATTR_CONNECTION_TIMEOUT:
        case kUseProcedureForPrepare:
        case kPreserveCursors: return SQL_SUCCESS;
        case kStatisticsLog:
            if (needs_text() != SQL_SUCCESS) return SQL_ERROR;
            profile_.set_statistics_log(*text);
            return SQL_SUCCESS;
        case kQueryLog:
            if (needs_text() != SQL_SUCCESS) return SQL_ERROR;
            profile_.set_query_log(*text);
            return SQL_SUCCESS;
        case kQueryInterval:
            profile_.set_query_interval(static_cast<int64_t>(std::min<SQLULEN>(number, INT32_MAX)));
            return SQL_SUCCESS;
        case kStatistics:
            if (number > 1) break;
            return profile_.start_statistics(number == 1) ? SQL_SUCCESS
                                                          : refuse(kBadValue, "the statistics have no log to go to");
        case kLongQueries:
            if (number > 1) break;
            return profile_.start_long_queries(number == 1)
                       ? SQL_SUCCESS
                       : refuse(kBadValue, "the long-running queries have no log that can be written");
        default: return refuse(kBadAttribute, formatted("the connection attribute %d is not known", attribute));
    }
    return refuse(kBadValue, formatted("the value %llu of the connection attribute %d is not taken",
                                       static_cast<unsigned long long>(number), attribute));
}

SQLRETURN Connection::end_transaction(bool commit) {
    if (!is_open()) return refuse(kNotConnected, "the connection is not open");
    call_level::note_change();
    const Outcome failed = commit ? database_.commit() : database_.rollback();
    if (!commit || failed) forget_settings();
    return failed ? report(diagnostic_for(*failed)) : SQL_SUCCESS;
}

SQLRETURN Statement::set_attribute(SQLINTEGER attribute, SQLPOINTER value) {
    const SQLULEN number = number_of(value);
    switch (attribute) {
        case SQL_ATTR_QUERY_TIMEOUT: query_timeout_ = number; return SQL_SUCCESS;
        case SQL_ATTR_MAX_ROWS:
            max_rows_ = static_cast<int64_t>(std::min<SQLULEN>(number, INT64_MAX));
            return SQL_SUCCESS;
        case SQL_ATTR_NOSCAN:
        case SQL_ATTR_CONCURRENCY: return SQL_SUCCESS;
        case SQL_ATTR_CURSOR_TYPE:
            return number == SQL_CURSOR_FORWARD_ONLY ? SQL_SUCCESS
                                                     : refuse(kNotSupported, "only forward-only cursors are offered");
        case SQL_ATTR_PARAMSET_SIZE: parameter_rows_ = std::max<SQLULEN>(number, 1); return SQL_SUCCESS;
        case SQL_ATTR_PARAMS_PROCESSED_PTR: rows_processed_ = static_cast<SQLULEN*>(value); return SQL_SUCCESS;
        case SQL_ATTR_PARAM_STATUS_PTR: parameter_status_ = static_cast<SQLUSMALLINT*>(value); return SQL_SUCCESS;
        case SQL_ROWSET_SIZE:
        case SQL_ATTR_ROW_ARRAY_SIZE: rows_per_fetch_ = std::max<SQLULEN>(number, 1); return SQL_SUCCESS;
        case SQL_ATTR_ROWS_FETCHED_PTR: rows_fetched_ = static_cast<SQLULEN*>(value); return SQL_SUCCESS;
        case SQL_ATTR_ROW_STATUS_PTR: row_status_ = static_cast<SQLUSMALLINT*>(value); return SQL_SUCCESS;
        case kCursorOptions:
            if (number > 3) return refuse(kBadValue, "the cursor options are 0 to 3");
            cursor_options_ = number;
            return SQL_SUCCESS;
        default: return refuse(kBadAttribute, formatted("the statement attribute %d is not known", attribute));
    }
}

SQLRETURN Statement::bind(std::vector<call_level::Buffer>& buffers, size_t number, const call_level::Buffer& buffer) {
    if (!call_level::bind(buffers, number, buffer)) return refuse(kBadColumn, "parameters and columns count from 1");
    writers_chosen_for_.reset();
    return SQL_SUCCESS;
}

SQLRETURN Statement::release(SQLUSMALLINT what) {
    switch (what) {
        case SQL_CLOSE:
            if (!cursor_ || !held_read_.retain(*cursor_, translation_->markers_behind)) cursor_.reset();
            has_result_ = false;
            return SQL_SUCCESS;
        case SQL_UNBIND:
            columns_.clear();
            writers_chosen_for_.reset();
            return SQL_SUCCESS;
        case SQL_RESET_PARAMS: parameters_.clear(); return SQL_SUCCESS;
        default: return refuse(kBadAttribute, "unknown option");
    }
}

SQLRETURN Statement::prepare(std::string_view sql) {
    held_read_.forget();
    cursor_.reset();
    has_result_ = false;
    first_read_ = {};
    auto translated = recent_translation(sql);
    const auto* translation = std::get_if<Translation>(&translated);
    sql_ = translation && translation->holds_password ? "(a statement with a password)" : sql;
    if (auto* refused = std::get_if<Refusal>(&translated)) {
        translation_.reset();
        return report(diagnostic_for(*refused));
    }
    translation_ = std::move(std::get<Translation>(translated));
    return SQL_SUCCESS;
}

Outcome Statement::read_parameters() {
    const size_t markers = translation_->markers;
    const auto bound = std::span(parameters_).first(std::min(markers, parameters_.size()));
    if (std::ranges::any_of(bound, &call_level::Buffer::comes_later)) {
        return Failure{kNotSupported, "parameters supplied at execution are not offered"};
    }
    const size_t rows = translation_->is_query() ? 1 : parameter_rows_;
    return call_level::read_parameters(parameters_, markers, rows, kTextForm, values_);
}

SQLRETURN Statement::execute() {
    if (!translation_) return refuse(kOutOfSequence, "no statement is prepared");
    held_read_.forget();
    if (std::exchange(has_result_, false) || !translation_->is_query()) cursor_.reset();
    row_count_ = 0;
    if (rows_fetched_) *rows_fetched_ = 0;
    if (const Outcome failed = read_parameters()) return report(driver_diagnostic(*failed));
    if (const Outcome failed = connection_.apply_settings(query_timeout_)) return fail(*failed);

    const auto start = platform::monotonic_time();
    const SQLRETURN result = run();
    connection_.profile().note_statement(sql_, platform::monotonic_time() - start, std::max<SQLLEN>(row_count_, 0),
                                         translation_->is_query(), result == SQL_ERROR);
    if (result != SQL_ERROR && connection_.autocommits() && !translation_->is_query()) {
        if (const Outcome failed = connection_.database().commit()) return fail(*failed);
    }
    return result;
}

SQLRETURN Statement::run() {
    switch (translation_->verb) {
        case Verb::kUse:
            return connection_.use_catalog(translation_->catalog, Connection::kUsing) == SQL_ERROR
                       ? report(connection_.diagnostics.back())
                       : SQL_SUCCESS;
        case Verb::kAdminister: return administer();
        case Verb::kSetLockTimeout:
            connection_.set_lock_timeout(translation_->lock_timeout);
            if (const Outcome failed = connection_.apply_settings(query_timeout_)) return fail(*failed);
            return SQL_SUCCESS;
        case Verb::kSelect: return open_cursor();
        default: return change();
    }
}

SQLRETURN Statement::administer() {
    auto failed = sqlserver_odbc::administer(connection_.database(), connection_.catalog().value_or("master"),
                                             *translation_->administration);
    if (!failed) return SQL_SUCCESS;
    connection_.forget_settings();
    return report(std::move(*failed));
}

SQLRETURN Statement::open_cursor() {
    if (goes_on_behind_a_row()) return cursor_options_ & kAutofetch ? fetch_rowset() : SQL_SUCCESS;
    held_read_.start();
    cursor_.reset();
    // The cursor keeps the values it was opened with while the next execution reads its own.
    cursor_parameters_.swap(values_.front());
    cursor_.emplace(connection_.database(), translation_->query, first_read_, cursor_parameters_, max_rows_);
    if (const Outcome failed = cursor_->open()) {
        cursor_.reset();
        return fail(*failed);
    }
    has_result_ = true;
    writers_chosen_for_.reset();
    return cursor_options_ & kAutofetch ? fetch_rowset() : SQL_SUCCESS;
}

bool Statement::goes_on_behind_a_row() {
    if (!cursor_ || max_rows_ != 0) return false;
    if (!held_read_.goes_on_behind_a_row(*cursor_, translation_->markers_behind, values_.front())) return false;
    has_result_ = true;
    writers_chosen_for_.reset();
    return true;
}

SQLRETURN Statement::change() {
    call_level::note_change();
    const bool prepares = !translation_->is_definition() && translation_->verb != Verb::kLockTable;
    std::vector<postgres::Request> requests;
    for (const Parameters& row : values_) requests.push_back({translation_->query.sql, row, prepares});
    if (rows_processed_) *rows_processed_ = requests.size();
    const auto note = [&](size_t row, SQLUSMALLINT status) {
        if (parameter_status_) parameter_status_[row] = status;
    };

    postgres::Reply reply = connection_.database().run(Effect::kChanges, requests);
    if (!reply.failure) {
        row_count_ = reply.changed_rows;
        for (size_t row = 0; row < requests.size(); ++row) note(row, SQL_PARAM_SUCCESS);
        return row_count_ == 0 && translation_->finds_rows() ? SQL_NO_DATA : SQL_SUCCESS;
    }
    if (reply.failure->sqlstate != kDuplicateKey || requests.size() == 1) return fail(*reply.failure);

    // Each set of parameters runs on its own: a duplicate keeps none of the others out.
    std::optional<Failure> first;
    for (size_t row = 0; row < requests.size(); ++row) {
        reply = connection_.database().run(Effect::kChanges, requests[row]);
        row_count_ += reply.changed_rows;
        note(row, reply.failure ? SQL_PARAM_ERROR : SQL_PARAM_SUCCESS);
        if (!reply.failure) continue;
        if (!first) first = reply.failure;
        if (reply.failure->sqlstate != kDuplicateKey) {
            for (size_t rest = row + 1; rest < requests.size(); ++rest) note(rest, SQL_PARAM_UNUSED);
            break;
        }
    }
    return first ? fail(*first) : SQL_SUCCESS;
}

/// A deadlock's victim loses its whole transaction, as in SQL Server.
SQLRETURN Statement::fail(const Failure& failure) {
    const std::optional<Verb> verb = translation_ ? std::optional(translation_->verb) : std::nullopt;
    const bool primary = failure.sqlstate == kDuplicateKey && breaks_primary_key(failure);
    Diagnostic diagnostic = diagnostic_for(failure, verb, primary);
    connection_.forget_settings();
    if (diagnostic.native == kDeadlock) (void)connection_.database().rollback();
    return report(std::move(diagnostic));
}

/// SQL Server tells a primary key's duplicate from a unique index's; PostgreSQL names the constraint that it broke.
bool Statement::breaks_primary_key(const Failure& failure) {
    const size_t open = failure.message.find('"'), close = failure.message.find('"', open + 1);
    if (open == std::string::npos || close == std::string::npos) return false;
    const std::vector<postgres::Parameter> name{
        {postgres::Type::kText, failure.message.substr(open + 1, close - open - 1)}};
    const postgres::Reply reply = connection_.database().run(
        Effect::kReads,
        {"SELECT count(*)::integer FROM pg_constraint WHERE conname = $1 AND contype = 'p'", name, false});
    if (reply.failure || reply.rows.size() != 1) return false;
    const auto count = reply.rows.value(0, 0);
    return count && ByteReader(*count).read<int32_t>() > 0;
}

/// A fetch may make the server read further, under the time-out that the statement has now.
SQLRETURN Statement::fetch() {
    if (!cursor_ || !has_result_) return refuse(kNoCursor, "the statement has no result");
    if (const Outcome failed = connection_.apply_settings(query_timeout_)) return fail(*failed);
    return fetch_rowset();
}

SQLRETURN Statement::fetch_rowset() {
    size_t rows = 0;
    piece_ = {};
    const auto finish = [&](SQLRETURN result) {
        rows_in_rowset_ = rows;
        if (rows_fetched_) *rows_fetched_ = rows;
        if (row_status_) std::fill(row_status_ + rows, row_status_ + rows_per_fetch_, SQLUSMALLINT{SQL_ROW_NOROW});
        row_count_ = static_cast<SQLLEN>(rows);
        return result;
    };
    bool cut = false;
    for (; rows < rows_per_fetch_; ++rows) {
        if (const Outcome failed = cursor_->next(static_cast<int64_t>(rows_per_fetch_ - rows))) {
            return finish(fail(*failed));
        }
        if (cursor_->at_end()) break;
        const Fault fault = write_row(rows);
        const bool row_cut = fault && std::string_view(fault.sqlstate) == call_level::kCutToFit;
        if (fault && !row_cut) return finish(report(driver_diagnostic(fault.failure())));
        cut |= row_cut;
        if (row_status_) row_status_[rows] = row_cut ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS;
    }
    if (rows == 0) return finish(SQL_NO_DATA);
    return finish(cut ? warn(kTruncatedText, "a text was cut to fit its buffer") : SQL_SUCCESS);
}

SQLRETURN Statement::get_data(SQLUSMALLINT column, const call_level::Buffer& buffer) {
    if (!cursor_ || !has_result_ || rows_in_rowset_ == 0) return refuse(kNoCursor, "no row has been fetched");
    if (column == 0 || column > cursor_->width()) return refuse(kBadColumn, "the result has no such column");
    const std::optional<std::string_view> value = cursor_->value(column - 1);
    if (!value) {
        if (!buffer.indicator) return refuse(call_level::kNoIndicator, "a NULL has no indicator to go into");
        buffer.indicator.set(0, call_level::kNullData);
        return SQL_SUCCESS;
    }
    if (buffer.type != SQL_C_BINARY || cursor_->type(column - 1) != postgres::Type::kBytes) {
        const call_level::ColumnWriter writer(cursor_->type(column - 1), buffer, kTextForm);
        const Fault fault = writer.write(value, 0, room_);
        if (fault && std::string_view(fault.sqlstate) == call_level::kCutToFit) {
            return warn(kTruncatedText, "the text was cut to fit its buffer");
        }
        return fault ? report(driver_diagnostic(fault.failure())) : SQL_SUCCESS;
    }
    if (piece_.column != column) piece_ = {column, 0};
    const std::string_view rest = value->substr(std::min(piece_.offset, value->size()));
    if (piece_.offset > 0 && rest.empty()) return SQL_NO_DATA;
    const size_t given = std::min(rest.size(), static_cast<size_t>(std::max<int64_t>(buffer.capacity, 0)));
    std::copy_n(rest.data(), given, buffer.data);
    if (buffer.indicator) buffer.indicator.set(0, static_cast<int64_t>(rest.size()));
    piece_.offset += given;
    return given < rest.size() ? warn(kTruncatedText, "the value goes on beyond the buffer") : SQL_SUCCESS;
}

/// The writers follow the columns' types, which a new page may change, as a new binding does.
void Statement::choose_writers() {
    writers_.clear();
    for (int column = 0; column < std::ssize(columns_); ++column) {
        const call_level::Buffer& buffer = columns_[column];
        if (buffer.type == 0) continue;
        const postgres::Type type = column < cursor_->width() ? cursor_->type(column) : postgres::Type{InvalidOid};
        writers_.push_back({column, call_level::ColumnWriter(type, buffer, kTextForm)});
    }
    writers_chosen_for_ = cursor_->page_number();
}

/// A text cut to fit its buffer does not stop the row, and is told at its end.
Fault Statement::write_row(size_t row) {
    if (writers_chosen_for_ != cursor_->page_number()) choose_writers();
    Fault cut;
    for (const auto& [column, writer] : writers_) {
        if (column >= cursor_->width()) return {kBadColumn, "a buffer is bound to a column that the result lacks"};
        const Fault fault = writer.write(cursor_->value(column), row, room_);
        if (fault && std::string_view(fault.sqlstate) != call_level::kCutToFit) return fault;
        if (fault) cut = fault;
    }
    return cut;
}

}  // namespace tarv::sqlserver_odbc
