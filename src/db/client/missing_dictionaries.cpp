/*
 * Supplies a driver with the table dictionaries it lacks, and repeats the request that they held
 * up. `c_request_with_missing` runs the loop: `send` fails with E_QDM_NO_DD and leaves the wanted
 * entries in `missing`, these go out one by one through `send_dictionary` and `c_dd_info_table`,
 * and then `send` is called again. The functions that return an int wrap the others for callers
 * that read `qdm_errno`.
 */
#include "db/client/missing_dictionaries.h"

#include "db/client/client.h"
#include "db/client/failures.h"
#include "db/client/request_trace.h"
#include "db/client/requests.h"
#include "db/client/state.h"
#include "db/dictionary/dictionary.h"
#include "db/dictionary/driver_rules.h"
#include "db/protocol/table_description.h"
#include "env/log/log.h"
#include "util/strings.h"

namespace tarv {
namespace {

constexpr size_t kEntriesPerLine = 10;
/// Rounds in which a driver may ask for nothing new: it also learns from being told nothing.
constexpr int kMaxIdleRounds = 3;

DbStatus send_dictionary(dbc_session& session, const TableName& name, Compnr compnr) {
    // Has to stand before the lookup, and lasts until the function returns, so that the table is
    // both found and described under the version that the name asks for. The lookup itself takes
    // the plain name.
    const ScopedDictionaryVersion version(names_new_version(name) ? DictionaryVersion::kNew
                                                                  : DictionaryVersion::kPlain);
    const qpd_table* const table = qpd_get_table(plain_version_name(name));
    if (!table) return c_failure(E_QDM_NO_DD, "NO DD", "Tname '%s' not found\n", name.c_str());

    const dbc_server& server = *session.server;
    // A table that is kept elsewhere is no failure. Nothing is sent, the caller goes on with the
    // next entry, and a driver that insists is stopped by the count of idle rounds.
    if (!qpd_table_on_server(table->name, *server.definition)) {
        trace_request("-- DD_INFO_TABLE: no send DD of %s to server %p level %#o\n", name.c_str(), address(server),
                      server.level);
        return {};
    }
    const DbStatus sent = c_dd_info_table(session, *table, compnr);
    if (sent) return sent;
    // Keeps the error number and adds which dictionary it was.
    return c_failure(sent.error(), "Sending DD", "Sending DD '%s' failed\n", name.c_str());
}

/// A driver answers a dictionary that it refuses with the error number alone, and writes why in its own log. The
/// program is told the rule that the table breaks, when it is one that every driver applies.
void explain_refusal(const dbc_server& server, const qpd_table& table, DbStatus refusal) {
    const LoggingFailure logging(refusal.error());
    // No value means that the table breaks no rule known here; the message then points to the
    // server's log.
    const std::optional<std::string> broken = qpd_driver_rule_broken(table);
    const std::string reason =
        formatted("Server %s refuses the dictionary of table %s: %s", server.definition->name.c_str(),
                  table.name.c_str(), broken ? broken->c_str() : "the server's log tells why");
    log_mesg("Sending DD", 0, "%s", reason.c_str());
    c_error_text_add(false, "%s", reason.c_str());
}

/// Whether any was not known yet.
bool add_new(MissingDictionaries& known, const MissingDictionaries& entries) {
    const size_t before = known.size();
    for (const dd_missing_entry& entry : entries) {
        // Looks in the growing list, so a duplicate within `entries` is added once: known A with
        // entries A, B, B becomes A, B and counts as new, while entries of A alone do not.
        if (std::ranges::find(known, entry) == known.end()) known.push_back(entry);
    }
    return known.size() > before;
}

}  // namespace

DbStatus c_check_blob_support(const dbc_server& server) {
    // Either of the two level bits is enough.
    if ((server.level & (kLevelAuditServer | kLevelBlobs)) != 0) return {};
    return c_failure(E_QDM_WRONG_VERSION, "WRONG_VERSION", "The database driver does not support BLOB");
}

DbStatus c_dd_info_table(dbc_session& session, const qpd_table& table, Compnr compnr) {
    dbc_server& server = *session.server;
    if (table.has_blob) {
        // Tested before the description is built, so that a driver without blobs is sent nothing.
        if (const DbStatus supported = c_check_blob_support(server); !supported) return supported;
    }
    trace_request("-> DD_INFO_TABLE: send DD of %s compnr %03d to server %p level %#o\n", table.name.c_str(), compnr,
                  address(server), server.level);
    std::optional<TableDescription> description = describe_table(table, compnr, !client_state().no_references);
    if (!description) return qdm_failure();
    const DbStatus sent = c_request(server, DdInfoTableRequest{session.s_id, std::move(*description)});
    // The explanation is an extra: the caller still gets the driver's own status.
    if (sent.error() == E_QDM_DD_CORRUPT) explain_refusal(server, table, sent);
    return sent;
}

// Stops at the first failure, with the earlier entries already sent. A given company replaces that
// of each entry; kNoCompnr leaves the entries their own.
DbStatus c_send_missing_dictionaries(dbc_session& session, std::span<const dd_missing_entry> missing, Compnr compnr) {
    for (const dd_missing_entry& entry : missing) {
        const DbStatus sent = send_dictionary(session, entry.table, compnr == kNoCompnr ? entry.compnr : compnr);
        if (!sent) return sent;
    }
    return {};
}

int c_send_missing_dds(dbc_session& session, std::span<const dd_missing_entry> missing, Compnr compnr) {
    return qdm_report(c_send_missing_dictionaries(session, missing, compnr));
}

void c_trace_missing_dds(std::span<const dd_missing_entry> missing, const char* title) {
    trace_request("%s: Some DD missing: %zu:\n", title, missing.size());
    for (size_t count = 0; const dd_missing_entry& entry : missing) {
        // Breaks the line after each tenth entry and after the last: 23 entries end lines at 10,
        // 20 and 23, and 20 entries at 10 and 20, with no blank line after them.
        const bool ends_line = ++count % kEntriesPerLine == 0 || count == missing.size();
        trace_request("%s%03d %s", entry.table.c_str(), entry.compnr, ends_line ? "\n" : "");
    }
}

// `missing` is read anew after each failed `send`, so `send` must write its answer into that same
// object. `asked` gathers what was wanted in earlier rounds.
DbStatus c_request_with_missing(dbc_session& session, const char* title, const MissingDictionaries& missing,
                                FunctionRef<DbStatus()> send) {
    MissingDictionaries asked;
    int idle_rounds = 0;
    for (DbStatus sent = send(); !sent; sent = send()) {
        // Sending dictionaries cures no other error, so that goes straight back to the caller.
        if (sent.error() != E_QDM_NO_DD) return sent;
        c_trace_missing_dds(missing, title);
        // A driver that keeps asking for one table gets it in the first round, with a count of 0,
        // and again at 1, 2 and 3. The fifth refusal makes it 4 and ends the loop. Any new entry
        // sets the count back to 0.
        idle_rounds = add_new(asked, missing) ? 0 : idle_rounds + 1;
        if (idle_rounds > kMaxIdleRounds) {
            // The driver may refuse without naming a table; the message then shows an empty name.
            return c_failure(E_QDM_NO_DD, "NO DD", "Server %s keeps asking for dictionary '%s'",
                             session.server->definition->name.c_str(), missing.empty() ? "" : missing[0].table.c_str());
        }
        if (const DbStatus supplied = c_send_missing_dictionaries(session, missing); !supplied) return supplied;
    }
    return {};
}

// The query engines' `send` answers in `qdm_errno`, as the rest of the front door does.
int c_request_with_dictionaries(dbc_session& session, const char* title, const MissingDictionaries& missing,
                                FunctionRef<int()> send) {
    // `qdm_status` makes a status of the number that `send` returns, so that both kinds of caller
    // share one loop, and `qdm_report` turns the outcome back.
    return qdm_report(c_request_with_missing(session, title, missing, [&] { return qdm_status(send()); }));
}

}  // namespace tarv
