#pragma once

#include <set>

#include "standins/postgres/cluster.h"
#include "standins/postgres/pipeline.h"

namespace tarv::postgres {

class Cursor;

/// Who connects, and what a dialect wants to find in the database.
struct Login {
    std::string user, password;  // for an outside server whose settings name none, or for an account
    /// The user is an account, a role of the environment's own server too, which checks its password. Its name is
    /// folded to lower case. Only the first use of the owner, or of an administrator, makes what is not installed;
    /// others are told that there is no such database.
    bool as_account = false;
    /// host[:port] of a server in place of the one that the settings name, reached with this user and password.
    std::string server;
    /// In place of the one that the settings name; made at the first connection to it.
    std::string database;
    std::string search_path;
    std::string settings;      // statements that each connection runs after the common settings
    std::string is_installed;  // a query that answers true or false
    /// A cheaper query whose true is also `is_installed`'s, which is asked only where this one answers false; empty
    /// for none.
    std::string surely_installed;
    std::string installation;  // statements, of which one connection at a time runs all
    std::string may_enter;     // a query that answers whether the account may use the database; empty for any
};

/// The name of an account as the server knows it, or nothing for a name that it cannot take whole.
std::optional<std::string> account_name(std::string_view user);

enum class Effect {
    kReads,    // leaves nothing behind, not even a lock on the table
    kOpens,    // declares a cursor, which needs a transaction
    kChanges,  // writes or locks, until the transaction ends
};

/// A connection whose transactions begin by themselves, and survive a statement that fails.
///
/// Reads run outside any transaction until something is changed. Inside one, a savepoint always stands ready: a
/// failed statement is rolled back to it, and a successful one moves it, without the caller waiting for that.
class Connection {
public:
    /// To the server that TARV_POSTGRES, PGHOST, PGHOSTADDR or PGSERVICE names; else to the environment's own.
    Outcome open(const Login& login);
    bool is_open() const { return pipeline_.has_value(); }
    /// As PQserverVersion gives it: 160004 for 16.4.
    int server_version() const { return pipeline_ ? pipeline_->server_version() : 0; }

    /// All of the requests take effect, or none.
    Reply run(Effect effect, std::span<const Request> requests);
    Reply run(Effect effect, const Request& request) { return run(effect, {&request, 1}); }

    /// Runs a SET, whose setting lasts for the session unless the transaction around it is rolled back whole. It counts
    /// as no change of the transaction's.
    Outcome configure(std::string_view statement);

    /// Both close the cursors that lock; the others go on.
    Outcome commit();
    Outcome rollback();
    /// Begins a transaction with `begin`, a BEGIN and its modes, in place of the one that a change would begin.
    Outcome begin(std::string_view begin);
    bool in_transaction() const { return in_transaction_; }

    /// The SCRAM verifier of a role's password, for CREATE ROLE and ALTER ROLE: no clear password need ever reach the
    /// server, nor its log. Nothing while the connection is closed or the library cannot make one.
    std::optional<std::string> password_verifier(const std::string& role, const std::string& password) const {
        return pipeline_ ? pipeline_->password_verifier(role, password) : std::nullopt;
    }

    /// Asks the server to stop the statement it runs, if any; from any thread. False when the request did not reach it.
    bool cancel() const;

    /// Counts what the connections of the process have sent that changes rows, and the commits of such changes: a read
    /// made before the last of them may not see it.
    static uint64_t changes_so_far();

private:
    friend class Cursor;

    /// What was sent for a statement, whose answers are taken by `finish`.
    struct Sent {
        Effect effect = Effect::kReads;
        bool alone = false;   // outside a transaction, with nothing to wait for before it
        bool begins = false;  // begins the transaction
        size_t earlier = 0, own = 0;
    };

    Reply attempt(Effect effect, std::span<const Request> requests, int64_t piece_rows = 0) {
        return finish(start(effect, requests), piece_rows);
    }
    /// As `run`, for a cursor's read sent `in_pieces`, of which the reply holds the first piece: while it says that
    /// more are to come, the cursor takes them through `next_piece`, unless something else is sent first, which takes
    /// them all for the cursor before it.
    Reply run_in_pieces(Cursor& cursor, std::span<const Request> requests, int64_t piece_rows);
    Reply next_piece();
    /// Takes the rest of the pieces and drops them.
    void drop_pieces();
    bool is_prepared(const Request& request) { return pipeline_->is_prepared(request); }
    Sent start(Effect effect, std::span<const Request> requests);
    Reply finish(const Sent& sent, int64_t piece_rows = 0);
    /// What follows the answers of a statement that was sent within a transaction, or their failure.
    Reply conclude(const Sent& sent, Reply reply);
    /// Sends a cursor's read now, and takes its answer for the cursor before anything else is sent.
    void send_ahead(Cursor& cursor, std::span<const Request> requests);
    void settle();
    Reply run_alone(const Request& request);
    void recover(bool whole_transaction, Failure& failure);
    Outcome end_transaction(const char* command);
    void close_cursor(Cursor& cursor);

    struct FreeCancel {
        void operator()(PGcancel* cancel) const { PQfreeCancel(cancel); }
    };

    std::optional<Cluster> cluster_;  // of the environment's own server
    std::optional<Pipeline> pipeline_;
    std::unique_ptr<PGcancel, FreeCancel> canceller_;
    bool in_transaction_ = false;
    bool changed_ = false;
    std::set<Cursor*> cursors_;  // those that were declared in this transaction
    Cursor* ahead_ = nullptr;    // whose read is on its way
    Sent sent_ahead_;
    /// Of the read whose pieces `ahead_` takes: the size of a piece, and the answers still to be taken; 0 for none.
    int64_t piece_rows_ = 0;
    size_t unanswered_ = 0;
    uint64_t cursors_declared_ = 0;
    uint64_t pages_accepted_ = 0;
};

}  // namespace tarv::postgres
