/*
 * Runs the client's side of the conversation with the SQL agent. Calls on a statement mostly
 * record values or queue packets in the buffer of its server; Exec, Fetch and SkipRows send that
 * buffer, and the answer is split into packets that wait with their statements until
 * ReadStatementState takes them. A statement's state climbs from not created through prepared and
 * attached to executed, and CollectPacket adds what the current state still lacks. Losing a
 * session or server lowers the state, so that a later request builds it up again. Attach must
 * supply a session before the first request.
 */
#include "sql/client/agent_client.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "db/client/client.h"
#include "db/common/errors.h"
#include "env/log/log.h"
#include "env/system/version.h"
#include "env/time/clock.h"
#include "sql/base/exceptions.h"
#include "sql/base/hash_table.h"
#include "sql/base/logger.h"
#include "sql/base/settings.h"
#include "sql/exec/database_instance.h"
#include "sql/wire/parameter.h"

namespace tarv {

namespace {

/// What ReadStatementState found.
enum ReadOutcome : int32_t { kResultSet = 0, kEndOfSet = 1, kRowsProcessed = 2, kNothingReceived = 3 };

/// How often a driver may ask for dictionaries again within one request before the request fails.
constexpr int32_t kMaxDictionaryRounds = 8;

/// An answer that the client cannot take as it stands fails the statement, not the process.
[[noreturn, gnu::format(printf, 2, 3)]] void bad_answer(int32_t sql_id, const char* format, ...) {
    // vsnprintf cuts a longer text to 255 characters and still terminates it.
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    log_mesg(LogArea("SQL", __FILE__, __LINE__), 0, "Answer of the SQL agent for statement %d not understood: %s",
             sql_id, text);
    throw SQLExQDMError(E_QDM_CONNECTION_LOST);
}

int16_t first_token(const SQLTokenString& packet) {
    // The token is read from a copy: the packet is const, and NewStatement still needs it whole
    // for the prepare packet.
    SQLTokenString copy(packet.GetBuffer(), packet.GetLength());
    return copy.GetToken();
}

std::string_view content(const SQLTokenString& tokens) {
    return tokens.GetContent();
}

/// The session of the transaction on a server of the chain; throws the database client's error.
dbc_session& find_session(int32_t transaction, const SQLDatabaseInstance& instance) {
    // Cleared first, so that a value found after the searches stems from them and not from an
    // earlier failure. If it is still 0, the error becomes E_QDM_NO_SERVER.
    qdm_errno = 0;
    dbc_transaction* found = c_find_transaction(transaction);
    if (found == nullptr) throw SQLExQDMError(E_QDM_BAD_SESSION);
    dbc_session* session = c_find_session(*found, instance.GetDriverChain());
    if (session != nullptr) return *session;
    // Just a version mismatch gets the long message below, which names the versions of both sides;
    // other errors are thrown by number.
    if (qdm_errno != E_QDM_WRONG_VERSION) throw SQLExQDMError(qdm_errno != 0 ? qdm_errno : E_QDM_NO_SERVER);
    std::string message = sql_database_error_text(E_QDM_WRONG_VERSION) + "; client Karnet version " +
                          version_field(kVersionRelease) + " (" + version_field(kVersionPortNumber) +
                          "), server Karnet version " + c_driver_version();
    if (!c_driver_ident_q().empty()) message += " (" + c_driver_ident_q() + ")";
    throw SQLException("QP999", E_QDM_WRONG_VERSION, std::move(message));
}

}  // namespace

SQLNetAgentClient& SQLNetAgentClient::Instance() {
    // The initializer runs once, so the observer is registered once. The object is made with new
    // and not deleted at exit, so the registration does not outlive it.
    static SQLNetAgentClient* client = [] {
        auto* made = new SQLNetAgentClient;
        c_add_session_observer(*made);
        return made;
    }();
    return *client;
}

SQLNetAgentClient::SQLNetAgentClient() = default;

SQLNetAgentClient::~SQLNetAgentClient() {
    c_remove_session_observer(*this);
}

const SQLNetClientStatement* SQLNetAgentClient::Find(int32_t sql_id) const {
    const auto found = statements.find(sql_id);
    return found != statements.end() ? found->second.get() : nullptr;
}

SQLNetClientStatement& SQLNetAgentClient::Get(int32_t sql_id) {
    // Successive calls mostly concern one statement, so the last one found is tried before the
    // map. The pointer stays valid while the map grows, because the map holds the statements by
    // unique_ptr; RemoveStatement must clear it.
    if (lastFound != nullptr && lastFound->sql_id == sql_id) return *lastFound;
    const auto found = statements.find(sql_id);
    if (found == statements.end()) throw HashExNotExists();
    lastFound = found->second.get();
    return *lastFound;
}

SQLNetClientStatement& SQLNetAgentClient::GetOrStop(int32_t sql_id) {
    // Unlike Get, an unknown id here goes to sql_internal_error instead of raising
    // HashExNotExists, and lastFound is neither used nor changed.
    const auto found = statements.find(sql_id);
    if (found == statements.end()) sql_internal_error(__FILE__, __LINE__, "Unexpected SQLId: %d", sql_id);
    return *found->second;
}

int32_t SQLNetAgentClient::NewStatement(int32_t prepare_flags, const SQLTokenString& tree) {
    auto statement = std::make_unique<SQLNetClientStatement>();
    statement->sql_id = NextId();
    if (tree.GetLength() > 0) {
        const int16_t first = first_token(tree);
        // Just a tree that begins with a delete or update token is marked as no query. Exec sends
        // such a statement at once, whereas a query waits for its first Fetch or SkipRows. An
        // empty tree leaves the member's initial value.
        statement->is_query = first != SQLNWTETDelete && first != SQLNWTETUpdate;
    }
    // The packet is built here but sent by CollectPacket. It stays with the statement, so that the
    // execution tree can be created again after a change or loss of the server.
    sql_packet_prepare(statement->prepare_packet, statement->sql_id, prepare_flags, tree);
    const int32_t sql_id = statement->sql_id;
    statements.emplace(sql_id, std::move(statement));
    return sql_id;
}

void SQLNetAgentClient::SetResultColumns(int32_t sql_id, std::span<SQLValueStore* const> stores,
                                         std::span<const ColumnDescriptor* const> descriptors) {
    SQLNetClientStatement& statement = GetOrStop(sql_id);
    statement.row_set = std::make_unique<SQLNetworkRowSetRowExtractor>(stores, descriptors);
}

void SQLNetAgentClient::SetBufferSize(int32_t sql_id, int32_t rows) {
    SQLNetClientStatement& statement = GetOrStop(sql_id);
    statement.rows_per_fetch = rows;
    // Zero makes RowsAsked choose the number anew, even in the middle of a result set.
    statement.rows_asked = 0;
}

void SQLNetAgentClient::SetMaxRows(int32_t sql_id, int32_t rows) {
    SQLNetClientStatement& statement = Get(sql_id);
    statement.max_rows = rows;
    // The flag stays set after sending, so each execution carries the limit again until
    // ResetStatement clears it. The deadline of SetTimeOut works in the same way.
    statement.max_rows_pending = true;
}

void SQLNetAgentClient::SetTimeOut(int32_t sql_id, int64_t deadline) {
    SQLNetClientStatement& statement = Get(sql_id);
    statement.time_out = deadline;
    statement.time_out_pending = true;
}

void SQLNetAgentClient::AddParameter(int32_t sql_id, const SQLParameter& parameter) {
    SQLNetClientStatement& statement = Get(sql_id);
    // A value that cannot be written ("22001" for one over 65,535 bytes) leaves no part of its entry behind.
    const int32_t before = statement.parameter_bytes.GetLength();
    try {
        statement.parameter_bytes.AddBs4(parameter.GetId());
        // A parameter that was never given a value is NULL.
        if (parameter.GetValueStore().GetType() == QUARL_UNDEFINED)
            statement.parameter_bytes.AddToken(SQLNWTNull);
        else
            statement.parameter_bytes.AddValueStore(parameter.GetValueStore());
    } catch (...) {
        statement.parameter_bytes.SetLength(before);
        throw;
    }
    // Counted after the entry is complete, so that the count sent in the bind packet matches the
    // entries behind it.
    ++statement.parameter_count;
}

void SQLNetAgentClient::BindParams(int32_t sql_id, std::span<SQLParameter* const> parameters) {
    SQLNetClientStatement& statement = Get(sql_id);
    // All of the list or none: an execution that fails here must not leave binds for the next.
    const int32_t length = statement.parameter_bytes.GetLength();
    const int32_t count = statement.parameter_count;
    try {
        for (const SQLParameter* parameter : parameters) AddParameter(sql_id, *parameter);
    } catch (...) {
        // AddParameter has removed the failed entry itself; this also removes the earlier ones of
        // the list. With 2 binds present and a failure at the third of the list, the count goes
        // from 4 back to 2.
        statement.parameter_bytes.SetLength(length);
        statement.parameter_count = count;
        throw;
    }
}

void SQLNetAgentClient::Attach(int32_t sql_id, int32_t transaction, const SQLDatabaseInstance& instance) {
    SQLNetClientStatement& statement = GetOrStop(sql_id);
    dbc_session& session = find_session(transaction, instance);
    dbc_server& server = *session.server;
    SQLLogger& log = SQLLogger::Instance();
    if (log.Traces(kSQLTraceCalls)) {
        log << "SQLNetAgentClient::Attach: "
            << "Map client session id " << transaction << " to server id " << server.server_id << " session id "
            << session.s_id << sql_endl;
    }
    statement.session = &session;
    // The tree lives on the former server, so its destroy packet must go into the old buffer
    // before that pointer is replaced below. It is only queued, and leaves with the next request
    // to that server. A statement not yet created has nothing to drop there.
    if (statement.state != kAgentNotCreated && statement.server_id != server.server_id) {
        if (log.Traces(kSQLTraceCalls))
            log << "SQLNetAgentClient::Attach: "
                << "Driver change detected; destroy server side execution tree" << sql_endl;
        if (statement.buffer != nullptr && QueueFixedPacket(*statement.buffer, sql_id, SQLNWTPacketDestroy))
            statement.buffer = nullptr;
        statement.state = kAgentNotCreated;
    }
    statement.server_id = server.server_id;
    // This may send a first packet to the server and throw. The session is already set by then, so
    // BufferOf can look for the buffer again later.
    statement.buffer = &GetPacketBuffer(server);
}

SQLPacketBuffer* SQLNetAgentClient::BufferOf(SQLNetClientStatement& statement) {
    if (statement.buffer != nullptr) return statement.buffer;
    // The buffer went with a failed request; the session still names the server.
    if (statement.session == nullptr) throw SQLExQDMError(E_QDM_BAD_SESSION);
    statement.buffer = &GetPacketBuffer(*statement.session->server);
    return statement.buffer;
}

void SQLNetAgentClient::CollectPacket(SQLNetClientStatement& statement, SQLPacketBuffer& buffer) {
    // Remembered because SupplyMissingDictionaries is told no statement, yet needs a session
    // through which to send the dictionaries.
    lastCollected = statement.session;
    // A statement without a session to run in is refused before any of its packets is queued.
    if (statement.state <= kAgentPrepared && statement.session == nullptr) throw SQLExQDMError(E_QDM_BAD_SESSION);
    SQLTokenString& out = buffer.GetTokenString();
    // The packets build on each other. A statement not yet created gets prepare, attach, binds,
    // limits and execute; a prepared one starts at attach, an attached one at the binds. The state
    // itself is not changed here but when the answer is read.
    if (statement.state == kAgentNotCreated) out.AddTokenString(statement.prepare_packet);
    // The session's id as it is now: a server that was attached again gave its sessions new ones.
    if (statement.state <= kAgentPrepared) sql_packet_attach(out, statement.sql_id, statement.session->s_id);
    // An executed statement needs no more than the fetch or skip packet that the caller adds.
    if (statement.state > kAgentAttached) return;
    if (statement.parameter_count > 0) {
        const int32_t frame = sql_packet_begin(out);
        out.AddToken(SQLNWTPacketForStmt);
        out.AddBs4(statement.sql_id);
        out.AddToken(SQLNWTPacketBindParams);
        out.AddBs4(statement.parameter_count);
        out.AddTokenString(statement.parameter_bytes);
        sql_packet_end(out, frame);
    }
    if (statement.max_rows_pending) sql_packet_set_max_rows(out, statement.sql_id, statement.max_rows);
    if (statement.time_out_pending) {
        int64_t seconds = 0;
        // The deadline travels as the seconds left. With a deadline of 1030 and a clock at 1000 it
        // is 30; a deadline already past gives 1, because 0 is what a deadline of 0 sends. Values
        // beyond INT32_MAX are capped before the cast.
        if (statement.time_out != 0) seconds = std::max<int64_t>(statement.time_out - al_now(), 1);
        sql_packet_set_time_out(out, statement.sql_id, static_cast<int32_t>(std::min<int64_t>(seconds, INT32_MAX)));
    }
    sql_packet_statement(out, statement.sql_id, SQLNWTPacketExec);
}

SQLPacketBuffer& SQLNetAgentClient::GetPacketBuffer(dbc_server& server) {
    for (const auto& buffer : buffers)
        if (buffer->GetServer() == &server) return *buffer;
    SQLPacketBuffer& made = *buffers.emplace_back(std::make_unique<SQLPacketBuffer>(&server));
    // The language level is the first packet that a new buffer sends, ahead of anything a
    // statement queues. If that request fails, SendPacketBuffer throws and ForgetServer has
    // already freed the new buffer, so the reference is not used again.
    sql_packet_language_level(made.GetTokenString());
    SendPacketBuffer(made);
    return made;
}

bool SQLNetAgentClient::QueueFixedPacket(SQLPacketBuffer& buffer, int32_t sql_id, int16_t type) {
    try {
        sql_packet_statement(buffer.GetTokenString(), sql_id, type);
        return true;
    } catch (...) {
        // Failure is reported by the result, so that the clean-up paths calling this do not throw.
        // ResetStatement and CloseStatement lower the state only when the packet was queued.
        return false;
    }
}

void SQLNetAgentClient::Interrupt(SQLNetClientStatement& statement) {
    // An executed query may have delivered rows already, and running it again would start at the
    // first row. The mark makes RefuseInterrupted stop it until ResetStatement. Other statements
    // simply start anew from their prepare packet.
    if (statement.is_query && statement.state == kAgentExecuted) statement.interrupted = true;
    statement.state = kAgentNotCreated;
}

void SQLNetAgentClient::ForgetServer(SQLPacketBuffer& buffer) {
    for (auto& [id, statement] : statements) {
        if (statement->buffer != &buffer) continue;
        Interrupt(*statement);
        // No statement may keep the pointer, since the buffer is freed below. BufferOf finds a new
        // one through the session.
        statement->buffer = nullptr;
    }
    // The caller's reference dangles after this. A buffer that EndServer has taken out of the list
    // is not found here and stays alive.
    std::erase_if(buffers, [&](const auto& held) { return held.get() == &buffer; });
}

void SQLNetAgentClient::SendPacketBuffer(SQLPacketBuffer& buffer) {
    SQLLogger& log = SQLLogger::Instance();
    dbc_server& server = *buffer.GetServer();
    if (log.Traces(kSQLTracePackets)) {
        log << "Client sending packet buffer to server " << server.server_id << ": ";
        buffer.Print();
    }
    message.packets.assign(content(buffer.GetTokenString()));
    // Emptied before the request, so that a failure does not leave packets to be sent twice. The
    // answer comes back in the same message that carried the request.
    buffer.Reset();
    if (c_sql_message(server, message) < 0) {
        const int32_t error = qdm_errno != 0 ? qdm_errno : E_QDM_CONNECTION_LOST;
        // Whatever driver answers next knows none of this server's statements.
        ForgetServer(buffer);
        throw SQLExQDMError(error);
    }
    if (ReceivePackets(message.packets) < 0) {
        const int32_t error = qdm_errno != 0 ? qdm_errno : E_QDM_NO_DD;
        // The driver holds what waited for the dictionaries: it is told to drop the statements, which start anew.
        for (auto& [id, statement] : statements) {
            // The state must be tested before Interrupt resets it. The destroy packets go into the
            // buffer just emptied and leave with the next request to this server.
            if (statement->buffer != &buffer || statement->state == kAgentNotCreated) continue;
            Interrupt(*statement);
            QueueFixedPacket(buffer, id, SQLNWTPacketDestroy);
        }
        throw SQLExQDMError(error);
    }
}

int32_t SQLNetAgentClient::ReceivePackets(std::string_view answer) {
    static int32_t depth = 0;
    // The answers to missing dictionaries come inside the reading of another, and are read in strings of their own.
    std::optional<SQLTokenString> nested;
    // The depth is 0 for the answer to an ordinary request, which reuses the member's token
    // string. Deeper calls run while an outer loop still reads that string, so they must not touch
    // it.
    SQLTokenString& in = depth == 0 ? answer_tokens : nested.emplace();
    in.Reset();
    in.AddTokenString(answer);
    SQLLogger& log = SQLLogger::Instance();
    if (log.Traces(kSQLTracePackets)) {
        if (answer.empty()) {
            log << "Client receives no packets." << sql_endl;
        } else {
            log << "Client receiving packets: ";
            in.Log();
        }
    }
    std::string fault;
    int32_t fault_id = 0;
    while (!in.AtEnd()) {
        SQLAnswerPacket packet;
        try {
            packet = sql_read_answer_head(in);
        } catch (const SQLExUnknownNetWorkToken& error) {
            fault = error.GetMessage();
            break;  // past a bad frame nothing can be found
        }
        const std::string_view bytes =
            content(in).substr(static_cast<size_t>(packet.start), static_cast<size_t>(packet.Length()));
        // The answer to the language level concerns no statement and is passed over.
        if (packet.kind == SQLNWTLanguageLevel) continue;
        if (packet.kind == SQLNWTMissingDDs) {
            // Requests at depths 0 to 7 are served, which makes eight nested rounds; one at depth
            // 8 fails the request.
            if (depth >= kMaxDictionaryRounds) {
                qdm_errno = E_QDM_NO_DD;
                return -1;
            }
            ++depth;
            bool supplied = false;
            try {
                supplied = SupplyMissingDictionaries(bytes);
            } catch (...) {
                // The counter is static: without this step an exception would leave it raised, and
                // later ordinary answers would count as nested.
                --depth;
                throw;
            }
            --depth;
            if (!supplied) return -1;
            continue;
        }
        const auto found = statements.find(packet.sql_id);
        if (found == statements.end()) {
            // An unknown id does not end the loop, so that packets for other statements behind it
            // are still delivered. The fault is raised after the loop, and a later one replaces an
            // earlier one.
            fault = "Unexpected SQLId: " + std::to_string(packet.sql_id);
            fault_id = packet.sql_id;
            continue;
        }
        found->second->received.emplace_back(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    if (!fault.empty()) bad_answer(fault_id, "%s", fault.c_str());
    return 0;
}

bool SQLNetAgentClient::SupplyMissingDictionaries(std::string_view packet) {
    std::vector<SQLMissingDD> tables;
    try {
        tables = sql_read_missing_dds(packet);
    } catch (const SQLExUnknownNetWorkToken& error) {
        bad_answer(0, "%s", error.GetMessage().c_str());
    }
    // This is the session of the last collected statement. It is null when none was collected or
    // when EndSession has ended it; the caller then gets false with qdm_errno set.
    dbc_session* session = lastCollected;
    if (session == nullptr) {
        qdm_errno = E_QDM_NO_DD;
        return false;
    }
    std::vector<dd_missing_entry> missing;
    missing.reserve(tables.size());
    for (const SQLMissingDD& table : tables)
        missing.push_back({TableName(std::string_view(table.name).substr(0, kDDNameLength)), table.company});
    // With an empty list nothing is sent, but the driver is still asked to go on.
    if (!missing.empty() && c_send_missing_dds(*session, missing, kNoCompnr) < 0) return false;

    SQLTokenString request;
    // The statements' packets are not sent again: the driver is asked to handle what it kept
    // pending. Its answer goes through ReceivePackets one level deeper, and may itself ask for
    // more dictionaries.
    sql_packet_handle_pending(request);
    SqlMessage message{std::string(content(request))};
    if (c_sql_message(*session->server, message) < 0) return false;
    return ReceivePackets(message.packets) >= 0;
}

int32_t SQLNetAgentClient::ReadStatementState(SQLNetClientStatement& statement) {
    if (statement.received.empty()) return kNothingReceived;
    // Moved out before the pop, so that the packet outlives its place in the queue and the view
    // taken below stays valid.
    SQLTokenString packet = std::move(statement.received.front());
    statement.received.pop_front();
    const std::string_view bytes = content(packet);
    const int16_t kind = packet.PeekToken();
    const int32_t sql_id = statement.sql_id;
    switch (kind) {
        case SQLNWTDiagRec: {
            SQLDiagRecAnswer record;
            try {
                record = sql_read_diag_rec(bytes);
                // The state reported by the agent is adopted before the exception leaves, so that
                // the next request starts from where the agent stands.
                statement.state = sql_client_state(record.state);
            } catch (const SQLExUnknownNetWorkToken& error) {
                bad_answer(sql_id, "%s", error.GetMessage().c_str());
            }
            throw SQLException(record.sqlstate, record.native_error, std::move(record.message));
        }
        case SQLNWTResultSet:
            if (statement.row_set == nullptr) bad_answer(sql_id, "result set of a statement without columns");
            try {
                statement.row_set->StartResultSet(std::move(packet));
            } catch (const SQLExUnknownNetWorkToken& error) {
                bad_answer(sql_id, "%s", error.GetMessage().c_str());
            }
            statement.state = kAgentExecuted;
            return kResultSet;
        case SQLNWTEndOfSet: statement.state = kAgentExecuted; return kEndOfSet;
        case SQLNWTNrRowsProcessed: try { statement.rows_processed = sql_read_answer_count(bytes);
            } catch (const SQLExUnknownNetWorkToken& error) {
                bad_answer(sql_id, "%s", error.GetMessage().c_str());
            }
            // For a query the count answers a skip, and the result set stays open. For other
            // statements Exec sets the state itself.
            if (statement.is_query) statement.state = kAgentExecuted;
            return kRowsProcessed;
        default: bad_answer(sql_id, "Unexpected token %d", kind);
    }
}

int32_t SQLNetAgentClient::NextRow(SQLNetClientStatement& statement) {
    // Zero stands both for no row set and for no row left; Fetch then turns to the waiting
    // packets.
    if (statement.row_set == nullptr) return 0;
    try {
        return statement.row_set->NextRow();
    } catch (const SQLExUnknownNetWorkToken& error) {
        bad_answer(statement.sql_id, "%s", error.GetMessage().c_str());
    }
}

int32_t SQLNetAgentClient::Exec(int32_t sql_id) {
    SQLNetClientStatement& statement = Get(sql_id);
    // A query is not sent yet: its binds and limits wait until the first Fetch or SkipRows
    // collects them together with the execute packet.
    if (statement.is_query) return 0;
    SQLPacketBuffer& buffer = *BufferOf(statement);
    CollectPacket(statement, buffer);
    // The binds travel once: the next execution sends its own.
    statement.parameter_bytes.Reset();
    // CollectPacket has copied the binds into the buffer. They are dropped before sending, so that
    // a request that throws leaves none behind.
    statement.parameter_count = 0;
    SendPacketBuffer(buffer);
    if (ReadStatementState(statement) != kRowsProcessed)
        bad_answer(sql_id, "SQLNetAgentClient::Exec: Unexpected packet");
    // The statement remains attached, so its next execution sends no prepare or attach packet.
    statement.state = kAgentAttached;
    return statement.rows_processed;
}

int32_t SQLNetAgentClient::Fetch(int32_t sql_id) {
    SQLNetClientStatement& statement = Get(sql_id);
    // Rows already received are used first, then packets already waiting, and only then is a
    // request made. With a block of five rows, five calls return without asking the agent; if an
    // end of set waits behind the block, the sixth does too.
    if (NextRow(statement) != 0) return 1;
    bool sent = false;
    for (;;) {
        switch (ReadStatementState(statement)) {
            case kResultSet:
                // An empty block says nothing: what follows it decides, and one request per fetch is asked.
                if (NextRow(statement) != 0) return 1;
                continue;
            case kEndOfSet: return 0;
            case kRowsProcessed: bad_answer(sql_id, "SQLNetAgentClient::Fetch: Unexpected NrRowsProcessed packet");
            default: break;
        }
        // Arriving here a second time means that the request brought neither a row nor an end of
        // set. Failing ends a loop that could otherwise ask forever.
        if (sent) bad_answer(sql_id, "SQLNetAgentClient::Fetch: Expected return packet");
        RefuseInterrupted(statement);
        const int32_t rows = RowsAsked(statement);
        SQLPacketBuffer& buffer = *BufferOf(statement);
        CollectPacket(statement, buffer);
        sql_packet_fetch(buffer.GetTokenString(), sql_id, rows);
        SendPacketBuffer(buffer);
        sent = true;
    }
}

int32_t SQLNetAgentClient::SkipRows(int32_t sql_id, int32_t rows) {
    SQLNetClientStatement& statement = Get(sql_id);
    const int32_t buffered = statement.row_set != nullptr ? statement.row_set->RowsLeft() : 0;
    // A skip that ends inside the received block is done locally. To skip 12 rows with 5 in hand,
    // those 5 are dropped and 7 are asked of the agent; skipping exactly 5 needs no request.
    if (rows < buffered) {
        try {
            return statement.row_set->SkipRows(rows);
        } catch (const SQLExUnknownNetWorkToken& error) {
            bad_answer(sql_id, "%s", error.GetMessage().c_str());
        }
    }
    if (statement.row_set != nullptr) statement.row_set->Reset();
    const int32_t skipped = buffered;
    if (skipped == rows) return skipped;
    // Once the block is used up, just an end of set may be waiting. It ends the skip with the rows
    // dropped so far.
    switch (ReadStatementState(statement)) {
        case kEndOfSet: return skipped;
        case kResultSet: bad_answer(sql_id, "SQLNetAgentClient::SkipRows: Unexpected RowAvailable packet");
        case kRowsProcessed: bad_answer(sql_id, "SQLNetAgentClient::SkipRows: Unexpected NrRowsProcessed packet");
        default: break;
    }
    RefuseInterrupted(statement);
    const int32_t per_fetch = RowsAsked(statement);
    SQLPacketBuffer& buffer = *BufferOf(statement);
    CollectPacket(statement, buffer);
    sql_packet_skip_rows(buffer.GetTokenString(), sql_id, rows - skipped, per_fetch);
    SendPacketBuffer(buffer);
    switch (ReadStatementState(statement)) {
        case kEndOfSet: return skipped;
        // The agent's count covers its own part: 5 dropped here and 7 reported give 12. At an end
        // of set just the 5 are returned.
        case kRowsProcessed: return skipped + statement.rows_processed;
        case kResultSet: bad_answer(sql_id, "SQLNetAgentClient::SkipRows: Unexpected RowAvailable packet");
        default: bad_answer(sql_id, "SQLNetAgentClient::SkipRows: Unexpected packet");
    }
}

int32_t SQLNetAgentClient::RowsAsked(SQLNetClientStatement& statement) {
    // The number is fixed for as long as the statement is executed, so a changed resource takes
    // effect with the next execution. A rows_per_fetch of 0 selects the rds_full resource.
    if (statement.state != kAgentExecuted || statement.rows_asked == 0) {
        statement.rows_asked = statement.rows_per_fetch != 0 ? statement.rows_per_fetch : sql_resource_rds_full();
    }
    return statement.rows_asked;
}

void SQLNetAgentClient::RefuseInterrupted(const SQLNetClientStatement& statement) {
    // Fetch and SkipRows call this before collecting packets, so a refused statement leaves
    // nothing in the buffer.
    if (!statement.interrupted) return;
    log_mesg(LogArea("SQL", __FILE__, __LINE__), 0,
             "Statement %d lost its execution on the SQL agent; it is not run again before a break", statement.sql_id);
    throw SQLExQDMError(E_QDM_CONNECTION_LOST);
}

void SQLNetAgentClient::ResetStatement(int32_t sql_id) {
    SQLNetClientStatement& statement = Get(sql_id);
    statement.interrupted = false;
    statement.max_rows_pending = false;
    statement.time_out_pending = false;
    statement.parameter_bytes.Reset();
    statement.parameter_count = 0;
    if (statement.row_set != nullptr) statement.row_set->Reset();
    // Packets still waiting belong to the ended execution and would otherwise be taken for answers
    // to the next one.
    statement.received.clear();
    if (statement.state != kAgentExecuted || statement.buffer == nullptr) return;
    // The break waits in the buffer and so precedes the next execute packet. If it cannot be
    // queued, the state stays executed, as the agent has not been told.
    if (QueueFixedPacket(*statement.buffer, sql_id, SQLNWTPacketBreak)) statement.state = kAgentAttached;
}

void SQLNetAgentClient::CloseStatement(int32_t sql_id) {
    SQLNetClientStatement& statement = Get(sql_id);
    // An executed statement must go through ResetStatement first; in other states there is nothing
    // to detach.
    if (statement.state != kAgentAttached || statement.buffer == nullptr) return;
    if (!QueueFixedPacket(*statement.buffer, sql_id, SQLNWTPacketClose)) return;
    statement.state = kAgentPrepared;
    // The session is let go while the tree stays prepared on the agent, so a new Attach is needed
    // before the next request, but no new prepare packet.
    statement.session = nullptr;
}

void SQLNetAgentClient::RemoveStatement(int32_t sql_id) {
    const auto found = statements.find(sql_id);
    if (found == statements.end()) throw HashExNotExists();
    SQLPacketBuffer* buffer = found->second->buffer;
    // Buffer and state are copied because the erase below frees the statement that holds them.
    const int32_t state = found->second->state;
    if (lastFound == found->second.get()) lastFound = nullptr;
    statements.erase(found);
    // A tree that the agent has not created needs no destroy packet.
    if (state != kAgentNotCreated && buffer != nullptr) QueueFixedPacket(*buffer, sql_id, SQLNWTPacketDestroy);
}

bool SQLNetAgentClient::uses(const dbc_session& session) const {
    return std::ranges::any_of(statements, [&](const auto& entry) { return entry.second->session == &session; });
}

void SQLNetAgentClient::session_ending(dbc_session& session) {
    EndSession(session);
}

void SQLNetAgentClient::server_ending(dbc_server& server) {
    EndServer(server);
}

int32_t SQLNetAgentClient::EndSession(dbc_session& session) {
    // The agent takes the session's statements back to prepared when the session ends there: they are attached
    // again with the next session.
    for (auto& [id, statement] : statements) {
        if (statement->session != &session) continue;
        statement->session = nullptr;
        if (statement->state > kAgentPrepared) statement->state = kAgentPrepared;
    }
    // The session is about to go, and SupplyMissingDictionaries would otherwise use a dangling
    // pointer.
    if (lastCollected == &session) lastCollected = nullptr;
    // The list is searched directly because GetPacketBuffer would make a missing buffer and send a
    // first packet to the server.
    const auto found =
        std::ranges::find_if(buffers, [&](const auto& buffer) { return buffer->GetServer() == session.server; });
    if (found == buffers.end()) return 0;
    return SendAtEnd(**found, "SQLNetAgentClient::EndSession catch SQLException tbi");
}

int32_t SQLNetAgentClient::EndServer(dbc_server& server) {
    const auto found =
        std::ranges::find_if(buffers, [&](const auto& buffer) { return buffer->GetServer() == &server; });
    if (found == buffers.end()) return 0;
    // Taken out of the list before sending, so that no later search finds it, while the local
    // pointer keeps it alive even if the request fails.
    std::unique_ptr<SQLPacketBuffer> taken = std::move(*found);
    buffers.erase(found);
    for (auto& [id, statement] : statements) {
        if (statement->buffer != taken.get()) continue;
        // Queued before Interrupt, which sets the state to not created and would hide that a tree
        // exists.
        if (statement->state != kAgentNotCreated) QueueFixedPacket(*taken, id, SQLNWTPacketDestroy);
        Interrupt(*statement);
        statement->buffer = nullptr;
    }
    return SendAtEnd(*taken, "SQLNetAgentClient::EndServer catch SQLException tbi");
}

int32_t SQLNetAgentClient::SendAtEnd(SQLPacketBuffer& buffer, const char* refusal) {
    // Nothing waits: the driver need not be asked.
    if (buffer.GetTokenString().GetLength() == 0) return 0;
    try {
        SendPacketBuffer(buffer);
    } catch (const std::bad_alloc&) {
        // The observer callbacks return nothing, so failures become a result of -1 here instead of
        // an exception. Running out of memory is also recorded in qdm_errno.
        qdm_errno = E_QDM_MEMORY;
        return -1;
    } catch (const SQLException&) {
        std::puts(refusal);
        return -1;
    }
    return 0;
}

}  // namespace tarv
