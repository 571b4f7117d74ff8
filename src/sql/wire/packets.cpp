/*
 * Writes and reads the packets that carry statement requests and their answers as token strings.
 * Each writer appends one frame, a length followed by the body, and patches the length in once the
 * body is complete. On the reading side a head function checks the frame against the string and
 * finds the packet's kind and statement, after which the body is read item by item. Reader and
 * writer must agree on the order of items, so a change to one needs the same change in the other.
 * Malformed input ends in an exception, with the read position moved past the broken packet where
 * its end is known.
 */
#include "sql/wire/packets.h"

#include <cstdio>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/wire/value_store.h"

namespace tarv {

namespace {

// The buffer bounds the text: a longer one is cut to 159 characters.
[[noreturn]] void malformed_packet(int32_t offset, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "Malformed packet at offset %d: %s", offset, what);
    throw SQLExUnknownNetWorkToken(text);
}

// sql_read_request_head takes these three items back in the same order: scope, statement id, type.
void statement_head(SQLTokenString& out, int32_t sql_id, int16_t type) {
    out.AddToken(SQLNWTPacketForStmt);
    out.AddBs4(sql_id);
    out.AddToken(type);
}

// Every framed packet is written whole or not at all: a writer that throws halfway (a text too long) takes back
// what it appended.
template <typename Body>
void framed(SQLTokenString& out, Body body) {
    const int32_t frame = sql_packet_begin(out);
    try {
        body();
    } catch (...) {
        // `frame` is the length before the placeholder was added, so the placeholder goes too and
        // packets written earlier into the same string stay.
        out.SetLength(frame);
        throw;
    }
    sql_packet_end(out, frame);
}

// Reads one value by its leading type token and calls itself for the elements of an array. `depth`
// counts the arrays around the value, 0 for the outermost.
void read_value(SQLTokenString& in, SQLValueStore& value, int32_t depth) {
    const int32_t start = in.GetPosition();
    const int16_t type = in.GetToken();
    switch (type) {
        case SQLNWTNull: value.SetNull(); return;
        case SQLNWTTypeString: {
            const std::string_view text = in.GetMemory();
            value.SetString(text.data(), static_cast<int32_t>(text.size()));
            return;
        }
        case SQLNWTTypeInteger: value.SetInteger(in.GetBs4()); return;
        case SQLNWTTypeReal: value.SetReal(in.GetDouble()); return;
        case SQLNWTTypeDate: value.SetDate(in.GetBs4()); return;
        case SQLNWTTypeTimeStamp: value.SetTimestamp(in.GetBs8()); return;
        case SQLNWTTypeIntervalDays: value.SetIntervalDays(in.GetBs4()); return;
        case SQLNWTTypeIntervalSeconds: value.SetIntervalSeconds(in.GetBs8()); return;
        case SQLNWTTypeRaw: {
            const std::string_view bytes = in.GetMemory();
            value.SetRaw(bytes.data(), static_cast<int32_t>(bytes.size()));
            return;
        }
        case kSQLNWTArray: {
            // This bounds the recursion whatever the input holds, since each nested array raises
            // depth by one.
            if (depth >= kMaxValueNesting) malformed_packet(start, "arrays nest too deep");
            const int16_t count = in.GetBs2();
            // A count of zero or below gives an empty array, and no element is read.
            if (count <= 0) {
                value.SetArray(0);
                return;
            }
            // Each element takes at least one token item (3 bytes): a count that the rest cannot hold is no array.
            if (int64_t{count} * 3 > in.GetLength() - in.GetPosition()) {
                malformed_packet(start, "the array's count exceeds the packet");
            }
            // Reached after the count was checked, so a huge count in a short packet fails before
            // SetArray sees it. Ten elements need at least 30 bytes: with 29 left the array is
            // refused.
            value.SetArray(count);
            for (int32_t i = 0; i < count; ++i) read_value(in, value.GetElement(i), depth + 1);
            return;
        }
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "Unexpected parameter type %d", type);
            throw SQLExUnknownNetWorkToken(text);
        }
    }
}

// An overlong message is cut instead of refused, so the diagnostic record still goes out with the
// start of its text.
std::string_view cut_message(std::string_view message) {
    return message.size() > static_cast<size_t>(kMaxMemoryItem) ? message.substr(0, kMaxMemoryItem) : message;
}

