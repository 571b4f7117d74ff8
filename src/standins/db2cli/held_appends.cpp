/*
 * Gathers the later pieces of an append run in memory and sends them as one parameter of the run's
 * own SQL. `start` opens a run, `hold` lengthens it, and `send_run` gets it only after `send` has
 * emptied `run_`. A failed send stays in `failure_` until `before_commit` hands it over or
 * `forget` drops it.
 */
#include "standins/db2cli/held_appends.h"

namespace tarv::db2cli {

using postgres::Outcome;
using postgres::Parameter;

namespace {

bool same(const Parameter& a, const Parameter& b) {
    return a.type == b.type && a.bytes == b.bytes;
}

}  // namespace

bool HeldAppends::hold(std::string_view sql, std::span<const Parameter> values) {
    // A NULL piece makes the BLOB NULL, which only the server may decide.
    if (!run_ || values.size() != 2 || !values[0].bytes || run_->sql != sql || !same(run_->reference, values[1])) {
        return false;
    }
    run_->pieces.bytes->append(*values[0].bytes);
    return true;
}

void HeldAppends::start(std::string_view sql, std::span<const Parameter> values) {
    run_.reset();
    if (values.size() != 2 || !values[0].bytes) return;
    // The pieces begin empty because the first has already gone to the server and would otherwise
    // be appended twice.
    run_ = Run{std::string(sql), values[1], {values[0].type, std::string()}};
}

Outcome HeldAppends::send_run(postgres::Connection& database, Run run) {
    if (run.pieces.bytes->empty()) return std::nullopt;
    const Parameter values[] = {std::move(run.pieces), std::move(run.reference)};
    postgres::Reply reply = database.run(postgres::Effect::kChanges, {run.sql, values, true});
    if (!reply.failure && reply.changed_rows != 1) {
        reply.failure = {postgres::kRolledBack, "the row of the BLOB's held pieces is gone"};
    }
    if (reply.failure) {
        reply.failure->message = "the pieces appended to a BLOB are not stored: " + reply.failure->message;
        failure_ = reply.failure;
    }
    return reply.failure;
}

Outcome HeldAppends::before_commit(postgres::Connection& database) {
    if (const Outcome failed = send(database)) return failed;
    // Reached when nothing waited or it was sent well, so this reports the failure of an earlier
    // `send`, once.
    return std::exchange(failure_, std::nullopt);
}

void HeldAppends::forget() {
    run_.reset();
    failure_.reset();
}

}  // namespace tarv::db2cli
