/*
 * Checks how the raw bytes of a fetched column become an SQL value, without a database: a test
 * puts the bytes in a string, binds an output column to them and compares what the conversion
 * leaves in the column. Bound ties one column to its own bytes and NULL state. BoundRow gathers
 * such columns in the list from which a row of whole numbers is worked out once and then converted
 * as often as the buffer changes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/agent/output_column.h"
#include "driver/common/resources.h"
#include "sql/base/value_types.h"

namespace tarv::driver::test {
namespace {

using namespace std::string_literals;

/// An output column over `element`, as the fetch binds one to its row buffer.
struct Bound {
    // The parameter `column` hides the member of the same name and has been moved from, so the
    // body must write through `this->column`.
    Bound(SQLOutputCol column, ValueType type, std::string bytes, int32_t elements = 1)
        : column(std::move(column)), element(std::move(bytes)) {
        this->column.frameworkType = type;
        this->column.elementCount = elements;
        // The length is that of one element: 8 bytes over 2 elements give 4. The bytes must divide
        // evenly.
        this->column.itemLength = static_cast<int32_t>(element.size()) / elements;
        // This pointer and the next lead into this very object, so a Bound must stay at its
        // address once made.
        this->column.data = element.data();
        this->column.nullIndicator = &state;
        if (elements > 1) {
            this->column.value.ChangeType(QUARL_ARRAY);
            this->column.value.SetArray(elements);
        }
    }

    // The reference is to the column's own value: it lasts as long as the Bound, and a later
    // conversion changes what it shows.
    const SQLValueStore& convert() {
        column.Convert();
        return column.value;
    }

    SQLOutputCol column;
    std::string element;
    ValueState state = ValueState::kLoaded;
};

TEST(OutputColumn, RoundsFloatsToTheirDigitsUnlessTheResourceSaysNot) {
    float stored = 0.1F;
    Bound bound(SQLOutputCol(QUARL_REAL, 0, 1, 0), ValueType::kFloat, {reinterpret_cast<char*>(&stored), 4});
    dbs_settings().round_floats_if_cast_to_double = 1;
    EXPECT_EQ(bound.convert().GetReal(), 0.1);
    dbs_settings().round_floats_if_cast_to_double = 0;
    // This is 0.1F widened exactly; with the setting on, the same four bytes gave the double
    // nearest to 0.1.
    EXPECT_EQ(bound.convert().GetReal(), 0.100000001490116119384765625);
}

TEST(OutputColumn, ReadsIntegersMostSignificantByteFirst) {
    // A char is read unsigned, 0xF0 as 240 and not -16, while the short 0xFFFE below is signed and
    // gives -2.
    EXPECT_EQ(Bound(SQLOutputCol(QUARL_INTEGER, 0, 1, 0), ValueType::kChar, "\xF0").convert().GetInteger(), 240);
    EXPECT_EQ(Bound(SQLOutputCol(QUARL_INTEGER, 0, 1, 0), ValueType::kShort, "\xFF\xFE").convert().GetInteger(), -2);
    EXPECT_EQ(
        Bound(SQLOutputCol(QUARL_TIMESTAMP, 0, 1, 0), ValueType::kTime, "\xFF\xFF\xFF\xFF").convert().GetTimestamp(),
        -1)
        << "sign-extended";
}

TEST(OutputColumn, CutsAMultibyteTextToItsLengthInCharacters) {
    // The literal is split because `\x80` would otherwise take the `a` and `b` as further hex
    // digits. Of the 3 characters the wide one uses 2 and `a` the last, so 5 of the 8 bytes stay.
    Bound wide(SQLOutputCol(QUARL_STRING, 3, 1, 1), ValueType::kTstring,
               "\x9B\xC0\x80\x80"
               "ab  ");
    EXPECT_EQ(wide.convert().GetBytes(),
              "\x9B\xC0\x80\x80"
              "a")
        << "a wide character counts twice";

    Bound narrow(SQLOutputCol(QUARL_STRING, 4, 1, 1), ValueType::kTstring, "ab");
    const SQLValueStore& padded = narrow.convert();
    EXPECT_EQ(padded.GetBytes(), "ab  ");
    EXPECT_EQ(padded.GetData()[4], '\0');

    Bound single(SQLOutputCol(QUARL_STRING, 3, 1, 0), ValueType::kString,
                 "\x9B\xC0\x80\x80"
                 "ab  ");
    EXPECT_EQ(single.convert().GetLength(), 8) << "a single-byte column keeps its whole element";
}

TEST(OutputColumn, MarksEveryElementOfANullArrayAndKeepsTheirValues) {
    Bound array(SQLOutputCol(QUARL_INTEGER, 0, 2, 0), ValueType::kLong, "\0\0\0\x07\0\0\0\x08"s, 2);
    EXPECT_EQ(array.convert().GetElement(1).GetInteger(), 8);
    array.state = ValueState::kNull;
    const SQLValueStore& value = array.convert();
    EXPECT_TRUE(value.GetElement(0).IsNull() && value.GetElement(1).IsNull());
    EXPECT_EQ(value.GetElement(0).GetInteger(), 7);
    EXPECT_EQ(SQLOutputCol(array.column).value.GetType(), QUARL_UNDEFINED) << "a copy has an empty value";
}

/// Bound columns as the fetch holds them, over one row buffer of `rows`' elements.
struct BoundRow {
    explicit BoundRow(std::vector<std::pair<ValueType, std::string>> elements) {
        for (auto& [type, bytes] : elements) {
            bound.push_back(std::make_unique<Bound>(SQLOutputCol(QUARL_INTEGER, 0, 1, 0), type, std::move(bytes)));
            // The list holds copies, pointed anew at the bytes and state of the Bound with the
            // same index, so a change to `bound[i]` shows in `columns[i]`.
            columns.push_back(std::make_unique<SQLOutputCol>(bound.back()->column));
            columns.back()->data = bound.back()->element.data();
            columns.back()->nullIndicator = &bound.back()->state;
        }
    }

    std::vector<std::unique_ptr<Bound>> bound;
    pSQLOutputColList columns;
};

TEST(OutputColumn, ARowOfWholeNumbersConvertsAsEachColumnWouldInEveryRow) {
    BoundRow row({{ValueType::kLong, "\x80\0\0\0"s},
                  {ValueType::kLong, "\x7F\xFF\xFF\xFF"s},
                  {ValueType::kLong, "\xFF\xFF\xFF\xFE"s}});
    const SQLWholeNumberRow whole = sql_whole_number_row(row.columns);
    ASSERT_EQ(whole.size(), 3U);
    sql_convert_whole_numbers(whole);
    EXPECT_EQ(row.columns[0]->value.GetInteger(), INT32_MIN);
    EXPECT_EQ(row.columns[1]->value.GetInteger(), INT32_MAX);
    EXPECT_EQ(row.columns[2]->value.GetInteger(), -2);
    EXPECT_EQ(row.columns[2]->value.GetType(), QUARL_INTEGER);

    // The next row: a NULL keeps its type and last value, and a value after a NULL is no longer NULL.
    row.bound[1]->state = ValueState::kNull;
    // Overwrites the bytes in place, since the columns keep the buffer's address; 0x0102 is 258.
    std::memcpy(row.bound[0]->element.data(), "\0\0\x01\x02", 4);
    sql_convert_whole_numbers(whole);
    EXPECT_EQ(row.columns[0]->value.GetInteger(), 258);
    EXPECT_TRUE(row.columns[1]->value.IsNull());
    EXPECT_EQ(row.columns[1]->value.GetType(), QUARL_INTEGER);
    row.bound[1]->state = ValueState::kLoaded;
    sql_convert_whole_numbers(whole);
    EXPECT_FALSE(row.columns[1]->value.IsNull());
    EXPECT_EQ(row.columns[1]->value.GetInteger(), INT32_MAX);
}

TEST(OutputColumn, ARowWithAColumnOfAnotherKindConvertsColumnByColumn) {
    // One short is enough to refuse the row, and so is a date, although it has four bytes like a
    // long.
    EXPECT_TRUE(
        sql_whole_number_row(BoundRow({{ValueType::kLong, "\0\0\0\x01"s}, {ValueType::kShort, "\0\x01"s}}).columns)
            .empty());
    EXPECT_TRUE(sql_whole_number_row(BoundRow({{ValueType::kDate, "\0\0\0\x01"s}}).columns).empty());
    BoundRow array({{ValueType::kLong, "\0\0\0\x01"s}});
    array.columns[0]->elementCount = 2;
    EXPECT_TRUE(sql_whole_number_row(array.columns).empty()) << "an array column";
}

}  // namespace
}  // namespace tarv::driver::test
