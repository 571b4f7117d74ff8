/*
 * Builds result-set replies by hand and checks what an extractor decodes from them. A test
 * describes its columns in a Columns object, passes a reply to StartResultSet and pulls rows with
 * NextRow or SkipRows. A well-formed row starts with an indicator item: code 2 announces a value,
 * 1 a NULL, and 3 the value of the row before; only code 2 has items behind it. Destinations are
 * overwritten row by row, so a row must be checked before the next call.
 */
#include "sql/wire/row_extractor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sql/base/exceptions.h"
#include "sql/wire/value_store.h"

namespace tarv {
namespace {

/// A result-set reply item: the token, the statement's id, the row count, then what `rows` writes.
SQLTokenString reply(int32_t count, void (*rows)(SQLTokenString&)) {
    // count is written as given and not compared with what rows adds, so a test can announce more
    // rows than the reply holds.
    SQLTokenString item;
    item.AddToken(SQLNWTResultSet);
    item.AddBs4(77);
    item.AddBs4(count);
    rows(item);
    return item;
}

/// The indicator item of one row: 2-bit codes, four columns a byte, the first in the highest bits.
void codes(SQLTokenString& item, std::initializer_list<uint8_t> column_codes) {
    // Rounds up to whole bytes: six columns give (6 + 3) / 4 = 2. The bytes start as zero, so the
    // bits past the last column stay 0.
    std::string bytes((column_codes.size() + 3) / 4, '\0');
    size_t i = 0;
    for (const uint8_t code : column_codes) {
        // The shift runs 6, 4, 2, 0 within a byte: codes 2, 1, 2, 2, 2, 2 become the bytes 9A A0.
        bytes[i / 4] = static_cast<char>(bytes[i / 4] | code << (6 - 2 * (i % 4)));
        ++i;
    }
    item.AddMemory(bytes);
}

// Owns the descriptors and destinations of one test. The pointer lists aim at elements of the two
// vectors above them, so neither vector may be resized after construction, and a copy of this
// object would still point into the original. It must outlive its extractors, which write through
// these pointers.
struct Columns {
    std::vector<ColumnDescriptor> descriptors;
    std::vector<SQLValueStore> values;
    std::vector<const ColumnDescriptor*> descriptor_pointers;
    std::vector<SQLValueStore*> value_pointers;

