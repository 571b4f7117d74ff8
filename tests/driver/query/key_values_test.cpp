// How a query value is written into a key or row buffer.

#include <gtest/gtest.h>

#include <string>

#include "db/common/row.h"
#include "driver/common/errors.h"
#include "driver/framework/query/column_values.h"
#include "driver/framework/query/query.h"

namespace tarv::driver {
namespace {

// Only name, type and size are set here, so a test using this column depends on nothing else in
// it. The size has to match the buffer passed alongside.
dbs_column column_of(ValueType type, int32_t size) {
    dbs_column column;
    column.name = "field";
    column.type = type;
    column.size = size;
    return column;
}

// One clamping case. `type` and `size` describe the column for the write, while `storage` selects
// how the same bytes are read back, so the two types must agree.
struct Clamped {
    ValueType type;
    ColumnType storage;
    int32_t size;
    qp_value value;
    double expected;
};

TEST(BuildKey, NumbersAreClampedToWhatTheColumnHolds) {
    // Char clamps to 0..127 on writing, so 300 becomes 127 and -5 becomes 0. The float limit is
    // cast to float because the stored value has lost that precision too; a plain double would not
    // compare equal.
    const Clamped cases[] = {
        {ValueType::kLong, QDM_LONG, 4, qp_value::of(qp_double{3e10}), 2147483647.0},
        {ValueType::kLong, QDM_LONG, 4, qp_value::of(qp_double{-3e10}), -2147483648.0},
        {ValueType::kChar, QDM_CHAR, 1, qp_value::of(300), 127},
        {ValueType::kChar, QDM_CHAR, 1, qp_value::of(-5), 0},
        {ValueType::kShort, QDM_SHORT, 2, qp_value::of(-40000), -32768},
        {ValueType::kFloat, QDM_FLOAT, 4, qp_value::of(qp_double{1e40}), static_cast<float>(9.999999999999e31)},
    };
    for (const Clamped& c : cases) {
        std::string bytes(static_cast<size_t>(c.size), '\0');
        ASSERT_TRUE(build_key(c.value, column_of(c.type, c.size), Row(bytes)));
        // 32-bit integers fit a double exactly, so one exact comparison serves both the integer
        // and the float cases.
        const double stored = c.type == ValueType::kFloat ? get_real(c.storage, ConstRow(bytes))
                                                          : get_integer(c.storage, ConstRow(bytes));
        EXPECT_EQ(stored, c.expected) << static_cast<int>(c.type);
    }
}

TEST(BuildKey, TextIsPaddedWithBlanksOrCut) {
    std::string bytes(5, '\0');
    ASSERT_TRUE(build_key(qp_value::of("ab"), column_of(ValueType::kString, 5), Row(bytes)));
    EXPECT_EQ(bytes, "ab   ");
    // Reuses the buffer still holding "ab   ", so all five bytes must be overwritten. Seven
    // characters are cut to five, with no room kept for a terminator.
    ASSERT_TRUE(build_key(qp_value::of("abcdefg"), column_of(ValueType::kString, 5), Row(bytes)));
    EXPECT_EQ(bytes, "abcde");
}

TEST(BuildKey, AWrongKindOrAnUnknownTypeFailsAndLeavesTheBufferAlone) {
    // Filler that no call below may change; the single check at the end covers all four failures.
    std::string bytes = "xxxx";
    // Text is not parsed as a number, even when it holds digits.
    EXPECT_FALSE(build_key(qp_value::of("1"), column_of(ValueType::kLong, 4), Row(bytes)));
    EXPECT_FALSE(build_key(qp_value::null(), column_of(ValueType::kLong, 4), Row(bytes)));
    EXPECT_FALSE(build_key(qp_value::of(1), column_of(ValueType::kBlob, 4), Row(bytes)));
    EXPECT_FALSE(build_key(qp_value::of(1), column_of(ValueType::kNone, 4), Row(bytes)));
    EXPECT_EQ(bytes, "xxxx");
}

TEST(DefineOperand, ABoundValueIsReadInTheTypeOfItsColumn) {
    struct Defined {
        ValueType type;
        std::string bytes;
        qp_value value;
    };
    // Numbers are stored high byte first: FF FE reads as -2. Char reads unsigned, so C8 gives 200,
    // beyond the 127 that writing allows. A string ends at its first NUL but keeps trailing
    // blanks, while raw keeps all its bytes. Literals with an embedded NUL need an explicit
    // length, or they would be cut short.
    const Defined cases[] = {
        {ValueType::kChar, "\xC8", qp_value::of(200)},
        {ValueType::kShort, "\xFF\xFE", qp_value::of(-2)},
        {ValueType::kDate, std::string("\0\x0B\x35\x7A", 4), qp_value::of(0x0B357A)},
        {ValueType::kString, std::string("ab \0cd", 6), qp_value::of("ab ")},
        {ValueType::kRaw, std::string("a\0b", 3), qp_value::of(std::string_view("a\0b", 3))},
    };
    for (const Defined& c : cases) {
        const std::optional<qp_value> value =
            define_operand(column_of(c.type, static_cast<int32_t>(c.bytes.size())), ConstRow(c.bytes));
        // Must be an ASSERT, since the lines below dereference the optional.
        ASSERT_TRUE(value) << static_cast<int>(c.type);
        EXPECT_EQ(value->kind, c.value.kind) << static_cast<int>(c.type);
        EXPECT_EQ(value->integer, c.value.integer) << static_cast<int>(c.type);
        EXPECT_EQ(value->text, c.value.text) << static_cast<int>(c.type);
    }
}

TEST(DefineOperand, ATypeOfNoValueIsAQueryError) {
    qps_query query(nullptr);
    // Errors raised while this scope lives land in `query`, though it is never passed to the call.
    const QueryErrorScope scope(query);
    // With no pending error number, the query gets the general E_QDM_SQL.
    dbs_errno = 0;
    const std::string bytes = "abcd";
    EXPECT_FALSE(define_operand(column_of(ValueType::kBlob, 4), ConstRow(bytes)));
    EXPECT_EQ(query.error, E_QDM_SQL);
    EXPECT_EQ(query.error_text, "Undefined type 13 in define_operand\n");
}

TEST(QueryErrors, TheFirstNumberStaysAndTheLastTextIsShown) {
    qps_query query(nullptr);
    const QueryErrorScope scope(query);
    dbs_errno = 0;
    qp_error("Illegal usage of companynr specification");
    // A different number is now pending, yet the query must keep the one from the first error;
    // only the text is replaced.
    dbs_errno = E_QDM_DD_CORRUPT;
    qp_error("Column '%s' not found for table '%s'", "nope", "tdord001");
    // Cleared before the checks so the global number does not carry over into later tests.
    dbs_errno = 0;
    EXPECT_EQ(query.error, E_QDM_SQL);
    EXPECT_EQ(query.error_text, "Column 'nope' not found for table 'tdord001'");
}

}  // namespace
}  // namespace tarv::driver
