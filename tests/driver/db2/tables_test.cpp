/*
 * Runs table actions, ALTER TABLE and BLOB requests against a Db2 server and checks both the
 * returned codes and the rows read back. A test connects, creates a table from a description,
 * changes it through the helpers of the fixture and ends the transaction itself, so whether a
 * change is kept depends on the commit or abort that follows. BLOB requests find their data by a
 * uuid that must first be stored in a row. Where the effect is not visible in the data, the log or
 * the trace is searched after the server has been detached.
 */
#include <filesystem>

#include "driver/db2/db2_test.h"
#include "driver/db2/ddl_text.h"
#include "driver/framework/dictionary/columns.h"
#include "driver/framework/server/table_actions.h"
#include "text/support/text_environment.h"
#include "util/calendar.h"
#include "util/hex.h"

namespace tarv::driver::test {
namespace {

// Adds to the Db2 fixture the requests that these tests repeat. The store is a parameter so that a
// derived fixture can run the same helpers on a Unicode database.
class Tables : public Db2Test {
protected:
    explicit Tables(Store store = Store::kClassic) : Db2Test(store) {}

    // Describes a table with the key, a number and whatever columns are passed in after them.
    // Index 2 is unique and covers column 1, counted from 0, which is the code: two rows with the
    // same code collide even when their keys differ.
    static TableDescription items(std::vector<ColumnSpec> more = {}) {
        more.insert(more.begin(), {kKey, {"code", QDM_LONG}});
        TableDescription description = describe("tcitm001", more);
        description.indexes.push_back({.nr = 2, .dupl = 0, .active = 1, .parts = {1}});
        return description;
    }

    // Runs a table action and commits even if it failed, so that the next step starts in a new
    // transaction. The error returned is that of the action; a failing commit is reported here.
    int32_t committed(const dbs_dd& dd, TableCommand command, int32_t argument = 0) const {
        const int32_t error = act(dd, command, argument).retval;
        EXPECT_EQ(end(D_COMMIT), 0);
        return error;
    }

    // Sends the request under the old table name, after loading the new description under its
    // new-version name. The old name is copied before it is overwritten. The initial row is built
    // from the new layout, as its new columns supply the values for the rows that exist already.
    AlterResult alter(TableDescription to, const std::function<std::string(const dbs_dd&)>& initial_row) {
        const TableName table = to.table;
        to.table = new_version_name(table);
        const AlterTableAnswer answer = call(AlterTableRequest{table, 100, kAlterAtomic, s_id, initial_row(load(to))});
        return static_cast<AlterResult>(answer.result);
    }

    // Addresses the BLOB of the current uuid member. For an append the size is that of the data
    // and has to be taken before the data is moved away; for the other actions it is the size
    // asked for.
    ExeBlobAnswer blob(BlobAction action, std::string data = {}, int32_t offset = 0, int32_t size = 0) const {
        ExeBlobRequest request{s_id, action, "tctst002", "data", 100, offset};
        request.size = action == kBlobAppend ? static_cast<int32_t>(data.size()) : size;
        request.uuid = uuid;
        request.data = std::move(data);
        return call(request);
    }

