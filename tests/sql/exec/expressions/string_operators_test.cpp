/*
 * Checks trimming, substrings, concatenation and array indexing on literal operands and on the
 * columns of an input row. Each test builds an expression, evaluates it through the row and
 * compares type, bytes or error state. An operand that raises an error when evaluated stands where
 * evaluation must not reach, so a NULL result also proves the order in which operands are read.
 * Positions and indexes count from one, and substrings count bytes even inside a four-byte
 * character.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "expression_fixture.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/concatenate.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/exec/expressions/substr.h"
#include "sql/exec/expressions/trim.h"

namespace tarv::test {
namespace {

// Makes a raw constant, to show that the result keeps the raw type of its operands.
SQLValueExprPtr raw(std::string_view bytes) {
    return std::make_unique<SQLRSSCRawConst>(bytes);
}

/// A value that raises "22012" when it is evaluated.
SQLValueExprPtr failing() {
    return std::make_unique<SQLRSSCDivide>(integer(1), integer(0));
}

TEST(Trim, CutsRunsOfOneCharacterFromEitherEnd) {
    // One character of four bytes. It is a string of its own so that text can be added with +; an
    // "a" written directly after \x03 in the literal would be read as another hex digit.
    const std::string four_byte = "\x9b\x01\x02\x03";
    struct Case {
        int32_t spec;
        const char* character;  // null: a blank
        std::string source;
        std::string expected;
    };
    // Besides the usual cuts, the table covers a source made only of trim characters, an empty
    // source, and a spec of 7, which is none of the three named ones and leaves the text as it is.
    const Case cases[] = {
        {kTrimBoth, nullptr, "  ab  ", "ab"},
        {kTrimLeading, nullptr, "  ab  ", "ab  "},
        {kTrimTrailing, nullptr, "  ab  ", "  ab"},
        {kTrimBoth, "x", "xxaxbxx", "axb"},
        {kTrimBoth, "x", "xxxx", ""},
        {kTrimTrailing, "x", "", ""},
        {7, nullptr, "  ab  ", "  ab  "},
        {kTrimBoth, four_byte.c_str(), four_byte + "a" + four_byte + four_byte, "a"},
        // A four-byte character whose last byte is the trim character is no trim character.
        {kTrimTrailing, "\x03", "a\x9b\x01\x02\x03", "a\x9b\x01\x02\x03"},
    };
    for (const Case& c : cases) {
        InputRow row(0);
        // A null pointer leaves the character operand out, which means a blank; an empty string
        // would be an operand and raise an error.
        SQLRSSCTrim trim(c.spec, c.character ? text(c.character) : nullptr, text(c.source));
        const SQLValueStore& result = row.evaluate(trim);
        ASSERT_EQ(result.GetType(), QUARL_STRING);
        EXPECT_EQ(result.GetBytes(), c.expected) << "case " << (&c - cases);
    }
}

TEST(Trim, RefusesATrimCharacterThatIsNotOneCharacter) {
    // No character, two characters, and the first two bytes of a four-byte one are all refused
    // with the same state.
    for (const char* character : {"", "xy", "\x9b\x01"}) {
        InputRow row(0);
        SQLRSSCTrim trim(kTrimBoth, text(character), text("xax"));
        EXPECT_EQ(state_of(row, trim), "22027");
        EXPECT_EQ(message_of(row, trim), "SQL: Trim error");
    }
}

TEST(Trim, NullSourceIsNullWithoutTheCharacter) {
    InputRow row(2);
    // The store gets its string type first and is then marked NULL.
    row[0].SetString("ab");
    row[0].SetNull();
    // The character would raise "22012" if it were evaluated. The NULL result shows that the
    // source is read first and ends the evaluation.
    SQLRSSCTrim trim(kTrimBoth, failing(), row.column(0, QUARL_STRING));
    EXPECT_TRUE(row.evaluate(trim).IsNullValue());
    row[1].SetString("x");
    row[1].SetNull();
    SQLRSSCTrim null_character(kTrimBoth, row.column(1, QUARL_STRING), text("xax"));
    EXPECT_TRUE(row.evaluate(null_character).IsNullValue());
    EXPECT_TRUE(trim.Equals(trim));
    // A trim equals itself but not its clone, unlike a substring, which compares its operands.
    EXPECT_FALSE(trim.Equals(*trim.Clone(nullptr)));
}

TEST(Substr, CountsBytePositionsFromOneAndClampsTheRange) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        int32_t start;
        std::optional<int32_t> length;
        const char* expected;
    };
    // The range runs from start to start + length - 1 and is then cut to positions 1 to 6. Start 0
    // with length 3 covers 0, 1 and 2 and gives "ab"; start -1 covers -1, 0 and 1 and gives "a".
    // For start 3 with the largest length the sum does not fit into 32 bits, yet the result must
    // be "cdef".
    const Case cases[] = {
        {2, 3, "bcd"},
        {4, std::nullopt, "def"},
        {0, 3, "ab"},
        {-1, 3, "a"},
        {7, std::nullopt, ""},
        {5, 10, "ef"},
        {2, 0, ""},
        {-5, 3, ""},
        {6, 1, "f"},
        {1, kMax, "abcdef"},
        {3, kMax, "cdef"},
        {-kMax, kMax, ""},
        {std::numeric_limits<int32_t>::min(), kMax, ""},
    };
    for (const Case& c : cases) {
        InputRow row(0);
        // Without a length the operand is null and the substring runs to the end of the source.
        SQLRSSCSubstr substr(text("abcdef"), integer(c.start), c.length ? integer(*c.length) : nullptr);
        const SQLValueStore& result = row.evaluate(substr);
        ASSERT_EQ(result.GetType(), QUARL_STRING);
        EXPECT_EQ(result.GetBytes(), c.expected) << "start " << c.start;
    }
}

// A four-byte character of the internal encoding takes four positions.
TEST(Substr, CountsEachByteOfAFourByteCharacter) {
    // The "b" is added separately because it is a hex digit and would otherwise become part of the
    // escape before it.
    const std::string text_with_wide = std::string("a\x9b\x01\x02\x03") + "b";
    InputRow row(0);
    // The "a" is position 1, the wide character takes 2 to 5, and "b" is position 6. Positions 3
    // and 4 below lie inside the wide character and return two of its bytes.
    SQLRSSCSubstr after(text(text_with_wide), integer(6), integer(1));
    EXPECT_EQ(row.evaluate(after).GetBytes(), "b");
    SQLRSSCSubstr inside(text(text_with_wide), integer(3), integer(2));
    EXPECT_EQ(row.evaluate(inside).GetBytes(), "\x01\x02");
}

TEST(Substr, RawStaysRawAndNegativeLengthsRaise) {
    InputRow row(0);
    // The length 3 is given explicitly because the first byte is zero and would end a C string at
    // once.
    SQLRSSCSubstr part(raw(std::string("\x00\x01\x02", 3)), integer(2), nullptr);
    const SQLValueStore& result = row.evaluate(part);
    EXPECT_EQ(result.GetType(), QUARL_RAW);
    EXPECT_EQ(result.GetBytes(), std::string("\x01\x02", 2));
    // A start behind the end gives an empty raw value, not NULL and not an error.
    SQLRSSCSubstr empty(raw("ab"), integer(9), nullptr);
    EXPECT_EQ(row.evaluate(empty).GetType(), QUARL_RAW);
    EXPECT_EQ(row.evaluate(empty).GetLength(), 0);

    SQLRSSCSubstr negative(text("abc"), integer(1), integer(-1));
    EXPECT_EQ(state_of(row, negative), "22011");
    EXPECT_EQ(message_of(row, negative), "SQL: Substring error");
}

TEST(Substr, NullOperandsStopTheEvaluationAndEqualityNeedsBothLengths) {
    InputRow row(1);
    row[0].SetInteger(1);
    row[0].SetNull();
    // The start is NULL, so the failing length is never evaluated.
    SQLRSSCSubstr null_start(text("abc"), row.column(0), failing());
    EXPECT_TRUE(row.evaluate(null_start).IsNullValue());

    SQLRSSCSubstr with_length(text("abc"), integer(1), integer(2));
    SQLRSSCSubstr same(text("abc"), integer(1), integer(2));
    SQLRSSCSubstr without_length(text("abc"), integer(1), nullptr);
    EXPECT_TRUE(with_length.Equals(same));
    // A missing length must differ from a present one whichever side is asked, so both directions
    // are checked.
    EXPECT_FALSE(with_length.Equals(without_length));
    EXPECT_FALSE(without_length.Equals(with_length));
    EXPECT_TRUE(without_length.Equals(*without_length.Clone(nullptr)));
}

TEST(Concatenate, JoinsBytesAndIsNullWithANullOperand) {
    InputRow row(1);
    SQLRSSCConcatenate strings(text("ab"), text("cd"));
    EXPECT_EQ(row.evaluate(strings).GetBytes(), "abcd");
    EXPECT_EQ(row.evaluate(strings).GetType(), QUARL_STRING);
    SQLRSSCConcatenate raws(raw("\x01"), raw("\x02"));
    EXPECT_EQ(row.evaluate(raws).GetType(), QUARL_RAW);

    row[0].SetString("x");
    row[0].SetNull();
    // A NULL left operand ends the evaluation before the failing right one is reached; the next
    // case has the NULL on the right.
    SQLRSSCConcatenate null_left(row.column(0, QUARL_STRING), failing());
    EXPECT_TRUE(row.evaluate(null_left).IsNullValue());
    SQLRSSCConcatenate null_right(text("ab"), row.column(0, QUARL_STRING));
    EXPECT_TRUE(row.evaluate(null_right).IsNullValue());
}

TEST(Concatenate, DescriptorAddsLengthsUnlessOneIsUnknown) {
    auto column = [](int32_t length, int8_t kind) {
        return std::make_unique<SQLRSSCColumnRef>(
            0, 0, ColumnDescriptor("", QUARL_STRING, length, false, kind, kColumnNotNullable, 1));
    };
    // Lengths 10 and 20 add up to 30, and one operand of variable length makes the sum variable.
    ColumnDescriptor sum =
        SQLRSSCConcatenate(column(10, kLengthFixed), column(20, kLengthVariable)).GetColumnDescriptor();
    EXPECT_EQ(sum.length, 30);
    EXPECT_EQ(sum.length_kind, kLengthVariable);
    // A length of -1 means unknown and makes the sum unknown too; adding it would wrongly give 9.
    EXPECT_EQ(SQLRSSCConcatenate(column(10, kLengthFixed), column(-1, kLengthFixed)).GetColumnDescriptor().length, -1);
}

TEST(Indexing, PicksAnElementCountedFromOne) {
    InputRow row(2);
    row[0].SetArray(3);
    row[0].GetElement(0).SetInteger(10);
    row[0].GetElement(1).SetInteger(20);
    // The third element gets an integer first and is then marked NULL, so a valid index can still
    // give NULL.
    row[0].GetElement(2).SetInteger(30);
    row[0].GetElement(2).SetNull();
    auto element = [&](SQLValueExprPtr index) {
        return std::make_unique<SQLRSSCIndexing>(row.column(0), std::move(index));
    };
    EXPECT_EQ(row.evaluate(*element(integer(1))).GetInteger(), 10);
    EXPECT_EQ(row.evaluate(*element(integer(2))).GetInteger(), 20);
    EXPECT_TRUE(row.evaluate(*element(integer(3))).IsNullValue());
    // Index 0 is already outside because counting starts at one, and 4 is the first index behind
    // the three elements.
    for (int32_t outside : {0, -1, 4}) {
        auto indexing = element(integer(outside));
        EXPECT_EQ(state_of(row, *indexing), "QP999");
        EXPECT_EQ(message_of(row, *indexing), "SQL: Index outside dimensions of array");
    }
    row[1].SetInteger(1);
    row[1].SetNull();
    // The array operand would fail, so the NULL result shows that the index is evaluated first.
    SQLRSSCIndexing null_index(failing(), row.column(1));
    EXPECT_TRUE(row.evaluate(null_index).IsNullValue());
    EXPECT_TRUE(element(integer(1))->IsIndexing());
}

TEST(Indexing, NullifiedArrayColumnsMakeTheElementNull) {
    SQLRSSCIndexing local(std::make_unique<SQLRSSCColumnRef>(0, 4, ColumnDescriptor("", QUARL_INTEGER, 2, 3)),
                          integer(1));
    // Column 4 lies in the range, so every element of the missing row is NULL, although the array
    // as a whole would not be. A range of 5 to 6 misses it, and at level 1 a reference of level 0
    // does not belong to the nullified scope.
    EXPECT_EQ(local.GetNullifiedBehaviour(0, {{2, 4}}), kCertainlyNull);
    EXPECT_EQ(local.GetNullifiedBehaviour(0, {{5, 6}}), kMaybeNull);
    EXPECT_EQ(local.GetNullifiedBehaviour(1, {{2, 4}}), kMaybeNull);
}

}  // namespace
}  // namespace tarv::test
