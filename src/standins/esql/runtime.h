#pragma once

// The runtime's state: its connections, one of them current, each with its statements and cursors by name, and the
// status of the last call.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "driver/informix/esql/esql.h"
#include "standins/esql/dialect.h"
#include "standins/esql/errors.h"
#include "standins/postgres/connection.h"
#include "standins/postgres/cursor.h"
#include "util/function_ref.h"

namespace tarv::esql {

/// A statement or a cursor, which keeps its address while its name is known.
struct Named {
    bool is_cursor;
    std::string name;
};

}  // namespace tarv::esql

namespace tarv::esqllib {

/// A prepared text, which its cursors keep after the statement's name is freed or prepared anew.
struct Prepared {
    Translation translation;
    std::string text;  // as the caller gave it
    bool described = false;
    postgres::Rows description;  // of the server, once described
    bool stale = false;          // a table that it names changed its types since: refused until prepared again
};

struct Statement : esql::Named {
    std::shared_ptr<Prepared> prepared;
};

struct Cursor : esql::Named {
    /// Forgets the read of a closed cursor, as it must before it goes.
    void drop_held_read();
    /// Forgets the rows of the last OPEN, and the read with them.
    void forget_rows();

    std::shared_ptr<Prepared> prepared;
    bool with_hold = false;
    bool open = false;
    bool row_ids = false;  // the rows end with their ctids
    /// The rows of any other read, or of one that takes share locks as it is opened: an OPEN reads them whole.
    postgres::Rows rows;
    int next_row = 0;
    /// A read of one table in an order of its columns comes in pages as FETCH asks for its rows, with the parameters
    /// and the first read that its reader keeps.
    std::vector<postgres::Parameter> parameters;
    postgres::FirstRead first_read;
    std::optional<postgres::Cursor> reader;
    uint64_t page = 0;  // the reader's page whose columns were last found as described
    /// After CLOSE, a read in pages that asks for the rows behind one of its own stays for an OPEN that asks for those
    /// behind one of the rows of its page, as long as nothing in the process has changed since it was read.
    bool read_held = false;
    uint64_t read_after = 0;  // the changes in the process before it was read
    size_t held_bytes = 0;
    /// Of an insert cursor: the rows that PUT holds, and the objects that each of them refers to.
    std::vector<std::vector<postgres::Parameter>> held;
    std::vector<std::vector<uint32_t>> held_objects;
};

/// An object that is open, with the server's descriptor of it.
struct Session;
struct OpenObject {
    Session* session;
    uint32_t object;
    int32_t server_descriptor;
    bool began_transaction;  // which its close ends
};

struct Session {
    std::string name;
    std::string schema;  // "d.informix" of database d
    bool logged = true, ansi = false;
    postgres::Connection connection;
    bool in_work = false;  // between BEGIN WORK and its end
    bool changed = false;  // in the transaction, which its end shows to the other connections
    Isolation isolation = Isolation::kDirtyRead;
    std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements;
    std::map<std::string, std::unique_ptr<Cursor>, std::less<>> cursors;
    /// Objects made since the last statement that succeeded, which a failed one unlinks.
    std::vector<uint32_t> new_objects;
};

class Runtime {
public:
    static Runtime& instance();

    esql::Status& status() { return status_; }
    /// Both set the status and return the SQLCODE.
    int32_t succeed(int64_t rows_processed = 0);
    int32_t fail(const InformixError& error, int64_t rows_processed = 0);
    int32_t not_found();

    Session* current() const { return current_; }
    std::map<std::string, std::unique_ptr<Session>, std::less<>>& sessions() { return sessions_; }
    void make_current(Session* session);

    /// The call on the current connection, which another thread may interrupt.
    postgres::Reply run(Session& session, postgres::Effect effect, std::span<const postgres::Request> requests);
    /// A cursor's step, which may read from the server, as interruptible as `run`: 57014 where it was interrupted.
    postgres::Outcome read(Session& session, FunctionRef<postgres::Outcome()> step);
    bool busy();
    /// Cancels the call that runs until it ends, but never the next one, which waits for the cancel in flight.
    int32_t interrupt();

    bool deferred_prepare = false;
    int16_t fetch_array = 0;
    int32_t close_switch = 0;
    int32_t optimized_messages = 0;
    std::map<std::string, std::string, std::less<>> environment;
    std::map<int32_t, OpenObject> objects;  // by the descriptor that the caller holds
    int32_t last_object_descriptor = 0;

private:
    void begin_call(Session& session);
    /// After a call that changed something, or failed in a transaction with changes: the held reads may be stale.
    void end_call(Session& session, bool changed, postgres::Outcome& failure);

    esql::Status status_{};
    std::map<std::string, std::unique_ptr<Session>, std::less<>> sessions_;
    Session* current_ = nullptr;

    std::mutex calling_;  // guards the three below
    Session* running_ = nullptr;
    uint64_t calls_ = 0;  // the number of the call that runs, or ran last
    bool interrupted_ = false;
    std::condition_variable call_ended_;
};

}  // namespace tarv::esqllib