    // Tests that use several BLOBs assign this before each call.
    std::string uuid = std::string(kUuidSize, 'u');
};

// Follows one table through its life. Row {2, 7} serves as the probe for the unique index: it is
// refused while the index exists and accepted after the index has been dropped.
TEST_F(Tables, AreCreatedIndexedClearedAndDropped) {
    connect();
    dbs_table& table = create(items());
    const dbs_dd& dd = table.dd;
    EXPECT_EQ(committed(dd, T_CRTBL), E_QDM_TABLE_EXIST);
    EXPECT_EQ(committed(dd, T_CLTBL), 0);
    EXPECT_EQ(insert(table, row_of(dd, {1, 7})), 0);
    EXPECT_EQ(insert(table, row_of(dd, {2, 7})), E_QDM_DUPLICATE);
    EXPECT_EQ(end(D_COMMIT), 0);

    // Index 2 exists already, while index 3 is not part of the description; the two give different
    // errors.
    EXPECT_EQ(committed(dd, T_CRIDX, 2), E_QDM_KEY_EXISTS);
    EXPECT_EQ(committed(dd, T_CRIDX, 3), E_QDM_BAD_KEY);
    EXPECT_EQ(committed(dd, T_DRIDX, 2), 0);
    // Dropping an index that is gone gives 109, a code the loading test uses to show that no index
    // was made.
    EXPECT_EQ(committed(dd, T_DRIDX, 2), 109);
    EXPECT_EQ(insert(table, row_of(dd, {2, 7})), 0);
    EXPECT_EQ(end(D_COMMIT), 0);
    // Both rows now hold code 7, so the unique index can no longer be built.
    EXPECT_EQ(committed(dd, T_CRIDX, 2), E_QDM_DUPLICATE);
    EXPECT_EQ(committed(dd, T_STATS), 0);
    EXPECT_EQ(committed(dd, T_CLREF), 0);

    // Clearing belongs to the open transaction: the count is 0 inside it and 2 again after the
    // abort. That is why act is called here and not committed, which would make the clearing
    // final.
    EXPECT_EQ(act(dd, T_CLTBL).retval, 0);
    EXPECT_EQ(act(dd, T_NRROWS).argument, 0);
    EXPECT_EQ(end(D_ABORT), 0);
    EXPECT_EQ(act(dd, T_NRROWS).argument, 2);
    EXPECT_EQ(end(D_COMMIT), 0);

    EXPECT_EQ(committed(dd, T_LOCK, kLockForDrop), 0);
    EXPECT_NE(read(table, 1), "") << "the commit must have released the lock";
    EXPECT_EQ(end(D_COMMIT), 0);

    EXPECT_EQ(committed(dd, T_DRTBL), 0);
    EXPECT_EQ(committed(dd, T_DRTBL), E_QDM_NO_TABLE);
    // The table object outlives the drop. An insert through it reports the absent table, and works
    // again once the table has been created anew.
    EXPECT_EQ(insert(table, row_of(dd, {1, 7})), E_QDM_NO_TABLE);
    EXPECT_EQ(end(D_ABORT), 0);
    EXPECT_EQ(committed(dd, T_CRTBL), 0);
    EXPECT_EQ(insert(table, row_of(dd, {1, 7})), 0) << environment.logs();
}

// With argument 1 the table is created without its indexes. Dropping index 2 then serves as the
// test for its existence: 109 before all indexes are created, 0 after.
TEST_F(Tables, AreMadeForLoadingWithoutIndexesAndWithArrayInserts) {
    connect();
    // Only the description is loaded here; creating the table is left to the action under test.
    const dbs_dd& dd = load(items());
    EXPECT_EQ(committed(dd, T_CRTBL, 1), 0);
    EXPECT_TRUE(dbs_properties().array_insert);
    EXPECT_EQ(committed(dd, T_DRIDX, 2), 109) << "the indexes come after the rows";
    EXPECT_EQ(committed(dd, T_CRIDX, kAllIndexes), 0);
    EXPECT_EQ(committed(dd, T_DRIDX, 2), 0);
}

// Taking a column away or changing the type of one is refused as not possible. What remains is
// adding columns and changing indexes.
TEST_F(Tables, GainColumnsAndIndexesButLoseNone) {
    connect();
    dbs_table& table = create(items());
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 7})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);

    const auto empty = [](const dbs_dd& dd) { return row_of(dd, {}); };
    EXPECT_EQ(alter(describe("tcitm001", {kKey}), empty), AlterResult::kNotPossible);
    EXPECT_EQ(alter(describe("tcitm001", {kKey, {"code", QDM_DOUBLE}}), empty), AlterResult::kNotPossible);
    EXPECT_EQ(alter(items({{"long", QDM_STRING, 253}}), [](const dbs_dd& dd) { return std::string(dd.row_len, 'x'); }),
              AlterResult::kNotPossible);

    TableDescription wider = items({{"day", QDM_DATE},
                                    {"time", QDM_TIME},
                                    {"name", QDM_STRING, 8},
                                    {"text", QDM_MBSTRING, 8},
                                    {"raw", QDM_RAW, 2},
                                    {"real", QDM_DOUBLE}});
    // Replaces the unique index on the code by one that allows duplicates and covers column 4, the
    // name.
    wider.indexes[1] = {.nr = 2, .dupl = 1, .active = 1, .parts = {4}};
    // The first four columns take 16 bytes, and the 18 bytes written there fill the name, the text
    // and the raw column up to the double at 34. The quotes would end a string literal unless they
    // are escaped, and 0.1 + 0.2 is 0.30000000000000004, which a shortened decimal would not give
    // back.
    const auto filled = [](const dbs_dd& dd) {
        std::string row =
            row_of(dd, {1, 7, al_date_to_days(2024, 2, 3), 86399}).replace(16, 18, "it's    '); --  \xFF\x01");
        store_native(&row[34], 0.1 + 0.2);
        return row;
    };
    ASSERT_EQ(alter(wider, filled), AlterResult::kOk) << environment.logs();
    dbs_table& altered = table_of(load(wider));
    // The filled row repeats key 1 and code 7 of the stored row, so it can be compared whole
    // although only the new columns take their values from it.
    EXPECT_EQ(read(altered, 1), filled(altered.dd));
    EXPECT_EQ(insert(altered, row_of(altered.dd, {2, 7})), 0) << "the unique index must be gone";
}

