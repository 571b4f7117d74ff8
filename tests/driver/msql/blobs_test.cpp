/*
 * Stores, measures, reads, extends and clears a BLOB column through driver requests. The outcome
 * is checked in the answers, in the SQL Server statements traced to the log, and over a direct
 * connection to the PostgreSQL database, which keeps the content as large objects. The fixture
 * holds one table and a current uuid: a row is inserted under a uuid, and a BLOB request finds it
 * by the fixture's uuid, so a test must keep the two in step. The direct connection sees a
 * session's work only once it is committed, so `end` comes before the counts of large objects that
 * depend on it.
 */
#include "driver/msql/msql_test.h"
#include "support/postgres/direct_connection.h"

namespace tarv::driver::test {
namespace {

using testing::ContainsRegex;

class Blobs : public MsqlTest {
protected:
    void SetUp() override {
        // The trace goes to a file of known name because `log` searches it for the statements and
        // their counts.
        connect("dbslog:01400\ndbslog_name:" + environment.path("log/dbs.log") + "\n");
        table = &create(describe("tctst002", {{"key", QDM_LONG}, {"data", QDM_BLOB, 49}}));
    }

    /// A row with `uuid`, which the caller commits.
    int32_t insert_row_of(int32_t key, const std::string& uuid) const {
        // The uuid overwrites exactly kUuidSize bytes of the row image. A text of another length
        // would shift the columns behind it.
        return insert(*table, row_of(table->dd, {key}).replace(table->dd.uuid->offset, kUuidSize, uuid));
    }

    // The request goes to the row named by the member `uuid`, so a test picks another row by
    // assigning that member first. Offsets count from 1 when reading.
    ExeBlobAnswer blob(BlobAction action, std::string data = {}, int32_t offset = 0, int32_t size = 0) const {
        ExeBlobRequest request{s_id, action, "tctst002", "data", 100, offset};
        // An append takes its size from the data, and this must happen before the data is moved
        // into the request below. The other actions use the size passed in.
        request.size = action == kBlobAppend ? static_cast<int32_t>(data.size()) : size;
        request.uuid = uuid;
        request.data = std::move(data);
        return AttachedDriver::call(request);
    }

    // Counts the large objects of the whole database, not those of one table, so the exact numbers
    // expected rely on nothing else having left any behind. Each call opens a new connection and
    // sees what is committed by then.
    static int64_t large_objects() {
        return tarv::test::DirectConnection().number("SELECT count(*) FROM pg_largeobject_metadata");
    }

    std::string log() const { return environment.read("log/dbs.log"); }

