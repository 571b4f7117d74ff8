/*
 * Checks the agent protocol's packets in both directions: the exact bytes of requests, reading
 * requests and answers back, and the refusal of malformed ones. Packets are written one after
 * another into a token string, and a head reader then yields the kind of each packet and where it
 * ends, which lets a test move on to the next. The last tests cover the packet buffer, which adds
 * the frame itself and prints its content to the trace.
 */
#include "sql/wire/packets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/value_types.h"
#include "sql/support/sql_settings.h"
#include "sql/wire/value_store.h"

namespace tarv {
namespace {

std::string hex(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        char pair[4];
        // Without the cast a negative char would widen to more than two digits and be cut off by
        // the buffer, which holds two digits, a space and the terminator.
        std::snprintf(pair, sizeof pair, "%02X ", static_cast<unsigned char>(c));
        out += pair;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

TEST(AgentPackets, RequestsAreFramedAsTheProtocolLaysThemOut) {
    SQLTokenString out;
    sql_packet_handle_pending(out);
    // The frame starts with a tagged four-byte length, low byte first, that counts only what
    // follows it: 6 for two tokens of three bytes each.
    EXPECT_EQ(hex(out.GetContent()), "03 06 00 00 00 07 03 00 07 1C 00");
    out.Reset();
    sql_packet_fetch(out, 7, 100);
    // The length 10 hex is 16: two tokens of three bytes and two tagged numbers of five. The last
    // number, 64 hex, is the 100 passed in.
    EXPECT_EQ(hex(out.GetContent()), "03 10 00 00 00 07 01 00 03 07 00 00 00 07 11 00 03 64 00 00 00");
}

TEST(AgentPackets, RequestsReadBackFieldByField) {
    SQLTokenString tree;
    tree.AddToken(SQLNWTETDelete);
    // Covers an empty string, which must come back as a string of length 0 and not as NULL, a text
    // turned into NULL, and an array that mixes a value with a NULL.
    SQLValueStore text, null_text, array;
    text.SetString("");
    null_text.SetString("x");
    null_text.SetNull();
    array.SetArray(2);
    array.GetElement(0).SetInteger(5);
    array.GetElement(1).SetNull();
    const SQLBoundParam params[] = {{1, &text}, {2, &null_text}, {3, &array}};

    SQLTokenString in;
    sql_packet_prepare(in, 9, kPrepareNativeFetch, tree);
    sql_packet_bind_params(in, 9, params);
    sql_packet_language_level(in);

    SQLRequestPacket head = sql_read_request_head(in);
    EXPECT_EQ(head.scope, SQLNWTPacketForStmt);
    EXPECT_EQ(head.sql_id, 9);
    EXPECT_EQ(head.type, SQLNWTPacketPrepare);
    EXPECT_EQ(in.GetBs4(), kPrepareNativeFetch);
    EXPECT_EQ(in.PeekToken(), SQLNWTETDelete);
    // The tree was only peeked at, so the position jumps over the rest of the packet to the next
    // frame.
    in.SetPosition(head.end);

    head = sql_read_request_head(in);
    EXPECT_EQ(head.type, SQLNWTPacketBindParams);
    {
        // Confines reading to this packet until the block ends. That is why AtEnd holds below
        // although the language level packet still follows.
        const SQLPacketBound bound(in, head);
        ASSERT_EQ(in.GetBs4(), 3);
        SQLValueStore value;
        EXPECT_EQ(in.GetBs4(), 1);
        sql_read_value(in, value);
        EXPECT_EQ(value.GetType(), QUARL_STRING);
        EXPECT_EQ(value.GetLength(), 0);
        EXPECT_EQ(in.GetBs4(), 2);
        sql_read_value(in, value);
        EXPECT_TRUE(value.IsNull());
        EXPECT_EQ(in.GetBs4(), 3);
        SQLValueStore elements;
        sql_read_value(in, elements);
        ASSERT_EQ(elements.GetType(), QUARL_ARRAY);
        ASSERT_EQ(elements.GetCount(), 2);
        EXPECT_EQ(elements.GetElement(0).GetInteger(), 5);
        EXPECT_TRUE(elements.GetElement(1).IsNull());
        EXPECT_TRUE(in.AtEnd());
        // The next packet lies behind the bound.
        EXPECT_THROW(in.GetBs4(), SQLExUnknownNetWorkToken);
    }
    in.SetPosition(head.end);
    head = sql_read_request_head(in);
    EXPECT_EQ(head.scope, SQLNWTPacketForDriver);
    EXPECT_EQ(head.type, SQLNWTLanguageLevel);
}

TEST(AgentPackets, MalformedRequestsAreRefusedAndTheReaderCanGoOn) {
    // A frame longer than the request: nothing behind it can be read.
    SQLTokenString past;
    // Announces 40 bytes where only a three-byte token follows. With no usable end of frame, the
    // reader goes to the end of the whole string.
    past.AddBs4(40);
    past.AddToken(SQLNWTPacketForDriver);
    EXPECT_THROW(sql_read_request_head(past), SQLExUnknownNetWorkToken);
    EXPECT_TRUE(past.AtEnd());

    // A head cut short inside a sound frame: the reader stands at the next packet.
    SQLTokenString cut;
    // Framed by hand to hold the scope token alone, without the statement id and packet type. The
    // length is right, so the reader can still find the packet behind it.
    const int32_t frame = sql_packet_begin(cut);
    cut.AddToken(SQLNWTPacketForStmt);
    sql_packet_end(cut, frame);
    sql_packet_handle_pending(cut);
    EXPECT_THROW(sql_read_request_head(cut), SQLExUnknownNetWorkToken);
    EXPECT_EQ(sql_read_request_head(cut).type, SQLNWTHandlePendingPackets);

    // Values: unknown types, arrays counting more than the packet holds or nesting without end.
    struct Case {
        const char* name;
        void (*write)(SQLTokenString&);
    };
    const Case cases[] = {
        {"unknown type", [](SQLTokenString& t) { t.AddToken(109); }},
        {"array count",
         [](SQLTokenString& t) {
             t.AddToken(kSQLNWTArray);
             // Announces 30000 elements, but a single NULL follows.
             t.AddBs2(30000);
             t.AddToken(SQLNWTNull);
         }},
        {"nesting",
         [](SQLTokenString& t) {
             // Forty arrays of one element each around a NULL are complete data, so the refusal
             // has to come from a limit on depth and not from running out of bytes.
             for (int i = 0; i < 40; ++i) {
                 t.AddToken(kSQLNWTArray);
                 t.AddBs2(1);
             }
             t.AddToken(SQLNWTNull);
         }},
        {"cut payload", [](SQLTokenString& t) { t.AddToken(SQLNWTTypeTimeStamp); }},
    };
    for (const Case& c : cases) {
        SQLTokenString in;
        c.write(in);
        SQLValueStore value;
        EXPECT_THROW(sql_read_value(in, value), SQLExUnknownNetWorkToken) << c.name;
    }
}

TEST(AgentPackets, AnswersReadBackAndAreChecked) {
    SQLTokenString out;
    // The message is longer than a 16-bit length can express. An answer cuts it to 65535 bytes, as
    // checked below, whereas a bound text that is too long is refused with an error.
    sql_answer_diag_rec(out, 4, SQLNWTStmtAttached, "42I66", 301, std::string(70000, 'm'));
    // The length is given explicitly because the data ends in a zero byte, which a view made from
    // the bare literal would drop.
    sql_answer_result_set(out, 4, 2, std::string_view("\x07\x29\x00", 3));
    sql_answer_end_of_set(out, 4);
    const SQLMissingDD tables[] = {{"tfgld100", 812}, {"tttxt010", 0}};
    sql_answer_missing_dds(out, tables);
    sql_answer_language_level(out, 17);

    SQLAnswerPacket packet = sql_read_answer_head(out);
    ASSERT_EQ(packet.kind, SQLNWTDiagRec);
    EXPECT_EQ(packet.sql_id, 4);
    const std::string_view content = out.GetContent();
    // Start and end are offsets into the whole content, so each packet is cut out of the same
    // view.
    const SQLDiagRecAnswer diag = sql_read_diag_rec(content.substr(packet.start, packet.Length()));
    EXPECT_EQ(sql_client_state(diag.state), 2);
    EXPECT_EQ(diag.sqlstate, "42I66");
    EXPECT_EQ(diag.native_error, 301);
    EXPECT_EQ(diag.message.size(), 65535u);

    packet = sql_read_answer_head(out);
    EXPECT_EQ(packet.kind, SQLNWTResultSet);
    EXPECT_EQ(sql_read_answer_count(content.substr(packet.start, packet.Length())), 2);
    // The row bytes stand at the very end of the packet, exactly as they were handed in.
    EXPECT_EQ(hex(content.substr(packet.end - 3, 3)), "07 29 00");
    EXPECT_EQ(sql_read_answer_head(out).kind, SQLNWTEndOfSet);
    packet = sql_read_answer_head(out);
    const auto listed = sql_read_missing_dds(content.substr(packet.start, packet.Length()));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "tfgld100");
    EXPECT_EQ(listed[0].company, 812);
    EXPECT_EQ(sql_read_answer_head(out).kind, SQLNWTLanguageLevel);
    EXPECT_TRUE(out.AtEnd());

    // An unknown kind, a statement answer without its SQLId, an unknown state and a short name are refused.
    SQLTokenString bad;
    // The first frame holds a request token where an answer kind belongs, the second an end of set
    // without its statement id, and the third is sound. Reading id 3 after two refusals shows that
    // each refusal leaves the reader at the next packet.
    int32_t frame = sql_packet_begin(bad);
    bad.AddToken(SQLNWTPacketExec);
    sql_packet_end(bad, frame);
    frame = sql_packet_begin(bad);
    bad.AddToken(SQLNWTEndOfSet);
    sql_packet_end(bad, frame);
    sql_answer_end_of_set(bad, 3);
    EXPECT_THROW(sql_read_answer_head(bad), SQLExUnknownNetWorkToken);
    EXPECT_THROW(sql_read_answer_head(bad), SQLExUnknownNetWorkToken);
    EXPECT_EQ(sql_read_answer_head(bad).sql_id, 3);
    EXPECT_THROW(sql_client_state(31), SQLExUnknownNetWorkToken);
    SQLTokenString shortname;
    shortname.AddToken(SQLNWTMissingDDs);
    shortname.AddBs2(1);
    // Two characters stand where the names written above have eight.
    shortname.AddMemory("ab");
    shortname.AddBs2(0);
    EXPECT_THROW(sql_read_missing_dds(shortname.GetContent()), SQLExUnknownNetWorkToken);
}

TEST(AgentPackets, ATooLongTextIsRefusedAndLeavesNoHalfPacket) {
    SQLValueStore big;
    // One byte more than the 65535 that a two-byte length can hold.
    big.SetString(std::string(65536, 'x'));
    const SQLBoundParam params[] = {{1, &big}};
    SQLTokenString out;
    // A complete packet goes in first, so the length check at the end shows that the failed bind
    // took back its own bytes and nothing before them.
    sql_packet_statement(out, 1, SQLNWTPacketExec);
    const int32_t before = out.GetLength();
    try {
        sql_packet_bind_params(out, 1, params);
        FAIL() << "a text over 65,535 bytes was written";
    } catch (const SQLException& error) {
        EXPECT_STREQ(error.GetSQLState(), "22001");
    }
    EXPECT_EQ(out.GetLength(), before);
}

TEST(AgentPackets, ThePacketBufferFramesEachPacket) {
    SQLPacketBuffer buffer(nullptr);
    SQLTokenString packet;
    packet.AddToken(SQLNWTPacketForDriver);
    packet.AddToken(SQLNWTHandlePendingPackets);
    buffer.AddPacket(packet);
    // The buffer put the length 6 in front of the two tokens, which gives the same bytes as
    // sql_packet_handle_pending.
    EXPECT_EQ(hex(buffer.GetTokenString().GetContent()), "03 06 00 00 00 07 03 00 07 1C 00");
    buffer.Reset();
    EXPECT_EQ(buffer.GetTokenString().GetLength(), 0);
}

TEST(AgentPackets, ThePacketBufferPrintsItsPacketsOneLevelDeeperOnlyWhileTracing) {
    SQLPacketBuffer buffer(nullptr);
    SQLTokenString packet;
    packet.AddToken(SQLNWTHandlePendingPackets);
    buffer.AddPacket(packet);
    SQLLogger& log = SQLLogger::Instance();
    testing::internal::CaptureStderr();
    buffer.Print();  // silent while the trace is off
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    test::set_sql_trace(0x100);
    testing::internal::CaptureStderr();
    buffer.Print();
    // A line written after the dump shows whether the indentation has gone back.
    log << "after" << sql_endl;
    const std::string trace = testing::internal::GetCapturedStderr();
    test::set_sql_trace(0);
    // The dump ends its line, so the ")" stands one level deeper; the next line is back at the outer level.
    EXPECT_EQ(trace, "SQLPacketBuffer(packets: SQLNWTbs4 3 SQLNWTtoken SQLNWTHandlePendingPackets \n   )\nafter\n");
}

}  // namespace
}  // namespace tarv
