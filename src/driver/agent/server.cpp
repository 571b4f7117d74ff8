/*
 * Splits a request message into packets, runs each against the statement that its id names, and
 * gathers the answers in one reply. Number formats are converted on the way in and out, and a
 * packet that fails leaves a diagnostic record while the loop goes on. A query moves from Prepared
 * through Attached to Executed, and Break and Close lead back step by step. When a Prepare lacks a
 * table dictionary, the rest of the request is parked in `pending` and the client is asked for
 * what is missing; a later driver packet runs what was parked.
 */
#include "driver/agent/server.h"

#include "driver/agent/text_lookup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "db/common/errors.h"
#include "driver/agent/native_questions.h"
#include "driver/agent/schema.h"
#include "driver/common/errors.h"
#include "driver/framework/dictionary/catalog.h"
#include "driver/framework/server/query_monitor.h"
#include "driver/framework/server/session.h"
#include "env/log/log.h"
#include "env/time/clock.h"
#include "platform/new_handler.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"

namespace tarv::driver {
namespace {

SQLLogger& logger() {
    return SQLLogger::Instance();
}

bool tracing_packets() {
    return logger().Traces(kSQLTracePackets);
}

// The longest text, "Unknown packet scope -2147483648", has 32 characters, so 64 bytes hold it
// with its terminator. The function never returns, so the switch cases that call it need no break.
[[noreturn]] void unknown(const char* what, int32_t code) {
    char text[64];
    std::snprintf(text, sizeof text, "Unknown packet %s %d", what, code);
    throw SQLExUnknownNetWorkToken(text);
}

// Gives a diagnostic record the state of its statement. Null means that no statement is registered
// under the id. kBindFailed has no case of its own and shares the default with kExecuted.
int16_t state_token(const SQLNetAgentServerStmt* statement) {
    if (statement == nullptr) return SQLNWTStmtNotCreated;
    switch (statement->state) {
        case SQLNetAgentServerStmt::kPrepared: return SQLNWTStmtPrepared;
        case SQLNetAgentServerStmt::kAttached: return SQLNWTStmtAttached;
        default: return SQLNWTStmtExecuted;
    }
}

// Built on the first call and shared from then on, so a later report of exhausted memory makes no
// new exception.
const SQLException& out_of_memory() {
    static const SQLException exception("QP501", 501, "Out of memory");
    return exception;
}

/// Skips one item of any tag.
void skip_item(SQLTokenString& tokens) {
    // The tag alone tells how to read an item, which lets the dictionary scan walk over packets
    // without knowing their layout.
    switch (tokens.PeekTag()) {
        case SQLNWTbs1: tokens.GetBs1(); return;
        case SQLNWTbs2: tokens.GetBs2(); return;
        case SQLNWTbs4: tokens.GetBs4(); return;
        case SQLNWTbs8: tokens.GetBs8(); return;
        case SQLNWTdouble: tokens.GetDouble(); return;
        case SQLNWTmemory: tokens.GetMemory(); return;
        case SQLNWTtoken: tokens.GetToken(); return;
        // An item with any other tag has no known length, so the walk cannot step over it and the
        // scan is given up.
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "Unexpected SQLNWTokenType %d", tokens.PeekTag());
            throw SQLExUnknownNetWorkToken(text);
        }
    }
}

}  // namespace

namespace {

// Kept at namespace scope because an atexit callback takes no arguments.
std::new_handler previous_handler = nullptr;

// Has to end in a throw: operator new calls its handler again and tries again for as long as the
// handler returns. Inside a request, the packet loop turns the bad_alloc into the out_of_memory()
// record.
void sql_throw_out_of_memory() {
    dbs_errno = E_QDM_MEMORY;
    log_mesg(LogArea("Memory", "\\db\\lib\\sql\\network\\sqlnetagentstatement", 37), 0, "Out of memory!");
    throw std::bad_alloc();
}

void restore_new_handler() {
    platform::set_process_new_handler(previous_handler);
}

}  // namespace

