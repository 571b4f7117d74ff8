/*
 * Chooses how the rows of a table are read: through a network fetch, or through a fetch that the
 * driver library's factory makes in this process. The second way needs a session of the
 * statement's transaction on an in-process server, and a factory that knows the table's
 * dictionary, which is sent once on demand. The finished fetch owns a mapper, which later turns a
 * transaction into a session id by the same lookup that was used when the fetch was made.
 */
#include "sql/statement/combo_fetches.h"

#include <string>

#include "db/client/client.h"
#include "db/query/monitor.h"
#include "env/log/log.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/settings.h"
#include "sql/client/agent_client.h"
#include "sql/client/net_fetch.h"
#include "sql/exec/combo_proxies.h"

namespace tarv {

namespace {

constexpr int32_t kNoDictionary = 513;  // E_QDM_NO_DD

/// The session of the transaction on a server of the instance's chain; throws the database client's error.
dbc_session& session_of(int32_t transaction_id, const SQLDatabaseInstance& instance) {
    // Cleared first, so that a number left by an earlier call is not taken for the reason of this
    // failure; if the lookups set none, E_QDM_NO_SERVER is thrown.
    qdm_errno = 0;
    dbc_transaction* transaction = c_find_transaction(transaction_id);
    dbc_session* session = transaction != nullptr ? c_find_session(*transaction, instance.GetDriverChain()) : nullptr;
    if (session == nullptr) throw SQLExQDMError(qdm_errno != 0 ? qdm_errno : E_QDM_NO_SERVER);
    return *session;
}

/// A factory that cannot make the leaf fails the statement, not the process: the failure is logged with the
/// call that failed, and the statement gets the driver's number (a failure without a number of its own is no error
/// number of the client).
[[noreturn]] void factory_failed(int32_t error, bool again) {
    log_mesg(LogArea("SQL", __FILE__, __LINE__), 0, "SQLVTTable::DoCreateRS - Combo error %d when %s ComboFetchFactory",
             error, again ? "re-calling" : "calling");
    // For example, 513 is thrown as 513, while 0 or -1 becomes E_QDM_ILLEGAL_STATE.
    throw SQLExQDMError(error > 0 ? error : E_QDM_ILLEGAL_STATE);
}

}  // namespace

std::unique_ptr<SQLRowSource> SQLComboFetchProvider::CreateFetch(std::string_view table, int32_t compnr,
                                                                 const SQLIndexHint* hint) {
    return CreateFetch(table, compnr, hint, SQLFetchOrigin{});
}

std::unique_ptr<SQLRowSource> SQLComboFetchProvider::CreateFetch(std::string_view table, int32_t compnr,
                                                                 const SQLIndexHint* hint,
                                                                 const SQLFetchOrigin& origin) {
    // The view need not end in a null character, but the factory takes a C string.
    const std::string name(table);
    if (!origin.combo_allowed || sql_disable_combo_optimization() == 0)
        return std::make_unique<SQLRSNetFetch>(table, compnr, hint);
    qdm_errno = 0;
    // The mapped company only selects the driver dictionary; the factory and the dictionary
    // request below get the caller's company.
    const Compnr physical = c_map_compnr(table, static_cast<Compnr>(compnr));
    // No company, or one that the map forbids.
    if (physical < 0) throw SQLExQDMError(qdm_errno != 0 ? qdm_errno : E_QDM_BAD_COMPNR);
    std::unique_ptr<SQLDatabaseInstance> reader = qpd_read_driver_dict(table, physical);
    dbc_session& session = session_of(origin.session_id, *reader);
    if (!session.server->in_process()) return std::make_unique<SQLRSNetFetch>(table, compnr, hint);

    const auto set_logger = reinterpret_cast<SQLSetLoggerExport>(sql_combo_export("setSQLLogger"));
    const auto factory = reinterpret_cast<SQLNewFetchExport>(sql_combo_export("newSQLRSFetch"));
    if (set_logger == nullptr || factory == nullptr) throw SQLExQDMError(E_QDM_ILLEGAL_STATE);
    set_logger(&SQLLogger::Instance());
    const int32_t native = origin.native ? 1 : 0;
    int32_t error = 0;
    std::unique_ptr<SQLRSFetch> fetch(factory(name.c_str(), compnr, hint, native, &error));
    bool again = false;
    // Only a missing dictionary earns a second call. If that fails too, even with 513 again, the
    // statement fails, so there is no loop.
    if (fetch == nullptr && error == kNoDictionary) {
        again = true;
        const dd_missing_entry missing{TableName(name.substr(0, kTableNameLength)), static_cast<Compnr>(compnr)};
        qdm_errno = 0;
        if (c_send_missing_dds(session, {&missing, 1}, static_cast<Compnr>(compnr)) != 0)
            throw SQLExQDMError(qdm_errno != 0 ? qdm_errno : E_QDM_ILLEGAL_STATE);
        // Without this, a second failure that sets no number would be reported as the first call's
        // 513.
        error = 0;
        fetch.reset(factory(name.c_str(), compnr, hint, native, &error));
    }
    if (fetch == nullptr) factory_failed(error, again);
    // The mapper takes over the instance because each later mapping needs its driver chain.
    fetch->SetSessionIdMapper(std::make_unique<SQLComboSessionIdMapper>(std::move(reader)));
    return fetch;
}

SQLComboFetchProvider& sql_combo_fetches() {
    static SQLComboFetchProvider provider;
    return provider;
}

// In the initializer the parameter hides the member of the same name, so the move empties the
// parameter into the member.
SQLComboSessionIdMapper::SQLComboSessionIdMapper(std::unique_ptr<SQLDatabaseInstance> instance)
    : SQLSessionIdMapper(SQLNetAgentClient::Instance().NextId()), instance(std::move(instance)) {}

int32_t SQLComboSessionIdMapper::Map(int32_t transaction) {
    const dbc_session& session = session_of(transaction, *instance);
    SQLLogger& log = SQLLogger::Instance();
    if (log.Traces(kSQLTraceCalls)) {
        log << "Map client session id " << transaction << " to server id " << session.server->server_id
            << " session id " << session.s_id << sql_endl;
    }
    // Checked again because the transaction may differ from the one the fetch was created under.
    // The trace comes first, so a refused mapping shows there too.
    if (!session.server->in_process()) {
        throw SQLExInvalidExecTree("Client execution tree contains server objects, but server " +
                                   std::to_string(session.server->server_id) + " is a standalone driver");
    }
    if (qmon_enabled()) qmon_add_value(GetId());
    return session.s_id;
}

}  // namespace tarv
