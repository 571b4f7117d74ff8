// The driver's end of the SQL agent protocol: runs the packets of each SQL_MESSAGE request against the statements of
// the process and answers with a run of answer packets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "driver/agent/statement.h"
#include "driver/framework/server/server.h"
#include "sql/wire/packets.h"

namespace tarv {
class SQLException;
}

namespace tarv::driver {

/// One statement of the agent, with its protocol state and, for a query, the value stores that Fetch packs.
struct SQLNetAgentServerStmt {
    enum State : int32_t { kPrepared = 0, kAttached = 1, kBindFailed = 2, kExecuted = 3 };

    State state = kPrepared;
    int32_t session = 0;  // the driver session it is attached to, while attached
    std::unique_ptr<SQLNetAgentStatement> statement;
    std::unique_ptr<SQLNetworkRowSet> rowSet;
    std::vector<SQLValueStore*> valueStores;
};

/// The agent of one driver process: its statements, by the client's ids, of every session, and the packets parked
/// while the client supplies dictionaries. It runs on the driver's one request thread.
///
/// Nothing a client sends stops the driver: a packet that is malformed or of an unknown scope, type or value is
/// answered with a diagnostic record ("QP511") and the next packet runs; a frame that runs past the request ends the
/// request after that record.
class SQLNetAgentServer final : public SqlAgent {
public:
    /// How often a Prepare that misses a dictionary is tried again when every dictionary could be loaded meanwhile.
    static constexpr int32_t kMaxPrepareRetries = 3;
    /// How deep HandlePendingPackets may nest.
    static constexpr int32_t kMaxPendingDepth = 4;

    SQLNetAgentServer();
    ~SQLNetAgentServer() override;

    void handle_packets(std::string& packets) override;
    /// Closes the statements still attached to the session, which go back to Prepared, and the text lookup's query.
    void release_session(int32_t session_id) override;
    /// Destroys every statement, with the parked packets and the cached schemas: they point at the server's
    /// dictionaries.
    void release_server() override;

    /// The statement of an id, or null.
    SQLNetAgentServerStmt* SQLNetAgentServerFindStmt(int32_t id);
    int32_t StatementCount() const { return static_cast<int32_t>(statements.size()); }

    /// Runs the packets of `request` into `reply`, which is emptied first. `client_order` and `client_reals` are the
    /// client's integer byte-order and real-number format codes (2 is the driver's own); `server_id` is the id the
    /// client gave at the attach.
    void SQLNetAgentServerPacketsHandler(const void* bytes, int32_t length, SQLTokenString& reply,
                                         int32_t client_order = 2, int32_t client_reals = 2, int32_t server_id = 0);

private:
    void SQLNetAgentServerHandlePackets(SQLTokenString& tokens, SQLTokenString& reply, int32_t depth);
    /// Returns false when the request ends here (a Prepare parked the rest).
    bool HandleStatementPacket(SQLTokenString& tokens, const SQLRequestPacket& packet, SQLTokenString& reply);
    void HandleDriverPacket(SQLTokenString& tokens, const SQLRequestPacket& packet, SQLTokenString& reply,
                            int32_t depth);
    void RunStatementPacket(int32_t id, int16_t type, SQLTokenString& tokens, SQLTokenString& reply);

    void SQLNetAgentServerPrepare(int32_t id, SQLTokenString& tokens);
    void SQLNetAgentServerAttach(int32_t id, SQLTokenString& tokens);
    void SQLNetAgentServerBindParams(int32_t id, SQLTokenString& tokens);
    void SQLNetAgentServerSetTimeOut(int32_t id, SQLTokenString& tokens);
    void SQLNetAgentServerSetMaxRows(int32_t id, SQLTokenString& tokens);
    void SQLNetAgentServerExec(int32_t id, SQLTokenString& reply);
    void SQLNetAgentServerFetch(int32_t id, SQLTokenString& tokens, SQLTokenString& reply);
    void SQLNetAgentServerBreak(int32_t id);
    void SQLNetAgentServerClose(int32_t id);
    void SQLNetAgentServerDestroy(int32_t id);
    void SQLNetAgentServerSkipRows(int32_t id, SQLTokenString& tokens, SQLTokenString& reply);

    void SQLNetAgentServerDiagRec(int32_t id, const SQLException& exception, SQLTokenString& reply);
    /// Lists the tables of the packets from the read position on whose dictionary the driver cannot load; true
    /// when it listed any.
    bool SQLNetAgentServerMissingDDs(SQLTokenString& tokens, SQLTokenString& reply);

    std::unordered_map<int32_t, std::unique_ptr<SQLNetAgentServerStmt>> statements;
    SQLTokenString request_;  // the message being read
    SQLTokenString reply_;
    SQLTokenString pending;
    int32_t serverId = 0;
};

/// The agent that the driver programs plug into their server; made on first use, for the life of the process.
SQLNetAgentServer& sql_net_agent_server();

/// Plugs the agent into the driver's server.
void sql_net_agent_plug_in();

/// Makes memory exhaustion in the driver process set `dbs_errno` 501 and log "Out of memory!" before the allocation
/// fails; the handler found is put back when the process exits.
void sql_net_agent_install_new_handler();

}  // namespace tarv::driver