// To be called once: previous_handler keeps what the latest call found, and that is what the exit
// callback puts back.
void sql_net_agent_install_new_handler() {
    previous_handler = platform::set_process_new_handler(sql_throw_out_of_memory);
    std::atexit(restore_new_handler);
}

void sql_net_agent_plug_in() {
    // A plain pointer is enough here, since the agent is never destroyed.
    dbs_get_server().sql_agent = &sql_net_agent_server();
    sql_agent_install_native_questions();
}

SQLNetAgentServer::SQLNetAgentServer() {
    // Room for 600 statements before the map has to rehash; it is not a limit.
    statements.reserve(600);
}

SQLNetAgentServer::~SQLNetAgentServer() = default;

SQLNetAgentServer& sql_net_agent_server() {
    // Never destroyed: statements may still hold cursors of sessions that the framework ends at exit.
    static SQLNetAgentServer* server = new SQLNetAgentServer();
    return *server;
}

// The pointer stays good while the map grows, because the map holds the statements through
// unique_ptr. A Destroy or a second Prepare of the id ends it.
SQLNetAgentServerStmt* SQLNetAgentServer::SQLNetAgentServerFindStmt(int32_t id) {
    const auto found = statements.find(id);
    return found == statements.end() ? nullptr : found->second.get();
}

// Request and answer share one string: the content of reply_ replaces the request once the run is
// over.
void SQLNetAgentServer::handle_packets(std::string& packets) {
    const dbs_server& server = dbs_get_server();
    SQLNetAgentServerPacketsHandler(packets.data(), static_cast<int32_t>(packets.size()), reply_,
                                    server.client.second_format, server.client.fformat, server.client.server_id);
    packets.assign(reply_.GetContent());
}

// Unlike a Close packet, this also closes statements that are Executed or whose bind failed.
// Prepared ones are passed over, as they belong to no session. The statements stay registered, so
// they can be attached again without a new Prepare.
void SQLNetAgentServer::release_session(int32_t session_id) {
    for (auto& [id, statement] : statements) {
        if (statement->state == SQLNetAgentServerStmt::kPrepared || statement->session != session_id) continue;
        try {
            statement->statement->Close();
        } catch (const std::exception&) {
            // The session is going: whatever the tree could not release goes with it.
        }
        // Reached even when Close threw, so the statement no longer counts as attached to a
        // session that is gone.
        statement->state = SQLNetAgentServerStmt::kPrepared;
        statement->session = 0;
    }
    sql_net_agent_server_reset();
}

// Schemas are shared by counted references, so clearing the cache frees only those that nothing
// else holds. The statements therefore go before it.
void SQLNetAgentServer::release_server() {
    statements.clear();
    pending.Reset();
    sql_agent_text_table_reset();
    sql_schema_cache_clear();
}