SQLTokenString packet_tokens(std::string_view packet) {
    return SQLTokenString(packet.data(), static_cast<int32_t>(packet.size()));
}

// Reads a frame's length item and returns the packet's end. A frame that the string cannot hold leaves the read
// position at the string's end, as nothing behind it can be found.
int32_t read_frame(SQLTokenString& in, const char* what) {
    const int32_t frame = in.GetPosition();
    int32_t length = -1;
    try {
        length = in.GetBs4();
    } catch (const SQLException&) {
        in.SetPosition(in.GetLength());
        throw;
    }
    // The sum is made in 64 bits because a length near INT32_MAX would overflow 32 bits and could
    // pass the test.
    if (length < 0 || int64_t{in.GetPosition()} + length > in.GetLength()) {
        in.SetPosition(in.GetLength());
        malformed_packet(frame, what);
    }
    // GetBs4 has moved the position behind the length item, and the length counts the body alone,
    // so this is the first byte after the packet.
    return in.GetPosition() + length;
}

void expect_kind(SQLTokenString& in, int16_t kind) {
    const int16_t found = in.GetToken();
    if (found != kind) {
        char text[64];
        std::snprintf(text, sizeof text, "packet %d expected, %d found", kind, found);
        // The kind is the first item of a packet, hence the offset 0.
        malformed_packet(0, text);
    }
}

}  // namespace

// Writes a zero as a placeholder for the length and returns its offset, which the caller hands to
// sql_packet_end once the body is written. An offset stays valid while the string grows.
int32_t sql_packet_begin(SQLTokenString& out) {
    const int32_t frame = out.GetLength();
    out.AddBs4(0);
    return frame;
}

// The length leaves out the frame item itself. A packet begun at offset 40, in a string that now
// ends at 40 + kPacketFrameSize + 12, gets the length 12.
void sql_packet_end(SQLTokenString& out, int32_t frame) {
    out.SetBs4At(out.GetLength() - frame - kPacketFrameSize, frame);
}

void sql_packet_prepare(SQLTokenString& out, int32_t sql_id, int32_t flags, const SQLTokenString& tree) {
    framed(out, [&] {
        statement_head(out, sql_id, SQLNWTPacketPrepare);
        out.AddBs4(flags);
        out.AddTokenString(tree);
    });
}

void sql_packet_attach(SQLTokenString& out, int32_t sql_id, int32_t session_id) {
    framed(out, [&] {
        statement_head(out, sql_id, SQLNWTPacketAttach);
        out.AddBs4(session_id);
    });
}

// The count comes first, then a number and a value for each parameter. If one value cannot be
// written, such as an array with too many elements, the exception takes back the whole packet,
// including the parameters before it.
void sql_packet_bind_params(SQLTokenString& out, int32_t sql_id, std::span<const SQLBoundParam> params) {
    framed(out, [&] {
        statement_head(out, sql_id, SQLNWTPacketBindParams);
        out.AddBs4(static_cast<int32_t>(params.size()));
        for (const SQLBoundParam& param : params) {
            out.AddBs4(param.number);
            out.AddValueStore(*param.value);
        }
    });
}

void sql_packet_set_time_out(SQLTokenString& out, int32_t sql_id, int32_t seconds) {
    framed(out, [&] {
        statement_head(out, sql_id, SQLNWTPacketSetTimeOut);
        out.AddBs4(seconds);
    });
}

void sql_packet_set_max_rows(SQLTokenString& out, int32_t sql_id, int32_t rows) {
    framed(out, [&] {
        statement_head(out, sql_id, SQLNWTPacketSetMaxRows);
        out.AddBs4(rows);
    });
}

void sql_packet_fetch(SQLTokenString& out, int32_t sql_id, int32_t rows) {
    framed(out, [&] {
        statement_head(out, sql_id, SQLNWTPacketFetch);
        out.AddBs4(rows);
    });
}

void sql_packet_skip_rows(SQLTokenString& out, int32_t sql_id, int32_t skip, int32_t rows) {
    framed(out, [&] {
        statement_head(out, sql_id, SQLNWTPacketSkipRows);
        out.AddBs4(skip);
        out.AddBs4(rows);
    });
}

