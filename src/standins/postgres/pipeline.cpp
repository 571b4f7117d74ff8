/*
 * Runs one libpq connection in pipeline mode: requests are queued without waiting for their
 * answers, which are taken later in the order of sending. Each message that will be answered
 * leaves an entry in expected_, and receive() works through these from the front, so a missing or
 * extra entry would give a statement the answer of another. Prepared statements are cached by SQL
 * and parameter types, and generation_ changes whenever a cached name is dropped. The buffers for
 * types, key and values are overwritten by the next request, so calls on one pipeline must not
 * overlap.
 */
#include "standins/postgres/pipeline.h"

#include <atomic>
#include <vector>

namespace tarv::postgres {
namespace {

constexpr int kText = 0, kBinary = 1;
constexpr size_t kMostPrepared = 1000;
/// The library reads no more than its buffer of 16 KB at once, and the answer of a page read ahead mostly fits in two.
constexpr int kReadsOfArrivedInput = 2;

/// No two pipelines of the process share a generation, so that a name kept from one is never taken for another's.
uint64_t new_generation() {
    static std::atomic<uint64_t> generations;
    return ++generations;
}

}  // namespace

Outcome failure_of(const Rows& rows, const PGconn* link) {
    const ExecStatusType status = PQresultStatus(rows.result());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_PIPELINE_SYNC) return std::nullopt;
    const char* sqlstate = PQresultErrorField(rows.result(), PG_DIAG_SQLSTATE);
    const char* severity = PQresultErrorField(rows.result(), PG_DIAG_SEVERITY_NONLOCALIZED);
    // A null result, which take_answer gives once the connection is lost, has no SQLSTATE either,
    // so the message comes from the link.
    if (!sqlstate) return Failure{kConnectionLost, std::string(trim(PQerrorMessage(link)))};
    // FATAL and PANIC end the session, so they count as a lost connection whatever their SQLSTATE.
    // The nonlocalized field reads "ERROR" in every language of the server.
    const bool survivable = severity && std::string_view(severity) == "ERROR";
    return Failure{survivable ? sqlstate : kConnectionLost, PQresultErrorField(rows.result(), PG_DIAG_MESSAGE_PRIMARY)};
}

Pipeline::Pipeline(Link link) : link_(std::move(link)), generation_(new_generation()) {
    PQenterPipelineMode(link_.get());
}

const std::vector<Oid>& Pipeline::types_of(std::span<const Parameter> parameters) {
    types_.resize(parameters.size());
    for (size_t i = 0; const Parameter& parameter : parameters) types_[i++] = static_cast<Oid>(parameter.type);
    return types_;
}

// The NUL parts the SQL from the type OIDs, so that the same SQL with other parameter types is a
// statement of its own. It also ends the SQL where look_up hands the key to libpq as a C string.
const std::string& Pipeline::key_of(const Request& request, const std::vector<Oid>& types) {
    key_.assign(request.sql).push_back('\0');
    key_.append(reinterpret_cast<const char*>(types.data()), types.size() * sizeof(Oid));
    return key_;
}

bool Pipeline::is_prepared(const Request& request) {
    if (!request.worth_preparing) return false;
    const std::vector<Oid>& types = types_of(request.parameters);
    if (request.prepared && holds(*request.prepared, types)) return true;
    const auto known = prepared_.find(key_of(request, types));
    if (known == prepared_.end()) return false;
    if (request.prepared) *request.prepared = {types, known->second, generation_};
    return true;
}

const std::string& Pipeline::prepare(const Request& request, const std::vector<Oid>& types) {
    Prepared* const kept = request.prepared;
    if (kept && holds(*kept, types)) return kept->name;
    const std::string& name = look_up(request, types);
    // generation_ has to be read after look_up, which changes it when it empties the cache.
    if (kept) *kept = {types, name, generation_};
    return name;
}

