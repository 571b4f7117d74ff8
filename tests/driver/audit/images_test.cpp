// The images that a session's actions leave in the trail at commit, byte for byte.

#include <gmock/gmock.h>

#include "db/common/commands.h"
#include "db/common/errors.h"
#include "db/protocol/audit_columns.h"
#include "driver/audit/audit_log.h"
#include "driver/audit/audit_set.h"
#include "driver/audit/transaction_ids.h"
#include "driver/common/errors.h"
#include "env/texts/data_languages.h"
#include "ipc/shared_memory.h"
#include "layer_fixture.h"
#include "platform/file.h"
#include "platform/process.h"
#include "support/failing_system_calls.h"
#include "support/shared_memory_server.h"
#include "util/bytes.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

using namespace driver;
using Images = LayerFixture;
using testing::HasSubstr;

// An update image names each column by two big-endian bytes holding its place among the audited
// columns. The tests put this in front of the N or Y flag and the values.
std::string place(uint16_t column) {
    std::string bytes(2, '\0');
    store_big_endian<uint16_t>(bytes.data(), column);
    return bytes;
}

// Runs one session through creation, row changes, clearing and dropping of a table, then commits
// once. Seven actions follow describe, but only six leave an image, because the second update
// changes nothing except memo.
TEST_F(Images, EachActionIsOneImageInTheOrderDone) {
    TableSpec& customers = table("tccom001", 100, {{"cuno", 6, 4}, {"name", 6, 6}, {"memo", 6, 3, 0, false}});
    ASSERT_EQ(describe(customers), 0);
    // The first image must carry exactly this number, so a value other than zero shows that
    // numbering goes on from the session's own count.
    session.action_sequence = 5;
    ASSERT_EQ(table_action(customers, T_CRTBL), 0);
    ASSERT_EQ(insert(customers, {"C1", "Ann", "xyz"}), 0);
    ASSERT_EQ(update(customers, {"C1", "Ann"}, {"C1", "Anne"}), 0);
    ASSERT_EQ(update(customers, {"C1", "Anne", "a"}, {"C1", "Anne", "b"}), 0) << "no audited column changed";
    ASSERT_EQ(remove(customers, {"C1", "Anne"}), 0);
    ASSERT_EQ(table_action(customers, T_CLTBL), 0);
    ASSERT_EQ(table_action(customers, T_DRTBL), 0);
    ASSERT_EQ(commit(), 0);

    const ReadTrail read = trail();
    ASSERT_EQ(read.fault, "") << environment.logs();
    ASSERT_EQ(read.sequences.size(), 1u);
    // Each audited column adds twelve bytes to the header, so two give 87. An entry for memo would
    // have made it 99.
    EXPECT_EQ(read.sequences[0].header.length, 63 + 2 * 12) << "the column that is not audited has no entry";
    EXPECT_EQ(read.sequences[0].header.primary, 1);
    const std::vector<ReadTransaction> committed = read.committed();
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].offset, 10 + 65 + 24) << "behind the sequence id and the header";
    const std::vector<ReadImage>& images = committed[0].images;
    ASSERT_EQ(images.size(), 6u);
    // The first action is turned into a string so that the others are appended as characters.
    // Adding plain chars would sum their codes instead.
    EXPECT_EQ(std::string(1, images[0].action) + images[1].action + images[2].action + images[3].action +
                  images[4].action + images[5].action,
              "CIUDLR");
    EXPECT_EQ(images[0].number, 5);
    // An insert holds only the audited values, each padded to its column: four bytes for cuno,
    // then six for name.
    EXPECT_EQ(images[1].data, "C1  Ann   ");
    // After the place, N is followed by one value and Y by the old value and then the new one. The
    // unchanged key is therefore written once as "C1  ", while name appears as "Ann   " and "Anne
    // ".
    EXPECT_EQ(images[2].data, place(0) + "NC1  " + place(1) + "YAnn   Anne  ") << "the key goes with every update";
    EXPECT_EQ(images[3].data, "C1  Anne  ");
    // Creating, clearing and dropping the table count here as well, so the figure is the number of
    // images and not of changed rows.
    EXPECT_EQ(committed[0].header.rows, 6);
    EXPECT_EQ(committed[0].header.session, "first");
    EXPECT_EQ(committed[0].header.gati_first, next_id);
}

