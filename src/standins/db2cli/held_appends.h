#pragma once

#include "standins/postgres/connection.h"

namespace tarv::db2cli {

/// The pieces appended to one BLOB of which the server has been sent only the first.
///
/// PostgreSQL writes a value anew for each UPDATE, so that a BLOB appended piece by piece would cost the square of its
/// size. The first piece of a run goes to the server at once, which locks the row and tells the append that meets no
/// row; the pieces behind it wait here and go in one UPDATE before anything else runs on the connection, and before
/// the commit. When that UPDATE fails, the statement that sent it reports the failure, and so does the commit, which
/// then rolls the transaction back rather than keep a BLOB without its last pieces.
class HeldAppends {
public:
    /// Holds the piece, the first parameter, when `sql` and the reference, the second, are those of the run.
    bool hold(std::string_view sql, std::span<const postgres::Parameter> values);
    /// The run of `sql` and the reference in `values`, whose piece the server has just been sent.
    void start(std::string_view sql, std::span<const postgres::Parameter> values);
    /// Whether pieces wait to be sent. Each fetch asks first, so that it is told without a call.
    bool holds() const { return run_.has_value(); }
    /// Sends the held pieces, if there are any.
    postgres::Outcome send(postgres::Connection& database) {
        if (!run_) return std::nullopt;
        Run run = std::move(*run_);
        run_.reset();
        return send_run(database, std::move(run));
    }
    /// What the transaction's commit must report, if anything: what `send` met, or what it meets now.
    postgres::Outcome before_commit(postgres::Connection& database);
    /// At the end of the transaction, the held pieces and their failure go with it.
    void forget();

private:
    struct Run {
        std::string sql;
        postgres::Parameter reference;
        postgres::Parameter pieces;
    };

    postgres::Outcome send_run(postgres::Connection& database, Run run);

    std::optional<Run> run_;
    postgres::Outcome failure_;
};

}  // namespace tarv::db2cli