void SQLNetAgentServer::SQLNetAgentServerPacketsHandler(const void* bytes, int32_t length, SQLTokenString& reply,
                                                        int32_t client_order, int32_t client_reals, int32_t server_id) {
    serverId = server_id;
    // When both codes are the local ones, nothing is converted in either direction.
    const bool convert = client_order != kLocalByteOrder || client_reals != kLocalDoubleFormat;
    reply.Reset();
    // Read in the agent's own string, which keeps its room from one message to the next, as the answer does.
    SQLTokenString& tokens = request_;
    try {
        tokens.Reset();
        // A negative length counts as an empty request, which gets an empty reply.
        tokens.Assign(bytes, std::max(length, 0));
        if (convert) tokens.SwapBytes(client_order != kLocalByteOrder ? 1 : 0, client_reals, kLocalDoubleFormat, 0);
        // Both traces show the local formats: the request is logged after its conversion, the
        // reply before its own.
        if (tracing_packets()) {
            logger() << "Incoming packet: ";
            tokens.Log();
        }
        SQLNetAgentServerHandlePackets(tokens, reply, 0);
        if (tracing_packets()) {
            logger() << "Return packet: ";
            reply.Log();
        }
        // The two real-number formats trade places against the call for the request, since the
        // answer goes from local to client.
        if (convert) reply.SwapBytes(client_order != kLocalByteOrder ? 1 : 0, kLocalDoubleFormat, client_reals, 1);
        return;
    } catch (const SQLException& exception) {
        // A request that cannot even be converted: one record says why.
        reply.Reset();
        SQLNetAgentServerDiagRec(0, exception, reply);
    } catch (const std::bad_alloc&) {
        reply.Reset();
        SQLNetAgentServerDiagRec(0, out_of_memory(), reply);
    } catch (...) {
        reply.Reset();
        SQLNetAgentServerDiagRec(0, SQLException("QP999", 0, "SQLNetAgentServerPacketsHandler: Unexpected exception"),
                                 reply);
    }
    // The record reaches the client in its own formats, as every other answer does.
    if (convert) reply.SwapBytes(client_order != kLocalByteOrder ? 1 : 0, kLocalDoubleFormat, client_reals, 1);
}

// Exceptions are caught packet by packet: if the second of three packets throws, the reply holds
// the first one's answer, a diagnostic record, and then the third one's answer.
void SQLNetAgentServer::SQLNetAgentServerHandlePackets(SQLTokenString& tokens, SQLTokenString& reply, int32_t depth) {
    while (!tokens.AtEnd()) {
        SQLRequestPacket packet;
        try {
            packet = sql_read_request_head(tokens);
        } catch (const SQLException& exception) {
            SQLNetAgentServerDiagRec(0, exception, reply);
            continue;  // the reader stands at the next packet, or at the end
        }
        bool go_on = true;
        try {
            switch (packet.scope) {
                case SQLNWTPacketForStmt: go_on = HandleStatementPacket(tokens, packet, reply); break;
                case SQLNWTPacketForDriver: HandleDriverPacket(tokens, packet, reply, depth); break;
                case SQLNWTPacketForSession: unknown("type", packet.type);
                default: unknown("scope", packet.scope);
            }
        } catch (const SQLException& exception) {
            // A driver packet belongs to no statement, so its record carries id 0.
            SQLNetAgentServerDiagRec(packet.scope == SQLNWTPacketForStmt ? packet.sql_id : 0, exception, reply);
        } catch (const std::bad_alloc&) {
            SQLNetAgentServerDiagRec(packet.scope == SQLNWTPacketForStmt ? packet.sql_id : 0, out_of_memory(), reply);
        } catch (...) {
            // No client may stop the driver: what the engine did not foresee fails this packet only.
            SQLNetAgentServerDiagRec(packet.scope == SQLNWTPacketForStmt ? packet.sql_id : 0,
                                     SQLException("QP999", 0, "Unexpected exception"), reply);
        }
        // The rest of the request is parked by now; going on here would run it a second time
        // later.
        if (!go_on) return;
        // The end comes from the packet's head and not from how far the handler read, because a
        // handler that failed or ignored its packet leaves items unread.
        tokens.SetPosition(packet.end);
    }
}

void SQLNetAgentServer::HandleDriverPacket(SQLTokenString& tokens, const SQLRequestPacket& packet,
                                           SQLTokenString& reply, int32_t depth) {
    switch (packet.type) {
        case SQLNWTLanguageLevel: sql_answer_language_level(reply, serverId); return;
        case SQLNWTHandlePendingPackets: {
            // The request itself runs at depth 0 and parked packets one level deeper each time.
            // With a limit of 4, a HandlePendingPackets met at depth 4 is refused.
            if (depth >= kMaxPendingDepth) throw SQLExUnknownNetWorkToken("Pending packets nest too deep");
            // The parked packets run from a copy of their own: a Prepare among them may park them anew.
            SQLTokenString parked;
            // The swap also empties `pending`, so another HandlePendingPackets finds nothing to
            // repeat unless a Prepare has parked packets since.
            std::swap(parked, pending);
            SQLNetAgentServerHandlePackets(parked, reply, depth + 1);
            return;
        }
        default: unknown("type", packet.type);
    }
    (void)tokens;
}