TEST_F(Images, TheKeyPartsComeFirstInKeyOrderThenTheOtherColumnsInTableOrder) {
    ::setenv("AUDITLOG", "1", 1);
    // The process number in the name keeps test programs that run at the same time from sharing a
    // log.
    const std::string log_path = formatted("audit.log.%d", platform::process_id());
    audit_init_log(platform::process_id());
    TableSpec& lines = table(
        "tdsls401", 100,
        {{"memo", 6, 3}, {"item", 6, 2}, {"note", 6, 4, 0, false}, {"line", 6, 2}, {"order", 6, 3}, {"qty", 1, 1}}, 0);
    // The table is made with no key parts, and the primary index gets its own here, before
    // describe: order, then line, the reverse of their order in the row.
    const std::vector<const dbs_column*> key = {&lines.dd.columns[4], &lines.dd.columns[3]};
    lines.dd.indexes[0].parts = key;
    ASSERT_EQ(describe(lines), 0);
    ASSERT_EQ(insert(lines, {"mmm", "it", "nnnn", "l1", "o01", "q"}), 0);
    ASSERT_EQ(commit(), 0);
    audit_close_log();
    const ReadTrail read = trail("tdsls401", 100);
    ASSERT_EQ(read.fault, "") << environment.logs();
    const SeqHeader& header = read.sequences.at(0).header;
    EXPECT_EQ(header.primary, 2);
    std::string names;
    for (const SeqColumn& column : header.columns) names += column.name + " ";
    EXPECT_EQ(names, "order line memo item qty ");
    // The values follow the header's order and not the row's: "o01", "l1", "mmm", "it", "q".
    // Nothing separates them, so a reader needs the column sizes from the header to split them.
    EXPECT_EQ(read.committed().at(0).images.at(0).data, "o01l1mmmitq");
    const std::string log = platform::read_file(log_path).value_or("");
    EXPECT_THAT(log, HasSubstr("  Log type auditcol 0 ddcol 4 (order): Logged when changed\n"))
        << "the place in the table's column array";
    EXPECT_THAT(log, HasSubstr("  Log type auditcol 4 ddcol 5 (qty): Logged when changed\n"));
    static_cast<void>(platform::remove_file(log_path));
}

// With kind set to be logged always, an update image holds three sorts of column: the key, those
// that changed, and kind even when it keeps its value.
TEST_F(Images, ColumnsLoggedAlwaysGoIntoEveryUpdate) {
    const std::string text = "tccom001:100:Y:kind\n";
    // The fixture has already filled the set with its default, so it is emptied before this text
    // is read, and both happen before describe works out the table's columns.
    audit_set() = {};
    audit_set().read(&text);
    TableSpec& customers = table("tccom001", 100, {{"cuno", 6, 2}, {"name", 6, 3}, {"kind", 1, 1}});
    ASSERT_EQ(describe(customers), 0);
    ASSERT_EQ(update(customers, {"C1", "Ann", "a"}, {"C1", "Bob", "a"}), 0);
    ASSERT_EQ(update(customers, {"C1", "Bob", "a"}, {"C2", "Bob", "a"}), 0) << "a new key";
    ASSERT_EQ(commit(), 0);
    const std::vector<ReadTransaction> committed = trail().committed();
    ASSERT_EQ(committed.size(), 1u);
    EXPECT_EQ(committed[0].images[0].data, place(0) + "NC1" + place(1) + "YAnnBob" + place(2) + "Na");
    // Now the key has changed and carries both values, "C1" then "C2". The unchanged name drops
    // out, since it is neither key nor logged always, so the places jump from 0 to 2.
    EXPECT_EQ(committed[0].images[1].data, place(0) + "YC1C2" + place(2) + "Na");
}

