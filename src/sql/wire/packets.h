#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sql/wire/token_string.h"

// The packets of the SQL agent protocol, as the engine's agent client and a driver's agent both write and read them.
// A packet is a token string framed by a bs4 item holding its length (not counting those five bytes); a request or
// an answer is a plain run of framed packets.
//
//   request:  bs4 L, token scope, [bs4 SQLId if the scope is a statement's], token type, the type's fields
//   answer:   bs4 L, token kind, [bs4 SQLId for a statement answer], the kind's fields
//
// Writers append whole framed packets to a token string. Readers never trust the peer: a frame that runs past the
// bytes received, an item of another tag, a count or length beyond the packet, or a kind that is no packet's raises
// SQLExUnknownNetWorkToken ("QP511", 511). A text over 65,535 bytes is refused by its writer with "22001"; only a
// diagnostic record's message is cut to that length.

namespace tarv {

struct dbc_server;
class SQLValueStore;

/// The SQL protocol number that both ends announce when the driver server is attached.
inline constexpr int32_t kSQLProtocolNumber = 10;
/// The language level that the client announces and the agent answers.
inline constexpr int32_t kSQLLanguageLevel = 1;
/// The bytes of a frame's length item.
inline constexpr int32_t kPacketFrameSize = 5;
/// The type token of an array parameter value: a code without a name in the vocabulary.
inline constexpr int16_t kSQLNWTArray = 110;
/// How deep arrays may nest inside one parameter value.
inline constexpr int32_t kMaxValueNesting = 8;
/// Prepare flag: the statement was parsed in ANSI mode and asks for native fetches.
inline constexpr int32_t kPrepareNativeFetch = 0x10;
/// The bytes of a table name in a missing-dictionary entry.
inline constexpr int32_t kDDNameLength = 8;

// ---------------------------------------------------------------------------------------------------------------
// Framing

/// Appends a frame whose length is still 0 and returns its offset, for sql_packet_end.
int32_t sql_packet_begin(SQLTokenString& out);
/// Patches the length of the frame begun at `frame` to the bytes written behind it.
void sql_packet_end(SQLTokenString& out, int32_t frame);

// ---------------------------------------------------------------------------------------------------------------
// Requests, written by the client

/// SQLNWTPacketPrepare: the prepare flags, then the statement's tree token string byte for byte.
void sql_packet_prepare(SQLTokenString& out, int32_t sql_id, int32_t flags, const SQLTokenString& tree);
/// SQLNWTPacketAttach: the server-side session id.
void sql_packet_attach(SQLTokenString& out, int32_t sql_id, int32_t session_id);

/// One entry of a SQLNWTPacketBindParams packet.
struct SQLBoundParam {
    int32_t number = 0;
    const SQLValueStore* value = nullptr;
};
/// SQLNWTPacketBindParams: the count, then each parameter number and value.
void sql_packet_bind_params(SQLTokenString& out, int32_t sql_id, std::span<const SQLBoundParam> params);
/// SQLNWTPacketSetTimeOut: the seconds left (at least 1), or 0 for none.
void sql_packet_set_time_out(SQLTokenString& out, int32_t sql_id, int32_t seconds);
/// SQLNWTPacketSetMaxRows.
void sql_packet_set_max_rows(SQLTokenString& out, int32_t sql_id, int32_t rows);
/// SQLNWTPacketFetch: rows per fetch.
void sql_packet_fetch(SQLTokenString& out, int32_t sql_id, int32_t rows);
/// SQLNWTPacketSkipRows: rows to skip, rows per fetch.
void sql_packet_skip_rows(SQLTokenString& out, int32_t sql_id, int32_t skip, int32_t rows);
/// A statement packet without fields: SQLNWTPacketExec, Break, Close or Destroy.
void sql_packet_statement(SQLTokenString& out, int32_t sql_id, int16_t type);
/// Driver packet SQLNWTLanguageLevel with the client's level.
void sql_packet_language_level(SQLTokenString& out, int32_t level = kSQLLanguageLevel);
/// Driver packet SQLNWTHandlePendingPackets.
void sql_packet_handle_pending(SQLTokenString& out);

// ---------------------------------------------------------------------------------------------------------------
// Requests, read by the agent

/// The head of one request packet. Offsets are into the request's token string.
struct SQLRequestPacket {
    int32_t frame = 0;   ///< the frame's length item
    int32_t end = 0;     ///< behind the packet's last byte
    int16_t scope = 0;   ///< SQLNWTPacketForStmt, ForSession or ForDriver, or whatever the peer sent
    int32_t sql_id = 0;  ///< statement packets only
    int16_t type = 0;    ///< the request type token, or whatever the peer sent
};

/// Reads the frame and head of the packet at the read position and leaves the position behind the type token, at
/// the type's fields. The frame must lie within the string and hold the head. A scope that is no scope is returned
/// as read, with no SQLId and type, for the caller to answer. When it raises, the read position is at the packet's
/// end if the frame was sound, so that the next packet can be read, and at the string's end if it was not.
SQLRequestPacket sql_read_request_head(SQLTokenString& in);

/// While it lives, readers of `in` stop at the packet's end: a field that the packet does not hold raises
/// SQLExUnknownNetWorkToken even when more packets follow. The destructor gives the string its length back.
class SQLPacketBound {
public:
    SQLPacketBound(SQLTokenString& in, const SQLRequestPacket& packet);
    ~SQLPacketBound();
    SQLPacketBound(const SQLPacketBound&) = delete;
    SQLPacketBound& operator=(const SQLPacketBound&) = delete;

private:
    SQLTokenString& in_;
    int32_t length_;
};

/// Reads one parameter value (type token and payload) into `value`. SQLNWTNull sets the null flag and keeps the
/// type. An unknown type token, an array nested deeper than kMaxValueNesting or one whose count exceeds what the
/// packet can hold raises SQLExUnknownNetWorkToken; `value` may then hold part of what was read.
void sql_read_value(SQLTokenString& in, SQLValueStore& value);

// ---------------------------------------------------------------------------------------------------------------
// Answers, written by the agent

/// SQLNWTDiagRec: the statement state token, the five SQLSTATE characters, the native error and the message, cut to
/// 65,535 bytes.
void sql_answer_diag_rec(SQLTokenString& out, int32_t sql_id, int16_t state, std::string_view sqlstate,
                         int32_t native_error, std::string_view message);
/// SQLNWTResultSet: the row count, then the row set's packed bytes.
void sql_answer_result_set(SQLTokenString& out, int32_t sql_id, int32_t rows, std::string_view row_bytes);
/// SQLNWTEndOfSet.
void sql_answer_end_of_set(SQLTokenString& out, int32_t sql_id);
/// SQLNWTNrRowsProcessed.
void sql_answer_rows_processed(SQLTokenString& out, int32_t sql_id, int32_t rows);
/// SQLNWTLanguageLevel: the server id the client gave when it attached the server, and the agent's level.
void sql_answer_language_level(SQLTokenString& out, int32_t server_id, int32_t level = kSQLLanguageLevel);

/// One table whose dictionary the driver lacks.
struct SQLMissingDD {
    std::string name;  ///< exactly kDDNameLength bytes
    int16_t company = 0;
};
/// SQLNWTMissingDDs: the count, then each name as a memory item of 8 bytes and its company number.
void sql_answer_missing_dds(SQLTokenString& out, std::span<const SQLMissingDD> tables);

// ---------------------------------------------------------------------------------------------------------------
// Answers, read by the client

/// One answer packet: its kind and, for a statement answer, its SQLId. Offsets are into the answer's token string.
struct SQLAnswerPacket {
    int32_t frame = 0;  ///< the frame's length item
    int32_t start = 0;  ///< the kind token, where the packet proper starts
    int32_t end = 0;    ///< behind the packet's last byte
    int16_t kind = 0;
    int32_t sql_id = 0;

