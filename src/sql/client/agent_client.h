// The runtime's end of the SQL agent protocol: the statements that run whole sub-trees, and whole searched deletes and
// updates, inside the SQL agent of the driver that holds their tables.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/client/client.h"
#include "sql/wire/packets.h"
#include "sql/wire/row_extractor.h"
#include "sql/wire/token_string.h"

namespace tarv {

struct dbc_server;
struct dbc_session;
struct ColumnDescriptor;
class SQLDatabaseInstance;
class SQLParameter;
class SQLValueStore;

/// The client's belief of the agent's state of a statement.
enum SQLAgentStatementState : int32_t {
    kAgentNotCreated = 0,
    kAgentPrepared = 1,
    kAgentAttached = 2,
    kAgentExecuted = 3,
};

/// The client's entry for one statement.
struct SQLNetClientStatement {
    int32_t sql_id = 0;
    SQLPacketBuffer* buffer = nullptr;  // of the server of the last attach; none before it
    dbc_session* session = nullptr;     // cleared by a close, and when the session ends
    SQLTokenString prepare_packet;      // sent again after every change of driver
    SQLTokenString parameter_bytes;     // the entries of the next SQLNWTPacketBindParams
    int32_t parameter_count = 0;
    bool is_query = true;
    bool max_rows_pending = false;
    bool time_out_pending = false;
    int32_t max_rows = 0;
    int64_t time_out = 0;        // a point in time in seconds; 0 for none
    int32_t rows_per_fetch = 0;  // 0: the resource rds_full
    int32_t rows_asked = 0;      // per fetch of the execution under way; 0 until its first fetch or skip
    std::unique_ptr<SQLNetworkRowSetRowExtractor> row_set;
    std::deque<SQLTokenString> received;  // answer packets, oldest first
    int32_t rows_processed = 0;
    int32_t state = kAgentNotCreated;
    int32_t server_id = 0;
    /// The agent lost the query's execution with its driver or its server's end: until a break, the rows it had not
    /// sent yet cannot come, and a new execution would deliver the first rows again.
    bool interrupted = false;
};

/// The process-wide client. It keeps each statement's requests as pending packets and sends them, batched per
/// driver server in one SQL_MESSAGE request, only when an answer is needed: a query's first fetch carries prepare,
/// attach, parameters, limits, execution and fetch at once. Break, close and destroy packets wait for the next request
/// to the same server, or for the end of a session or server there, which the database client reports to it as a
/// session observer.
///
/// An agent's diagnostic record becomes an SQLException with its SQLSTATE, native code and text. An answer that does
/// not hold what it must (a frame or field past its end, an unknown kind or state, a statement the client does not
/// know) fails the statement whose request brought it with SQLExQDMError 522; what the answer held for other
/// statements is kept. A request that fails takes every statement of that server back to "not created", so that the
/// next driver is asked to prepare it again; a query whose rows were being fetched then delivers what it holds and
/// fails with 522 rather than start again, until it is broken off.
///
/// Unknown SQLIds: SetResultColumns, SetBufferSize and Attach stop the engine ("Unexpected SQLId: %d"); the other
/// operations throw HashExNotExists. Single-threaded, like the whole engine.
class SQLNetAgentClient : public SessionObserver {
public:
    /// Created on first use, and registered with the database client then.
    static SQLNetAgentClient& Instance();

    SQLNetAgentClient();
    ~SQLNetAgentClient() override;
    SQLNetAgentClient(const SQLNetAgentClient&) = delete;
    SQLNetAgentClient& operator=(const SQLNetAgentClient&) = delete;

    /// The next id; statements and session-id mappers share the counter.
    int32_t NextId() { return nextId++; }

