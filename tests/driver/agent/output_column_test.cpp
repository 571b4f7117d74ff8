#include <gtest/gtest.h>

#include <cstring>

#include "driver/agent/output_column.h"
#include "driver/common/resources.h"
#include "sql/base/value_types.h"

namespace tarv::driver::test {
namespace {

using namespace std::string_literals;

/// An output column over `element`, as the fetch binds one to its row buffer.
struct Bound {
    Bound(SQLOutputCol column, ValueType type, std::string bytes, int32_t elements = 1)
        : column(std::move(column)), element(std::move(bytes)) {
        this->column.frameworkType = type;
        this->column.elementCount = elements;
        this->column.itemLength = static_cast<int32_t>(element.size()) / elements;
        this->column.data = element.data();
        this->column.nullIndicator = &state;
        if (elements > 1) {
            this->column.value.ChangeType(QUARL_ARRAY);
            this->column.value.SetArray(elements);
        }
    }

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
    EXPECT_EQ(bound.convert().GetReal(), 0.100000001490116119384765625);
}

TEST(OutputColumn, ReadsIntegersMostSignificantByteFirst) {
    EXPECT_EQ(Bound(SQLOutputCol(QUARL_INTEGER, 0, 1, 0), ValueType::kChar, "\xF0").convert().GetInteger(), 240);
    EXPECT_EQ(Bound(SQLOutputCol(QUARL_INTEGER, 0, 1, 0), ValueType::kShort, "\xFF\xFE").convert().GetInteger(), -2);
    EXPECT_EQ(
        Bound(SQLOutputCol(QUARL_TIMESTAMP, 0, 1, 0), ValueType::kTime, "\xFF\xFF\xFF\xFF").convert().GetTimestamp(),
        -1)
        << "sign-extended";
}

TEST(OutputColumn, CutsAMultibyteTextToItsLengthInCharacters) {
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

}  // namespace
}  // namespace tarv::driver::test