// Runs one packet and handles a Prepare that fails with E_QDM_NO_DD. If the scan then finds tables
// that cannot be loaded, the request stops here; if it finds none, the Prepare runs again from its
// first field. Repeating is possible because a failed Prepare has written nothing to the reply and
// registered no statement.
bool SQLNetAgentServer::HandleStatementPacket(SQLTokenString& tokens, const SQLRequestPacket& packet,
                                              SQLTokenString& reply) {
    const MonitoredQuery mark(packet.sql_id);
    const int32_t fields = tokens.GetPosition();
    for (int32_t attempt = 0;; ++attempt) {
        try {
            // This object ends with the try block, before the scan below, which has to read on
            // past this packet.
            const SQLPacketBound bound(tokens, packet);
            RunStatementPacket(packet.sql_id, packet.type, tokens, reply);
            return true;
        } catch (const SQLException& exception) {
            // `attempt` counts from 0, so with kMaxPrepareRetries at 3 a Prepare runs at most four
            // times before its error goes to the client.
            if (packet.type != SQLNWTPacketPrepare || exception.GetNativeError() != E_QDM_NO_DD ||
                attempt >= kMaxPrepareRetries) {
                throw;
            }
        }
        // A dictionary is missing: the client is asked for every one that this and the later packets need, and the
        // packets wait until it has sent them.
        tokens.SetPosition(packet.frame);
        if (SQLNetAgentServerMissingDDs(tokens, reply)) {
            pending.Reset();
            // Copied from the packet's frame and not from its fields, so that the failed Prepare
            // is later read again as a whole packet, head included.
            pending.Assign(tokens.GetBuffer() + packet.frame, tokens.GetLength() - packet.frame);
            return false;
        }
        // The scan left the read position at 0; the next attempt needs it at the first field after
        // the head.
        tokens.SetPosition(fields);
    }
}

// Most handlers return without an answer when the statement is absent or in the wrong state. So if
// the Prepare of a new id fails in a run of Prepare, Attach, Exec and Fetch, the client gets that
// one record and the other three do nothing.
void SQLNetAgentServer::RunStatementPacket(int32_t id, int16_t type, SQLTokenString& tokens, SQLTokenString& reply) {
    switch (type) {
        case SQLNWTPacketPrepare: SQLNetAgentServerPrepare(id, tokens); return;
        case SQLNWTPacketAttach: SQLNetAgentServerAttach(id, tokens); return;
        case SQLNWTPacketBindParams: SQLNetAgentServerBindParams(id, tokens); return;
        case SQLNWTPacketSetTimeOut: SQLNetAgentServerSetTimeOut(id, tokens); return;
        case SQLNWTPacketSetMaxRows: SQLNetAgentServerSetMaxRows(id, tokens); return;
        case SQLNWTPacketExec: SQLNetAgentServerExec(id, reply); return;
        case SQLNWTPacketFetch: SQLNetAgentServerFetch(id, tokens, reply); return;
        case SQLNWTPacketBreak: SQLNetAgentServerBreak(id); return;
        case SQLNWTPacketClose: SQLNetAgentServerClose(id); return;
        case SQLNWTPacketDestroy: SQLNetAgentServerDestroy(id); return;
        case SQLNWTPacketSkipRows: SQLNetAgentServerSkipRows(id, tokens, reply); return;
        default: unknown("type", type);
    }
}