// For requests that consist of the head alone; the caller chooses the type.
void sql_packet_statement(SQLTokenString& out, int32_t sql_id, int16_t type) {
    framed(out, [&] { statement_head(out, sql_id, type); });
}

// A packet for the driver belongs to no statement, so its type follows the scope directly, without
// an id between them.
void sql_packet_language_level(SQLTokenString& out, int32_t level) {
    framed(out, [&] {
        out.AddToken(SQLNWTPacketForDriver);
        out.AddToken(SQLNWTLanguageLevel);
        out.AddBs4(level);
    });
}

void sql_packet_handle_pending(SQLTokenString& out) {
    framed(out, [&] {
        out.AddToken(SQLNWTPacketForDriver);
        out.AddToken(SQLNWTHandlePendingPackets);
    });
}

// On success the read position stands on the first item of the body, and the caller reads on from
// there. On failure after the frame was read it stands at the packet's end, so the next packet can
// still be read. A scope other than the three tested below leaves the type at its default.
SQLRequestPacket sql_read_request_head(SQLTokenString& in) {
    SQLRequestPacket packet;
    packet.frame = in.GetPosition();
    packet.end = read_frame(in, "the packet runs past the request");
    try {
        // Hides what lies behind the packet, so a head that is too short fails instead of reading
        // into the next one. The bound ends with the try block, also on an exception, so the
        // handler sees the full length again.
        const SQLPacketBound bound(in, packet);
        packet.scope = in.GetToken();
        if (packet.scope == SQLNWTPacketForStmt) packet.sql_id = in.GetBs4();
        if (packet.scope == SQLNWTPacketForStmt || packet.scope == SQLNWTPacketForSession ||
            packet.scope == SQLNWTPacketForDriver) {
            packet.type = in.GetToken();
        }
    } catch (...) {
        in.SetPosition(packet.end);
        throw;
    }
    return packet;
}

// Shortens the string to the packet's end and remembers the former length for the destructor. It
// holds a reference, so the string must outlive it, and nested bounds must end in reverse order.
SQLPacketBound::SQLPacketBound(SQLTokenString& in, const SQLRequestPacket& packet) : in_(in), length_(in.GetLength()) {
    in.SetLength(packet.end);
}

SQLPacketBound::~SQLPacketBound() {
    in_.SetLength(length_);
}

// Starts the nesting count at 0 for the outermost value.
void sql_read_value(SQLTokenString& in, SQLValueStore& value) {
    read_value(in, value, 0);
}

// The counterpart of read_value: the type token comes first, then the data in the form that the
// reader expects for that token.
void SQLTokenString::AddValueStore(const SQLValueStore& value) {
    const int32_t type = value.GetType();
    // A null goes out without its type, so a null integer and a null string look the same to the
    // reader. Arrays are exempt and keep their count and elements.
    if (value.IsNull() && type != QUARL_ARRAY) {
        AddToken(SQLNWTNull);
        return;
    }
    switch (type) {
        case QUARL_INTEGER:
            AddToken(SQLNWTTypeInteger);
            AddBs4(value.GetInteger());
            return;
        case QUARL_STRING:
            AddToken(SQLNWTTypeString);
            AddMemory(value.GetData(), value.GetLength());
            return;
        case QUARL_REAL:
            AddToken(SQLNWTTypeReal);
            AddDouble(value.GetReal());
            return;
        case QUARL_DATE:
            AddToken(SQLNWTTypeDate);
            AddBs4(value.GetDate());
            return;
        case QUARL_TIMESTAMP:
            AddToken(SQLNWTTypeTimeStamp);
            AddBs8(value.GetTimestamp());
            return;
        case QUARL_INTERVAL_DAYS:
            AddToken(SQLNWTTypeIntervalDays);
            AddBs4(value.GetIntervalDays());
            return;
        case QUARL_INTERVAL_SECONDS:
            AddToken(SQLNWTTypeIntervalSeconds);
            AddBs8(value.GetIntervalSeconds());
            return;
        case QUARL_ARRAY: {
            // The count travels as an int16_t: 32767 elements still fit, while 32768 would turn
            // negative in the cast and be read as an empty array.
            if (value.GetCount() > INT16_MAX) throw SQLExDEStringDataRightTruncation();
            AddToken(kSQLNWTArray);
            AddBs2(static_cast<int16_t>(value.GetCount()));
            for (int32_t i = 0; i < value.GetCount(); ++i) AddValueStore(value.GetElement(i));
            return;
        }
        case QUARL_RAW:
            AddToken(SQLNWTTypeRaw);
            AddMemory(value.GetData(), value.GetLength());
            return;
        default: sql_internal_error(__FILE__, __LINE__, "Unexpected type %d", type);
    }
}