    dbs_table* table = nullptr;
    std::string uuid = std::string(kUuidSize, 'u');
};

// `i * 31` alone repeats every 256 bytes, so the added `i >> 9` makes blocks that change places
// show up as a difference. With seed 1, byte 0 is 1, byte 512 is 2 and byte 2048 is 5.
std::string bytes(size_t size, int seed) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 31 + seed + (i >> 9));
    return data;
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search resumes one character after the last match, so overlapping matches count too.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST_F(Blobs, AreStoredWithTheRowAppendedInPiecesOf8000ReadSizedAndCleared) {
    ASSERT_EQ(insert_row_of(1, uuid), 0) << environment.logs();
    ASSERT_EQ(end(D_COMMIT), 0);
    // The insert writes the BLOB as the literal 0x and binds no marker for it. Content arrives
    // only through the appends that follow.
    EXPECT_THAT(
        log(),
        HasSubstr("INSERT INTO dbo.ttctst002100 (t_key,t_data,t_Refcntd,t_Refcntu,t__uuid) VALUES (?,0x,?,?,?)"));
    EXPECT_EQ(blob(kBlobSize).size, 0) << environment.logs();

    // 20000 bytes make two full pieces of 8000 and a last one of 4000. The traced write offsets
    // count from 0, unlike those of a read.
    const std::string data = bytes(20'000, 1);
    ASSERT_EQ(blob(kBlobAppend, data).retval, 0) << environment.logs();
    const std::string trace = log();
    EXPECT_THAT(trace, HasSubstr("msql_blob_append(col 'dbo.ttctst002100.t_data', uuid '" + uuid + "', size 20000)"));
    const std::string update = "(sql: 'update dbo.ttctst002100 set t_data .WRITE (?, ?, ?) where t__uuid = ?')";
    for (const char* piece : {"offset 0 for 8000", "offset 8000 for 8000", "offset 16000 for 4000"}) {
        EXPECT_THAT(trace, HasSubstr("writing BLOB from " + std::string(piece) + " bytes " + update));
    }
    EXPECT_EQ(count_of(trace, "writing BLOB"), 3u);
    EXPECT_EQ(count_of(trace, "msql_multi_execute: rows_done 1 ret = 0"), 3u);
    EXPECT_THAT(trace, HasSubstr("sql: select DATALENGTH(t_data) from dbo.ttctst002100 where t__uuid = ?"));

    EXPECT_EQ(blob(kBlobAppend, "").retval, 0);
    EXPECT_EQ(count_of(log(), "writing BLOB"), 3u) << "an append of nothing only measures";
    // The three are the size request before the first append and one measurement by each of the
    // two appends.
    EXPECT_EQ(count_of(log(), "msql_blob_size()"), 3u);
    ASSERT_EQ(end(D_COMMIT), 0);

    EXPECT_EQ(blob(kBlobSize).size, 20'000);
    // Asking for 30000 bytes from the first one returns the 20000 that exist, without an error.
    EXPECT_TRUE(blob(kBlobRead, {}, 1, 30'000).data == data);
    // Offset 7999 counted from 1 is index 7998 in `data`. The five bytes run to index 8002 and so
    // straddle the seam between the first two pieces at 8000.
    const ExeBlobAnswer part = blob(kBlobRead, {}, 7'999, 5);
    EXPECT_EQ(part.size, 5);
    EXPECT_TRUE(part.data == data.substr(7'998, 5));
    EXPECT_EQ(blob(kBlobRead, {}, 20'001, 10).size, 0) << "nothing lies beyond the end";
    EXPECT_THAT(log(), HasSubstr("msql_blob_read(offset 7999 num_bytes 5)"));
    EXPECT_THAT(log(), HasSubstr("sql: select substring(t_data, ?, ?) from dbo.ttctst002100 where t__uuid = ?"));

    EXPECT_EQ(blob(kBlobClear).retval, 0);
    EXPECT_THAT(log(), HasSubstr("msql_blob_clear()"));
    EXPECT_THAT(log(), HasSubstr("sql: update dbo.ttctst002100 set t_data = 0x where t__uuid = ?"));
    EXPECT_EQ(blob(kBlobSize).size, 0);
    EXPECT_EQ(blob(kBlobRead, {}, 1, 10).size, 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(large_objects(), 1) << "clearing leaves one empty BLOB";
}

/// A BLOB written in pieces costs what it writes: no piece makes a new version of the row, which the look-ups of the
/// later pieces would pass, and clearing leaves behind no pages in the way of the look-ups of its length.
TEST_F(Blobs, APieceIsWrittenUnderTheRowsLockLeavingTheRowAsItIsAndClearingTakesANewObject) {
    ASSERT_EQ(insert_row_of(1, uuid), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    const tarv::test::DirectConnection other;
    // The table is named without its schema below, so the search path is pointed at the schema
    // that holds it. The short lock timeout turns waiting for a locked row into an error instead
    // of a hang.
    other.execute(
        "SELECT set_config('search_path', nspname, false) FROM pg_namespace n JOIN pg_class c ON c.relnamespace = "
        "n.oid WHERE c.relname = 'ttctst002100'; SET lock_timeout = '50ms'");
    // PostgreSQL's xmin is the transaction that made the current version of the row, so an
    // unchanged value proves that the row was not rewritten.
    const auto version = [&] { return other.number("SELECT xmin::text::bigint FROM ttctst002100"); };
    const int64_t inserted = version();

    ASSERT_EQ(blob(kBlobAppend, bytes(20'000, 2)).retval, 0) << environment.logs();
    // The append is not committed yet, so its transaction still holds the row. The other
    // connection gives up after 50 ms and throws.
    EXPECT_THROW(other.execute("SELECT 1 FROM ttctst002100 FOR UPDATE"), std::runtime_error) << "the row is locked";
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(version(), inserted);
    EXPECT_EQ(blob(kBlobSize).size, 20'000);

    // The column holds the oid of the large object, which is compared after the clear to tell a
    // new object from an emptied one.
    const int64_t written = other.number("SELECT t_data::bigint FROM ttctst002100");
    ASSERT_EQ(blob(kBlobClear).retval, 0);
    ASSERT_EQ(blob(kBlobAppend, "abc").retval, 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_NE(other.number("SELECT t_data::bigint FROM ttctst002100"), written);
    EXPECT_EQ(other.number(formatted("SELECT count(*) FROM pg_largeobject_metadata WHERE oid = %lld",
                                     static_cast<long long>(written))),
              0);
    EXPECT_EQ(large_objects(), 1);
    EXPECT_EQ(blob(kBlobRead, {}, 1, 10).data, "abc");
}

TEST_F(Blobs, OfARowThatIsNotThereAreNoRecord) {
    ASSERT_EQ(insert_row_of(1, uuid), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    // The stored row has a uuid of 'u' bytes, so requests with 'v' bytes match no row. Each action
    // must report this rather than answer with an empty BLOB.
    uuid = std::string(kUuidSize, 'v');
    EXPECT_EQ(blob(kBlobSize).retval, E_QDM_NO_RECORD);
    EXPECT_EQ(blob(kBlobRead, {}, 1, 10).retval, E_QDM_NO_RECORD);
    EXPECT_EQ(blob(kBlobAppend, "x").retval, E_QDM_NO_RECORD);
    EXPECT_EQ(blob(kBlobClear).retval, E_QDM_NO_RECORD);
}

TEST_F(Blobs, TakeTheirLargeObjectsAlongWithTheirRowsAndTables) {
    for (int32_t key = 1; key <= 3; ++key) {
        // Keys 1 to 3 get uuids of 'b', 'c' and 'd'. The member is set as well because `blob`
        // looks the row up by it.
        uuid = std::string(kUuidSize, static_cast<char>('a' + key));
        ASSERT_EQ(insert_row_of(key, uuid), 0);
        ASSERT_EQ(blob(kBlobAppend, bytes(100, key)).retval, 0);
    }
    ASSERT_EQ(end(D_ABORT), 0);
    EXPECT_EQ(large_objects(), 0) << "those of rows rolled back";

    for (int32_t key = 1; key <= 3; ++key) ASSERT_EQ(insert_row_of(key, std::string(kUuidSize, 'a' + key)), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(large_objects(), 3);
    // The key is the first column of the row image, so its first 4 bytes are the QDM_LONG value 2.
    const std::string key = row_of(table->dd, {2}).substr(0, 4);
    ASSERT_EQ(delete_by_key(*table, primary_key_parts(table->dd), key).error(), 0) << environment.logs();
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(large_objects(), 2);
    EXPECT_EQ(act(table->dd, T_CLTBL).retval, 0) << environment.logs();
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(large_objects(), 0);

    ASSERT_EQ(insert_row_of(1, uuid), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(act(table->dd, T_DRTBL).retval, 0) << environment.logs();
    // No `end` stands between the drop and this count, so the drop must already be visible to
    // another connection.
    EXPECT_EQ(large_objects(), 0);
}

TEST_F(Blobs, GrowNoFurtherThanSqlServersLargestBlob) {
    ASSERT_EQ(insert_row_of(1, uuid), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    // A sparse object: its last byte lies 9 bytes short of the largest size.
    tarv::test::DirectConnection().execute(
        "SELECT lo_put(oid, 2147483637, '\\x01'::bytea) FROM pg_largeobject_metadata");
    // The byte was put at offset 2147483637 counted from 0, which makes the length one more.
    EXPECT_EQ(blob(kBlobSize).size, 2'147'483'638);
    // Nine bytes bring 2147483638 to exactly 2147483647, which is still allowed. The single byte
    // after that is refused and must leave the size as it was.
    EXPECT_EQ(blob(kBlobAppend, "123456789").retval, 0) << environment.logs();
    EXPECT_EQ(blob(kBlobAppend, "x").retval, E_QDM_OUT_OF_RANGE);
    EXPECT_THAT(environment.logs(), HasSubstr("would pass its largest size, 2147483647 bytes"));
    EXPECT_EQ(blob(kBlobSize).size, 2'147'483'647);
    // Ten bytes from position 2147483638 end at 2147483647, the last one. Adding offset and size
    // gives 2147483648, which no int32_t can hold. The expected text is in two literals because
    // the digits would otherwise be read as part of the \x escape.
    EXPECT_EQ(blob(kBlobRead, {}, 2'147'483'638, 10).data,
              "\x01"
              "123456789");
}

}  // namespace
}  // namespace tarv::driver::test