// The new statement is complete before the map is touched, so a failure while building it leaves a
// statement already registered under the id as it was.
void SQLNetAgentServer::SQLNetAgentServerPrepare(int32_t id, SQLTokenString& tokens) {
    const int32_t prepare_value = tokens.GetBs4();
    auto made = std::make_unique<SQLNetAgentServerStmt>();
    made->statement = std::make_unique<SQLNetAgentStatement>(prepare_value, tokens);
    made->statement->Optimize();
    made->statement->Prepare(id);
    // Fetch packs every row through these addresses, taken once here, so they have to stay valid
    // for as long as the statement is fetched from. A statement without a result gets no row set.
    if (made->statement->HasResult()) {
        const int32_t columns = made->statement->NumResultCols();
        for (int32_t i = 0; i < columns; ++i) made->valueStores.push_back(made->statement->GetValueStoreAddr(i));
        made->rowSet = std::make_unique<SQLNetworkRowSet>(columns);
    }
    // A second Prepare of an id replaces the statement that had it, which would otherwise be out of reach.
    if (SQLNetAgentServerStmt* old = SQLNetAgentServerFindStmt(id);
        old != nullptr && old->state != SQLNetAgentServerStmt::kPrepared) {
        try {
            old->statement->Close();
        } catch (const SQLException&) {
            // It goes all the same.
        }
    }
    statements[id] = std::move(made);
}

void SQLNetAgentServer::SQLNetAgentServerAttach(int32_t id, SQLTokenString& tokens) {
    SQLNetAgentServerStmt* statement = SQLNetAgentServerFindStmt(id);
    const int32_t session = tokens.GetBs4();
    if (statement == nullptr || statement->state != SQLNetAgentServerStmt::kPrepared) return;
    // The state changes only after this call returns. If it throws, the statement stays Prepared
    // and a following Exec is ignored.
    statement->statement->Attach(session);
    statement->state = SQLNetAgentServerStmt::kAttached;
    statement->session = session;
}

// Also accepts a statement whose earlier bind failed, so that a new BindParams can bring it back
// to Attached.
void SQLNetAgentServer::SQLNetAgentServerBindParams(int32_t id, SQLTokenString& tokens) {
    SQLNetAgentServerStmt* statement = SQLNetAgentServerFindStmt(id);
    if (statement == nullptr || (statement->state != SQLNetAgentServerStmt::kAttached &&
                                 statement->state != SQLNetAgentServerStmt::kBindFailed)) {
        return;
    }
    const auto count = static_cast<uint32_t>(tokens.GetBs4());
    try {
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t parameter = tokens.GetBs4();
            SQLValueStore value;
            sql_read_value(tokens, value);
            statement->statement->BindParam(parameter, value);
        }
    } catch (...) {
        // Some parameters may have their new values and others not. This state keeps Exec from
        // running with such a mixture until a later BindParams succeeds.
        statement->state = SQLNetAgentServerStmt::kBindFailed;
        throw;
    }
    statement->state = SQLNetAgentServerStmt::kAttached;
}

void SQLNetAgentServer::SQLNetAgentServerSetTimeOut(int32_t id, SQLTokenString& tokens) {
    SQLNetAgentServerStmt* statement = SQLNetAgentServerFindStmt(id);
    const int32_t seconds = tokens.GetBs4();
    if (statement == nullptr || statement->state != SQLNetAgentServerStmt::kAttached) return;
    // 0 removes the limit. Any other value becomes a point in time: 30 seconds when al_now() is
    // 1000 gives 1030, so the time runs from this packet and not from the Exec.
    statement->statement->SetTimeOut(seconds == 0 ? 0 : al_now() + seconds);
}