void sql_answer_diag_rec(SQLTokenString& out, int32_t sql_id, int16_t state, std::string_view sqlstate,
                         int32_t native_error, std::string_view message) {
    framed(out, [&] {
        out.AddToken(SQLNWTDiagRec);
        out.AddBs4(sql_id);
        out.AddToken(state);
        // A longer SQLSTATE is cut to five characters. A shorter one is written as it is, and
        // sql_read_diag_rec refuses it.
        out.AddMemory(sqlstate.substr(0, 5));
        out.AddBs4(native_error);
        out.AddMemory(cut_message(message));
    });
}

// The row count stands directly behind the statement id, as in sql_answer_rows_processed, so
// sql_read_answer_count can read either packet.
void sql_answer_result_set(SQLTokenString& out, int32_t sql_id, int32_t rows, std::string_view row_bytes) {
    framed(out, [&] {
        out.AddToken(SQLNWTResultSet);
        out.AddBs4(sql_id);
        out.AddBs4(rows);
        out.AddTokenString(row_bytes);
    });
}

void sql_answer_end_of_set(SQLTokenString& out, int32_t sql_id) {
    framed(out, [&] {
        out.AddToken(SQLNWTEndOfSet);
        out.AddBs4(sql_id);
    });
}

void sql_answer_rows_processed(SQLTokenString& out, int32_t sql_id, int32_t rows) {
    framed(out, [&] {
        out.AddToken(SQLNWTNrRowsProcessed);
        out.AddBs4(sql_id);
        out.AddBs4(rows);
    });
}

// The id here is a server's, not a statement's, which is why IsStatementAnswer leaves this kind
// out.
void sql_answer_language_level(SQLTokenString& out, int32_t server_id, int32_t level) {
    framed(out, [&] {
        out.AddToken(SQLNWTLanguageLevel);
        out.AddBs4(server_id);
        out.AddBs4(level);
    });
}

void sql_answer_missing_dds(SQLTokenString& out, std::span<const SQLMissingDD> tables) {
    framed(out, [&] {
        out.AddToken(SQLNWTMissingDDs);
        // The kind token is already written at this point; framed takes it back when this throws.
        if (tables.size() > static_cast<size_t>(INT16_MAX)) throw SQLExDEStringDataRightTruncation();
        out.AddBs2(static_cast<int16_t>(tables.size()));
        for (const SQLMissingDD& table : tables) {
            std::string name = table.name.substr(0, kDDNameLength);
            // Names go out at a fixed width, cut or filled with blanks, because the reader rejects
            // shorter ones. "ABC" is followed by blanks up to kDDNameLength.
            name.resize(kDDNameLength, ' ');
            out.AddMemory(name);
            out.AddBs2(table.company);
        }
    });
}

// The kinds whose first item after the kind is a statement id; sql_read_answer_head relies on this
// to know when to read one.
bool SQLAnswerPacket::IsStatementAnswer() const {
    return kind == SQLNWTDiagRec || kind == SQLNWTResultSet || kind == SQLNWTEndOfSet || kind == SQLNWTNrRowsProcessed;
}

