// What the program that carries the database client plugs into it. The client does not own any of these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarv {

struct dbc_server;
struct dbc_session;

/// The defaults suit a tool; the runtime answers for its current 4GL process.
class ClientHost {
public:
    virtual ~ClientHost() = default;

    /// A driver has gone away. The process ends when this returns, unless `serves_on_after_server_death`.
    virtual void server_died();
    /// Whether the process goes on without the driver, whose requests then fail with E_QDM_CONNECTION_LOST.
    virtual bool serves_on_after_server_death() const { return false; }
    /// Where the caller is, for the lock log.
    virtual std::string position_text() const;
    virtual int32_t process_id() const;
    /// How often a transaction is tried again; negative until that is set.
    virtual int32_t max_retry() const { return -1; }
};

ClientHost& client_host();
/// Null restores the defaults.
void c_set_host(ClientHost* host);

/// Told when a flush starts to send, and when it is done. `qdm_logon` clears it.
void c_set_flush_hook(std::function<void(bool starting)> hook);

/// A query engine, which keeps things of its own for each transaction, session and server.
class SessionObserver {
public:
    virtual ~SessionObserver() = default;

    /// At logon, and when the resource tarv_sql_trace changes.
    virtual void settings_changed() {}
    /// Whether the sweep must leave the session alone, though it has no cursor.
    virtual bool uses(const dbc_session&) const { return false; }
    /// A command on a whole table is about to be sent, which open statements would hinder.
    virtual void table_command_starting(dbc_session&) {}
    virtual void transaction_ended(int32_t /*trans_id*/) {}
    /// Before they are detached: requests can still be sent.
    virtual void session_ending(dbc_session&) {}
    virtual void server_ending(dbc_server&) {}
};

void c_add_session_observer(SessionObserver& observer);
void c_remove_session_observer(SessionObserver& observer);

}  // namespace tarv