// The received configuration outweighs the dictionary's audit flags in both directions: cuno and
// name are not flagged yet are audited, while both counters are flagged and stay out, however
// their names are capitalised.
TEST_F(Images, UnderTheAuditColumnsTheirConfigurationChoosesTheColumnsAndThoseLoggedAlways) {
    // Table level when changed, name always; the reference counters never, whatever their flags.
    auditcols_receive({.file_time = 500000000, .entries = {{"tccom001:100", 2}, {"tccom001:100:name", 3}}});
    TableSpec& customers = table(
        "tccom001", 100,
        {{"cuno", 6, 2, 0, false}, {"name", 6, 3, 0, false}, {"Refcntu", 3, 4}, {"refcntd", 3, 4}, {"kind", 1, 1}});
    ASSERT_EQ(describe(customers), 0);
    ASSERT_EQ(update(customers, {"C1", "Ann", "0000", "0000", "a"}, {"C1", "Ann", "0001", "0001", "b"}), 0);
    ASSERT_EQ(commit(), 0);
    const ReadTrail read = trail();
    ASSERT_EQ(read.fault, "");
    const std::vector<SeqColumn>& columns = read.sequences[0].header.columns;
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[1].name, "name");
    EXPECT_EQ(columns[2].name, "kind");
    // The header records the file time of the configuration in force, which ties the sequence to
    // the choice of columns it was written under.
    EXPECT_EQ(read.sequences[0].header.config, 500000000);
    // The counters went from 0000 to 0001 and still leave no entry. Place 2 is kind, the fifth
    // column of the table, because places count audited columns only.
    EXPECT_EQ(read.committed()[0].images[0].data, place(0) + "NC1" + place(1) + "NAnn" + place(2) + "Yab");
}

TEST_F(Images, AMultiLanguageElementCarriesItsLanguageAndTheOneItFallsBackOn) {
    ::setenv("AUDITLOG", "2", 1);
    const std::string log_path = formatted("audit.log.%d", platform::process_id());
    audit_init_log(platform::process_id());
    al_read_data_langs("en_US:b\nnl:a\n");
    TableSpec& items = table("tcitm001", 100, {{"item", 6, 2}, {"dsca", 17, 4, 2}});
    ASSERT_EQ(describe(items), 0);
    // Each element is four bytes of text and one more byte. That byte is appended as a char
    // because a zero inside a string literal would end the text there.
    std::string values = std::string("ABCD") + char(0x80) + "WXYZ" + char(0x00);
    ASSERT_EQ(insert(items, {"I1", values}), 0);
    ASSERT_EQ(commit(), 0);
    const ReadTrail read = trail("tcitm001", 100);
    ASSERT_EQ(read.fault, "");
    EXPECT_EQ(read.sequences[0].header.version, "7   ");
    EXPECT_EQ(read.sequences[0].header.columns[1].size, 28) << "(4 + 10) times 2";
    // Each element is written as four bytes of text, five of language and five of fallback. The
    // first, with 0x80 behind it, gets en_US and a blank fallback; the second, with 0x00, gets nl
    // and en_US.
    EXPECT_EQ(read.committed()[0].images[0].data, "I1ABCDen_US     WXYZnl   en_US");
    al_read_data_langs("");
    audit_close_log();
    EXPECT_THAT(
        platform::read_file(log_path).value_or(""),
        HasSubstr("Col name <item> : \t<I1>\nCol name <dsca> : Invalid field type 0x11\nInvalid field type 0x11\n"))
        << "the image dump has no form for a multi-language element";
    static_cast<void>(platform::remove_file(log_path));
}

// Such a table is no error: describe, insert and commit all succeed, but no trail file is made and
// the session does not list the table as changed.
TEST_F(Images, ATableWithoutAuditedColumnsIsNotAudited) {
    TableSpec& plain = table("tccom002", 100, {{"srep", 6, 4, 0, false}});
    EXPECT_EQ(describe(plain), 0);
    EXPECT_EQ(insert(plain, {"S1"}), 0);
    EXPECT_EQ(commit(), 0);
    EXPECT_FALSE(platform::file_exists(info_path("tccom002", 100)));
    EXPECT_TRUE(session.changed_tables.empty());
}