// Finds the bounds, kind and statement of the next answer and moves past it without reading its
// body. Unlike sql_read_request_head it leaves the position at the packet's end on success too, so
// repeated calls walk through all answers.
SQLAnswerPacket sql_read_answer_head(SQLTokenString& in) {
    SQLAnswerPacket packet;
    packet.frame = in.GetPosition();
    packet.end = read_frame(in, "the packet runs past the answer");
    // The first byte of the body, which is the kind token; the readers below expect a packet to
    // begin there, without its frame.
    packet.start = packet.frame + kPacketFrameSize;
    const int32_t full = in.GetLength();
    in.SetLength(packet.end);
    try {
        packet.kind = in.GetToken();
        if (packet.IsStatementAnswer()) {
            packet.sql_id = in.GetBs4();
        } else if (packet.kind != SQLNWTLanguageLevel && packet.kind != SQLNWTMissingDDs) {
            char text[48];
            std::snprintf(text, sizeof text, "Unknown packet type %d", packet.kind);
            throw SQLExUnknownNetWorkToken(text);
        }
    } catch (...) {
        // The full length has to come back on this path too, or the packets behind this one would
        // be out of reach.
        in.SetLength(full);
        in.SetPosition(packet.end);
        throw;
    }
    in.SetLength(full);
    in.SetPosition(packet.end);
    return packet;
}

SQLDiagRecAnswer sql_read_diag_rec(std::string_view packet) {
    SQLTokenString in = packet_tokens(packet);
    expect_kind(in, SQLNWTDiagRec);
    // Skips the statement id, which the head reader has already delivered.
    in.GetBs4();
    SQLDiagRecAnswer answer;
    answer.state = in.GetToken();
    // Called for its check alone: an unknown state throws here, while the answer keeps the token
    // and not the client's number.
    sql_client_state(answer.state);
    const std::string_view state = in.GetMemory();
    if (state.size() != 5) malformed_packet(in.GetPosition(), "an SQLSTATE has five characters");
    answer.sqlstate = state;
    answer.native_error = in.GetBs4();
    answer.message = in.GetMemory();
    return answer;
}

// Kinds without a count are refused, as the same position would hold something else or nothing in
// them.
int32_t sql_read_answer_count(std::string_view packet) {
    SQLTokenString in = packet_tokens(packet);
    const int16_t kind = in.GetToken();
    if (kind != SQLNWTResultSet && kind != SQLNWTNrRowsProcessed) malformed_packet(0, "the packet has no count");
    in.GetBs4();
    return in.GetBs4();
}

std::vector<SQLMissingDD> sql_read_missing_dds(std::string_view packet) {
    SQLTokenString in = packet_tokens(packet);
    expect_kind(in, SQLNWTMissingDDs);
    const int16_t count = in.GetBs2();
    std::vector<SQLMissingDD> tables;
    // A count of zero or below gives an empty list. A count larger than the packet holds fails in
    // a read, so no partial list is returned.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = in.GetPosition();
        const std::string_view name = in.GetMemory();
        // Shorter names are an error, but longer ones are cut to the fixed width below.
        if (name.size() < static_cast<size_t>(kDDNameLength)) malformed_packet(at, "a table name has 8 bytes");
        SQLMissingDD table;
        table.name = name.substr(0, kDDNameLength);
        table.company = in.GetBs2();
        tables.push_back(std::move(table));
    }
    return tables;
}

// Translates the state token of a diagnostic record into the client's number, from 0 for not
// created to 3 for executed. Any other token throws instead of falling back to a default.
int32_t sql_client_state(int16_t state_token) {
    switch (state_token) {
        case SQLNWTStmtNotCreated: return 0;
        case SQLNWTStmtPrepared: return 1;
        case SQLNWTStmtAttached: return 2;
        case SQLNWTStmtExecuted: return 3;
        default: {
            char text[48];
            std::snprintf(text, sizeof text, "Unexpected stmtState %d", state_token);
            throw SQLExUnknownNetWorkToken(text);
        }
    }
}

SQLPacketBuffer::SQLPacketBuffer(dbc_server* server) : server_(server) {}

void SQLPacketBuffer::AddPacket(const SQLTokenString& packet) {
    // The size is known beforehand here, so it is written directly instead of being patched in
    // afterwards as in sql_packet_end.
    tokens_.AddBs4(packet.GetLength());
    tokens_.AddTokenString(packet);
}

void SQLPacketBuffer::Print() const {
    SQLLogger& log = SQLLogger::Instance();
    if (log.GetFlags() == 0) return;
    log << "SQLPacketBuffer(";
    log.Indent();
    log << "packets: ";
    tokens_.Log();
    log << ")";
    log.NewLine();
    // Must match the Indent above, or later log lines would stay shifted.
    log.Unindent();
}

}  // namespace tarv