const std::string& Pipeline::look_up(const Request& request, const std::vector<Oid>& types) {
    if (const auto known = prepared_.find(key_of(request, types)); known != prepared_.end()) return known->second;

    if (prepared_.size() >= kMostPrepared) {
        forget_prepared();
        // Keeps the server in step with the emptied map. The command is answered like any other,
        // so it needs its entry too.
        PQsendQueryParams(link_.get(), "DEALLOCATE ALL", 0, nullptr, nullptr, nullptr, nullptr, kBinary);
        expected_.emplace_back();
    }
    // The name is entered before the server has confirmed it, so that the next requests can use it
    // at once; receive() removes it if the preparation fails. The number goes on after the cache
    // is emptied, so no old name returns with another meaning.
    const std::string& name = prepared_[key_] = 's' + std::to_string(++names_used_);
    PQsendPrepare(link_.get(), name.c_str(), key_.c_str(), static_cast<int>(types.size()), types.data());
    expected_.push_back({.prepares = key_});
    return name;
}

void Pipeline::send(const Request& request) {
    const size_t count = request.parameters.size();
    const std::vector<Oid>& types = types_of(request.parameters);
    std::vector<const char*>& values = values_;
    std::vector<int>&lengths = lengths_, &formats = formats_;
    values.resize(count);
    lengths.resize(count);
    formats.resize(count);
    for (size_t i = 0; const Parameter& parameter : request.parameters) {
        formats[i] = parameter.as_text ? kText : kBinary;
        // A null pointer sends an SQL NULL. libpq copies the values while it queues the message,
        // so the pointers need to last no longer than this call.
        values[i] = parameter.bytes ? parameter.bytes->c_str() : nullptr;
        lengths[i++] = parameter.bytes ? static_cast<int>(parameter.bytes->size()) : 0;
    }
    // A call that fails here has lost the connection, which shows when the answer is taken.
    if (request.describe_only) {
        PQsendPrepare(link_.get(), "", std::string(request.sql).c_str(), static_cast<int>(count), types.data());
        expected_.push_back({.parses = true});
        PQsendDescribePrepared(link_.get(), "");
        expected_.push_back({.describes = true});
        return;
    }
    if (request.worth_preparing) {
        // prepare() runs as an argument, so its messages and entries come before those of this
        // execution.
        PQsendQueryPrepared(link_.get(), prepare(request, types).c_str(), static_cast<int>(count), values.data(),
                            lengths.data(), formats.data(), kBinary);
    } else {
        PQsendQueryParams(link_.get(), std::string(request.sql).c_str(), static_cast<int>(count), types.data(),
                          values.data(), lengths.data(), formats.data(), kBinary);
    }
    expected_.push_back({.in_pieces = request.in_pieces});
}

// Has the server send the answers it holds back, without ending the batch as a sync would. The
// request itself may wait in libpq's buffer until flush().
void Pipeline::ask_answers() {
    PQsendFlushRequest(link_.get());
}

void Pipeline::send_sync() {
    PQpipelineSync(link_.get());
    expected_.push_back({.is_sync = true});
}

void Pipeline::flush() {
    PQflush(link_.get());
}

// `count` is in entries of expected_, not in statements, and must not exceed them. When a piece is
// full, its entry stays in front, and `unanswered` is the count to go on with. With piece_rows at
// 100, a read of 250 rows comes as 100, 100 and 50, and one of 200 as 100, 100 and none.
Reply Pipeline::receive(size_t count, int64_t piece_rows) {
    Reply reply;
    size_t statements = 0;  // whose answers came before this one
    for (; count > 0; --count, expected_.pop_front()) {
        Expected& expected = expected_.front();
        if (expected.in_pieces && piece_rows > 0 && !reply.failure) {
            if (!expected.begun) {
                expected.begun = true;
                // Which the library allows only before it has begun the answer.
                expected.row_by_row = PQsetSingleRowMode(link_.get()) == 1;
            }
            if (expected.row_by_row) {
                if (take_piece(reply, piece_rows)) {
                    reply.unanswered = count;
                    return reply;
                }
                if (reply.failure) reply.failed_statement = statements;
                ++statements;
                continue;
            }
        }
        Rows rows(take_answer());
        // Each statement's answer is followed by an empty one.
        if (!expected.is_sync && rows.result()) Rows end(PQgetResult(link_.get()));

        if (Outcome failure = failure_of(rows, link_.get())) {
            // After an error the server skips what follows up to the next sync, and a skipped
            // preparation counts as failed here too. The new generation makes the names that
            // callers kept lapse.
            if (prepared_.erase(expected.prepares) != 0) generation_ = new_generation();
            if (!reply.failure) {
                reply.failure = std::move(failure);
                reply.failed_statement = statements;
            }
        } else if (!expected.is_sync) {
            reply.changed_rows += parse_integer<int64_t>(PQcmdTuples(rows.result())).value_or(0);
            // A describe is answered with PGRES_COMMAND_OK, yet its result carries the columns.
            if (PQresultStatus(rows.result()) == PGRES_TUPLES_OK || expected.describes) reply.rows = std::move(rows);
        }
        // Preparations and syncs do not count: among an execution, a preparation and its
        // execution, a failure of either of the last two gives failed_statement 1.
        statements += !expected.is_sync && expected.prepares.empty() && !expected.parses;
    }
    return reply;
}

