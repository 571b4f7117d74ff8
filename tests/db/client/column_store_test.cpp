/*
 * Checks how c_store_column_value puts given bytes into a column of a row, converted to the
 * column's own type and width. The helper `stored` lays the column into a row filled with 'x',
 * stores the value and returns the column's bytes, so a result of nothing but 'x' means that
 * nothing was written. Expected bytes come from put_integer and put_real, the same functions that
 * make the input, so the cases do not depend on the byte order of a number.
 */
#include "db/client/column_store.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <limits>
#include <string>

namespace tarv {
namespace {

std::string integer_bytes(ColumnType type, int32_t number) {
    // The buffer gets the width of the type first, because put_integer writes into a place that
    // must already exist.
    std::string bytes(number_size(type), '\0');
    put_integer(type, bytes, number);
    return bytes;
}

std::string real_bytes(ColumnType type, double number) {
    std::string bytes(number_size(type), '\0');
    put_real(type, bytes, number);
    return bytes;
}

/// A column of `type` and `dept` elements at offset 2 of a row of 24 bytes, which is otherwise 'x'.
std::string stored(ColumnType type, uint8_t dept, ColumnType given, const std::string& value) {
    qpd_column column;
    column.type = type;
    column.dept = dept;
    column.offset = 2;
    // A type for which number_size gives 0 counts 4 bytes an element here.
    column.size = static_cast<uint16_t>(dept * (number_size(type) ? number_size(type) : 4));
    std::string row(24, 'x');
    c_store_column_value(column, row, given, value);
    return row.substr(2, column.size);
}

TEST(ColumnStore, StoresANumberInTheColumnsOwnTypeAndWidth) {
    const double nan = std::bit_cast<double>(uint64_t{0x7ff0000000000001});  // signalling: a conversion would quiet it
    struct Case {
        ColumnType column;
        ColumnType given;
        std::string value;
        std::string expected;
    } cases[] = {
        {QDM_LONG, QDM_LONG, integer_bytes(QDM_LONG, -70000), integer_bytes(QDM_LONG, -70000)},
        {QDM_SHORT, QDM_LONG, integer_bytes(QDM_LONG, 70000), integer_bytes(QDM_SHORT, 70000)},
        {QDM_LONG, QDM_SHORT, integer_bytes(QDM_SHORT, -2), integer_bytes(QDM_LONG, -2)},
        {QDM_DATE, QDM_DATE, integer_bytes(QDM_DATE, 730000), integer_bytes(QDM_DATE, 730000)},
        {QDM_ENUM, QDM_LONG, integer_bytes(QDM_LONG, 3), integer_bytes(QDM_ENUM, 3)},
        {QDM_DOUBLE, QDM_DOUBLE, real_bytes(QDM_DOUBLE, 2.5), real_bytes(QDM_DOUBLE, 2.5)},
        {QDM_DOUBLE, QDM_DOUBLE, real_bytes(QDM_DOUBLE, nan), real_bytes(QDM_DOUBLE, nan)},
        {QDM_FLOAT, QDM_DOUBLE, real_bytes(QDM_DOUBLE, 0.1), real_bytes(QDM_FLOAT, 0.1)},
        {QDM_FLOAT, QDM_FLOAT, real_bytes(QDM_FLOAT, 1.5), real_bytes(QDM_FLOAT, 1.5)},
        {QDM_DOUBLE, QDM_FLOAT, real_bytes(QDM_FLOAT, 0.5), real_bytes(QDM_DOUBLE, 0.5)},
        // A number of the other kind stores nothing, nor does one that is cut short.
        {QDM_LONG, QDM_DOUBLE, real_bytes(QDM_DOUBLE, 4.0), "xxxx"},
        {QDM_DOUBLE, QDM_LONG, integer_bytes(QDM_LONG, 4), "xxxxxxxx"},
        {QDM_LONG, QDM_LONG, "\1\2", "xxxx"},
    };
    // The bytes expected of 70000 in a short are what put_integer itself makes of it, so the store
    // has to cut an oversized number in the same way.
    for (const Case& each : cases) {
        EXPECT_EQ(stored(each.column, 1, each.given, each.value), each.expected)
            << "column type " << each.column << ", given " << each.given;
    }
}

TEST(ColumnStore, StoresEachElementOfAnArrayAndLeavesTheRestOfTheRow) {
    // Two values are given for three elements, so the third element keeps its 'xx'.
    EXPECT_EQ(stored(QDM_SHORT, 3, QDM_LONG, integer_bytes(QDM_LONG, 1) + integer_bytes(QDM_LONG, -1)),
              integer_bytes(QDM_SHORT, 1) + integer_bytes(QDM_SHORT, -1) + "xx");
    EXPECT_EQ(stored(QDM_LONG, 2, QDM_LONG, integer_bytes(QDM_LONG, 5) + integer_bytes(QDM_LONG, 6)),
              integer_bytes(QDM_LONG, 5) + integer_bytes(QDM_LONG, 6));

    qpd_column column;
    column.type = QDM_LONG;
    column.offset = 20;
    // Offset 20 plus 8 is 28, past the 24 bytes of the row. The first 4 bytes would still fit, but
    // they are not stored either.
    column.size = 8;  // lies beyond the row: nothing is stored
    std::string row(24, 'x');
    c_store_column_value(column, row, QDM_LONG, integer_bytes(QDM_LONG, 9) + integer_bytes(QDM_LONG, 9));
    EXPECT_EQ(row, std::string(24, 'x'));
}

}  // namespace
}  // namespace tarv