class UnicodeTables : public Tables {
protected:
    UnicodeTables() : Tables(Store::kUnicode) {}
};

// The default row has key 0 and code 0, while the old rows must keep their own. The expected rows
// are therefore built per key, with only the text taken from the default.
TEST_F(UnicodeTables, GainAMultibyteColumnWhoseDefaultEveryOldRowTakes) {
    connect();
    dbs_table& table = create(items());
    for (int32_t key = 1; key <= 3; ++key) ASSERT_EQ(insert(table, row_of(table.dd, {key, 7 * key})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);

    // The column holds six UTF-16 units; six characters of which one lies beyond the first plane need seven.
    const TableDescription wider = items({{"text", QDM_MBSTRING, 6 * kTssMultibyteSize}});
    // Builds a row whose text is padded to the full width of the column, as a row read back has
    // it.
    const auto with_text = [](const dbs_dd& dd, int32_t key, int32_t code, std::string_view text) {
        const dbs_column& column = *dbs_dd_find_column(dd, "text");
        const size_t size = dbs_col_size(column);
        return row_of(dd, {key, code}).replace(column.offset, size, padded(tarv::test::tss(text), size));
    };
    const auto altered_to = [&](std::string_view text) {
        return alter(wider, [&](const dbs_dd& dd) { return with_text(dd, 0, 0, text); });
    };
    // A failed change has to leave the table as it was, so the old row must still read back in the
    // old layout.
    EXPECT_EQ(altered_to("語'é😀 x"), AlterResult::kError) << "as an insert of it would fail";
    EXPECT_EQ(read(table, 1), row_of(table.dd, {1, 7})) << environment.logs();

    // Without the last two characters the text needs five units, one fewer than the column holds.
    ASSERT_EQ(altered_to("語'é😀"), AlterResult::kOk) << environment.logs();
    dbs_table& altered = table_of(load(wider));
    for (int32_t key = 1; key <= 3; ++key) {
        EXPECT_EQ(hex_encode(read(altered, key)), hex_encode(with_text(altered.dd, key, 7 * key, "語'é😀"))) << key;
    }
}

// Two sessions with different names each create a table. Only the one named as the setup may
// switch its table to volatile, and the switch has to be taken back.
TEST_F(Tables, AreVolatileWhileTheInstallationFillsThem) {
    std::filesystem::current_path(environment.path("log"));
    ASSERT_EQ(attach("db2_alter_table_volatile:1\ndbslog:0400\n"), 0) << environment.logs();
    for (const char* name : {"diduva1287 setup", "main"}) {
        // Later requests go through s_id, so replacing it makes the new session the one that
        // creates the table.
        s_id = call(AttSessionRequest{name}).s_id;
        const TableDescription description = describe(name[0] == 'd' ? "tcitm001" : "tcitm002", {kKey});
        create(description);
    }
    // The logs are read after the detach, so that statements issued while detaching are found as
    // well.
    dbs_detach_server();
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("SQL> alter table tarv.ttcitm001100 volatile"));
    EXPECT_THAT(logs, HasSubstr("SQL> alter table tarv.ttcitm001100 not volatile"));
    EXPECT_THAT(logs, Not(HasSubstr("ttcitm002100 volatile")));
}

// The defaults alone take 120 times 250, that is 30000 characters, and names, types and keywords
// come on top. A statement buffer of fixed size would cut this off.
TEST_F(Tables, GainColumnsThroughStatementsOfAnyLength) {
    connect();
    dbs_table& table = create(items());
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 7})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);

    std::vector<ColumnSpec> added;
    for (int i = 0; i < 120; ++i) added.push_back({"s" + std::to_string(i), QDM_STRING, 250});
    const auto filled = [](const dbs_dd& dd) {
        std::string row = row_of(dd, {1, 7});
        for (const dbs_column& column : dd.columns) {
            // Overwrites a string column over its full width, leaving the key and the code as they
            // are.
            if (column.type == ValueType::kString) row.replace(column.offset, column.size, column.size, 'y');
        }
        return row;
    };
    ASSERT_EQ(alter(items(added), filled), AlterResult::kOk) << "about 36000 characters of ALTER TABLE";
    dbs_table& altered = table_of(load(items(added)));
    EXPECT_EQ(read(altered, 1), filled(altered.dd));
}

