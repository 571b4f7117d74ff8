/*
 * Adds rows to an SQLVSBuffer, reads them back by id or in sequence, and checks that rows pushed
 * out of its cache into a temporary file return unchanged. Add returns the id that GetRow and
 * GetRowForUpdate take, while NextRow walks the rows in the order they were added. An unconfigured
 * cache has 71 slots, so tests of the file add 200 rows or more, and reading enough other rows is
 * how a changed row is forced out. The cache size and the injected write failure live outside the
 * buffer, so tests that change them put them back.
 */
#include "sql/wire/value_store_buffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "env/files/directories.h"
#include "platform/descriptor.h"
#include "sql/base/exceptions.h"
#include "sql/support/sql_settings.h"
#include "support/environment.h"

namespace tarv {
namespace {

using testing::MatchesRegex;

class ValueStoreBuffers : public testing::Test {
protected:
    // Lists everything in the temporary directory, so the tests count on nothing else being there.
    std::vector<std::string> TemporaryFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(*al_get_qrv_tmp()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    test::Environment environment_;
};

/// Rows of an integer, a nullable string and a real, each different.
struct Row {
    SQLValueStore values[3];

    explicit Row(int i) {
        values[0].SetInteger(i);
        // The text has i % 7 letters, so it can be empty without being NULL: row 9 holds "jj", row
        // 7 an empty text and row 10 a NULL.
        values[1].SetString(std::string(static_cast<size_t>(i % 7), static_cast<char>('a' + i % 26)));
        if (i % 5 == 0) values[1].SetNull();
        values[2].SetReal(i / 4.0);
    }
};

// The expected row is built anew from i. The text is compared only when it is not NULL, since what
// lies under a NULL does not count.
void expect_row(const SQLValueStore* values, int i) {
    const Row row(i);
    EXPECT_EQ(values[0].GetInteger(), i);
    EXPECT_EQ(values[1].IsNull(), row.values[1].IsNull()) << i;
    if (!row.values[1].IsNull()) {
        EXPECT_EQ(values[1].GetBytes(), row.values[1].GetBytes()) << i;
    }
    EXPECT_EQ(values[2].GetReal(), i / 4.0);
}

const ColumnDescriptor kVariableColumns[] = {
    {"", QUARL_INTEGER, kColumnNotNullable},
    {"", QUARL_STRING, 10, false, kLengthVariable, kColumnNullable, 1},
    {"", QUARL_REAL, kColumnNotNullable},
};

TEST_F(ValueStoreBuffers, RowsBeyondTheCacheGoToOneTemporaryFileAndComeBack) {
    SQLVSBuffer buffer(kVariableColumns);
    EXPECT_EQ(buffer.CacheSlots(), 71);
    EXPECT_FALSE(buffer.FixedRows());
    std::vector<int64_t> ids;
    for (int i = 0; i < 300; ++i) ids.push_back(buffer.Add(Row(i).values));
    // With 300 rows and 71 slots, at least 229 rows have to live outside the cache.
    ASSERT_TRUE(buffer.TempFile());
    EXPECT_THAT(TemporaryFiles(), testing::ElementsAre(MatchesRegex("sql[a-zA-Z]+")));
    for (int i = 299; i >= 0; i -= 7) expect_row(buffer.GetRow(ids[static_cast<size_t>(i)]), i);
    // The walk starts at the first row although GetRow has just jumped about: reading by id does
    // not move it.
    int n = 0;
    while (const SQLValueStore* values = buffer.NextRow()) expect_row(values, n++);
    EXPECT_EQ(n, 300);
    buffer.Reset();
    EXPECT_TRUE(TemporaryFiles().empty());
    EXPECT_EQ(buffer.EndOffset(), 0);
}

TEST_F(ValueStoreBuffers, RowsAddedAfterAResetTakeThePlacesOfTheOldOnes) {
    // NULLs come where texts were and texts where NULLs were; a cache of several blocks of values, and one of a
    // block, each with rows beyond it.
    const int32_t kept = test::sql_settings().tarv_sql_cacherows;
    // -1 gives 71 slots and 600 gives 600, so 629 or 100 of the 700 rows lie beyond the cache.
    for (const int32_t cached : {-1, 600}) {
        test::sql_settings().tarv_sql_cacherows = cached;
        SQLVSBuffer buffer(kVariableColumns);
        for (int i = 0; i < 700; ++i) buffer.Add(Row(i).values);
        buffer.Reset();
        std::vector<int64_t> ids;
        // The shift by 3 moves the NULLs: place 0 held a NULL and now gets "ddd", place 2 held
        // "cc" and now gets a NULL.
        for (int i = 0; i < 700; ++i) ids.push_back(buffer.Add(Row(i + 3).values));
        for (int i = 699; i >= 0; i -= 3) expect_row(buffer.GetRow(ids[static_cast<size_t>(i)]), i + 3);
        int n = 0;
        while (const SQLValueStore* values = buffer.NextRow()) expect_row(values, 3 + n++);
        EXPECT_EQ(n, 700) << cached;
    }
    // The setting outlives the test, so buffers made later would otherwise get this size.
    test::sql_settings().tarv_sql_cacherows = kept;
}

TEST_F(ValueStoreBuffers, TheCacheHoldsTheConfiguredRowsAndSeventyOneBelowTwo) {
    const int32_t kept = test::sql_settings().tarv_sql_cacherows;
    for (const auto& [configured, slots] : {std::pair{-1, 71}, {1, 71}, {2, 2}, {500, 500}}) {
        // The size is taken when a buffer is constructed, so the setting has to change first.
        test::sql_settings().tarv_sql_cacherows = configured;
        EXPECT_EQ(SQLVSBuffer(kVariableColumns).CacheSlots(), slots) << configured;
    }
    test::sql_settings().tarv_sql_cacherows = kept;
}

TEST_F(ValueStoreBuffers, FixedRowsArePaddedAndRewrittenInPlace) {
    const ColumnDescriptor columns[] = {{"", QUARL_STRING, 6, false, kLengthFixed, kColumnNullable, 1},
                                        {"", QUARL_DATE, kColumnNullable}};
    SQLVSBuffer buffer(columns);
    ASSERT_TRUE(buffer.FixedRows());
    EXPECT_EQ(buffer.FixedRowLength(), 1 + 6 + 4);
    std::vector<int64_t> ids;
    for (int i = 0; i < 200; ++i) {
        SQLValueStore values[2];
        values[0].SetString("ab");
        values[1].SetDate(i);
        ids.push_back(buffer.Add(values));
    }
    // With fixed rows the id is the row's offset: the second row starts one row length of 11 bytes
    // after the first.
    EXPECT_EQ(ids[1], 11);
    SQLValueStore* first = buffer.GetRowForUpdate(ids[0]);
    EXPECT_EQ(first[0].GetBytes(), "ab    ");
    // The change is made straight in the cached row and no call stores it, so GetRowForUpdate must
    // have marked the row for writing back.
    first[1].SetNull();
    // Reading 199 other rows through 71 slots pushes row 0 out, so the next read has to fetch it
    // from the file.
    for (int i = 1; i < 200; ++i) buffer.GetRow(ids[static_cast<size_t>(i)]);
    const SQLValueStore* again = buffer.GetRow(ids[0]);
    EXPECT_TRUE(again[1].IsNull());
    EXPECT_EQ(again[0].GetBytes(), "ab    ");
    EXPECT_EQ(buffer.GetRow(ids[150])[1].GetDate(), 150);
}

/// An array of three: element e of row i is NULL when bit e of i % 8 is set, else i * 10 + e (as text for strings).
SQLValueStore array_row(int i, int32_t type) {
    SQLValueStore array;
    array.SetArray(3);
    for (int32_t e = 0; e < 3; ++e) {
        SQLValueStore& element = array.GetElement(e);
        if (type == QUARL_STRING) {
            // The largest number is 199 * 10 + 2 = 1992, which just fits the 4 characters of the
            // text column.
            element.SetString(std::to_string(i * 10 + e));
        } else {
            element.SetInteger(i * 10 + e);
        }
        // The mark comes after the value, since a setter would clear it. For i = 5, elements 0 and
        // 2 are NULL and element 1 is 51.
        if ((i % 8) & (1 << e)) element.SetNull();
    }
    return array;
}

TEST_F(ValueStoreBuffers, ArrayElementsKeepTheirOwnNullsThroughTheFile) {
    for (const ColumnDescriptor& column :
         {ColumnDescriptor("", QUARL_INTEGER, 0, false, kLengthFixed, kColumnNullable, 3),
          ColumnDescriptor("", QUARL_STRING, 4, false, kLengthVariable, kColumnNullable, 3)}) {
        SQLVSBuffer buffer(std::span<const ColumnDescriptor>(&column, 1));
        std::vector<int64_t> ids;
        for (int i = 0; i < 200; ++i) {
            const SQLValueStore value = array_row(i, column.type);
            ids.push_back(buffer.Add(std::span<const SQLValueStore>(&value, 1)));
        }
        for (int i = 0; i < 200; ++i) {
            const SQLValueStore& read = buffer.GetRow(ids[static_cast<size_t>(i)])[0];
            const SQLValueStore expected = array_row(i, column.type);
            ASSERT_EQ(read.GetCount(), 3) << i;
            for (int32_t e = 0; e < 3; ++e) {
                EXPECT_EQ(read.GetElement(e).IsNull(), expected.GetElement(e).IsNull()) << i << " " << e;
                if (expected.GetElement(e).IsNull()) continue;
                if (column.type == QUARL_STRING) {
                    EXPECT_EQ(read.GetElement(e).GetBytes(), expected.GetElement(e).GetBytes()) << i << " " << e;
                } else {
                    EXPECT_EQ(read.GetElement(e).GetInteger(), expected.GetElement(e).GetInteger()) << i << " " << e;
                }
            }
        }
    }
}

TEST_F(ValueStoreBuffers, AValueLongerThanItsFixedColumnIsRefusedWhenItIsAdded) {
    const ColumnDescriptor columns[] = {{"", QUARL_STRING, 3, false, kLengthFixed, kColumnNullable, 1},
                                        {"", QUARL_RAW, 2, false, kLengthFixed, kColumnNullable, 1},
                                        {"", QUARL_ML_STRING, 3, false, kLengthFixed, kColumnNullable, 1}};
    SQLVSBuffer buffer(columns);
    ASSERT_TRUE(buffer.FixedRows());
    const auto row = [](std::string_view text, std::string_view raw, std::string_view multi) {
        std::vector<SQLValueStore> values(3);
        values[0].SetString(text.data(), static_cast<int32_t>(text.size()));
        values[1].SetRaw(raw.data(), static_cast<int32_t>(raw.size()));
        values[2].SetMLString("nl   ", multi.data(), static_cast<int32_t>(multi.size()));
        return values;
    };
    // These values fill their columns exactly, with 3, 2 and 3 bytes; each row below has one value
    // that is a byte longer.
    buffer.Add(row("abc", "xy", "def"));
    const int64_t end = buffer.EndOffset();
    for (const auto& too_long : {row("abcd", "xy", "d"), row("a", "xyz", "d"), row("a", "x", "defg")}) {
        try {
            buffer.Add(too_long);
            FAIL() << "a value is cut";
        } catch (const SQLException& refusal) {
            EXPECT_STREQ(refusal.GetSQLState(), "22001");
        }
        // A refused row takes no room, so the walk below finds the first row and then the end.
        EXPECT_EQ(buffer.EndOffset(), end);
    }
    const SQLValueStore* kept = buffer.NextRow();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept[0].GetBytes(), "abc");
    EXPECT_EQ(buffer.NextRow(), nullptr);
}

TEST_F(ValueStoreBuffers, ARowThatLeavesTheCacheCleanIsNotWrittenAgain) {
    SQLVSBuffer buffer(kVariableColumns);
    std::vector<int64_t> ids;
    for (int i = 0; i < 200; ++i) ids.push_back(buffer.Add(Row(i).values));
    // The rows added last may still be in the cache alone. Reading all 200 pushes them out to the
    // file and leaves clean copies behind.
    for (int i = 0; i < 200; ++i) buffer.GetRow(ids[static_cast<size_t>(i)]);
    // Every row is in the file now, and every row read back is clean: reading on writes nothing.
    platform::fail_nth_write(1, EIO);
    for (int i = 0; i < 200; ++i) expect_row(buffer.GetRow(ids[static_cast<size_t>(i)]), i);
    buffer.Rewind();
    EXPECT_TRUE(buffer.NextRow());
    // Zero disarms the failure, which would otherwise hit the next test that writes.
    platform::fail_nth_write(0, 0);
}

TEST_F(ValueStoreBuffers, ARowThatOutgrowsItsRoomMovesAndIsWalkedOnce) {
    SQLVSBuffer buffer(kVariableColumns);
    std::vector<int64_t> ids;
    for (int i = 0; i < 200; ++i) ids.push_back(buffer.Add(Row(i).values));
    const int64_t end = buffer.EndOffset();
    SQLValueStore* grown = buffer.GetRowForUpdate(ids[3]);
    // Row 3 held "ddd", so 5000 letters cannot go back into its room. The column's length of 10
    // does not stop a variable text here.
    grown[1].SetString(std::string(5000, 'z'));
    for (int i = 100; i < 200; ++i) buffer.GetRow(ids[static_cast<size_t>(i)]);
    // The row is written again at the end, in 5033 bytes: 4 for the integer, 4 for the text's
    // length, 5000 for the text, 8 for the real and 17 besides. Its old id still finds it.
    EXPECT_EQ(buffer.EndOffset(), end + 16 + 1 + 4 + 4 + 5000 + 8);
    EXPECT_EQ(buffer.GetRow(ids[3])[1].GetLength(), 5000);
    int n = 0;
    while (const SQLValueStore* values = buffer.NextRow()) {
        EXPECT_EQ(values[0].GetInteger(), n);
        // The moved row turns up in its old place, and the count of 200 shows that it is not met
        // again at the end.
        if (n == 3) {
            EXPECT_EQ(values[1].GetLength(), 5000);
        }
        ++n;
    }
    EXPECT_EQ(n, 200);
}

TEST_F(ValueStoreBuffers, AFailedWriteIsFileIOErrorAndTheFileGoesWithTheBuffer) {
    // Each round makes a later write fail, until one gets through without reaching the failing
    // write. By then each write of the sequence has failed once.
    for (int failing = 1;; ++failing) {
        bool failed = false;
        {
            // The inner block ends the buffer's life before the directory is looked at, so a file
            // left behind by a failed round would show.
            SQLVSBuffer buffer(kVariableColumns);
            platform::fail_nth_write(failing, ENOSPC);
            try {
                std::vector<int64_t> ids;
                for (int i = 0; i < 400; ++i) ids.push_back(buffer.Add(Row(i).values));
                for (int i = 0; i < 400; i += 3) expect_row(buffer.GetRow(ids[static_cast<size_t>(i)]), i);
            } catch (const SQLExFileIOError& error) {
                EXPECT_STREQ(error.GetSQLState(), "QP020");
                EXPECT_EQ(error.GetNativeError(), 311);
                failed = true;
            }
            // Also needed when no error came: the failure is then still armed and would strike a
            // later write.
            platform::fail_nth_write(0, 0);
        }
        EXPECT_TRUE(TemporaryFiles().empty()) << failing;
        if (!failed) {
            EXPECT_GT(failing, 1);
            break;
        }
    }
}

}  // namespace
}  // namespace tarv

namespace tarv {
namespace {

TEST(ValueStoreBuffersDeathTest, AColumnOfATypeWithoutARowFormStopsTheEngine) {
    const ColumnDescriptor arrays[] = {ColumnDescriptor("a", QUARL_ARRAY, 0, false, kLengthFixed, kColumnNullable, 1)};
    // An array column is described by its element type and a count, so QUARL_ARRAY itself stops
    // the constructor. The braces matter: SQLVSBuffer(arrays) as a statement would declare a
    // variable.
    EXPECT_DEATH(SQLVSBuffer{arrays}, "Unexpected type: 128");
}

}  // namespace
}  // namespace tarv
