// The database client's front door: all that the layers above it may call. Its records (`records.h`), the SQL that a
// query engine provides for it (`statement_factory.h`) and its settings (`resources.h`) come with it.
//
// Unless they say otherwise, the operations return 0, or -1 with the reason in `qdm_errno`. The client belongs to one
// thread, and keeps no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/client/records.h"
#include "db/client/resources.h"
#include "db/client/statement_factory.h"
#include "db/common/blob_locator.h"
#include "db/common/errors.h"
#include "db/common/permission.h"
#include "db/protocol/server_messages.h"
#include "env/log/log.h"
#include "env/texts/error_texts.h"
#include "env/users/roles.h"
#include "expr/expression.h"
#include "util/function_ref.h"

namespace tarv {

// Errors

/// Sets `qdm_errno` and returns -1.
inline int qdm_fail(int32_t error) {
    qdm_errno = error;
    return -1;
}

/// The same, and logs a message.
[[gnu::format(printf, 3, 4)]] int qdm_fail(int32_t error, LogArea area, const char* format, ...);

inline int32_t qdm_get_errno() {
    return qdm_errno;
}

/// Puts `qdm_errno` back at the end of the scope, so that cleaning up cannot hide the failure that caused it.
class KeepQdmErrno {
public:
    KeepQdmErrno() = default;
    ~KeepQdmErrno() { qdm_errno = saved_; }
    KeepQdmErrno(const KeepQdmErrno&) = delete;
    KeepQdmErrno& operator=(const KeepQdmErrno&) = delete;

private:
    int32_t saved_ = qdm_errno;
};

/// The lines that explain the last command's failure to a 4GL program. Each command clears them first.
std::string& c_error_text();
/// Adds a line of at most 3071 characters and its line end, and with `log` also logs it. Returns the number of
/// characters added, 0 when the text could not grow.
[[gnu::format(printf, 2, 3)]] int32_t c_error_text_add(bool log, const char* format, ...);

// The program that carries the client. The client owns none of what is plugged in.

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

/// Told before a flush sends to the first server that is not an audit server, and when that flush is done.
/// `qdm_logon` clears it.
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

/// The factory of the SQL for find commands and reference checks; null unplugs it.
void c_set_statement_factory(StatementFactory* factory);

// Logon and settings

/// Loads the client's resources, the audit columns and the user's roles; no server is started yet. The user and the
/// dictionary must be initialised. Drivers are told the first eight characters of `name`.
int qdm_logon(std::string_view name);

/// Closes all transactions, without committing, and detaches all servers. The client stays logged on.
int qdm_logoff();

/// Makes one server specification serve all tables, as the resource qdm_driver does. Only the first call counts.
void qpd_specify_server(std::string_view specification);

/// Before the first table is opened: nobody checks references, neither the client nor a query engine.
void c_set_no_references();
/// Whether references are checked at all.
bool c_checks_references();

/// A resource command, such as "DBSLOG=0100", for every server that is attached from now on.
void c_add_server_setting(std::string_view setting);

/// The two version texts of the last driver that refused this client's protocol.
const std::string& c_driver_version();
const std::string& c_driver_ident_q();

// Transactions: the database sessions of 4GL processes, known by an id from 1 to 255.

/// The id, or 0 with E_QDM_NO_RESOURCE. An ended transaction of the same name is taken over with its sessions.
int32_t qdm_start_session(std::string_view name);

/// Frees the id. The record stays, with its sessions and handles, for a later start or for the sweep.
int c_end_transaction(int32_t id);

/// Null with E_QDM_BAD_SESSION, which is logged, for an id that is not started.
dbc_transaction* c_find_transaction(int32_t id);
/// Also finds one that has ended, and reports nothing.
dbc_transaction* c_lookup_transaction(int32_t id);

int c_set_transaction_timeout(int32_t id, int32_t seconds);
std::optional<int32_t> c_get_transaction_timeout(int32_t id);

/// The time at which this was first asked since the last commit or abort; -1 for an invalid id.
int32_t c_transaction_start_time(int32_t id);

/// Runs a TransactionCommand on all the transaction's servers. A commit that fails anywhere goes on as an abort, and
/// reports the first error; a buffered change that failed is E_QDM_BUFFERED_UPDATE, which `c_command_failure`
/// explains.
int c_exec_flags(int command, int32_t trans_id);

/// Flushes the transaction's buffered changes.
int c_ex_fet_check_transaction(int32_t trans_id);

/// Notes that the transaction has changed or locked the cursor's table, on all the servers that hold it.
void c_mark_modified(dbc_cursor& cursor);
/// The same on the one server of a session table.
void c_mark_modified(dbc_session_table& table);

/// For one who changes QDM_ALWAYS_FLUSH after it was read.
void c_set_always_flush(bool on);

/// A statement of a query engine is about to read or change the transaction's rows, which must find there the changes
/// that the client has buffered: they are sent first. Fails with E_QDM_BAD_SESSION, which is logged, for an id that
/// is not started.
int c_before_statement(int32_t trans_id);

/// Why the last buffered action failed; null when none did.
const UpdateError* c_get_update_error(int32_t id);
const UpdateError* c_get_update_error_of(const dbc_transaction& transaction);

// Table handles. Opening one asks nothing of a driver: the first command in a company opens a cursor there.

/// A handle that works on the caller's row of the table's `int_len`; given none, it has one of its own. `compnr` is
/// the default company, or kNoCompnr. Null with the reason.
dbc_table_handle* qdm_open(std::string_view table, Compnr compnr, Row row, int32_t trans_id);
/// A handle that works on the caller's variables. Columns without one keep their defaults, or what was last read.
dbc_table_handle* qdm_open(std::string_view table, Compnr compnr, std::span<const FieldDescription> fields,
                           int32_t trans_id);

/// Closes the handle's cursors and destroys it.
int c_close_cursor_list(dbc_table_handle& handle);

/// Sets the default company; -1 for a number that is too high.
int c_set_handle_compnr(dbc_table_handle& handle, Compnr compnr);

/// The handle's default company; kNoCompnr without a handle.
inline Compnr c_handle_default_compnr(const dbc_table_handle* handle) {
    return handle ? handle->compnr : kNoCompnr;
}

/// The handle's cursor for a logical company, opened at first use.
dbc_cursor* c_company_cursor(dbc_table_handle& handle, Compnr compnr);

/// The physical company; kNoCompnr with the reason for a bad name or number.
Compnr c_map_compnr(std::string_view table, Compnr compnr);

/// Runs a row command on the handle's row or bound fields, in a company or the default one. `command` is a
/// RowCommand, and `flags` are ActionFlags. The error of a buffered change is reported as the driver gave it.
int c_check_command(dbc_table_handle& handle, int command, uint32_t flags, Compnr compnr = kNoCompnr);

/// A failed command as a 4GL program sees it. When a change that was buffered before the command failed on its way to
/// the driver, the failure is that change's: `error` is the driver's reason, `detail` (when the driver gave one) names
/// the change's table and company, and `qdm_errno` stays E_QDM_BUFFERED_UPDATE.
struct CommandFailure {
    int32_t error = 0;
    bool buffered_change = false;
    const UpdateError* detail = nullptr;
};

/// What the failure in `qdm_errno` of the transaction's last command comes to: the one place where
/// E_QDM_BUFFERED_UPDATE becomes the driver's reason.
CommandFailure c_command_failure(const dbc_transaction& transaction);
/// The same for a transaction id, which `c_find_transaction` looks up when there is a detail to find.
CommandFailure c_command_failure(int32_t trans_id);

/// The row command of a 4GL program: `c_check_command`, after a command that changes rows at once has sent what was
/// buffered before it, so that a failure of those changes is told apart from the command's own. A read that fails
/// after it had to send them reports their failure. After a success `error` is 0.
CommandFailure qdm_row_command(dbc_table_handle& handle, int command, uint32_t flags, Compnr compnr);

// Bits of the argument of T_CLTBL and T_DRTBL.
inline constexpr int32_t kClearInOwnTransaction = 0x1;
inline constexpr int32_t kClearWithoutReferences = 0x400;

/// Runs a TableCommand in a company or the default one, and then commits or aborts if the command is a transaction
/// by itself. `argument` is the index for T_CRIDX, T_DRIDX and T_CHORD; T_NRROWS answers in it.
int c_check_compnr(dbc_table_handle& handle, int command, int32_t& argument, Compnr compnr = kNoCompnr);

// Delayed locks: the images of the rows that a transaction has read for changing them.

enum class LockMode { kDelayed = 1, kLocked = 2 };

/// Stores the row's image, over that of an earlier reading, and writes the id into its trailer and its BLOB locators.
/// The id, or -1 with the reason in `qdm_errno`. `dlock_remember` makes the id outlive commits.
int32_t dlock_put(dbc_session_table& table, Row row, LockMode mode);
/// Makes the entry of the id, in place of any other of the table, outlive commits; an abort forgets it.
void dlock_remember(dbc_session_table& table, int32_t id);

/// Takes a delayed lock on `row`, which a statement has read for the handle's table, in the company of the handle's
/// row or else its default one; `remember` makes the id outlive commits. The id, or nothing with the reason.
std::optional<int32_t> dlock_statement_row(dbc_table_handle& handle, Row row, bool remember);

/// The record as it was before the pending change of `row`, in the handle's default company. Empty with the reason.
ConstRow c_get_old_row(dbc_table_handle& handle, ConstRow row);
/// The id of the delayed lock on the row with the primary key that `row` holds, in a company or the default one: 0
/// for none, -1 with the reason.
int32_t c_check_row_dlocked(dbc_table_handle& handle, ConstRow row, Compnr compnr);

/// When the transaction's process ends: closes the statements of its find commands, and forgets all its delayed
/// locks, the remembered ones too.
void dlock_release_all(dbc_transaction& transaction);

// BLOBs

struct BlobTransfer {
    BlobLocator locator;
    int32_t offset = 0;  // of a read; the first byte has 1
    Row data{};          // what to append, or room for what is read
    int32_t size = 0;    // the answer: the bytes read, or the BLOB's size
};

/// Reads, extends, clears or measures the BLOB that a locator names. For a change its row must have been read with a
/// lock; a delayed lock becomes a real one.
int c_open_cursor(int32_t trans_id, BlobAction action, BlobTransfer& transfer);

// Servers and sessions: pooled, attached when a table first needs them, shared, and detached only after they have been
// idle for a number of sweeps.

/// The transaction's session on a server of this slot: one that it has, else a new one on an attached server that has
/// room, else one on a new server. Null with the reason, which is E_QDM_NO_SERVER when there is no better.
dbc_session* c_find_session(dbc_transaction& transaction, tabledef_slot slot);
dbc_session_table* c_session_table(dbc_transaction& transaction, tabledef_slot slot, dbc_table_company entry);

/// The idle sweep. A driver in this process is never detached by it.
int c_remove_sessions();

int c_count_servers();

// For the table tools

bool qdm_logged_on();
/// ALTER_TABLE on the cursor's server, with the table's new definition: the driver's answer (0 done, 2 with an
/// export, 3 with an export and an import), or -1 with the reason.
int qdm_alter_table(dbc_cursor& cursor, AlterTableMode mode);
/// EXE_SYSTEM with a SystemCommand on every server on which the transaction has a session.
int qdm_tell_servers(int32_t code, std::string_view text, int32_t trans_id);
/// Whether the user's roles allow the TableCommand on the cursor's table: 0, or -1 with E_QDM_PERMISSION.
int qdm_table_action_allowed(const dbc_cursor& cursor, int command);

// Requests for the query engines. A driver works from the client's dictionaries, and asks for those that it lacks by
// answering E_QDM_NO_DD.

/// False when the request could not be written whole.
using RequestWriter = FunctionRef<bool(al_stream& out)>;

/// Sends the SQL agent's packets, and leaves those of the answer in their place.
int c_sql_message(dbc_server& server, SqlMessage& message);

/// Sends a message of the classic query processor, and reads the answer. A `view_id` of 0 is replaced by the driver's.
/// When `write` or `read` fails, the error is E_QDM_ILLEGAL_STATE. `view` is for the trace.
int c_sql_view_message(dbc_session& session, const void* view, int32_t& view_id, RequestWriter write,
                       FunctionRef<bool(al_stream& in)> read);

/// Sends those whose tables the session's server holds, each for its own company unless `compnr` names one.
int c_send_missing_dds(dbc_session& session, std::span<const dd_missing_entry> missing, Compnr compnr = kNoCompnr);

/// Calls `send`, which fills `missing`, until it no longer fails for dictionaries, and sends those in between.
/// A driver that keeps asking for the same ones makes it fail with E_QDM_NO_DD.
int c_request_with_dictionaries(dbc_session& session, const char* title, const MissingDictionaries& missing,
                                FunctionRef<int()> send);

inline constexpr int32_t kServerInfoName = 'g';
inline constexpr int32_t kServerInfoSpecification = 'h';
/// About the n-th server, counting from 1: the client knows the two above, and the driver is asked for the others.
std::optional<std::string> c_server_info(int n, int32_t selector);

/// After a change: the sets that the table's cursors are reading are out of date.
int c_break_table_statements(dbc_session_table& table);

// Checks. Values are checked against their domains only while the resource domaincheck is not 0.

/// One column's value, without its key; all violations are logged in one message.
bool c_mlv_check(const qpd_column& column, ConstRow row);
/// Null when there is none. Logs nothing.
const qpd_column* c_first_domain_violation(const qpd_table& table, ConstRow row);

/// What a value breaks of its domain, by the codes that reports show. The checks below are made whatever the
/// resource domaincheck says.
enum DomainError : int {
    kDomainOk = 0,
    kDomainFill = 1,  // a mandatory column is empty
    kDomainRange = 2,
    kDomainIllegalCharacter = 3,
    kDomainNotLegalCharacter = 4,
    kDomainNotUpperCase = 5,
    kDomainNotLowerCase = 6,
    kDomainDigits = 7,         // before the point
    kDomainDisplayLength = 8,  // of a multibyte text
    kDomainHighCharacter = 9,
    kDomainMultiLanguage = 10,
};
/// "FILL", "RANG" and so on; "No domain errors" for 0, and "Error" for a code outside them.
const char* c_dd_error_name(int code);
/// Whether the column's domain has anything to check besides a mandatory value.
bool c_dd_has_checks(const qpd_column& column);
/// Of an integer type: the number, as the row holds it.
DomainError c_dd_check_integer(const qpd_column& column, int32_t number);
DomainError c_dd_check_real(const qpd_column& column, double number);
/// A single-byte text, blank-padded.
DomainError c_dd_check_string(const qpd_column& column, std::string_view text);
/// A text in the internal encoding, padded with blanks to the domain's length.
DomainError c_dd_check_multibyte(const qpd_column& column, std::string_view text);

/// The best level that any role gives to the table or to one of its columns, in a company or the default one, and
/// kPermAll for the superuser. Nothing with the reason.
std::optional<PermissionLevel> qdm_table_permission(dbc_table_handle& handle, Compnr compnr, const qpd_column* column,
                                                    ConstRow row);

/// What a role holds under one permission key: a single permission, or any number with conditions, newest first.
struct role_perm {
    PermissionLevel level = kPermNone;
    const qpd_column* column = nullptr;  // of a field permission
    std::string condition_text;
    std::shared_ptr<const Expression> condition;
};
using PermissionVariants = std::vector<role_perm>;

/// Null when the role has nothing under the key.
const PermissionVariants* find_permission(al_role& role, std::string_view key);

/// The superuser has no database roles and may do everything.
bool is_superuser();

/// Whether other rows forbid deleting the handle's row, or changing its key: 0, -1, or 1 with the table's
/// restriction text.
int c_check_restricted(dbc_table_handle& handle, ParentChange change, std::string& text, Compnr compnr = kNoCompnr);

/// Whether the change makes a search of some referencing table necessary that no index serves: 1, 0 or -1.
int c_ref_children_unindexed(const qpd_table& table, ParentChange change);

/// One element of a column as text: for a multi-language column, one slot.
std::string c_format_value(const qpd_column& column, std::string_view element);

}  // namespace tarv