// A column with nothing but a name leaves the places of the type and of the default empty, which
// accounts for the two blanks after c.
TEST(AddedColumns, OfATypeThatDb2HasNoColumnForGetNoTypeAndNoDefault) {
    dbs_column column;
    column.db_name = ColumnName("c");
    EXPECT_EQ(db2_add_column_text({&column, ""}), " ADD COLUMN c  NOT NULL DEFAULT ");
}

// Before the row with the uuid exists, asking for the size and appending both report that there is
// no record.
TEST_F(Tables, KeepBlobsOfSeveralMegabytes) {
    connect();
    dbs_table& table = create(describe("tctst002", {kKey, {"data", QDM_BLOB, 49}}));
    EXPECT_EQ(blob(kBlobSize).retval, E_QDM_NO_RECORD);
    EXPECT_EQ(blob(kBlobAppend, "x").retval, E_QDM_NO_RECORD);
    ASSERT_EQ(insert(table, row_of(table.dd, {1}).replace(table.dd.uuid->offset, kUuidSize, uuid)), 0);
    // The BLOB column of the row holds a reference and not the data. Its text before the uuid is
    // 8+3+8+8 = 27 characters, and the uuid fills the rest of the 49.
    EXPECT_EQ(read(table, 1).substr(4, 49), "tctst002100data    00000000" + uuid);

    std::string data(3'000'000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * i >> 7);
    // The empty piece in the middle is accepted and adds nothing, so the total is two times three
    // million.
    for (const std::string& piece : {data, std::string(), data}) ASSERT_EQ(blob(kBlobAppend, piece).retval, 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(blob(kBlobSize).size, 6'000'000);
    // Offsets count from 1, so offset 2 skips one byte, and a size beyond the end is cut to the
    // 5,999,999 bytes left. The comparison sits inside EXPECT_TRUE to keep megabytes of data out
    // of a failure message.
    EXPECT_TRUE(blob(kBlobRead, {}, 2, 7'000'000).data == data.substr(1) + data);
    EXPECT_EQ(blob(kBlobRead, {}, 6'000'001, 10).size, 0);
    EXPECT_EQ(blob(kBlobClear).retval, 0);
    EXPECT_EQ(blob(kBlobSize).size, 0);
}

TEST_F(Tables, BlobsAppendedInPiecesReadBackWholeBeforeAndAfterTheCommit) {
    connect();
    dbs_table& table = create(describe("tctst002", {kKey, {"data", QDM_BLOB, 49}}));
    const std::string uuids[] = {std::string(kUuidSize, 'a'), std::string(kUuidSize, 'b')};
    for (int32_t key : {1, 2}) {
        const std::string row = row_of(table.dd, {key}).replace(table.dd.uuid->offset, kUuidSize, uuids[key - 1]);
        ASSERT_EQ(insert(table, row), 0);
    }
    ASSERT_EQ(end(D_COMMIT), 0);
    // Mostly the pieces of one BLOB follow each other; now and then one goes to the other BLOB.
    std::string written[2];
    for (int32_t piece = 0; piece < 400; ++piece) {
        // Pieces 49, 99 and so on up to 399 go to the second BLOB. That makes 8 pieces or 64,000
        // bytes there and 392 pieces or 3,136,000 bytes in the first, so one read of 4,000,000
        // covers either.
        const size_t which = piece % 50 == 49 ? 1 : 0;
        std::string bytes(8'000, '\0');
        // The piece number shifts the pattern, so neighbouring pieces that are swapped or repeated
        // show up in the comparison.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + piece);
        uuid = uuids[which];
        ASSERT_EQ(blob(kBlobAppend, bytes).retval, 0) << "piece " << piece;
        written[which] += bytes;
    }
    // An append to an unknown uuid fails after many good ones; the checks below show that it took
    // nothing from them.
    uuid = std::string(kUuidSize, 'c');
    EXPECT_EQ(blob(kBlobAppend, "x").retval, E_QDM_NO_RECORD);
    // The first round reads in the transaction that appended the pieces, the second one after the
    // commit.
    for (const bool committed : {false, true}) {
        for (size_t which : {0, 1}) {
            uuid = uuids[which];
            EXPECT_EQ(blob(kBlobSize).size, std::ssize(written[which])) << committed;
            EXPECT_TRUE(blob(kBlobRead, {}, 1, 4'000'000).data == written[which]) << committed;
        }
        ASSERT_EQ(end(D_COMMIT), 0);
    }
}

// The dump reads a BLOB in pieces of 30,000 bytes, each through a locator of its own. Set TARV_LARGE_TRANSFERS=1 to
// read one of 64 MiB.
TEST_F(Tables, ABlobReadInThePiecesOfADumpGivesItsBytesToTheEnd) {
    connect();
    dbs_table& table = create(describe("tctst002", {kKey, {"data", QDM_BLOB, 49}}));
    ASSERT_EQ(insert(table, row_of(table.dd, {1}).replace(table.dd.uuid->offset, kUuidSize, uuid)), 0);
    const size_t mebibytes = std::getenv("TARV_LARGE_TRANSFERS") ? 64 : 1;
    // The odd rest keeps the size from being a multiple of the piece. The smaller BLOB has
    // 1,060,921 bytes, which is 35 full pieces and a last one of 10,921.
    std::string data((mebibytes << 20) + 12'345, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * i >> 9 ^ i >> 13);
    for (size_t done = 0; done < data.size(); done += 1 << 20)
        ASSERT_EQ(blob(kBlobAppend, data.substr(done, 1 << 20)).retval, 0);
    ASSERT_EQ(end(D_COMMIT), 0);

    constexpr int32_t kPiece = 30'000;
    size_t done = 0;
    // The offset sent is done + 1, as BLOB offsets start at 1. The condition includes the end
    // itself, so a length that is an exact multiple would also be read once with nothing left.
    for (ExeBlobAnswer piece; done <= data.size(); done += kPiece) {
        piece = blob(kBlobRead, {}, static_cast<int32_t>(done + 1), kPiece);
        ASSERT_EQ(piece.retval, 0) << done;
        ASSERT_EQ(piece.size, static_cast<int32_t>(std::min<size_t>(kPiece, data.size() - done))) << done;
        ASSERT_TRUE(piece.data == std::string_view(data).substr(done, kPiece)) << done;
    }
    EXPECT_EQ(blob(kBlobRead, {}, static_cast<int32_t>(data.size() + 2), kPiece).size, 0);
}

TEST_F(Tables, ABlobReadIsTracedWithTheStatementsThatItFreesUnchecked) {
    // The trace name is relative, so the working directory has to change before the connection
    // opens the trace.
    std::filesystem::current_path(environment.path("log"));
    connect("db2_trace:1\ndb2_trace_name:trace.cpp\n");
    dbs_table& table = create(describe("tctst002", {kKey, {"data", QDM_BLOB, 49}}));
    ASSERT_EQ(insert(table, row_of(table.dd, {1}).replace(table.dd.uuid->offset, kUuidSize, uuid)), 0);
    ASSERT_EQ(blob(kBlobAppend, "abc").retval, 0);
    EXPECT_EQ(blob(kBlobRead, {}, 2, 10).data, "bc");
    dbs_detach_server();
    // The pattern ties each line to the next by a single line break, so another statement between
    // the frees would make it fail.
    const std::string trace = environment.read("log/trace.cpp");
    // The locator's statement, the one that measured the BLOB and the operation's own, in that order.
    EXPECT_THAT(trace,
                testing::ContainsRegex("\n +SQLFreeHandle\\( SQL_HANDLE_STMT, stmt_[0-9]+ \\); /\\* hstmtLocFree \\*/"
                                       "\n +SQLFreeHandle\\( SQL_HANDLE_STMT, stmt_[0-9]+ \\); /\\* dummy \\*/"
                                       "\n +SQLFreeHandle\\( SQL_HANDLE_STMT, stmt_[0-9]+ \\);"
                                       "\n +/\\* end db2_blob_read\\(\\) \\*/"));
    EXPECT_THAT(trace, testing::ContainsRegex(
                           "SQLFreeHandle\\( SQL_HANDLE_STMT, stmt_[0-9]+ \\);\n +/\\* end db2_blob_append"));
}

}  // namespace
}  // namespace tarv::driver::test