    bool IsStatementAnswer() const;
    int32_t Length() const { return end - start; }
};

/// Reads the frame and head of the answer packet at the read position and moves the position to the packet's end.
/// The frame must lie within the string; the kind must be one of the answers (SQLNWTLanguageLevel, MissingDDs,
/// DiagRec, ResultSet, EndOfSet, NrRowsProcessed); a statement answer must hold its SQLId. When it raises, the read
/// position is at the packet's end if the frame was sound, and at the string's end if it was not.
SQLAnswerPacket sql_read_answer_head(SQLTokenString& in);

/// The fields of a SQLNWTDiagRec answer.
struct SQLDiagRecAnswer {
    int16_t state = 0;  ///< SQLNWTStmtNotCreated, Prepared, Attached or Executed
    std::string sqlstate;
    int32_t native_error = 0;
    std::string message;
};
/// `packet` is the packet proper, from its kind token (SQLAnswerPacket::start) to its end.
SQLDiagRecAnswer sql_read_diag_rec(std::string_view packet);
/// The count of a SQLNWTResultSet or SQLNWTNrRowsProcessed answer.
int32_t sql_read_answer_count(std::string_view packet);
/// The tables of a SQLNWTMissingDDs answer; a count of 0 or less lists none.
std::vector<SQLMissingDD> sql_read_missing_dds(std::string_view packet);
/// The client state (0 not created, 1 prepared, 2 attached, 3 executed) of a diagnostic record's state token.
int32_t sql_client_state(int16_t state_token);

// ---------------------------------------------------------------------------------------------------------------

/// The packets waiting to be sent to one driver server.
class SQLPacketBuffer {
public:
    explicit SQLPacketBuffer(dbc_server* server);

    /// Appends one framed packet: the packet's length, then its bytes.
    void AddPacket(const SQLTokenString& packet);
    /// Writes "SQLPacketBuffer(", the dump of the packets and ")" through the SQL trace logger, while it is on.
    void Print() const;
    /// Empty again, after a send.
    void Reset() { tokens_.Reset(); }

    SQLTokenString& GetTokenString() { return tokens_; }
    const SQLTokenString& GetTokenString() const { return tokens_; }
    dbc_server* GetServer() const { return server_; }

private:
    SQLTokenString tokens_;
    dbc_server* server_;
};

}  // namespace tarv
