#include <thread>

#include "driver/framework/server/table_actions.h"
#include "driver/oracle/oracle_test.h"
#include "driver/oracle/table_actions.h"
#include "driver/oracle/timeout_thread.h"
#include "util/checksums.h"

namespace tarv::driver::test {
namespace {

using testing::HasSubstr;

class Tables : public OracleTest {
protected:
    // The key and code columns go in front of the extra ones, whatever the caller adds. Index
    // parts count columns from 0, so part 1 is code and the first extra column is 2. Index 2
    // allows no duplicates.
    static TableDescription items(std::vector<ColumnSpec> more = {}) {
        more.insert(more.begin(), {kKey, {"code", QDM_LONG}});
        TableDescription description = describe("tcitm001", more);
        description.indexes.push_back({.nr = 2, .dupl = 0, .active = 1, .parts = {1}});
        return description;
    }

    // Commits whether or not the command succeeded, so that nothing stays open for the next step,
    // and returns the error of the command and not that of the commit.
    int32_t committed(const dbs_dd& dd, TableCommand command, int32_t argument = 0) const {
        const int32_t error = act(dd, command, argument).retval;
        EXPECT_EQ(end(D_COMMIT), 0);
        return error;
    }

    ExeBlobAnswer blob(BlobAction action, std::string data = {}, int32_t offset = 0, int32_t size = 0) const {
        ExeBlobRequest request{s_id, action, "tctst002", "data", 100, offset};
        // For an append the length comes from the data and the size argument is ignored. It is
        // read before the data is moved into the request.
        request.size = action == kBlobAppend ? static_cast<int32_t>(data.size()) : size;
        request.uuid = uuid;
        request.data = std::move(data);
        return call(request);
    }