// The abort must drop C1 without ending the use of the table, since the same cursor then inserts
// C2 and no second describe is made.
TEST_F(Images, AnAbortLeavesNothingAndTheNextCommitOnlyItsOwn) {
    TableSpec& customers = table("tccom001", 100, {{"cuno", 6, 2}});
    ASSERT_EQ(describe(customers), 0);
    ASSERT_EQ(insert(customers, {"C1"}), 0);
    ASSERT_EQ(abort(), 0);
    ASSERT_EQ(insert(customers, {"C2"}), 0);
    ASSERT_EQ(commit(), 0);
    const std::vector<ReadTransaction> committed = trail().committed();
    ASSERT_EQ(committed.size(), 1u);
    ASSERT_EQ(committed[0].images.size(), 1u);
    EXPECT_EQ(committed[0].images[0].data, "C2");
    ASSERT_EQ(session.changed_tables.size(), 1u);
    // After the commit the session still lists the table, with the offset in the trail at which
    // its transaction begins.
    EXPECT_EQ(session.changed_tables[0].trof, committed[0].offset);
}

TEST_F(Images, AnImageOrAColumnPastSixteenBitsIsRefusedWithTheDictionary) {
    // Ten elements of 7000 bytes make 70000, more than the 65535 that sixteen bits can hold.
    TableSpec& wide = table("tccom003", 100, {{"cuno", 6, 2}, {"data", 15, 7000, 10}});
    EXPECT_EQ(describe(wide), -1);
    EXPECT_EQ(dbs_errno, E_QDM_AUDIT_SETUP);
    // The cursor is attached by hand because the fixture's cursor() ignores the result of
    // attach_cursor, and that result is what is checked here.
    auto [place, made] = session.tables.try_emplace(&wide.dd, session, wide.dd);
    place->second.cursors.push_back(std::make_unique<dbs_cursor>(place->second));
    EXPECT_EQ(layer->attach_cursor(*place->second.cursors.back()), -1) << "its images would be lost";
    EXPECT_EQ(dbs_errno, E_QDM_AUDIT_SETUP);
    EXPECT_THAT(
        environment.logs(),
        HasSubstr("Table tccom003100 has 2 audited columns but no audit DD !! Probably handle_ddinfo had failed"));
    // A column of this type is turned down with a different error, although its 22 bytes are far
    // from the size limit.
    TableSpec& blob = table("tccom004", 100, {{"cuno", 6, 2}, {"data", 18, 22}});
    EXPECT_EQ(describe(blob), -1);
    EXPECT_EQ(dbs_errno, 402);
}

// Each image is 1008 bytes, so the transaction comes to 705600. The running number in the key
// shows any image that is lost, repeated or out of place.
TEST_F(Images, ManyImagesSpillToTheOverflowFileAndComeOutInOrder) {
    TableSpec& customers = table("tccom001", 100, {{"cuno", 6, 8}, {"name", 6, 1000}});
    ASSERT_EQ(describe(customers), 0);
    for (int i = 0; i < 700; ++i) ASSERT_EQ(insert(customers, {formatted("C%07d", i), "x"}), 0);
    ASSERT_EQ(commit(), 0);
    const std::vector<ReadTransaction> committed = trail().committed();
    ASSERT_EQ(committed.size(), 1u);
    ASSERT_EQ(committed[0].images.size(), 700u);
    for (int i = 0; i < 700; ++i) EXPECT_EQ(committed[0].images[i].data.substr(0, 8), formatted("C%07d", i));
}

// Each round makes a later system call fail during one insert, and the loop ends with the first
// round in which none failed. Whatever the insert returned, the transaction must still commit and
// the next one must hold only its own image.
TEST_F(Images, AnImageThatCouldNotSpillLeavesNoPieceOfItselfInTheTransaction) {
    for (int failing = 1;; ++failing) {
        // A table of its own for each round means a trail with just that round's two transactions.
        const std::string name = formatted("tcs%05d", failing);
        TableSpec& customers = table(name, 100, {{"cuno", 6, 8}, {"name", 6, 1000}});
        ASSERT_EQ(describe(customers), 0);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(insert(customers, {formatted("C%07d", i), "x"}), 0);
        bool failed = false;
        int result = 0;
        {
            // The failures are confined to this block, so the commit that follows runs with
            // working system calls.
            const FailingSystemCalls calls(failing);
            result = insert(customers, {"CSPILT", "x"});
            failed = calls.failed();
        }
        ASSERT_EQ(commit(), 0) << "call " << failing;
        ASSERT_EQ(insert(customers, {"CNEXT", "x"}), 0);
        ASSERT_EQ(commit(), 0) << "call " << failing;
        const ReadTrail read = trail(name, 100);
        ASSERT_EQ(read.fault, "") << "call " << failing;
        const std::vector<ReadTransaction> committed = read.committed();
        ASSERT_EQ(committed.size(), 2u) << "call " << failing;
        // The insert's result decides the count: 101 images if it reported success, even when a
        // call failed on the way, and 100 if it reported an error.
        EXPECT_EQ(committed[0].images.size(), result == 0 ? 101u : 100u) << "call " << failing;
        ASSERT_EQ(committed[1].images.size(), 1u) << "call " << failing;
        EXPECT_EQ(committed[1].images[0].data.substr(0, 5), "CNEXT") << "call " << failing;
        if (!failed) break;
    }
}