    /// A new statement of the tree; nothing is sent.
    int32_t NewStatement(int32_t prepare_flags, const SQLTokenString& tree);
    /// Where the rows of the statement go. The stores and descriptors are the caller's and outlive the statement.
    void SetResultColumns(int32_t sql_id, std::span<SQLValueStore* const> stores,
                          std::span<const ColumnDescriptor* const> descriptors);
    void SetBufferSize(int32_t sql_id, int32_t rows);
    void SetMaxRows(int32_t sql_id, int32_t rows);
    /// `deadline` in seconds since 1970; 0 for none.
    void SetTimeOut(int32_t sql_id, int64_t deadline);
    /// The parameter's current value, for the next execution.
    void AddParameter(int32_t sql_id, const SQLParameter& parameter);
    void BindParams(int32_t sql_id, std::span<SQLParameter* const> parameters);
    /// To the session of the transaction (a database-client transaction id) on the server of the instance's tables.
    void Attach(int32_t sql_id, int32_t transaction, const SQLDatabaseInstance& instance);
    /// A delete's or update's processed rows; 0 for a query, which runs with its first fetch or skip.
    int32_t Exec(int32_t sql_id);
    /// 1 with the next row in the result stores, 0 at the end.
    int32_t Fetch(int32_t sql_id);
    int32_t SkipRows(int32_t sql_id, int32_t rows);
    void ResetStatement(int32_t sql_id);
    void CloseStatement(int32_t sql_id);
    void RemoveStatement(int32_t sql_id);

    /// Send what waits for the server. 0, or -1 with qdm_errno set; they never throw.
    int32_t EndSession(dbc_session& session);
    int32_t EndServer(dbc_server& server);

    /// Takes an SQL_MESSAGE answer apart. 0, or -1 with qdm_errno set when the supply of missing dictionaries
    /// failed; a malformed answer throws SQLExQDMError 522 once the rest of it is queued.
    int32_t ReceivePackets(std::string_view answer);

    /// The session is the server of an attached statement.
    bool uses(const dbc_session& session) const override;
    void session_ending(dbc_session& session) override;
    void server_ending(dbc_server& server) override;

    /// The statement's entry, for tests and traces; null when there is none.
    const SQLNetClientStatement* Find(int32_t sql_id) const;

private:
    SQLNetClientStatement& Get(int32_t sql_id);
    /// Stops the engine for an unknown id.
    SQLNetClientStatement& GetOrStop(int32_t sql_id);
    /// Appends the statement's pending packets, by its state, to the buffer.
    void CollectPacket(SQLNetClientStatement& statement, SQLPacketBuffer& buffer);
    SQLPacketBuffer& GetPacketBuffer(dbc_server& server);
    /// The statement's buffer, found again through its session after a failed request took it; throws 518 when the
    /// statement is attached to no session.
    SQLPacketBuffer* BufferOf(SQLNetClientStatement& statement);
    /// Sends and empties the buffer; its answer is queued on the statements before this returns.
    void SendPacketBuffer(SQLPacketBuffer& buffer);
    /// Sends what the buffer holds at the end of a session or server; -1 with qdm_errno set, or after printing
    /// `refusal` for an SQLException.
    int32_t SendAtEnd(SQLPacketBuffer& buffer, const char* refusal);
    /// The buffer of a request that failed goes, and with it every statement's belief about that driver.
    void ForgetServer(SQLPacketBuffer& buffer);
    /// Back to "not created"; an executed query is marked interrupted.
    static void Interrupt(SQLNetClientStatement& statement);
    /// Throws 522 for an interrupted query that would ask the agent for more rows.
    static void RefuseInterrupted(const SQLNetClientStatement& statement);
    /// The rows per fetch of the execution: taken once it starts, as the resource's lookup by name costs more
    /// than a fetch's own work.
    static int32_t RowsAsked(SQLNetClientStatement& statement);
    /// 0 result set, 1 end of set, 2 rows processed, 3 nothing received.
    int32_t ReadStatementState(SQLNetClientStatement& statement);
    /// Appends the fixed packet `type` for the statement; a failure is ignored, and answers false.
    bool QueueFixedPacket(SQLPacketBuffer& buffer, int32_t sql_id, int16_t type);
    /// The round trip of a SQLNWTMissingDDs answer; false with qdm_errno set.
    bool SupplyMissingDictionaries(std::string_view packet);
    /// Delivers the next row of the row set; throws 522 for one that it cannot decode.
    int32_t NextRow(SQLNetClientStatement& statement);

    int32_t nextId = 1;
    std::vector<std::unique_ptr<SQLPacketBuffer>> buffers;
    std::unordered_map<int32_t, std::unique_ptr<SQLNetClientStatement>> statements;
    /// The entry that Get found last: a query's rows are fetched one call each, all for the same statement.
    SQLNetClientStatement* lastFound = nullptr;
    dbc_session* lastCollected = nullptr;
    /// The request of SendPacketBuffer and then its answer; it keeps its room from one request to the next.
    SqlMessage message;
    /// The answer as ReceivePackets reads it, which keeps its room as well.
    SQLTokenString answer_tokens;
};

}  // namespace tarv
