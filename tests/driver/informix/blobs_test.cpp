// BLOB columns through the driver: smart large objects of the embedded-SQL stand-in.
#include "driver/informix/informix_test.h"
#include "support/postgres/direct_connection.h"

namespace tarv::driver::test {
namespace {

// Runs BLOB requests against one row with a known uuid. Each test calls connect() and then
// with_row(), as the table and its row are made over that connection.
class Blobs : public InformixTest {
protected:
    dbs_table& with_row() {
        dbs_table& table = create(describe("tctst002", {{"id", QDM_LONG}, {"data", QDM_BLOB, 49}}));
        // The uuid is written into the row at the dictionary's offset, since blob() finds the row
        // by it and not by its key.
        EXPECT_EQ(insert(table, row_of(table.dd, {1}).replace(table.dd.uuid->offset, kUuidSize, uuid)), 0)
            << environment.logs();
        // Commits the row, so that a later abort takes back the work of the test and not the row.
        EXPECT_EQ(end(D_COMMIT), 0);
        return table;
    }

    ExeBlobAnswer blob(BlobAction action, std::string data = {}, int32_t offset = 0, int32_t size = 0) const {
        ExeBlobRequest request{s_id, action, "tctst002", "data", 100, offset};
        // An append takes its size from the data, the other actions from the caller. The size has
        // to be read before the data is moved into the request.
        request.size = action == kBlobAppend ? static_cast<int32_t>(data.size()) : size;
        request.uuid = uuid;
        request.data = std::move(data);
        return call(request);
    }

    /// The server's large objects: none may outlive what held it.
    static int64_t objects() {
        // Counts over a connection of its own, which does not see uncommitted work, so the tests
        // end their transaction before they count.
        return tarv::test::DirectConnection().number("SELECT count(*) FROM pg_largeobject_metadata");
    }

    // The row that blob() asks for; a test changes it to address a row that does not exist.
    std::string uuid = std::string(kUuidSize, 'u');
};

TEST_F(Blobs, TenMegabytesAppendedInPiecesOf64KiloBytesReadBackWhole) {
    connect();
    with_row();
    EXPECT_EQ(blob(kBlobSize).size, 0) << "a new row's BLOB is empty";
    std::string written;
    for (int32_t piece = 0; piece < 160; ++piece) {
        std::string bytes(65'536, '\0');
        // The multiplier 7 is odd, so the 160 pieces all start with different bytes, and a piece
        // lost, doubled or swapped shows in the comparison.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + piece * 7 + (i >> 9));
        ASSERT_EQ(blob(kBlobAppend, bytes).retval, 0) << "piece " << piece << environment.logs();
        written += bytes;
    }
    // An empty append succeeds and adds nothing: the size stays 160 * 65,536 = 10,485,760.
    ASSERT_EQ(blob(kBlobAppend, "").retval, 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(blob(kBlobSize).size, 10'485'760);
    // Asks for more than there is and gets what there is.
    const ExeBlobAnswer whole = blob(kBlobRead, {}, 1, 11'000'000);
    EXPECT_EQ(whole.size, 10'485'760);
    // EXPECT_TRUE keeps a failure from printing ten megabytes.
    EXPECT_TRUE(whole.data == written);
    EXPECT_TRUE(blob(kBlobRead, {}, 65'537, 100).data == written.substr(65'536, 100)) << "offsets count from 1";
    // One past the last byte reads nothing.
    EXPECT_EQ(blob(kBlobRead, {}, 10'485'761, 10).size, 0);
    EXPECT_EQ(blob(kBlobClear).retval, 0);
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(blob(kBlobSize).size, 0);
}

TEST_F(Blobs, AnUnknownRowIs111AndTheNextRequestWorks) {
    connect();
    with_row();
    const std::string known = uuid;
    uuid = std::string(kUuidSize, 'x');
    for (const BlobAction action : {kBlobSize, kBlobAppend, kBlobRead, kBlobClear}) {
        EXPECT_EQ(blob(action, "x", 1, 10).retval, E_QDM_NO_RECORD) << static_cast<int>(action);
    }
    uuid = known;
    // No abort comes in between, so the four refusals must leave the transaction usable.
    EXPECT_EQ(blob(kBlobAppend, "abc").retval, 0) << environment.logs();
    EXPECT_EQ(blob(kBlobRead, {}, 1, 10).data, "abc");
}

TEST_F(Blobs, NoObjectOutlivesItsRowOrItsTable) {
    connect();
    // The server may hold other objects already, so the counts are compared with this one.
    const int64_t before = objects();
    dbs_table& table = with_row();
    ASSERT_EQ(blob(kBlobAppend, "abc").retval, 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(objects(), before + 1);
    // The same key again: the insert fails after its large object was made, and that object must
    // go.
    EXPECT_EQ(insert(table, row_of(table.dd, {1}).replace(table.dd.uuid->offset, kUuidSize, uuid)), E_QDM_DUPLICATE);
    EXPECT_EQ(end(D_ABORT), 0);
    EXPECT_EQ(objects(), before + 1) << "a failed insert unlinks the object made for it";
    // Dropping the table has to remove the object of the row that is still in it.
    EXPECT_EQ(act(table.dd, T_DRTBL).retval, 0);
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(objects(), before);
}

}  // namespace
}  // namespace tarv::driver::test