bool Pipeline::take_piece(Reply& reply, int64_t piece_rows) {
    PGconn* const link = link_.get();
    Rows piece;  // of the rows taken so far, with the columns of the first
    // Owned by hand until a Rows takes it over, so each way out has to clear it or pass it on.
    PGresult* added = nullptr;
    for (;;) {
        Rows answer(take_answer());
        if (PQresultStatus(answer.result()) == PGRES_SINGLE_TUPLE) {
            if (!added) added = PQcopyResult(answer.result(), PG_COPYRES_ATTRS);
            const int row = PQntuples(added);
            bool copied = added != nullptr;
            for (int column = 0; copied && column < answer.width(); ++column) {
                const std::optional<std::string_view> value = answer.value(0, column);
                // Setting a value in the row just past the last one appends that row; a length of
                // -1 stores NULL.
                copied = PQsetvalue(added, row, column, value ? const_cast<char*>(value->data()) : nullptr,
                                    value ? static_cast<int>(value->size()) : -1);
            }
            if (!copied) {
                // The read fails here, and the rest of its answer is taken and dropped.
                PQclear(added);
                reply.failure = Failure{kOutOfMemory, "out of memory for the rows of a read"};
                // Without this, the next entry of expected_ would be given the remaining rows of
                // this read.
                Rows rest(take_answer());
                while (PQresultStatus(rest.result()) == PGRES_SINGLE_TUPLE) rest = Rows(take_answer());
                if (rest.result()) Rows end(PQgetResult(link));
                return false;
            }
            if (PQntuples(added) < piece_rows) continue;
            reply.rows = Rows(added);
            return true;
        }
        // The end of the read: its count, or its failure, with no rows; an empty answer follows.
        if (answer.result()) Rows end(PQgetResult(link));
        if (Outcome failure = failure_of(answer, link)) {
            PQclear(added);
            reply.failure = std::move(failure);
        } else {
            reply.changed_rows += parse_integer<int64_t>(PQcmdTuples(answer.result())).value_or(0);
            reply.rows = added ? Rows(added) : std::move(answer);
        }
        return false;
    }
}

void Pipeline::take_arrived_input() {
    // Does not wait for input: a read that finds nothing returns at once, and the loop ends early
    // when an answer is complete.
    for (int read = 0; read < kReadsOfArrivedInput && !is_lost() && PQisBusy(link_.get()); ++read) {
        PQconsumeInput(link_.get());
    }
}

PGresult* Pipeline::take_answer() {
    PGconn* const link = link_.get();
    if (is_lost()) return nullptr;
    if (!PQisBusy(link)) return PQgetResult(link);
    // A keyed read is answered sooner than a sleeping thread is woken. Taking what has come fails where the
    // connection is lost, which the answer then tells as it would have after a sleep.
    if (spin_.try_for_a_spell([link] { return !PQconsumeInput(link) || !PQisBusy(link); })) {
        return is_lost() ? nullptr : PQgetResult(link);
    }
    PGresult* const result = PQgetResult(link);
    spin_.waited();
    return result;
}

void Pipeline::forget_prepared() {
    prepared_.clear();
    generation_ = new_generation();
}

std::optional<std::string> Pipeline::password_verifier(const std::string& role, const std::string& password) const {
    // The verifier is computed on this side. Naming the algorithm matters, since libpq would
    // otherwise query the server for it, which pipeline mode does not allow.
    char* verifier = PQencryptPasswordConn(link_.get(), password.c_str(), role.c_str(), "scram-sha-256");
    if (!verifier) return std::nullopt;
    std::string text(verifier);
    PQfreemem(verifier);
    return text;
}

}  // namespace tarv::postgres