// Works in any state of the statement. A statement without a result is answered with an error
// here, where a missing one is ignored.
void SQLNetAgentServer::SQLNetAgentServerSetMaxRows(int32_t id, SQLTokenString& tokens) {
    SQLNetAgentServerStmt* statement = SQLNetAgentServerFindStmt(id);
    const int32_t rows = tokens.GetBs4();
    if (statement == nullptr) return;
    if (!statement->statement->HasResult()) {
        throw SQLException("QP999", E_QDM_ILLEGAL_STATE, "A row limit applies to queries only");
    }
    statement->statement->SetMaxRows(rows);
}

// A query answers nothing here, as its rows wait for Fetch. Any other statement answers with its
// row count and stays Attached, so it can be executed again or closed at once.
void SQLNetAgentServer::SQLNetAgentServerExec(int32_t id, SQLTokenString& reply) {
    SQLNetAgentServerStmt* statement = SQLNetAgentServerFindStmt(id);
    if (statement == nullptr || statement->state != SQLNetAgentServerStmt::kAttached) return;
    const int32_t rows = statement->statement->Exec();
    if (statement->statement->HasResult()) {
        statement->state = SQLNetAgentServerStmt::kExecuted;
    } else {
        sql_answer_rows_processed(reply, id, rows);
    }
}

// Sends at most `maximum` rows, and the end mark only once Fetch has returned 0. With 3 rows left
// and a maximum of 10, the answer is a set of 3 and the end mark. With exactly 10 left it is a set
// of 10 alone, and the next packet brings just the end mark. The state stays Executed either way.
void SQLNetAgentServer::SQLNetAgentServerFetch(int32_t id, SQLTokenString& tokens, SQLTokenString& reply) {
    SQLNetAgentServerStmt* statement = SQLNetAgentServerFindStmt(id);
    const int32_t maximum = tokens.GetBs4();
    if (statement == nullptr || statement->state != SQLNetAgentServerStmt::kExecuted || !statement->rowSet) return;
    SQLNetworkRowSet& rows = *statement->rowSet;
    // The row set is kept from one packet to the next, so the rows of the previous one have to go
    // first.
    rows.Reset();
    int32_t count = 0;
    bool end = false;
    try {
        while (count < maximum) {
            if (statement->statement->Fetch() == 0) {
                end = true;
                break;
            }
            rows.AddRow(statement->valueStores);
            ++count;
        }
    } catch (...) {
        // The rows packed so far go first, then the record of the failure.
        if (count > 0) sql_answer_result_set(reply, id, count, rows.Content());
        throw;
    }
    if (count > 0) sql_answer_result_set(reply, id, count, rows.Content());
    if (end) sql_answer_end_of_set(reply, id);
}

// Leads back to Attached, from where the query can be bound and executed anew. Close accepts only
// that state, so an executed query needs a Break before it.
void SQLNetAgentServer::SQLNetAgentServerBreak(int32_t id) {
    SQLNetAgentServerStmt* statement = SQLNetAgentServerFindStmt(id);
    if (statement == nullptr || statement->state != SQLNetAgentServerStmt::kExecuted) return;
    statement->statement->Break();
    statement->state = SQLNetAgentServerStmt::kAttached;
}

void SQLNetAgentServer::SQLNetAgentServerClose(int32_t id) {
    SQLNetAgentServerStmt* statement = SQLNetAgentServerFindStmt(id);
    if (statement == nullptr || statement->state != SQLNetAgentServerStmt::kAttached) return;
    statement->statement->Close();
    statement->state = SQLNetAgentServerStmt::kPrepared;
    statement->session = 0;
}

void SQLNetAgentServer::SQLNetAgentServerDestroy(int32_t id) {
    // An unknown id is no error. The statement goes in whatever state it is, without a Close from
    // here.
    statements.erase(id);
}

// The answer carries what SkipRows returned, not the number asked for. The query stays Executed,
// so a later Fetch can follow.
void SQLNetAgentServer::SQLNetAgentServerSkipRows(int32_t id, SQLTokenString& tokens, SQLTokenString& reply) {
    SQLNetAgentServerStmt* statement = SQLNetAgentServerFindStmt(id);
    const int32_t rows = tokens.GetBs4();
    if (statement == nullptr || statement->state != SQLNetAgentServerStmt::kExecuted) return;
    sql_answer_rows_processed(reply, id, statement->statement->SkipRows(rows));
}