    // Written into the row by the blob case and sent with each blob request, so that the two refer
    // to the same row.
    std::string uuid = std::string(kUuidSize, 'u');
};

TEST_F(Tables, AreCreatedIndexedCountedClearedAndDropped) {
    connect();
    dbs_table& table = create(items());
    const dbs_dd& dd = table.dd;
    EXPECT_EQ(committed(dd, T_CRTBL), E_QDM_TABLE_EXIST);
    EXPECT_EQ(insert(table, row_of(dd, {1, 7})), 0);
    // The key is new, but code 7 is already there, so the unique index 2 refuses the row. Once
    // that index is dropped the same row is accepted, and then the index cannot be made again.
    EXPECT_EQ(insert(table, row_of(dd, {2, 7})), E_QDM_DUPLICATE);
    EXPECT_EQ(end(D_COMMIT), 0);
    // The description has no index 3.
    EXPECT_EQ(committed(dd, T_CRIDX, 3), E_QDM_BAD_KEY);
    EXPECT_EQ(committed(dd, T_DRIDX, 2), 0);
    EXPECT_EQ(committed(dd, T_DRIDX, 2), 109) << "ORA-01418: the index is not there";
    EXPECT_EQ(insert(table, row_of(dd, {2, 7})), 0);
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(committed(dd, T_CRIDX, 2), E_QDM_DUPLICATE);
    EXPECT_EQ(committed(dd, T_CLREF), 0);
    EXPECT_EQ(act(dd, T_NRROWS).argument, 2);
    // Clearing is part of the transaction: the session counts 0 rows afterwards, and 2 again after
    // the abort. Calling committed() here would make the loss permanent.
    EXPECT_EQ(act(dd, T_CLTBL).retval, 0);
    EXPECT_EQ(act(dd, T_NRROWS).argument, 0);
    EXPECT_EQ(end(D_ABORT), 0);
    EXPECT_EQ(act(dd, T_NRROWS).argument, 2);
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(committed(dd, T_DRTBL), 0);
    EXPECT_EQ(committed(dd, T_DRTBL), E_QDM_NO_TABLE);
}

/// Of all indexes, one that cannot be made is named with its error, and those behind it are still made.
TEST_F(Tables, AllIndexesAreMadeBesideOneThatFailsWhichIsNamed) {
    connect();
    TableDescription description = items({{"name", QDM_LONG}});
    description.indexes.push_back({.nr = 3, .dupl = 1, .active = 1, .parts = {2}});
    dbs_table& table = create(description);
    const dbs_dd& dd = table.dd;
    // Both indexes are dropped while the table is empty. The two rows then share code 7, which
    // breaks the unique index 2, while index 3 allows duplicates and can be made.
    EXPECT_EQ(committed(dd, T_DRIDX, 2), 0);
    EXPECT_EQ(committed(dd, T_DRIDX, 3), 0);
    ASSERT_EQ(insert(table, row_of(dd, {1, 7, 1})), 0);
    ASSERT_EQ(insert(table, row_of(dd, {2, 7, 2})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    // Goes in as the request for all indexes and comes back as the number of the first one that
    // failed.
    int32_t argument = kAllIndexes;
    EXPECT_EQ(ora_table_action(table_of(dd), table_command_word(T_CRIDX), argument), -1);
    EXPECT_EQ(argument, 1) << "the primary index, made with the table, is the first that fails";
    EXPECT_EQ(dbs_errno, E_QDM_KEY_EXISTS);
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(committed(dd, T_CRIDX, 2), E_QDM_DUPLICATE) << "the rows break the unique index";
    EXPECT_EQ(committed(dd, T_CRIDX, 3), E_QDM_KEY_EXISTS) << "the index behind the failing one was made";
    EXPECT_EQ(committed(dd, T_CRIDX, 4), E_QDM_BAD_KEY);
}

TEST_F(Tables, MadeWithAnArgumentHaveNoIndexYet) {
    connect();
    // The table is loaded and not created, so that the T_CRTBL below can make it with its
    // argument. Had that made index 2 as well, creating it afterwards would fail.
    const dbs_dd& dd = load(items());
    EXPECT_EQ(committed(dd, T_CRTBL, 1), 0) << environment.logs();
    EXPECT_EQ(committed(dd, T_CRIDX, 2), 0) << "the index was not made with the table";
    EXPECT_EQ(committed(dd, T_DRTBL), 0);
}

/// With row logging, the values of a row go to the log as the client gave them and as they are bound.
TEST_F(Tables, RowLoggingShowsTheInputsAndTheRow) {
    connect("dbslog:01110\ndbslog_name:" + environment.path("log/rows.log") + "\n");
    dbs_table& table = create(items());
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 7})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    // The server is detached before the log file is read, so that the file is complete up to that
    // point.
    dbs_detach_server();
    const std::string log = environment.read("log/rows.log");
    for (const char* dump : {"QPS Input Row", "\n----- DBMS Update Input ----"}) EXPECT_THAT(log, HasSubstr(dump));
}

/// A lock for a drop is taken as the tables' owner; the commit after it must end the session's own work as well.
TEST_F(Tables, ACommitAfterALockForDropCommitsTheSessionsOwnRows) {
    connect();
    dbs_table& dropped = create(items());
    dbs_table& kept = create(describe("tccom001", {kKey}));
    ASSERT_EQ(act(dropped.dd, T_LOCK, kLockForDrop).retval, 0) << environment.logs();
    ASSERT_EQ(insert(kept, row_of(kept.dd, {1})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    // Another session sees committed rows alone, so its count of 1 proves that the commit reached
    // the session's own insert.
    const int32_t other = open_session("other");
    EXPECT_EQ(act(kept.dd, T_NRROWS, 0, other).argument, 1) << environment.logs();
}

TEST_F(Tables, ALockThatAnotherSessionHoldsIsRefusedAtOnce) {
    connect();
    dbs_table& table = create(items());
    const int32_t other = open_session("other");
    ASSERT_EQ(act(table.dd, T_LOCK, 0, other).retval, 0);
    EXPECT_EQ(act(table.dd, T_LOCK).retval, E_QDM_TABLE_LOCKED);
    // The lock lasts until the transaction of its holder ends, so the same request succeeds after
    // this abort.
    EXPECT_EQ(end(D_ABORT, other), 0);
    EXPECT_EQ(act(table.dd, T_LOCK).retval, 0);
    EXPECT_EQ(end(D_COMMIT), 0);
}

TEST_F(Tables, KeepABlobOfAMebibyte) {
    connect();
    dbs_table& table = create(describe("tctst002", {kKey, {"data", QDM_BLOB, 49}}));
    // No row has the uuid yet, so even asking for the size fails.
    EXPECT_EQ(blob(kBlobSize).retval, E_QDM_NO_RECORD);
    // The uuid is written over the row's bytes at the offset that the description gives for it.
    ASSERT_EQ(insert(table, row_of(table.dd, {1}).replace(table.dd.uuid->offset, kUuidSize, uuid)), 0);
    std::string data(1 << 20, '\0');
    // The data is binary on purpose. The first twelve bytes are zero, since 11 * 11 >> 7 is 0, and
    // byte 16 is 2, so a copy that stopped at a zero byte would fail the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * i >> 7);
    ASSERT_EQ(blob(kBlobAppend, data).retval, 0) << environment.logs();
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(blob(kBlobSize).size, 1 << 20);
    // Blob offsets count from 1. The request asks for two mebibytes and gets the one that exists;
    // a read that starts just behind the last byte returns size 0.
    const std::string read = blob(kBlobRead, {}, 1, 2 << 20).data;
    EXPECT_EQ(sha1_hex(read), sha1_hex(data));
    EXPECT_EQ(blob(kBlobRead, {}, (1 << 20) + 1, 10).size, 0);
    EXPECT_EQ(blob(kBlobClear).retval, 0);
    EXPECT_EQ(blob(kBlobSize).size, 0);
}

/// A delete that ends before its time-out is not broken. The time-out is longer than any case may take, so that a slow
/// machine cannot make the statement late.
TEST_F(Tables, ADeleteInTimeIsNotBroken) {
    connect("ora_timeout:{,,,3600}\n");
    dbs_table& table = create(items());
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 7})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    // The counter is compared with its value from before the deletes, so breaks caused by earlier
    // cases do not matter.
    const int64_t breaks = ora_timeout_breaks();
    // The key column stands first in the row and takes four bytes, so these are the whole primary
    // key.
    const std::string missing = row_of(table.dd, {9}).substr(0, 4);
    EXPECT_EQ(delete_by_key(table, primary_key_parts(table.dd), missing).error(), E_QDM_NO_RECORD);
    const std::string key = row_of(table.dd, {1}).substr(0, 4);
    EXPECT_EQ(delete_by_key(table, primary_key_parts(table.dd), key).error(), 0);
    EXPECT_EQ(ora_timeout_breaks(), breaks) << "a statement in time is not broken";
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(act(table.dd, T_NRROWS).argument, 0);
}

/// With a time-out on DELETE, a delete that waits for another session's lock is broken after it, and the session
/// goes on. The lock is held until the break, so the break comes whatever the machine's load.
TEST_F(Tables, ADeleteThatWaitsTooLongIsBroken) {
    // The delete time-out is the fourth entry of the list, and the three before it are left empty.
    connect("ora_timeout:{,,,2}\n");
    dbs_table& table = create(items());
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 7})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    const int64_t breaks = ora_timeout_breaks();
    const int32_t other = open_session("other");
    ASSERT_EQ(act(table.dd, T_LOCK, 0, other).retval, 0);
    const std::string key = row_of(table.dd, {1}).substr(0, 4);
    // The broken statement is reported as a lock error, so the caller sees the cause of the wait
    // and not the break.
    EXPECT_EQ(delete_by_key(table, primary_key_parts(table.dd), key).error(), E_QDM_LOCKED) << environment.logs();
    EXPECT_EQ(ora_timeout_breaks(), breaks + 1);
    // The other session must give up its lock first. The abort of the own transaction follows, and
    // the count of 1 shows that the delete left the row in place.
    EXPECT_EQ(end(D_ABORT, other), 0);
    EXPECT_EQ(end(D_ABORT), 0);
    EXPECT_EQ(act(table.dd, T_NRROWS).argument, 1) << "the next statement runs";
}

}  // namespace
}  // namespace tarv::driver::test
