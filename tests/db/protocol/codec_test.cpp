/*
 * Checks the bytes of the messages between a client and a server, and that cut, oversized or
 * misplaced input is refused. A message is encoded into a memory stream, compared with a layout
 * written in the notation of bytes(), decoded and encoded again. Some answers do not say which
 * command they belong to, so the decoder has to be given a message that already holds it. The
 * table descriptions come from the dictionary fixture.
 */
#include "db/common/errors.h"
#include "db/dictionary/fixture.h"
#include "db/protocol/server_messages.h"
#include "db/protocol/table_description.h"
#include "db/protocol/table_messages.h"
#include "env/streams/memory_stream.h"
#include "util/hex.h"
#include "util/strings.h"

namespace tarv {
namespace {

/// Bytes written as hexadecimal digits, and as texts between apostrophes.
std::string bytes(std::string_view notation) {
    std::string result;
    // Pieces between apostrophes alternate, starting with digits, so a notation that begins with a
    // text has an empty first piece: 'k'00 splits into nothing, k and 00, and gives the bytes 6B
    // 00. A text cannot contain an apostrophe itself.
    for (bool quoted = false; const std::string_view piece : split(notation, '\'')) {
        result += quoted ? std::string(piece) : hex_decode(replace_all(piece, " ", "")).value();
        quoted = !quoted;
    }
    return result;
}

template <typename Message>
std::string encoded(const Message& message) {
    const StreamPtr out = smemopen("w");
    encode(*out, message);
    return std::string(smem_contents(*out).value());
}

// The stream is opened without kStreamInProcess, so a message that carries an address fails here.
template <typename Message>
bool decodes(std::string wire, Message& message) {
    return decode(*smemopen_fixed(wire, "r"), message);
}

/// The message has this form, is read back whole, and is refused when cut anywhere.
template <typename Message>
void expect_wire(const Message& message, std::string_view notation, Message blank = {}) {
    // The blank message has to carry whatever the wire leaves out but the decoder needs, such as
    // the command of an ExeDbCntrAnswer.
    const std::string wire = bytes(notation);
    EXPECT_EQ(hex_encode(encoded(message)), hex_encode(wire));
    for (size_t length = 0; length < wire.size(); ++length) {
        // Starts from a fresh copy each time, so that fields filled by one failed attempt cannot
        // help the next.
        Message cut = blank;
        EXPECT_FALSE(decodes(wire.substr(0, length), cut)) << notation << " cut at " << length;
    }
    ASSERT_TRUE(decodes(wire, blank)) << notation;
    // Encoding the decoded message again compares all that is on the wire without an equality
    // operator for each type.
    EXPECT_EQ(hex_encode(encoded(blank)), hex_encode(wire));
}

TEST(Codec, ServerMessagesHaveTheirLayouts) {
    AttServerRequest attach{1, 2, 2, 10, "tarv", "du7.6_r", "key", true, "me", {{"nl   ", 'b'}}};
    expect_wire(attach,
                "00000001 0002 0002 0000000A 'tarv'00 'du7.6_r'00 'key'00 'NO REFS'00 'me'00 00000001 'nl   '00'b'");
    // The flag has no byte of its own: when set, it puts the text NO REFS between key and me, and
    // when clear, nothing stands there.
    attach.no_references = false;
    attach.languages.clear();
    expect_wire(attach, "00000001 0002 0002 0000000A 'tarv'00 'du7.6_r'00 'key'00 'me'00 00000000");
    expect_wire(AttServerAnswer{8, 99, 0x280, 10, 3, 519}, "00000008 00000063 00000280 0000000A 03 00000207");
    expect_wire(DetSessionRequest{.s_id = 4}, "00000004 02");
    expect_wire(ExeSessionRequest{4, 2, "new"}, "00000004 00000002 0003 'new'");
    expect_wire(TextAnswer{"ok", 0}, "0002 'ok' 00000000");
    expect_wire(SqlMessage{"abc"}, "00000003 'abc'");
    // Numbers and the count before them are 16 bits wide: 100 with the two numbers 200 and 201
    // gives 0064 0002 00C8 00C9.
    expect_wire(SendCompnrRequest{"k", {{"td", {{100, {200, 201}}}}}},
                "'k'00 00000001 'td'00 00000001 0064 0002 00C8 00C9");
    // No count precedes the entries; a single 00, an empty key, ends them.
    expect_wire(AuditColsRequest{7, {{"tc:*", 3}}}, "00000007 'tc:*'00 00000003 00");
    expect_wire(PermissionRequest{{{"a", {{{"t:*c", 4, "x=1"}, {"t:*c", 2, "y"}}, {{"*:*", 1, ""}}}}, {"b", {}}}},
                "0002 'a'00 't:*c'00 0004 0003 'x=1'00 't:*c'00 0002 0001 'y'00 00 '*:*'00 0001 0000 00 00"
                "0002 'b'00 00 0001 00");
}

TEST(Codec, TableMessagesHaveTheirLayouts) {
    const MissingDictionaries missing = {{"Tccom001", 100}};
    expect_wire(ExeTblCntrRequest{1, "tccom001", 100, table_command_word(T_CLREF), 5, 1},
                "00000001 'tccom001'00 0064 0000E009 00000005 00000001");
    expect_wire(ExeTblCntrAnswer{5, E_QDM_NO_DD, missing}, "00000005 00000201 00000001 'Tccom001' 0064");
    expect_wire(ExeRowCntrRequest{1, "tccom001", 100, READ_EQ_LOCK, BorrowedRecord("row")},
                "00000001 'tccom001'00 0064 00000001 0003 'row'");
    // With an error the row is dropped and its length is 0. The missing tables are left out too,
    // as they go along only with E_QDM_NO_DD, which is 201 in the answer above.
    expect_wire(ExeRowCntrAnswer{"row", E_QDM_NO_RECORD, missing}, "0000 0000006F");
    expect_wire(ExeUpdateAnswer{E_QDM_BUFFERED_UPDATE, {}, {606, "tcsls001", kNoCompnr, "why"}},
                "00000208 0000025E 'tcsls001' FFFF 00000003 'why'");
    expect_wire(AlterTableAnswer{E_QDM_NO_DD, missing, 3},
                "00000201 00000001 'Tccom001' 0064 00000000000000000000 00000003");

    // The command decides the layout but is not sent. A commit without a stamp is marked by
    // FFFFFFFF, one with a stamp carries its three numbers and the tables, and an abort has the
    // return value alone.
    const ExeDbCntrAnswer commit{D_COMMIT, 0, {}, {}};
    expect_wire(commit, "00000000 FFFFFFFF", commit);
    expect_wire(ExeDbCntrAnswer{D_COMMIT, 0, CommitStamp{1, 2, 3}, {{"tccom001", 100, 4, 5}}},
                "00000000 00000001 00000002 00000003 'tccom001'00 0064 0004 00000005 00", commit);
    expect_wire(ExeDbCntrAnswer{D_ABORT, 0, {}, {}}, "00000000", {D_ABORT, 0, {}, {}});

    // The uuid has a fixed width of 22 characters, so it stands without a length or end byte,
    // directly before the data.
    const std::string uuid(22, 'u');
    expect_wire(ExeBlobRequest{1, kBlobAppend, "tctst002", "data", 100, 0, false, 2, uuid, "hi"},
                "00000001 0000006F 'tctst002'00 'data'00 0064 00000000 0000 00000002 '" + uuid + "hi'");
    expect_wire(ExeBlobAnswer{kBlobRead, 0, false, 2, "hi"}, "00000000 0000 00000002 'hi'",
                {kBlobRead, 0, false, 0, ""});
}

TEST(Codec, ARecordOfItsPlacesSizeIsReadIntoIt) {
    const std::string wire = bytes("0003 'row' 00000000");
    // Only the size 3 equals the length of the row, which is then read straight into the place.
    // With 2 or 4 it goes to answer.row and the place stays untouched.
    for (const size_t size : {3, 2, 4}) {
        std::string record(size, '-');
        ExeRowCntrAnswer answer{.place = record};
        ASSERT_TRUE(decodes(wire, answer));
        EXPECT_EQ(answer.in_place, size == 3) << size;
        EXPECT_EQ(answer.in_place ? record : answer.row, "row") << size;
        if (!answer.in_place) {
            EXPECT_EQ(record, std::string(size, '-'));
        }
    }
    std::string record(3, '-');
    ExeRowCntrAnswer cut{.place = record};
    // Four bytes hold the length and only two of the three characters.
    EXPECT_FALSE(decodes(wire.substr(0, 4), cut));
    std::string empty;
    ExeRowCntrAnswer none{.place = empty};
    ASSERT_TRUE(decodes(bytes("0000 0000006F"), none));
    // An empty row is not reported as in place, although its length equals the size of the place.
    EXPECT_FALSE(none.in_place);
    EXPECT_EQ(none.retval, E_QDM_NO_RECORD);
}

TEST(Codec, WhatIsOutOfBoundsIsRefused) {
    SqlMessage packets;
    // Both lengths go far beyond the three bytes that follow.
    EXPECT_FALSE(decodes(bytes("FFFFFFFF 'abc'"), packets));
    EXPECT_FALSE(decodes(bytes("7FFFFFFF 'abc'"), packets));
    ExeTblCntrRequest command;
    // The name has nine characters where a table name has eight.
    EXPECT_FALSE(decodes(bytes("00000001 'tccom0011'00 0064 00000000 00000000 00000000"), command));
    ExeUpdateAnswer update;
    // The count 102 is 258 entries of ten bytes, eight for the name and two for the number. That
    // is exactly the 2580 bytes given, so the count is refused and not a lack of data.
    EXPECT_FALSE(decodes(bytes("00000201 00000102") + std::string(2580, 'x'), update));
}

TEST(Codec, AnAddressIsAcceptedOnlyInProcess) {
    char buffer[4];
    // The request carries the address of buffer itself, which means something only inside this
    // process. The decoder therefore accepts it only from a stream with the flag kStreamInProcess.
    std::string wire = encoded(ExeBlobRequest{1, kBlobRead, "tctst002", "data", 0, 0, true, 4, "", "", buffer});
    ExeBlobRequest received;
    EXPECT_FALSE(decodes(wire, received));

    const StreamPtr in = smemopen_fixed(wire, "r");
    in->set_flags(kStreamInProcess);
    ASSERT_TRUE(decode(*in, received));
    EXPECT_EQ(received.address, buffer);

    const ExeBlobAnswer blank{kBlobRead, 0, false, 0, ""};
    std::string answer = encoded(ExeBlobAnswer{kBlobRead, 0, true, 4, ""});
    ExeBlobAnswer read = blank;
    EXPECT_FALSE(decodes(answer, read));
    const StreamPtr in_process = smemopen_fixed(answer, "r");
    in_process->set_flags(kStreamInProcess);
    read = blank;
    ASSERT_TRUE(decode(*in_process, read));
    EXPECT_EQ(read.size, 4);
}

// The client's side of an update request, under the query processor's stream trace, as a driver never traces it.
TEST(Codec, TheClientTracesItsUpdateRequestInTheQueryTrace) {
    // The writer is a lambda without captures, so it can reach only a static string, which is
    // cleared in case the test runs more than once.
    static std::string trace;
    trace.clear();
    qp_set_trace_writer([](std::string_view text) { trace += text; });
    const StreamPtr out = smemopen("w");
    // Encoded before the trace is switched on, so these two leave nothing in the expected text.
    encode(*out, ExeUpdateRequest{7, 1});
    encode(*out, UpdateTable{"tccom001", 100});
    TT_SQL_TRACE = kQpTraceWire;
    encode(*out, ExeUpdateRequest{7, 1});
    encode(*out, UpdateTable{"tccom001", 100});
    ExeUpdateAnswer answer;
    EXPECT_TRUE(decodes(bytes("00000201 00000001 'tccom001' 0064"), answer));
    // The trace switch and the writer are global and would otherwise stay set for later tests.
    TT_SQL_TRACE = 0U;
    qp_set_trace_writer(nullptr);
    // Small letters mark what was sent and capitals what was received, where 513 is the 201 of the
    // answer. The 7 of the request does not appear.
    EXPECT_EQ(trace, "(bu2)1 (m8)tccom001 (bu2)100 (Bu4)513 (Bu4)1 (M8)tccom001 (Bu2)100 ");
}

TEST(Commands, WordsCarryTheFlagsThatDriversExpect) {
    // The low byte of a word is the code itself, as 58 is 3A in 0x753A; the flags lie above it.
    const std::pair<int, uint32_t> words[] = {{2, 0x7902},   {5, 0x100905}, {16, 0x7D10},  {21, 0x86415}, {22, 0x36216},
                                              {23, 0x57E17}, {24, 0x6B18},  {38, 0x6526},  {42, 0x56E2A}, {43, 0x6E2B},
                                              {58, 0x753A},  {61, 0x8623D}, {63, 0x5623F}, {64, 0x46240}};
    for (const auto& [code, word] : words) EXPECT_EQ(row_command_word(code), word) << code;
    EXPECT_EQ(c_delayed_read_command(DB_LE), DB_LE_DELAYED);
    // A read that locks has no delayed form and comes back unchanged.
    EXPECT_EQ(c_delayed_read_command(DB_LE_LOCKED), DB_LE_LOCKED);
    EXPECT_STREQ(c_command_name(110), "create_index");
}

using Description = DictionaryFixture;

TEST_F(Description, ColumnsAreKnownByTheirNumberInTheRow) {
    // Plain columns stand in row order with their size and offset: orno is number 0 with 0004
    // 0000, pono number 1 with 0002 0004. Combined columns and indexes refer to these numbers, so
    // _index1 is 0002 0000 0001, two parts, orno and pono.
    expect_wire(DdInfoTableRequest{1, describe_table(*qpd_get_table("tcsls002"), 100, true).value()},
                "00000001 'tcsls002'00 0004 0002 0002 0000 0064 0000 0002 0000"
                "'orno'00 0004 0000 03 000C 01 0A 00  'pono'00 0002 0004 02 0004 01 05 00"
                "'item'00 0006 0006 06 0008 01 00 00  'quan'00 0008 000C 05 0000 01 0B 02"
                "'_index1'00 0002 0000 0001  'line'00 0002 0000 0001"
                "01 00 01 0002 0000 0001  02 01 01 0001 0002"
                "'tcsls002.item'00 'tcitm001.item'00 0091  'tcsls002.orno'00 'tcsls001.orno'00 0049");
}

TEST_F(Description, ReferencesIntoATableDoNotDependOnWhatIsLoaded) {
    const qpd_table& customers = *qpd_get_table("tccom001");
    const TableDescription with = describe_table(customers, 0, true).value();
    EXPECT_EQ(with.counters, TableDescription::kDeleteCounterUsed);
    // The table tcsls001 has not been requested, yet its reference is described, since it is known
    // from the file of tccom001.
    EXPECT_EQ(with.references_in.size(), 1U);
    const TableDescription without = describe_table(customers, 0, false).value();
    EXPECT_EQ(without.counters + without.references_in.size(), 0U);
}

}  // namespace
}  // namespace tarv