// Called from catch handlers, so nothing may escape it: an exception from here would leave the
// packet loop and drop the packets that follow.
void SQLNetAgentServer::SQLNetAgentServerDiagRec(int32_t id, const SQLException& exception, SQLTokenString& reply) {
    // Written item by item into the reply, so that a record that cannot be finished stays as far as it got: its
    // length item still 0, which the client refuses as a malformed answer, where a record taken back would leave the
    // failure unreported.
    try {
        const int32_t frame = sql_packet_begin(reply);
        reply.AddToken(SQLNWTDiagRec);
        reply.AddBs4(id);
        // Looked up after the failure. For a failed Prepare this is the state of the statement
        // that held the id before, or "not created" when there was none.
        reply.AddToken(state_token(SQLNetAgentServerFindStmt(id)));
        reply.AddMemory(std::string_view(exception.GetSQLState()).substr(0, 5));
        reply.AddBs4(exception.GetNativeError());
        const std::string_view message = exception.GetMessage();
        reply.AddMemory(message.substr(0, std::min(message.size(), static_cast<size_t>(kMaxMemoryItem))));
        sql_packet_end(reply, frame);
    } catch (const std::bad_alloc&) {
        // These two lines are what the agent prints, word for word, for a failure that it cannot answer with an
        // error reply; the reply keeps what was appended so far.
        std::fputs("TODO: HandleStmtError: caught bad_alloc\n", stdout);
    } catch (...) {
        std::fputs("TODO: HandleStmtError: caught ...\n", stdout);
    }
}

// Walks item by item to the end of the request, across packet borders, so that one answer names
// the tables of all packets still to run. It leaves the read position at 0, and the caller has to
// set it again.
bool SQLNetAgentServer::SQLNetAgentServerMissingDDs(SQLTokenString& tokens, SQLTokenString& reply) {
    std::vector<SQLMissingDD> missing;
    const auto note = [&](std::string_view name, int16_t company) {
        // A table whose dictionary is found now is not listed. When that holds for all of them,
        // the caller simply tries the Prepare again.
        if (dbs_dd_get(name, company) != nullptr) return;
        if (dbs_errno == 0) dbs_errno = E_QDM_ILLEGAL_STATE;
        for (const SQLMissingDD& listed : missing) {
            // The company is not compared: a table used for companies 100 and 200 is listed once,
            // with the company met first.
            if (listed.name == name) return;
        }
        missing.push_back({std::string(name), company});
    };
    while (!tokens.AtEnd()) {
        if (tokens.PeekTag() != SQLNWTtoken) {
            skip_item(tokens);
            continue;
        }
        const int16_t token = tokens.GetToken();
        // Each of these three tokens is followed by a table name and a two-byte company number.
        if (token == SQLNWTRSTable || token == SQLNWTETDelete || token == SQLNWTETUpdate) {
            const int32_t at = tokens.GetPosition();
            const std::string_view name = tokens.GetMemory();
            if (name.size() < static_cast<size_t>(kDDNameLength)) {
                char text[80];
                std::snprintf(text, sizeof text, "Malformed packet at offset %d: a table name has 8 bytes", at);
                throw SQLExUnknownNetWorkToken(text);
            }
            note(name.substr(0, kDDNameLength), tokens.GetBs2());
        } else if (token == SQLNWTVETextContent) {
            // This token brings no table name with it, so the table is noted under a fixed name
            // and company 0.
            note("tttxt010", 0);
        }
    }
    tokens.SetPosition(0);
    if (missing.empty()) return false;
    sql_answer_missing_dds(reply, missing);
    return true;
}

}  // namespace tarv::driver
