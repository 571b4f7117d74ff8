/*
 * Carries a statement from its text to its results: prepare translates it, execute reads the bound
 * parameters, run picks the way for its kind, and fetch_rows writes rows into the bound buffers.
 * If a parameter comes later, execute stops with SQL_NEED_DATA, and next_late_parameter and
 * put_data gather its bytes before run. The statements of a connection share its session, its
 * locators and its held appends, which must be sent before other work reads or changes the
 * database. The writers chosen for the bound columns are kept from row to row, until a binding, a
 * new text or other result types make them stale.
 */
#include "standins/db2cli/handles.h"

#include "standins/db2cli/authorities.h"
#include "standins/db2cli/catalog_statements.h"
#include "standins/db2cli/recent_translations.h"

#include <algorithm>
#include <atomic>
#include <ranges>
#include <utility>

#include "util/bytes.h"

namespace tarv::db2cli {

using namespace cli;
using postgres::Effect;
using postgres::Failure;
using postgres::Outcome;
using Kind = Translation::Kind;

namespace {

// change turns the first into the second for a definition: there the duplicate lies in rows
// already stored and keeps a unique index from being made.
constexpr int32_t kDuplicateKey = -803, kDuplicatesPreventIndex = -603;

}  // namespace

// Adds a record and keeps the earlier ones, so that an array insert can report several rows. After
// a failure `diagnostics.back()` is this one, as change relies on.
SQLRETURN Handle::report(const Outcome& failure) {
    if (failure) diagnostics.push_back(diagnostic_for(*failure));
    return failure ? SQL_ERROR : SQL_SUCCESS;
}

SQLRETURN Statement::set_attribute(SQLINTEGER attribute, SQLPOINTER value) {
    // Numeric attributes arrive as a number inside the pointer; the two that name a counter use
    // the pointer itself.
    const auto number = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
    switch (attribute) {
        // Zero means no limit, and a negative number is taken as that.
        case SQL_ATTR_MAX_ROWS: max_rows_ = std::max(number, 0); break;
        case SQL_ATTR_PARAMSET_SIZE: parameter_rows_ = std::max(number, 1); break;
        // At least one row: with zero, fetch_rows would tell SQL_NO_DATA without having read
        // anything.
        case SQL_ATTR_ROW_ARRAY_SIZE: rows_per_fetch_ = std::max(number, 1); break;
        case SQL_ATTR_PARAMS_PROCESSED_PTR: rows_processed_ = static_cast<SQLUINTEGER*>(value); break;
        case SQL_ATTR_ROWS_FETCHED_PTR: rows_fetched_ = static_cast<SQLUINTEGER*>(value); break;
        // The statement's text decides: one that locks ends with its transaction, and any other is held.
        case SQL_ATTR_CURSOR_HOLD:
        case SQL_ATTR_TXN_ISOLATION:
        case SQL_ATTR_STMTTXN_ISOLATION:
        case SQL_ATTR_NOSCAN: break;
        default: return refuse(kNotSupported, "unknown statement attribute");
    }
    return SQL_SUCCESS;
}

// Serves parameters and columns alike.
SQLRETURN Statement::bind(std::vector<Buffer>& buffers, size_t number, const Buffer& buffer) {
    if (!call_level::bind(buffers, number, buffer))
        return refuse(kWrongParameters, "parameters and columns count from 1");
    // The writers hold the addresses of the old buffers; without this the next row would still go
    // there.
    writers_chosen_for_.reset();
    return SQL_SUCCESS;
}

SQLRETURN Statement::release(SQLUSMALLINT what) {
    switch (what) {
        case SQL_CLOSE:
            // A closed cursor may be kept, so that the next execution can go on behind its last
            // row. `translation_` is there whenever `cursor_` is, since prepare drops the cursor
            // before it replaces the translation.
            if (!cursor_ || !held_read_.retain(*cursor_, translation_->markers_behind)) cursor_.reset();
            // Tells a kept cursor from an open result: fetch_rows refuses from here on, even if
            // the cursor stays.
            has_result_ = false;
            break;
        case SQL_UNBIND:
            columns_.clear();
            writers_chosen_for_.reset();
            break;
        case SQL_RESET_PARAMS: parameters_.clear(); break;
        default: return refuse(kNotSupported, "unknown option");
    }
    return SQL_SUCCESS;
}

SQLRETURN Statement::prepare(std::string_view sql) {
    held_read_.forget();
    // The cursor was opened from the old translation and first_read_, so it goes before either is
    // replaced.
    cursor_.reset();
    has_result_ = false;
    first_read_ = {};
    writers_chosen_for_.reset();  // the values that stay at the server, if any, may change
    // A statement's text is nearly always ASCII, and then UTF-8 as it stands.
    translation_ = call_level::ascii_run(sql) == sql.size() ? recent_translation(sql)
                                                            : recent_translation(call_level::narrow_to_utf8(sql));
    // These texts were made from the previous INSERT and are looked up by row count alone, so they
    // must not survive it.
    rows_inserts_.clear();
    // A failure leaves no translation behind, and execute then refuses instead of running the
    // earlier text.
    return translation_ ? SQL_SUCCESS : refuse(postgres::kSyntaxError, "the statement is not understood");
}

Outcome Statement::read_parameters() {
    // Only an INSERT takes an array of rows; any other statement reads one row, whatever
    // SQL_ATTR_PARAMSET_SIZE says.
    const size_t rows = translation_->kind == Kind::kInsert ? parameter_rows_ : 1;
    return call_level::read_parameters(parameters_, translation_->markers, rows, kTextForm, values_);
}

SQLRETURN Statement::execute() {
    if (!translation_) return refuse(kOutOfSequence, "no statement is prepared");
    held_read_.forget();
    // A cursor survives only if its result was closed and the statement is a query. The exchange
    // stands first so that the flag is cleared in every case.
    if (std::exchange(has_result_, false) || translation_->kind != Kind::kQuery) cursor_.reset();
    next_late_.reset();
    changed_rows_ = 0;
    if (const Outcome failed = read_parameters()) return report(failed);
    // Looks at as many parameters as the text has markers, so one left bound from a longer
    // statement does not make this one wait.
    if (std::ranges::none_of(std::span(parameters_).first(translation_->markers), &Buffer::comes_later)) return run();
    next_late_ = 0;
    return SQL_NEED_DATA;
}

SQLRETURN Statement::next_late_parameter(SQLPOINTER* token) {
    if (!next_late_) return refuse(kOutOfSequence, "no data are awaited");
    // `next_late_` stands one past the parameter handed out last. With three markers of which the
    // second comes later, the first call skips index 0, hands out 1 and leaves 2; the next call
    // finds nothing more and runs.
    while (*next_late_ < translation_->markers) {
        const size_t index = (*next_late_)++;
        if (!parameters_[index].comes_later()) continue;
        // Starts as empty bytes for put_data to append to, so a parameter that gets no piece is an
        // empty value, not a null.
        values_.front()[index].bytes.emplace();
        *token = parameters_[index].data;
        return SQL_NEED_DATA;
    }
    // Cleared before the run, so that further pieces are refused.
    next_late_.reset();
    return run();
}

SQLRETURN Statement::put_data(std::string_view bytes) {
    // Unset means that nothing is awaited, and 0 that next_late_parameter has not yet handed out a
    // parameter; either way there is none to append to.
    if (next_late_.value_or(0) == 0) return refuse(kOutOfSequence, "no data are awaited");
    postgres::Parameter& parameter = values_.front()[*next_late_ - 1];
    if (parameter.type != postgres::Type::kBytes)
        return refuse(kNotSupported, "only binary data can be sent in pieces");
    parameter.bytes->append(bytes);
    return SQL_SUCCESS;
}

SQLRETURN Statement::run() {
    // An append goes first because it may join those already held. Every other kind sends them
    // before it does its own work, so that it meets the rows as the caller believes them to be.
    if (translation_->kind == Kind::kAppend) return append();
    if (const Outcome failed = connection_.held_appends.send(connection_.database)) return report(failed);
    switch (translation_->kind) {
        case Kind::kNothing: return SQL_SUCCESS;
        case Kind::kAuthority: return change_authorities();
        case Kind::kCatalog: return change_catalog();
        case Kind::kQuery: return open_cursor();
        case Kind::kFreeLocator: {
            // The one parameter is the locator's number. A number freed before, or ended with its
            // transaction, is refused.
            const auto locator = ByteReader(values_.front().front().bytes.value_or("")).read<int32_t>();
            return connection_.locators.erase(locator) != 0 ? SQL_SUCCESS : refuse(kBadLocator, "no such locator");
        }
        default: return change();
    }
}

SQLRETURN Statement::open_cursor() {
    const int64_t own = translation_->max_rows;
    // Zero stands for no limit on either side. Limits of 10 and 3 give 3, while 10 and 0 give 10,
    // since the larger is then the only one set.
    const int64_t limit = own > 0 && max_rows_ > 0 ? std::min(own, max_rows_) : std::max(own, max_rows_);
    if (goes_on_behind_a_row(limit)) return SQL_SUCCESS;
    held_read_.start();
    // The cursor keeps the values it was opened with while the next execution reads its own; the two vectors trade
    // places, so that neither is made anew.
    cursor_.reset();
    cursor_parameters_.swap(values_.front());
    const Outcome failed =
        cursor_.emplace(connection_.database, translation_->query, first_read_, cursor_parameters_, limit).open();
    // A cursor that failed to open must not be taken later for one that can go on.
    if (failed) cursor_.reset();
    has_result_ = !failed;
    return report(failed);
}

bool Statement::goes_on_behind_a_row(int64_t limit) {
    // A read with a row limit is opened anew each time.
    if (!cursor_ || limit != 0) return false;
    if (!held_read_.goes_on_behind_a_row(*cursor_, translation_->markers_behind, values_.front())) return false;
    // The assignment is meant: the kept cursor counts as an open result again, and the caller
    // learns that nothing need be opened.
    return has_result_ = true;
}

SQLRETURN Statement::change_authorities() {
    note_change();
    // The text is taken apart only now because the receiver and the tables need the connection's
    // schema, which the translation does not know.
    const auto tokens = postgres::tokenize(translation_->query.sql);
    const auto statements = tokens ? authority_statements(*tokens, connection_.schema) : std::nullopt;
    if (!statements) return refuse(postgres::kSyntaxError, "the authorities or their receiver are not understood");
    std::vector<postgres::Request> requests;
    for (const std::string& statement : *statements) requests.push_back({statement, {}, false});
    // Statements that come to nothing here succeed without a trip to the server.
    if (requests.empty()) return report(std::nullopt);
    return report(connection_.database.run(Effect::kChanges, requests).failure);
}

SQLRETURN Statement::change_catalog() {
    const auto tokens = postgres::tokenize(translation_->query.sql);
    const auto statement = tokens ? catalog_statement(*tokens, connection_.schema) : std::nullopt;
    if (!statement) return refuse(postgres::kSyntaxError, "the table space or buffer pool is not understood");
    return report(connection_.database.run(Effect::kChanges, {statement->sql, statement->parameters, false}).failure);
}

std::vector<postgres::Request> Statement::request_of_each_row() const {
    const bool defines = translation_->kind == Kind::kDefinition;
    std::vector<postgres::Request> requests;
    for (const Parameters& row : values_) requests.push_back({translation_->query.sql, row, !defines});
    // These build on what the definition makes, so they come after it in the same run.
    for (const std::string& statement : translation_->afterwards) requests.push_back({statement, {}, false});
    return requests;
}

bool Statement::inserts_rows_together() const {
    // The last condition also keeps requests_of_rows going: it makes most_rows at least 1, without
    // which its loop would not advance.
    return values_.size() > 1 && !translation_->insert_row.empty() && translation_->markers <= kMostParameters;
}

/// The rows of an array insert in statements of as many rows as their parameters allow, which with `past_duplicates`
/// leave out each row whose key is there already; each other change a statement for each row.
std::vector<postgres::Request> Statement::requests_of_rows(bool past_duplicates) {
    if (!inserts_rows_together()) return request_of_each_row();
    const size_t markers = translation_->markers;
    rows_values_.clear();
    // The rows are laid end to end, in the order in which the joined statement counts its markers.
    // All are copied before the loop, because its requests point into this vector and growth would
    // move it.
    for (const Parameters& row : values_) rows_values_.insert(rows_values_.end(), row.begin(), row.end());
    // With 20 markers, 65535 / 20 allows 3276 rows, so 5000 rows go as statements of 3276 and
    // 1724.
    const size_t most_rows = kMostParameters / markers;
    std::vector<postgres::Request> requests;
    for (size_t first = 0; first < values_.size(); first += most_rows) {
        const size_t rows = std::min(most_rows, values_.size() - first);
        // The text depends on the row count and the flag alone, so repeated arrays of one size
        // build it once.
        auto text = rows_inserts_.find({rows, past_duplicates});
        if (text == rows_inserts_.end()) {
            // May be dereferenced because inserts_rows_together has made sure of an insert_row.
            std::string sql = *rows_insert(*translation_, rows);
            if (past_duplicates) sql += " ON CONFLICT DO NOTHING";
            text = rows_inserts_.emplace(std::pair(rows, past_duplicates), std::move(sql)).first;
        }
        requests.push_back({text->second, std::span(rows_values_).subspan(first * markers, rows * markers)});
    }
    return requests;
}

SQLRETURN Statement::change() {
    note_change();
    const bool defines = translation_->kind == Kind::kDefinition;
    // Told before the run: it counts the rows handed in, not those that succeed.
    if (rows_processed_) *rows_processed_ = static_cast<SQLUINTEGER>(values_.size());

    postgres::Reply reply = connection_.database.run(Effect::kChanges, requests_of_rows(false));
    if (!reply.failure) {
        changed_rows_ = reply.changed_rows;
        const bool tells_no_row = translation_->kind == Kind::kChange || translation_->kind == Kind::kAppend;
        // An UPDATE or DELETE that meets no row is told as SQL_NO_DATA, but an INSERT or a
        // definition that changes none has succeeded.
        return changed_rows_ == 0 && tells_no_row ? SQL_NO_DATA : SQL_SUCCESS;
    }
    report(reply.failure);
    if (diagnostics.back().sqlcode != kDuplicateKey) return SQL_ERROR;
    if (defines) diagnostics.back().sqlcode = kDuplicatesPreventIndex;
    // With a single row there are no others to bring in.
    if (values_.size() == 1) return SQL_ERROR;

    // A duplicate among several rows does not keep the others out. They go in together past the rows whose keys are
    // there, and the first duplicate's report stands for all that were left out.
    if (inserts_rows_together()) {
        reply = connection_.database.run(Effect::kChanges, requests_of_rows(true));
        if (!reply.failure) {
            changed_rows_ = reply.changed_rows;
            // Of 5 rows with 2 duplicates 3 go in, and the call returns SQL_ERROR with the first
            // attempt's record and a row count of 3. If all 5 go in after all, that record no
            // longer holds and is cleared.
            if (changed_rows_ < std::ssize(values_)) return SQL_ERROR;
            diagnostics.clear();
            return SQL_SUCCESS;
        }
    }
    // Row by row, so that a row that fails otherwise stops only the rows behind it.
    diagnostics.clear();
    changed_rows_ = 0;
    for (const postgres::Request& request : request_of_each_row()) {
        reply = connection_.database.run(Effect::kChanges, request);
        changed_rows_ += reply.changed_rows;
        // A duplicate leaves its record and the loop goes on; any other failure ends it. Of three
        // rows whose second is a duplicate, two are counted, and the result is still SQL_ERROR.
        if (report(reply.failure) == SQL_ERROR && diagnostics.back().sqlcode != kDuplicateKey) break;
    }
    return diagnostics.empty() ? SQL_SUCCESS : SQL_ERROR;
}

SQLRETURN Statement::append() {
    HeldAppends& held = connection_.held_appends;
    const Parameters& values = values_.front();
    // When the piece is held, nothing goes to the server yet, and the caller is told of one
    // changed row as if it had.
    if (held.hold(translation_->query.sql, values)) {
        note_change();
        changed_rows_ = 1;
        return SQL_SUCCESS;
    }
    // A piece that cannot join those held must come after them, or the BLOB's bytes would be out
    // of order.
    if (const Outcome failed = held.send(connection_.database)) return report(failed);
    const SQLRETURN result = change();
    // Holding starts only once the server has confirmed that the row exists, since later pieces
    // are reported as one changed row without asking it.
    if (result == SQL_SUCCESS && changed_rows_ == 1) held.start(translation_->query.sql, values);
    return result;
}

/// The writers follow the columns' types, which a new result may change, as a new binding does.
void Statement::choose_writers() {
    writers_.clear();
    writers_.reserve(columns_.size());
    for (int column = 0; column < std::ssize(columns_); ++column) {
        const Buffer& buffer = columns_[column];
        // Type 0 marks a gap: binding column 3 alone leaves 1 and 2 without a buffer.
        if (buffer.type != 0) {
            writers_.push_back(
                {column, buffer.type == SQL_C_BLOB_LOCATOR, ColumnWriter(cursor_->type(column), buffer, kTextForm)});
        }
    }
    // The writers are in column order, so those within the result are the first so many, and
    // write_row can take them as a prefix.
    writers_in_result_ =
        std::ranges::count_if(writers_, [&](const BoundColumn& bound) { return bound.column < result_width(); });
    // The short way in write_row makes no locators, fetches nothing from the server and does not
    // look for missing columns, so each of these must be ruled out beforehand.
    writes_integers_only_ = writers_in_result_ == writers_.size() && !translation_->values_at_server &&
                            std::ranges::all_of(writers_, [](const BoundColumn& bound) {
                                return !bound.is_locator && bound.writer.writes_integers();
                            });
    writes_whole_numbers_only_ = writers_in_result_ == writers_.size() && !translation_->values_at_server &&
                                 std::ranges::all_of(writers_, [](const BoundColumn& bound) {
                                     return !bound.is_locator && bound.writer.writes_whole_numbers();
                                 });
    // Holds buffer addresses like the writers do, so it is rebuilt with them and stays empty when
    // the condition fails.
    whole_numbers_.clear();
    if (writes_whole_numbers_only_) {
        for (const BoundColumn& bound : writers_) {
            const Buffer& buffer = columns_[bound.column];
            whole_numbers_.push_back({bound.column, buffer.data, buffer.indicator});
        }
    }
    // Marks the choice as made and keeps the types of all columns, bound or not, for
    // writers_follow_result_types to compare.
    std::vector<postgres::Type>& types = writers_chosen_for_.emplace();
    types.reserve(static_cast<size_t>(cursor_->width()));
    for (int column = 0; column < cursor_->width(); ++column) types.push_back(cursor_->type(column));
}

// Lets a repeated execution keep its writers when the new result has the same columns.
bool Statement::writers_follow_result_types() const {
    if (!writers_chosen_for_ || std::ssize(*writers_chosen_for_) != cursor_->width()) return false;
    for (int column = 0; column < cursor_->width(); ++column) {
        if ((*writers_chosen_for_)[column] != cursor_->type(column)) return false;
    }
    return true;
}

Outcome Statement::write_row(size_t row) {
    // Types are compared once for each page of the cursor and not for each row, which would cost
    // more than many a row's writing.
    if (!writers_chosen_for_ || writers_checked_for_ != cursor_->page_number()) {
        if (!writers_follow_result_types()) choose_writers();
        writers_checked_for_ = cursor_->page_number();
    }
    if (writes_integers_only_) {
        for (const BoundColumn& bound : writers_) {
            const std::optional<std::string_view> value = cursor_->value(bound.column);
            // A four-byte value takes the direct way; a null or an integer of another width goes
            // through the general writer.
            if (value && value->size() == sizeof(int32_t)) [[likely]] {
                bound.writer.write_integer(value->data(), row);
            } else if (const Fault fault = bound.writer.write(value, row, room_)) {
                return fault.failure();
            }
        }
        return std::nullopt;
    }
    // The bound columns that the result lacks come last.
    for (const auto& [column, is_locator, writer] : std::span(writers_).first(writers_in_result_)) {
        const std::optional<std::string_view> value = cursor_->value(column);
        // A plain value of the result, nearly every value, goes straight to its buffer.
        if (!is_locator && (value || !translation_->values_at_server)) {
            if (const Fault fault = writer.write(value, row, room_)) return fault.failure();
            continue;
        }
        // `made` may come to point into `held`, which must therefore live until the write below is
        // done.
        std::optional<std::string_view> made = value;
        std::string held;
        if (Outcome failed = value_for(is_locator, made, held)) return failed;
        if (const Fault fault = writer.write(made, row, room_)) return fault.failure();
    }
    // Told after the columns that do exist have been written, so their buffers are filled even
    // though the row fails.
    if (writers_in_result_ < writers_.size()) {
        return postgres::Failure{kWrongParameters, "a buffer is bound to a column that the result lacks"};
    }
    return std::nullopt;
}

Outcome Statement::value_for(bool is_locator, std::optional<std::string_view>& value, std::string& held) {
    std::optional<ValueAtServer> at_server;
    // A null here has two meanings, and the mark in kStayedColumn tells a value left at the server
    // from a true null.
    if (translation_->values_at_server && !value && cursor_->value(kStayedColumn) == "\1") {
        at_server = {translation_->values_at_server, std::string(cursor_->value(kRowColumn).value_or("")),
                     std::string(cursor_->value(kVersionColumn).value_or(""))};
        if (!is_locator) {
            postgres::Reply reply;
            if (Outcome failed = at_server->read_whole(connection_.database, reply)) return failed;
            // Copied out of the reply, which ends with this block while `value` is still needed by
            // the caller.
            held = reply.rows.value(0, 0).value_or("");
            value = held;
        }
    }
    // A plain value is finished here. A true null gets no locator and stays null.
    if (!is_locator || (!value && !at_server)) return std::nullopt;
    // Numbers run through the whole connection, so the locators of two statements do not collide.
    const int32_t number = ++connection_.last_locator;
    Locator& locator = connection_.locators[number];
    if (at_server) {
        locator.at_server = std::move(at_server);
    } else {
        locator.value = *value;
    }
    // The buffer receives the number in place of the value, as four bytes with the highest first:
    // 258 becomes 0, 1, 2 after a leading 0.
    held.resize(sizeof number);
    store_big_endian(held.data(), number);
    value = held;
    return std::nullopt;
}

// `column` is the place among the writers, not the number in the result. It bypasses value_for, so
// it suits plain values only.
Fault Statement::write_value(size_t column, size_t row) {
    return writers_[column].writer.write(cursor_->value(writers_[column].column), row, room_);
}

SQLRETURN Statement::fetch_rows() {
    // Both are asked because a closed result may have left its cursor in place.
    if (!cursor_ || !has_result_) return refuse(postgres::kCursorClosed, "the statement has no result");
    // The next rows may be read from the server, which must then hold what was appended.
    if (connection_.held_appends.holds()) {
        if (const Outcome failed = connection_.held_appends.send(connection_.database)) return report(failed);
    }
    size_t rows = 0;
    for (; rows < rows_per_fetch_; ++rows) {
        // The cursor is told how many rows this call still wants.
        if (const Outcome failed = cursor_->next(static_cast<int64_t>(rows_per_fetch_ - rows))) return report(failed);
        if (cursor_->at_end()) break;
        // A failure ends the call with the earlier rows already in their buffers but rows_fetched_
        // not updated.
        if (const Outcome failed = write_row(rows)) return report(failed);
    }
    // Ten rows fetched four at a time tell 4, 4 and 2, each with SQL_SUCCESS; the next call tells
    // 0 with SQL_NO_DATA.
    if (rows_fetched_) *rows_fetched_ = static_cast<SQLUINTEGER>(rows);
    return rows == 0 ? SQL_NO_DATA : SQL_SUCCESS;
}

}  // namespace tarv::db2cli
