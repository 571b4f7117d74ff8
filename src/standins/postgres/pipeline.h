#pragma once

#include <deque>
#include <span>

#include "platform/brief_spin.h"
#include "standins/postgres/failure.h"
#include "standins/postgres/rows.h"
#include "util/strings.h"

namespace tarv::postgres {

/// A statement's name at the server, which a caller that sends one text again and again keeps, so that the text need
/// not be looked up each time.
struct Prepared {
    std::vector<Oid> types;
    std::string name;
    uint64_t generation = 0;  // of the pipeline's names that it was given in; 0 for none
    /// The page number that all of its results share, as the server keeps a prepared statement's column types and
    /// refuses to run it once they would change; 0 before the first.
    uint64_t results = 0;
};

struct Request {
    std::string_view sql;
    std::span<const Parameter> parameters{};
    bool worth_preparing = true;
    /// Kept by the caller for this text alone.
    Prepared* prepared = nullptr;
    /// Only prepares the text, with the types of the parameters that are not kUnknown; the reply's rows are the
    /// server's description, which has the types of all parameters as it infers them (PQparamtype) and the columns.
    bool describe_only = false;
    /// When the server finds that the plan of the text would change its result's types, the call fails with that
    /// (0A000) instead of being prepared and sent again; the server's prepared statements are forgotten all the same.
    bool stale_plan_fails = false;
    /// Its rows may come in pieces, each taken as the caller needs it, so that the server makes the later ones while
    /// the caller uses the first: see `Pipeline::receive`.
    bool in_pieces = false;
};

struct Reply {
    Outcome failure;
    Rows rows;
    int64_t changed_rows = 0;
    /// Of a failure: how many statements were answered before the one that failed, in the order they were sent.
    size_t failed_statement = 0;
    /// Of a read whose rows come in pieces, when these are not its last: the answers still to be taken, its own first.
    size_t unanswered = 0;
};

struct Finish {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Link = std::unique_ptr<PGconn, Finish>;

/// The failure that a result stands for, if any.
Outcome failure_of(const Rows& rows, const PGconn* link);

/// Sends statements without waiting for the answers to earlier ones, and prepares each text once.
class Pipeline {
public:
    explicit Pipeline(Link link);

    void send(const Request& request);
    /// Makes the server answer what was sent so far.
    void ask_answers();
    /// As ask_answers, and ends an implicit transaction; after a failure the server skips all up to here.
    void send_sync();
    /// Hands everything to the server.
    void flush();

    /// Whether the server holds the request's text, prepared for the types of its parameters, so that sending it
    /// makes no plan, unless the server has dropped the one it made. Where it does, the request's kept statement
    /// learns its name.
    bool is_prepared(const Request& request);

    /// Reads what the server has sent so far, for answers that were asked for well before they are taken: one that has
    /// come whole is then taken without waiting on the socket first. Another read that finds nothing costs as much.
    void take_arrived_input();

    /// The number of answers not yet taken.
    size_t outstanding() const { return expected_.size(); }
    /// Takes the next `count` answers: the first failure among them, or the last rows that a query gave and the sum of
    /// the counts. The rows of a request sent `in_pieces` are taken up to `piece_rows` at a time where that is more
    /// than 0: the reply then holds the first piece and stops behind it, with the answers still to be taken, and the
    /// next call goes on from there. A failure of such a read takes the place of the rows of its piece.
    Reply receive(size_t count, int64_t piece_rows = 0);

    /// As PQserverVersion gives it: 160004 for 16.4.
    int server_version() const { return PQserverVersion(link_.get()); }
    bool is_lost() const { return PQstatus(link_.get()) == CONNECTION_BAD; }
    /// Makes every text be prepared anew.
    void forget_prepared();
    /// The SCRAM verifier of a role's password, made here, so that the clear password never reaches the server.
    std::optional<std::string> password_verifier(const std::string& role, const std::string& password) const;

private:
    struct Expected {
        bool is_sync = false;
        std::string prepares;     // the key of the statement that this answer confirms
        bool describes = false;   // a description, which answers for the statement
        bool parses = false;      // the unnamed statement's, which a description follows
        bool in_pieces = false;   // a read whose rows may come one at a time
        bool begun = false;       // of such a read: some of its answer has been taken
        bool row_by_row = false;  // and the library gives its rows one at a time
    };

    /// Takes the next piece of the read at the front into `reply`: true where the read goes on behind it.
    bool take_piece(Reply& reply, int64_t piece_rows);

    const std::vector<Oid>& types_of(std::span<const Parameter> parameters);
    bool holds(const Prepared& kept, const std::vector<Oid>& types) const {
        return kept.generation == generation_ && kept.types == types;
    }
    const std::string& key_of(const Request& request, const std::vector<Oid>& types);
    const std::string& prepare(const Request& request, const std::vector<Oid>& types);
    const std::string& look_up(const Request& request, const std::vector<Oid>& types);
    /// The library's next result, or null where the connection is lost; waits for it first for a brief spell, then
    /// asleep.
    PGresult* take_answer();

    Link link_;
    std::deque<Expected> expected_;
    StringMap<std::string> prepared_;  // names, by text and types
    uint64_t names_used_ = 0;
    uint64_t generation_;  // a new one whenever a name may stand for nothing at the server
    std::string key_;
    // What `send` hands to the library, kept for the next one.
    std::vector<Oid> types_;
    std::vector<const char*> values_;
    std::vector<int> lengths_, formats_;
    platform::BriefSpin spin_;
};

}  // namespace tarv::postgres
