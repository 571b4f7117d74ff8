#include "standins/postgres/cursor.h"

#include <algorithm>
#include <cinttypes>
#include <set>
#include <utility>

#include "util/bytes.h"

namespace tarv::postgres {
namespace {

constexpr int64_t kFirstPage = 16, kFirstTry = 128, kGrowth = 8, kLargestBatch = 65536;
/// The first read's limit where it reads all the rows.
constexpr int64_t kNoLimit = -1;
/// The most rows that a read of all rows takes in one reply; one that has more gets a server cursor. A read in pieces
/// keeps as many at hand when a commit or another statement takes the rest of its rows; those behind them go to a file.
constexpr int64_t kLargestWholeRead = 131072;
/// A fetch made while the caller works is no larger, so that the server works all the while and the next waits less.
constexpr int64_t kLargestAhead = 2048;
/// Rows taken before a commit come in fetches of as many, so that a failure at the server takes as few rows before it
/// as the fetches of a read without a commit; beyond a reply's worth they go to a file, one piece at a time in memory.
constexpr int64_t kKeptPiece = kLargestAhead;
/// A read of all rows with parameters is planned for its values, unless the last read of its text found no more:
/// planning costs little beside reading many rows, and a plan kept for any values guesses how many rows each condition
/// lets through, and may read a whole table through an index. A read of a key, which finds one row, keeps its plan. A
/// join or a nested query costs more to plan than a read of one table, and so needs more rows to be worth it.
constexpr int64_t kRowsWorthAPlanOfTheirOwn = kFirstTry, kRowsWorthAJoinsPlanOfItsOwn = kFirstTry * kGrowth;
/// Sent before such a read. The settings hold for its transaction alone, which ends with the read's answer, or, inside
/// a transaction, go with the savepoint that a read goes back to; the plan reads tables whole where that is cheaper.
constexpr const char* kPlanForTheValues =
    "SELECT set_config('plan_cache_mode', 'force_custom_plan', true), set_config('enable_seqscan', 'on', true)";
/// A read of all rows whose rows the server makes one after another takes them in pieces of as many, as the caller
/// uses them: each row comes from the library by itself, which costs it a little more, but the server makes the later
/// rows while the caller uses the first, where a reply of all of them would come only with its last. The server makes
/// the rows of a sort, a grouping or a query of its own all before the first, and so such a read takes one reply, and
/// so does one whose text's last run found no more rows than a piece.
constexpr int64_t kPieceRows = 1024;
/// A read whose queries of its own are conditions takes its rows in one reply where the last run of its text found no
/// more than this: the server answers the conditions first and then has sent the rows about as soon as it would have
/// sent the first pieces, and a reply costs less a row than rows taken by themselves.
constexpr int64_t kRowsWorthPieces = kPieceRows * 8;
/// What a blocking cursor of DB2's client holds by default: a page of a paged read, which another connection's commits
/// do not reach, is no larger.
constexpr int64_t kBlockBytes = 32767;

/// A row's size in a block: its values, and an indicator of NULL for each column.
int64_t row_bytes(const PGresult* result, int row) {
    int64_t bytes = 0;
    for (int column = 0; column < PQnfields(result); ++column) bytes += PQgetlength(result, row, column) + 1;
    return bytes;
}

/// The size of the rows in a block, from a few spread over them: measuring each would cost more than serving it.
int64_t page_bytes_of(const Rows& rows) {
    constexpr int kSamples = 16;
    const int count = rows.size();
    if (count <= kSamples) {
        int64_t bytes = 0;
        for (int row = 0; row < count; ++row) bytes += row_bytes(rows.result(), row);
        return bytes;
    }
    int64_t sampled = 0;
    for (int sample = 0; sample < kSamples; ++sample) {
        sampled += row_bytes(rows.result(), static_cast<int>(int64_t{sample} * (count - 1) / (kSamples - 1)));
    }
    return sampled * count / kSamples;
}

bool runs_one_way(const std::vector<int>& order) {
    return !order.empty() &&
           std::ranges::all_of(order, [&](int position) { return (position > 0) == (order.front() > 0); });
}

/// An integer parameter as a literal of its own type, made from its value, so that no text of the caller's is ever
/// read as SQL; nothing for any other.
std::optional<std::string> integer_literal(const Parameter& parameter) {
    if (!parameter.bytes || parameter.as_text) return std::nullopt;
    const std::string& bytes = *parameter.bytes;
    if (parameter.type == Type::kInteger && bytes.size() == sizeof(int32_t)) {
        return formatted("('%d'::int4)", load_big_endian<int32_t>(bytes.data()));
    }
    if (parameter.type == Type::kBigInteger && bytes.size() == sizeof(int64_t)) {
        return formatted("('%" PRId64 "'::int8)", load_big_endian<int64_t>(bytes.data()));
    }
    if (parameter.type == Type::kSmallInteger && bytes.size() == sizeof(int16_t)) {
        return formatted("('%d'::int2)", load_big_endian<int16_t>(bytes.data()));
    }
    return std::nullopt;
}

bool same_values(const std::vector<Parameter>& these, const std::vector<Parameter>& those) {
    return std::ranges::equal(these, those, [](const Parameter& one, const Parameter& other) {
        return one.type == other.type && one.bytes == other.bytes && one.as_text == other.as_text;
    });
}

/// Ties come along, so that the next page can begin behind this one's last key.
std::string page_limit(int64_t rows) {
    return formatted(" FETCH FIRST %" PRId64 " ROWS WITH TIES", rows);
}

}  // namespace

Cursor::Cursor(Connection& connection, const Query& query, FirstRead& first_read,
               const std::vector<Parameter>& parameters, int64_t max_rows)
    : connection_(connection),
      query_(query),
      first_read_(first_read),
      parameters_(parameters),
      rows_allowed_(max_rows > 0 ? max_rows : INT64_MAX),
      batch_(kFirstPage) {}

std::string Cursor::ordering() const {
    std::string clause;
    for (const int position : query_.order) {
        clause.append(clause.empty() ? " ORDER BY " : ",").append(std::to_string(std::abs(position)));
        if (position < 0) clause += " DESC";
    }
    return clause;
}

Outcome Cursor::open() {
    return locks() ? std::nullopt : read_first_rows();
}

Outcome Cursor::read_first_rows() {
    const bool one_batch = rows_allowed_ <= kFirstTry;
    const bool paged = !one_batch && query_.may_be_paged && query_.resumable && runs_one_way(query_.order);
    if (!paged) batch_ = std::min(kFirstTry, rows_allowed_);
    // All the rows of a grouping come at once, as its first row costs the server as much as all of them, and so do
    // those of a read of all rows, up to a bound, through a statement that keeps its plan, or in pieces of it where the
    // server makes them one after another; a join, a subquery or a sort whose first rows are wanted soon runs once at
    // a server cursor; an unordered read of one table is tried with a small limit first.
    const bool limit_spares_work =
        !query_.all_rows && query_.may_be_paged && query_.order.empty() && !query_.nests && !query_.made_whole;
    const bool whole = !paged && !one_batch && (query_.made_whole || query_.all_rows);
    if (!paged && !one_batch && !whole && !limit_spares_work) return declare(batch_ *= kGrowth);
    // Pieces hold only so many rows at once, so that a read in pieces needs no bound but the caller's.
    const bool in_pieces = whole && takes_pieces();
    if (whole && !query_.made_whole && !in_pieces && expects_many_rows()) return declare(batch_);
    const int64_t whole_limit =
        query_.made_whole || in_pieces ? rows_allowed_ : std::min(rows_allowed_, kLargestWholeRead + 1);
    const int64_t limit = !whole ? batch_ : whole_limit == INT64_MAX ? kNoLimit : whole_limit;
    if (first_read_.paged != paged || first_read_.rows != limit)
        first_read_ = {paged, limit, first_read_text(query_.sql, paged, limit)};
    if (!paged && whole && writes_values_in(limit)) return read_with_values_written_in(in_pieces, whole_limit);

    source_ = paged ? Source::kPages : Source::kExhausted;
    paged_ = paged;
    const Request read{first_read_.sql, parameters_, true, &first_read_.prepared, false, false, in_pieces};
    const int64_t asked = whole ? whole_limit : batch_;
    if (in_pieces) {
        const bool own_plan = plans_for_values();
        const bool make_plan =
            !own_plan && (!connection_.is_prepared(read) || !query_.kept_plan_made->load(std::memory_order_relaxed));
        std::vector<Request> requests;
        if (own_plan) requests.push_back({kPlanForTheValues, {}, true});
        if (make_plan) requests.push_back({"SET enable_seqscan = on", {}, false});
        requests.push_back(read);
        if (make_plan) requests.push_back({"SET enable_seqscan = off", {}, false});
        Reply reply = connection_.run_in_pieces(*this, requests, kPieceRows);
        const bool more = reply.unanswered > 0;
        if (Outcome failed = accept(std::move(reply), more ? kPieceRows : asked)) return failed;
        if (make_plan) query_.kept_plan_made->store(true, std::memory_order_relaxed);
        if (more) source_ = Source::kPieces;
    } else if (whole && plans_for_values()) {
        const Request requests[] = {{kPlanForTheValues, {}, true}, read};
        if (Outcome failed = accept(connection_.run(Effect::kReads, requests), asked)) return failed;
    } else if (whole && (!connection_.is_prepared(read) || !query_.kept_plan_made->load(std::memory_order_relaxed))) {
        // The plan that the statement keeps reads the tables whole, where hashing is cheaper than the session's
        // indexes.
        const Request requests[] = {
            {"SET enable_seqscan = on", {}, false}, read, {"SET enable_seqscan = off", {}, false}};
        if (Outcome failed = accept(connection_.run(Effect::kReads, requests), asked)) return failed;
        query_.kept_plan_made->store(true, std::memory_order_relaxed);
    } else if (Outcome failed = accept(connection_.run(Effect::kReads, read), asked)) {
        return failed;
    }
    if (first_read_.prepared.results == 0) first_read_.prepared.results = page_number_;
    page_number_ = first_read_.prepared.results;
    if (in_pieces || !whole || whole_limit <= kLargestWholeRead || rows_.size() < whole_limit) {
        return whole || paged || one_batch || rows_.size() < batch_ ? std::nullopt : declare(batch_ *= kGrowth);
    }
    rows_read_ = 0;  // the cursor reads them all again
    return declare(kLargestAhead);
}

bool RepeatedValues::are_repeated(const std::vector<Parameter>& values) {
    if (vary_.load(std::memory_order_relaxed)) return false;
    const std::lock_guard lock(mutex_);
    if (vary_.load(std::memory_order_relaxed)) return false;
    if (values_.empty()) {
        // A first run with a NULL or a value of another type is one of parameters, as every run after it is.
        if (std::ranges::all_of(values, [](const Parameter& value) { return integer_literal(value).has_value(); })) {
            values_ = values;
        } else {
            vary_.store(true, std::memory_order_relaxed);
        }
        return false;
    }
    if (same_values(values, values_)) return true;
    vary_.store(true, std::memory_order_relaxed);
    values_.clear();
    return false;
}

std::string Cursor::first_read_text(const std::string& sql, bool paged, int64_t limit) const {
    if (paged) return sql + ordering() + page_limit(limit);
    if (limit == kNoLimit) return sql + ordering();
    if (limit != kLargestWholeRead + 1 || query_.order.empty())
        return sql + ordering() + " LIMIT " + std::to_string(limit);
    // The server hands a plain limit down to the sort beneath it, and a sort with a bound compares its texts whole,
    // without the short prefixes that make most comparisons cheap: about a fifth of a small read's time at the server.
    // This bound is only there to tell a reply's worth from more, far beyond the rows that such a read mostly finds,
    // so the rows are cut to it above a limit with ties, which the server does not hand down. The sort stays a query
    // of its own: a limit with ties beside a minimum or a maximum is given to the index read that the server makes of
    // it, which then finds more than one row.
    const std::string order = ordering(), bound = std::to_string(limit);
    return "SELECT * FROM (SELECT * FROM (" + sql + order + ") AS sorted" + order + " FETCH FIRST " + bound +
           " ROWS WITH TIES) AS whole_read" + order + " LIMIT " + bound;
}

bool Cursor::writes_values_in(int64_t limit) {
    if (parameters_.empty() || !query_.marked || !query_.repeated->are_repeated(parameters_)) return false;
    if (!first_read_.values_sql.empty()) return true;
    const MarkedText& marked = *query_.marked;
    std::string sql = marked.pieces.front();
    for (size_t at = 0; at < marked.markers.size(); ++at) {
        const size_t number = marked.markers[at];
        if (number > parameters_.size()) return false;
        sql.append(*integer_literal(parameters_[number - 1])).append(marked.pieces[at + 1]);
    }
    first_read_.values_sql = first_read_text(sql, false, limit);
    return true;
}

Outcome Cursor::read_with_values_written_in(bool in_pieces, int64_t whole_limit) {
    const Request read{first_read_.values_sql, {}, true, &first_read_.values_prepared, false, false, in_pieces};
    // The plan that the statement keeps is made for the values, and reads the tables whole where that is cheaper, as
    // the one of a text that holds its constants does.
    const bool make_plan = !connection_.is_prepared(read);
    std::vector<Request> requests;
    if (make_plan) requests.push_back({"SET enable_seqscan = on", {}, false});
    requests.push_back(read);
    if (make_plan) requests.push_back({"SET enable_seqscan = off", {}, false});
    source_ = Source::kExhausted;
    if (in_pieces) {
        Reply reply = connection_.run_in_pieces(*this, requests, kPieceRows);
        const bool more = reply.unanswered > 0;
        if (Outcome failed = accept(std::move(reply), more ? kPieceRows : whole_limit)) return failed;
        if (more) source_ = Source::kPieces;
    } else if (Outcome failed = accept(connection_.run(Effect::kReads, requests), whole_limit)) {
        return failed;
    }
    if (first_read_.values_prepared.results == 0) first_read_.values_prepared.results = page_number_;
    page_number_ = first_read_.values_prepared.results;
    if (in_pieces || whole_limit <= kLargestWholeRead || rows_.size() < whole_limit) return std::nullopt;
    rows_read_ = 0;  // the cursor reads them all again
    return declare(kLargestAhead);
}

bool Cursor::plans_for_values() const {
    if (parameters_.empty() || !query_.rows_found) return false;
    const int64_t found = query_.rows_found->load(std::memory_order_relaxed);
    const bool one_table = query_.may_be_paged && !query_.nests;
    return found < 0 || found > (one_table ? kRowsWorthAPlanOfTheirOwn : kRowsWorthAJoinsPlanOfItsOwn);
}

bool Cursor::takes_pieces() const {
    if (query_.made_whole || !query_.order.empty() || (query_.nests && !query_.nests_only_in_conditions)) return false;
    // Where the first piece would hold them all, it comes no sooner than a reply of them would.
    const int64_t found = query_.rows_found ? query_.rows_found->load(std::memory_order_relaxed) : -1;
    return found < 0 || found > (query_.nests ? kRowsWorthPieces : kPieceRows);
}

bool Cursor::expects_many_rows() const {
    // A read is sent once, so that the server runs its statement, and its sort, once: only one whose last run found
    // more rows than a reply holds, which would run again at a cursor after them, goes to the cursor at once.
    if (rows_allowed_ <= kLargestWholeRead) return false;
    const int64_t found = query_.rows_found ? query_.rows_found->load(std::memory_order_relaxed) : -1;
    return found > kLargestWholeRead;
}

Outcome Cursor::take_piece() {
    Reply piece = connection_.next_piece();
    const bool last = piece.unanswered == 0;
    const int64_t rows = piece.rows.size();
    // The last piece is taken for one that found fewer rows than it asked for.
    const Outcome failed = accept(std::move(piece), last ? rows + 1 : rows);
    if (last && !failed) source_ = Source::kExhausted;
    return failed;
}

void Cursor::keep_pieces() {
    kept_.emplace(kLargestWholeRead + 1);
    while (connection_.ahead_ == this) {
        Reply piece = connection_.next_piece();
        if (piece.failure) {
            kept_->end_with(*std::move(piece.failure));
        } else if (piece.rows.size() > 0 && !kept_->keep(std::move(piece.rows))) {
            // The rows behind one that could not be kept are not wanted: the read ends with that failure.
            connection_.drop_pieces();
        }
    }
}

Outcome Cursor::read_next_page() {
    if (!first_read_.keys_may_be_null) {
        if (Outcome failed = learn_whether_keys_may_be_null()) return failed;
    }
    // A read that goes on past its first page mostly goes on to its end.
    reads_ahead_ = true;
    batch_ = std::min(batch_ * kGrowth, rows_per_page());
    std::vector<Parameter> parameters;
    return accept(connection_.run(Effect::kReads, page_requests(parameters)), batch_);
}

void Cursor::send_page_ahead() {
    batch_ = std::min(batch_ * kGrowth, rows_per_page());
    std::vector<Parameter> parameters;
    ahead_after_change_ = Connection::changes_so_far();
    connection_.send_ahead(*this, page_requests(parameters));
}

std::vector<Request> Cursor::page_requests(std::vector<Parameter>& parameters) {
    const bool ascending = query_.order.front() > 0;
    parameters = parameters_;
    std::vector<std::string> columns, keys, markers;
    for (const int position : query_.order) {
        const size_t column = std::abs(position);
        while (columns.size() < column) columns.push_back(formatted("c%zu", columns.size() + 1));
        const Field last = rows_.at(rows_.size() - 1, static_cast<int>(column) - 1);
        keys.push_back(columns[column - 1]);
        if (last.bytes || !*first_read_.keys_may_be_null) {
            parameters.push_back({last.type, std::optional<std::string>(last.bytes)});
            markers.push_back(formatted("$%zu", parameters.size()));
        } else {
            markers.emplace_back();
        }
    }
    std::string behind;
    if (*first_read_.keys_may_be_null) {
        // A comparison with a NULL is NULL. The rows behind the last key are those that are the same as it on a few
        // keys and lie behind it on the next, where NULL lies behind every value ascending and before every value
        // descending.
        std::vector<std::string> alternatives;
        std::string same;
        for (size_t key = 0; key < keys.size(); ++key) {
            const std::string& column = keys[key];
            const std::string& marker = markers[key];
            std::string later;
            if (!marker.empty()) {
                later = ascending ? formatted("(%s > %s OR %s IS NULL)", column.c_str(), marker.c_str(), column.c_str())
                                  : column + " < " + marker;
            } else if (!ascending) {
                later = column + " IS NOT NULL";
            }
            if (!later.empty()) alternatives.push_back("(" + same + later + ")");
            same += marker.empty() ? column + " IS NULL AND " : column + " = " + marker + " AND ";
        }
        behind = alternatives.empty() ? "false" : join(alternatives, " OR ");
    } else {
        // Which the server reads through an index, from the key on.
        behind = formatted("(%s) %c (%s)", join(keys, ",").c_str(), ascending ? '>' : '<', join(markers, ",").c_str());
    }
    std::string limit(sizeof(int64_t), '\0');
    store_big_endian(limit.data(), batch_);
    parameters.push_back({Type::kBigInteger, std::move(limit)});
    std::string sql = formatted("SELECT * FROM (%s) page (%s) WHERE %s", query_.sql.c_str(), join(columns, ",").c_str(),
                                behind.c_str()) +
                      ordering() + formatted(" FETCH FIRST $%zu ROWS WITH TIES", parameters.size());
    if (sql != first_read_.page_sql) {
        first_read_.page_sql = std::move(sql);
        first_read_.page_prepared = {};
    }
    const Request page{first_read_.page_sql, parameters, true, &first_read_.page_prepared};
    // A plan made once guesses the rows past the key as a share of the table. Were the page's size written into the
    // text, a page that came near that share, as in a table of some thousands of rows, would make sorting them all
    // look cheaper than reading an index in order up to the page's end, and each page would read the rest of the
    // table. The planner takes a size given as a parameter for a small share of the rows, so that a plan made again
    // under the session's settings, as after the table's statistics change, still reads the index in order; the plan
    // made with the statement's preparation is made without sorting, as the settings that go with it say.
    if (connection_.is_prepared(page)) return {page};
    return {{"SET enable_sort = off", {}, false}, page, {"SET enable_sort = on", {}, false}};
}

Outcome Cursor::learn_whether_keys_may_be_null() {
    std::set<std::pair<Oid, int>> columns;
    for (const int position : query_.order) {
        const int column = std::abs(position) - 1;
        const Oid table = PQftable(rows_.result(), column);
        if (table == InvalidOid) {
            first_read_.keys_may_be_null = true;
            return std::nullopt;
        }
        columns.emplace(table, PQftablecol(rows_.result(), column));
    }
    std::vector<std::string> names;
    for (const auto& [table, column] : columns) names.push_back(formatted("(%u,%d)", table, column));
    const std::string sql =
        formatted("SELECT count(*) FILTER (WHERE attnotnull) = %zu FROM pg_attribute WHERE (attrelid, attnum) IN (%s)",
                  columns.size(), join(names, ",").c_str());
    const Reply reply = connection_.run(Effect::kReads, {sql, {}, false});
    if (reply.failure) return reply.failure;
    const Field not_null = reply.rows.at(0, 0);
    first_read_.keys_may_be_null = !(not_null.bytes && not_null.bytes->size() == 1 && not_null.bytes->front() == 1);
    return std::nullopt;
}

Outcome Cursor::lock_first_rows(int64_t count) {
    if (!query_.order.empty()) return declare(count);
    constexpr int64_t kMoreThanOne = 2;
    const std::string sql = query_.sql + " LIMIT " + std::to_string(kMoreThanOne) + query_.locking;
    if (Outcome failed = accept(connection_.run(Effect::kChanges, {sql, parameters_}), kMoreThanOne)) return failed;
    return source_ == Source::kExhausted ? std::nullopt : declare(count);
}

Outcome Cursor::declare(int64_t count) {
    count = std::min(count, rows_allowed_);  // a bounded read makes no row past its bound
    number_ = ++connection_.cursors_declared_;
    const std::string declaration = "DECLARE " + name() + " NO SCROLL CURSOR" + (locks() ? "" : " WITH HOLD") +
                                    " FOR " + query_.sql + ordering() + query_.locking;
    const std::string first_fetch = "FETCH " + std::to_string(count) + " FROM " + name();
    // A cursor that does not lock is read to its end nearly always: it is planned for all of its rows, reading its
    // tables whole unless a condition names a few rows, which the planner sees as well; only the indexes that the
    // session prefers, and a plan for the first rows, would make it sort where hashing is cheaper.
    const bool scans = !locks();
    std::vector<Request> requests;
    if (scans) {
        requests.push_back(
            {"SELECT set_config('enable_seqscan', 'on', false), set_config('cursor_tuple_fraction', '1', false)",
             {},
             false});
    }
    requests.push_back({declaration, parameters_, false});
    if (scans) {
        requests.push_back(
            {"SELECT set_config('enable_seqscan', 'off', false), set_config('cursor_tuple_fraction', '0.1', false)",
             {},
             false});
    }
    requests.push_back({first_fetch, {}, false});

    Reply reply = connection_.run(locks() ? Effect::kChanges : Effect::kOpens, requests);
    if (!reply.failure) {
        source_ = Source::kServerCursor;
        connection_.cursors_.insert(this);
    }
    return accept(std::move(reply), count);
}

Outcome Cursor::fetch(int64_t count) {
    const std::string sql = "FETCH " + std::to_string(count) + " FROM " + name();
    return accept(connection_.run(locks() ? Effect::kChanges : Effect::kReads, {sql, {}, false}), count);
}

int64_t Cursor::page_bytes() const {
    if (!reads_ahead_ || source_ != Source::kPages || rows_.size() == 0) return page_bytes_;
    // The page ahead may not have come yet: its rows are taken for the size of those at hand.
    return page_bytes_ + page_bytes_ * batch_ / rows_.size();
}

int64_t Cursor::rows_per_page() const {
    return std::max(rows_per_block() / 2, int64_t{1});
}

int64_t Cursor::rows_per_block() const {
    const int64_t rows = rows_.size();
    if (rows == 0) return kFirstPage;
    const int64_t page = query_.page_bytes > 0 ? query_.page_bytes : kBlockBytes;
    return std::clamp(page * rows / std::max(page_bytes_, int64_t{1}), int64_t{1}, kLargestBatch);
}

Outcome Cursor::accept(Reply reply, int64_t asked) {
    rows_ = std::move(reply.rows);
    page_number_ = ++connection_.pages_accepted_;
    row_ = -1;
    page_bytes_ = paged_ ? page_bytes_of(rows_) : 0;
    if (query_.rows_found && query_.all_rows && !reply.failure) {
        // What a read that stops early took is no more than what it would have found.
        rows_read_ += rows_.size();
        if (rows_.size() < asked || rows_read_ > query_.rows_found->load(std::memory_order_relaxed)) {
            query_.rows_found->store(rows_read_, std::memory_order_relaxed);
        }
    }
    if (reply.failure || rows_.size() < asked) close();
    if (!reply.failure) {
        // Rows taken before a commit come before any that the server would send now.
        // A bounded read asks for no row past its bound, which might fail where the caller never reads.
        const int64_t ahead = std::min({batch_ * kGrowth, kLargestAhead, rows_wanted_from_server()});
        if (source_ == Source::kServerCursor && !locks() && ahead > 0 && !remaining_) {
            batch_ = ahead;
            const std::string sql = "FETCH " + std::to_string(batch_) + " FROM " + name();
            const Request fetch{sql, {}, false};
            connection_.send_ahead(*this, {&fetch, 1});
        } else if (source_ == Source::kPages && reads_ahead_ && rows_wanted_from_server() > 0) {
            send_page_ahead();
        }
        return std::nullopt;
    }
    rows_ = {};
    source_ = Source::kLost;
    return reply.failure;
}

Outcome Cursor::next_from_server(int64_t wanted) {
    while (rows_allowed_ > 0 && source_ != Source::kExhausted && row_ + 1 >= rows_.size()) {
        const int64_t count = locks() ? std::min(wanted, rows_allowed_)
                                      : std::min({batch_ * kGrowth, kLargestBatch, rows_wanted_from_server()});
        Outcome failed;
        if (connection_.ahead_ == this && source_ != Source::kPieces) connection_.settle();
        // A page read ahead must see what the process changed since, as one read now would.
        if (ahead_ && source_ == Source::kPages && ahead_after_change_ != Connection::changes_so_far()) ahead_.reset();
        if (ahead_) {
            failed = accept(*std::exchange(ahead_, std::nullopt), batch_);
        } else if (remaining_) {
            failed = accept(*std::exchange(remaining_, std::nullopt), remaining_asked_);
        } else if (kept_) {
            failed = take_kept_piece();
        } else if (source_ == Source::kPieces) {
            failed = take_piece();
        } else if (source_ == Source::kLost) {
            failed = Failure{kCursorClosed, "the cursor is not open"};
        } else if (source_ == Source::kPages) {
            failed = read_next_page();
        } else {
            failed = source_ == Source::kNotStarted ? lock_first_rows(count) : fetch(batch_ = count);
        }
        if (failed) return failed;
    }
    at_end_ = rows_allowed_ == 0 || row_ + 1 >= rows_.size();
    if (!at_end_) {
        ++row_;
        --rows_allowed_;
    }
    return std::nullopt;
}

Outcome Cursor::take_kept_piece() {
    std::optional<Reply> piece = kept_->next();
    const bool last = !piece || piece->failure || !kept_->has_more();
    if (last) kept_.reset();  // the file goes with its last piece
    if (!piece) {
        source_ = Source::kExhausted;
        return std::nullopt;
    }
    // A failure ends the read, as one at the server would.
    const int64_t asked = piece->rows.size();
    const Outcome failed = accept(*std::move(piece), asked);
    if (last && !failed) source_ = Source::kExhausted;
    return failed;
}

void Cursor::return_to(int row) {
    row_ = row;
    at_end_ = false;
}

int64_t Cursor::rows_wanted_from_server() const {
    if (rows_allowed_ > INT32_MAX) return rows_allowed_;
    const int64_t held = rows_.size() - row_ - 1 + (ahead_ ? ahead_->rows.size() : 0);
    return std::max<int64_t>(rows_allowed_ - held, 0);
}

std::string Cursor::fetch_text(int64_t count) const {
    // The server counts the rows of a FETCH in 32 bits.
    return count > INT32_MAX ? "FETCH ALL FROM " + name() : formatted("FETCH %" PRId64 " FROM ", count) + name();
}

void Cursor::take_remaining_rows() {
    if (const int64_t wanted = rows_wanted_from_server(); wanted > 0) {
        Reply reply = connection_.run(Effect::kReads, {fetch_text(wanted), {}, false});
        if (!reply.failure) {
            remaining_ = std::move(reply);
            remaining_asked_ = INT64_MAX;
        }
    }
    lose();
}

void Cursor::take_rows_before_commit() {
    if (ahead_ && ahead_->failure) {
        close();  // the read has failed already, and says so at its next step
        lose();
        return;
    }
    // A bounded read takes no more than it may still take: the commit would make the others at the server too. The
    // rows come in pieces, so that a failure among them takes no more rows before it than the fetches of a read
    // without a commit; as many as a reply of a read of all rows holds stay at hand, and the rest goes to a file, so
    // that a batch that commits every so many rows of a read of very many holds no more than that.
    if (const int64_t wanted = rows_wanted_from_server(); wanted > 0) take_rows_in_pieces(wanted);
    // Each fetch runs under the statement's savepoint, so that one that fails leaves the caller's work to the commit.
    close();
    lose();
}

void Cursor::take_rows_in_pieces(int64_t wanted) {
    kept_.emplace(kLargestWholeRead + 1);
    while (wanted > 0) {
        const int64_t count = std::min(kKeptPiece, wanted);
        Reply piece = connection_.run(Effect::kReads, {fetch_text(count), {}, false});
        if (piece.failure) {
            kept_->end_with(*std::move(piece.failure));
            return;
        }
        const int64_t taken = piece.rows.size();
        if (taken == 0) return;
        if (!kept_->keep(std::move(piece.rows)) || taken < count) return;
        wanted -= taken;
    }
}

void Cursor::close() {
    if (connection_.ahead_ == this && source_ == Source::kPieces) {
        connection_.drop_pieces();  // the rest of a read taken in pieces, which nobody wants now
    } else if (connection_.ahead_ == this) {
        connection_.settle();  // the page read ahead, whose answer is on its way
    }
    if (source_ == Source::kPieces) kept_.reset();
    if (std::exchange(source_, Source::kExhausted) == Source::kServerCursor) connection_.close_cursor(*this);
}

}  // namespace tarv::postgres