// 32767 is the largest signed sixteen-bit number. The limit covers table actions too, so after the
// refused insert the clearing of the table is refused as well.
TEST_F(Images, TheLastImageThatATransactionMayHoldIsThe32767th) {
    TableSpec& customers = table("tccom001", 100, {{"cuno", 6, 1}});
    ASSERT_EQ(describe(customers), 0);
    for (int i = 0; i < 32767; ++i) ASSERT_EQ(insert(customers, {"c"}), 0);
    EXPECT_EQ(insert(customers, {"c"}), -1);
    EXPECT_EQ(dbs_errno, E_QDM_AUDIT_COMMIT);
    EXPECT_EQ(table_action(customers, T_CLTBL), -1);
}

TEST_F(Images, ACommitWithoutAnIdentifierTakesANewOneWhoseFirstValueIsTheCommitTime) {
    register_environment(environment);
    const SharedMemoryServer server(environment);
    ASSERT_EQ(link_shm(), 0);
    // Any earlier link to the sequence numbers is dropped first, so that the next call attaches to
    // the memory of the server started above.
    audit_forget_seqnr_shm();
    ASSERT_TRUE(audit_init_seqnr_shm());
    TableSpec& customers = table("tccom001", 100, {{"cuno", 6, 2}});
    ASSERT_EQ(describe(customers), 0);
    ASSERT_EQ(insert(customers, {"C1"}), 0);
    // The fixture's commit() would fill in a stamp, so the session command is called directly with
    // an empty one.
    session.stamp = {};
    const int result = layer->exec_session(session, D_COMMIT);
    // The shared memory is let go before the result is asserted, because a failed ASSERT leaves
    // the test at once.
    audit_forget_seqnr_shm();
    unlink_shm();
    ASSERT_EQ(result, 0) << environment.logs();
    EXPECT_NE(session.stamp.first, 0);
    EXPECT_EQ(session.stamp.time, session.stamp.first) << "the reply carries them";
    const ReadTransaction written = trail().committed().at(0);
    EXPECT_EQ(written.header.gati_first, session.stamp.first);
    EXPECT_EQ(written.header.gati_second, session.stamp.second);
}

// None of these commands, accepted or refused, may touch the pending image. Attaching the session
// a second time must not lose it either, and the final commit proves both.
TEST_F(Images, SessionCommandsOtherThanCommitAndAbort) {
    TableSpec& customers = table("tccom001", 100, {{"cuno", 6, 2}});
    ASSERT_EQ(describe(customers), 0);
    ASSERT_EQ(insert(customers, {"C1"}), 0);
    EXPECT_EQ(layer->exec_session(session, D_PREPARE), -1);
    EXPECT_EQ(dbs_errno, E_QDM_AUDIT_COMMIT);
    EXPECT_THAT(environment.logs(), HasSubstr("PREPARE_COMMIT Command is not supported\n"));
    for (const uint8_t code : {D_READONLY, D_NOTACTIVE, D_START_TRANS})
        EXPECT_EQ(layer->exec_session(session, code), 0);
    layer->attach_session(session);
    for (const uint32_t code : {0u, 7u}) {
        EXPECT_EQ(layer->exec_session(session, code), -1);
        EXPECT_THAT(environment.logs(), HasSubstr(formatted("Illegal condition, args [1] : [%u] ", code)));
    }
    ASSERT_EQ(commit(), 0);
    EXPECT_EQ(trail().committed().at(0).images.size(), 1u) << "the image waited through all of them";
}

}  // namespace
}  // namespace tarv::test