    // descriptors is declared first and so is initialized first; values takes its size from there
    // because columns has already been moved from.
    explicit Columns(std::vector<ColumnDescriptor> columns)
        : descriptors(std::move(columns)), values(descriptors.size()) {
        for (size_t i = 0; i < descriptors.size(); ++i) {
            descriptor_pointers.push_back(&descriptors[i]);
            value_pointers.push_back(&values[i]);
        }
    }
    SQLNetworkRowSetRowExtractor extractor() { return {value_pointers, descriptor_pointers}; }
};

TEST(RowExtractor, RowsDecodeIntoTheDestinationsByTheColumnTypes) {
    Columns columns({{"", QUARL_INTEGER, kColumnNullable},
                     {"", QUARL_STRING, 10, false, kLengthVariable, kColumnNullable, 1},
                     {"", QUARL_REAL, kColumnNullable},
                     {"", QUARL_TIMESTAMP, kColumnNullable},
                     {"", QUARL_ML_STRING, 10, false, kLengthVariable, kColumnNullable, 1},
                     {"", QUARL_RAW, 4, false, kLengthFixed, kColumnNullable, 1}});
    SQLNetworkRowSetRowExtractor extractor = columns.extractor();
    extractor.StartResultSet(reply(2, [](SQLTokenString& item) {
        // The 1 makes the second column NULL, so a double directly follows the whole number. The
        // multi-language string takes two items, its language and then its text.
        codes(item, {2, 1, 2, 2, 2, 2});
        item.AddBs4(-4);
        item.AddDouble(2.5);
        item.AddBs8(1LL << 40);
        item.AddMemory("nl   ");
        item.AddMemory("tekst");
        item.AddMemory("\x01\x02", 2);
        // Only the second column has code 2, so "abc" is the one value item of this row.
        codes(item, {3, 2, 1, 3, 3, 3});
        item.AddMemory("abc");
    }));
    ASSERT_EQ(extractor.NextRow(), 1);
    EXPECT_EQ(columns.values[0].GetInteger(), -4);
    EXPECT_TRUE(columns.values[1].IsNull());
    EXPECT_EQ(columns.values[2].GetReal(), 2.5);
    EXPECT_EQ(columns.values[3].GetTimestamp(), 1LL << 40);
    EXPECT_EQ(columns.values[4].GetLanguage(), "nl   ");
    EXPECT_EQ(columns.values[4].GetBytes(), "tekst");
    // Two bytes come back unpadded, although the column is described with 4 and kLengthFixed.
    EXPECT_EQ(columns.values[5].GetBytes(), std::string("\x01\x02", 2));
    ASSERT_EQ(extractor.NextRow(), 1);
    EXPECT_EQ(columns.values[0].GetInteger(), -4) << "the same as before";
    EXPECT_EQ(columns.values[1].GetBytes(), "abc");
    EXPECT_TRUE(columns.values[2].IsNull());
    EXPECT_EQ(columns.values[2].GetType(), QUARL_REAL);
    EXPECT_EQ(extractor.NextRow(), 0);
}

TEST(RowExtractor, WholeNumbersOfDaysKeepTheTypeOfTheirColumn) {
    // All three types travel as the same four-byte item, so the type of a value can only come from
    // its descriptor.
    Columns columns({{"", QUARL_DATE, kColumnNullable},
                     {"", QUARL_INTERVAL_DAYS, kColumnNullable},
                     {"", QUARL_INTEGER, kColumnNullable}});
    SQLNetworkRowSetRowExtractor extractor = columns.extractor();
    extractor.StartResultSet(reply(2, [](SQLTokenString& item) {
        codes(item, {2, 2, 2});
        item.AddBs4(738000);
        item.AddBs4(-7);
        item.AddBs4(INT32_MIN);
        codes(item, {1, 2, 1});
        item.AddBs4(INT32_MAX);
    }));
    ASSERT_EQ(extractor.NextRow(), 1);
    EXPECT_EQ(columns.values[0].GetType(), QUARL_DATE);
    EXPECT_EQ(columns.values[0].GetInteger(), 738000);
    EXPECT_EQ(columns.values[1].GetType(), QUARL_INTERVAL_DAYS);
    EXPECT_EQ(columns.values[1].GetInteger(), -7);
    EXPECT_EQ(columns.values[2].GetType(), QUARL_INTEGER);
    EXPECT_EQ(columns.values[2].GetInteger(), INT32_MIN);
    ASSERT_EQ(extractor.NextRow(), 1);
    EXPECT_TRUE(columns.values[0].IsNull());
    EXPECT_EQ(columns.values[0].GetType(), QUARL_DATE) << "a NULL keeps the type it had";
    EXPECT_EQ(columns.values[1].GetType(), QUARL_INTERVAL_DAYS);
    EXPECT_EQ(columns.values[1].GetInteger(), INT32_MAX);
    EXPECT_TRUE(columns.values[2].IsNull());
}

TEST(RowExtractor, AnArrayColumnReadsOneItemPerElement) {
    Columns columns({{"", QUARL_INTEGER, kColumnNullable, 3}});
    SQLNetworkRowSetRowExtractor extractor = columns.extractor();
    // No reply has been started yet: building the extractor already turns the destination into an
    // array.
    EXPECT_EQ(columns.values[0].GetType(), QUARL_ARRAY);
    extractor.StartResultSet(reply(2, [](SQLTokenString& item) {
        // One code covers the whole array: 2 is followed by an item for each of the three
        // elements, 1 makes them all NULL without an item.
        codes(item, {2});
        for (const int32_t v : {7, 8, 9}) item.AddBs4(v);
        codes(item, {1});
    }));
    ASSERT_EQ(extractor.NextRow(), 1);
    EXPECT_EQ(columns.values[0].GetElement(2).GetInteger(), 9);
    ASSERT_EQ(extractor.NextRow(), 1);
    for (int32_t e = 0; e < 3; ++e) EXPECT_TRUE(columns.values[0].GetElement(e).IsNull());
}

TEST(RowExtractor, ElevenColumnsHaveThreeIndicatorBytesAndSkipsEmptyTheItem) {
    std::vector<ColumnDescriptor> eleven(11, ColumnDescriptor("", QUARL_INTEGER, kColumnNullable));
    Columns columns(eleven);
    SQLNetworkRowSetRowExtractor extractor = columns.extractor();
    extractor.StartResultSet(reply(3, [](SQLTokenString& item) {
        for (int32_t row = 0; row < 3; ++row) {
            // Only the first column carries a value, the row's number, which shows later which row
            // was decoded last.
            codes(item, {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
            item.AddBs4(row);
        }
    }));
    EXPECT_EQ(extractor.SkipRows(2), 2);
    EXPECT_EQ(columns.values[0].GetInteger(), 1) << "skipped rows are decoded";
    // Five rows are asked for but one is left, so the result is the number really skipped.
    EXPECT_EQ(extractor.SkipRows(5), 1);
    EXPECT_EQ(extractor.NextRow(), 0);
    extractor.StartResultSet(reply(0, [](SQLTokenString&) {}));
    EXPECT_EQ(extractor.NextRow(), 0);
}

TEST(RowExtractor, AReplyThatDoesNotHoldItsRowsIsRefused) {
    Columns columns({{"", QUARL_INTEGER, kColumnNullable}, {"", QUARL_ML_STRING, kColumnNullable}});
    void (*const bad_rows[])(SQLTokenString&) = {
        [](SQLTokenString&) {},
        [](SQLTokenString& item) { item.AddMemory("\x80\x00", 2); },
        [](SQLTokenString& item) {
            codes(item, {2, 1});
            item.AddBs2(1);
        },
        [](SQLTokenString& item) {
            codes(item, {1, 2});
            item.AddMemory("nl");
            item.AddMemory("x");
        },
        [](SQLTokenString& item) {
            // The first row is whole. This reply announces two, so the empty memory item is read
            // as the second row's indicator, where two columns need one byte.
            codes(item, {2, 1});
            item.AddBs4(1);
            item.AddMemory("");
        },
        [](SQLTokenString& item) {
            codes(item, {2, 1});
            item.AddTokenString(std::string_view("\x03\x01\x00\x00", 4));  // a whole number cut short
        },
        [](SQLTokenString& item) {
            // Two items of three bytes leave six, while a whole number takes five with its tag; a
            // check of the remaining length alone would let this through.
            codes(item, {2, 1});
            item.AddBs2(1);  // an item of another tag, with bytes enough behind it for a whole number
            item.AddBs2(1);
        },
    };
    for (auto* rows : bad_rows) {
        SQLNetworkRowSetRowExtractor extractor = columns.extractor();
        // The last one announces a row more than it holds.
        extractor.StartResultSet(reply(rows == bad_rows[4] ? 2 : 1, rows));
        // bad_rows[4] first returns its good row and throws on the second call; the others throw
        // on the first.
        EXPECT_THROW(while (extractor.NextRow() != 0){}, SQLExUnknownNetWorkToken);
        EXPECT_EQ(extractor.RowsLeft(), 0) << "the rest of the reply is not read as rows";
        EXPECT_EQ(extractor.NextRow(), 0);
    }
    SQLNetworkRowSetRowExtractor extractor = columns.extractor();
    SQLTokenString wrong;
    wrong.AddToken(SQLNWTEndOfSet);
    EXPECT_THROW(extractor.StartResultSet(wrong), SQLExUnknownNetWorkToken);
    // Here the token is right and only the count is wrong.
    SQLTokenString negative;
    negative.AddToken(SQLNWTResultSet);
    negative.AddBs4(1);
    negative.AddBs4(-1);
    EXPECT_THROW(extractor.StartResultSet(negative), SQLExUnknownNetWorkToken);
    EXPECT_EQ(extractor.NextRow(), 0);
}

}  // namespace
}  // namespace tarv

namespace tarv {
namespace {

TEST(RowExtractorDeathTest, AColumnOfATypeWithoutAValueItemStopsTheEngine) {
    // The constructor alone must stop the engine; no reply is started. EXPECT_DEATH runs its
    // statement in a child process, so the loop can go on to the second type.
    for (const int32_t type : {QUARL_UNDEFINED, QUARL_ARRAY}) {
        const ColumnDescriptor column("", type, kColumnNullable);
        const ColumnDescriptor* descriptors[] = {&column};
        SQLValueStore value;
        SQLValueStore* destinations[] = {&value};
        // The engine's report names the extractor as its source.
        EXPECT_DEATH(SQLNetworkRowSetRowExtractor(destinations, descriptors),
                     "in file db\\\\lib\\\\sql\\\\network\\\\sqlnetworkrowsetrowextractor, line [0-9]+\\.\n"
                     "Internal error:\nUnexpected type " +
                         std::to_string(type));
    }
}

}  // namespace
}  // namespace tarv
