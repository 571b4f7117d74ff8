/*
 * Checks how a table row becomes a line of dump text and comes back from it. The first tests take
 * the lowest layer alone, formatting numbers and escaping a field that a `FieldCursor` then reads
 * back. The `DumpRows` tests put values straight into a row buffer, have `qdm_row_line` write it,
 * and parse the text into the same buffer with `qdm_parse_row`. Both directions must be given the
 * same layout, either fields ended by a separator or fields of fixed width.
 */
#include <gmock/gmock.h>

#include "db/common/row.h"
#include "db/dictionary/fixture.h"
#include "table_tools/dump_fields.h"
#include "text/locale.h"

namespace tarv {
namespace {

TEST(DumpNumbers, TheShortestFormAndTheExponentFormAreThoseOfTheDigitsAndTheirPoint) {
    struct Case {
        double value;
        bool is_double;
        bool shortest;
        const char* text;
    };
    // The plain form stays unless the exponent form has fewer characters: 1234000 becomes
    // `1234e3`, six against seven, while 100 stays because `1e2` is no shorter. With `shortest`
    // off, a float gets nine digits and a two-digit exponent, a double seventeen and three.
    const Case cases[] = {
        {0.5, false, true, ".5"},
        {100, false, true, "100"},
        {1e10, false, true, "1e10"},
        {0.001, true, true, ".001"},
        {1234000, true, true, "1234e3"},
        {1.5, false, true, "1.5"},
        {-2.25, true, true, "-2.25"},
        {12.5, true, true, "12.5"},
        {0, true, true, "0"},
        {1.5, false, false, "+150000000e-08"},
        {-1.5, true, false, "-15000000000000000e-016"},
        {0.00001, true, true, "10000000000000001e-21"},
        {250, true, true, "250"},
    };
    for (const Case& c : cases) EXPECT_EQ(qdm_format_number(c.value, c.is_double, c.shortest), c.text) << c.value;
}

TEST(DumpEscapes, TheCharactersThatEndOrMarkAFieldAreEscaped) {
    // A backslash comes out as three, and a line feed as two backslashes and an `n`. The byte 0x9b
    // stays raw before `abc`, but is written as the four characters `\x9b` when it ends the field
    // or has just two bytes after it. The literals are split because a hexadecimal escape in C++
    // would otherwise swallow the letters that follow.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a#b\\c", "a\\#b\\\\\\c"},
        {"x|y", "x\\|y"},
        {"one\ntwo\r", "one\\\\ntwo\\\\r"},
        {"\x9b"
         "abc",
         "\x9b"
         "abc"},
        {"\x9b"
         "a\n",
         "\\x9ba\\\\n"},
        {"\x9b", "\\x9b"},
    };
    for (const auto& [field, escaped] : cases) {
        std::string line;
        qdm_escape_field(line, field, '|');
        EXPECT_EQ(line, escaped) << field;
        // The escaping doesn't end the field, and the cursor refuses a field that has no separator
        // after it.
        line += '|';
        RowLayout layout{.version = 6, .separator = '|'};
        FieldCursor cursor(line, layout);
        const std::optional<std::string_view> back = cursor.next_field();
        ASSERT_TRUE(back) << field;
        EXPECT_EQ(*back, field);
    }
}

TEST(DumpEscapes, TheSeparatorXBeforeHexadecimalDigitsReadsBackAsItself) {
    // An escaped 'x' must not read as the start of a hexadecimal escape with the digits after it.
    for (const std::string_view field : {"x12", "xab", "axe", "\\x9b", "x",
                                         "\x9b"
                                         "0a"}) {
        std::string line;
        qdm_escape_field(line, field, 'x');
        line += 'x';
        RowLayout layout{.version = 6, .separator = 'x'};
        FieldCursor cursor(line, layout);
        const std::optional<std::string_view> back = cursor.next_field();
        ASSERT_TRUE(back) << line;
        EXPECT_EQ(*back, field) << line;
        // A second field here would mean that an `x` inside the first was left unescaped and split
        // it.
        EXPECT_EQ(cursor.next_field(), std::nullopt) << line;
    }
}

TEST(DumpEscapes, AnUpperCaseHexadecimalEscapeOrANulIsAFormatError) {
    RowLayout layout{.version = 6, .separator = '|'};
    // The explicit length of 4 keeps the NUL inside the string; without it the text would stop
    // after the backslash and test a missing separator instead.
    for (std::string line :
         {std::string("\\x9B|"), std::string("a\\\0|", 4), std::string("\\x00|"), std::string("no separator")}) {
        FieldCursor cursor(line, layout);
        EXPECT_FALSE(cursor.next_field()) << line;
    }
    // The same escape in lower case is accepted and gives one byte, so it is the case of the
    // digits that fails the first line above.
    std::string line = "\\x9b|";
    FieldCursor cursor(line, layout);
    EXPECT_EQ(cursor.next_field(), std::string_view("\x9b"));
}

class DumpRows : public DictionaryFixture {
protected:
    DumpRows() : table(*qpd_get_table("tctst001")), columns(qdm_dump_columns(table)) {
        TSSchange_locale(kDefaultLocaleName, nullptr);
        row.assign(table.default_row.begin(), table.default_row.begin() + table.int_len);
    }

    // The result points into `row`, so writing through it changes the row that `field_line` dumps
    // next. It holds while `row` keeps its size, which nothing after the constructor changes.
    Row place(std::string_view name) { return qpd_find_column(table, name)->place(Row(row)); }

    // Dumps the one column by passing a list of length one. A refused row comes back as
    // `<failed>`, so that a test can compare the text in either case.
    std::string field_line(std::string_view name, const RowLayout& layout) {
        const qpd_column* column = qpd_find_column(table, name);
        const std::optional<std::string> line = qdm_row_line(ColumnList(&column, 1), ConstRow(row), layout);
        return line ? *line : "<failed>";
    }

    // Takes the whole row, not the column's place in it, since the parser finds the place from the
    // column itself.
    bool parse_field(std::string_view name, std::string line, const RowLayout& layout, std::string& fault) {
        const qpd_column* column = qpd_find_column(table, name);
        return qdm_parse_row(ColumnList(&column, 1), line, Row(row), layout, fault);
    }

    // Must stay declared before `columns`, whose initializer reads it; members are initialized in
    // the order of their declaration.
    const qpd_table& table;
    ColumnVector columns;
    std::vector<char> row;
};

TEST_F(DumpRows, EveryTypeReadsBackAsItWasInBothLayoutsAndEveryVersion) {
    put_integer(QDM_LONG, place("id"), -5);
    put_integer(QDM_CHAR, place("byte"), 255);
    put_integer(QDM_SHORT, place("short"), -32768);
    // Both this value and the double below are exact in binary, so the byte comparison after the
    // round trip isn't disturbed by rounding.
    put_real(QDM_FLOAT, place("float"), 3.25);
    put_real(QDM_DOUBLE, place("double"), -1234567.125);
    put_text(place("code"), "a|b#");
    put_text(place("text"), "x\\y");
    put_integer(QDM_DATE, place("date"), 738000);
    put_integer(QDM_TIME, place("time"), 1700000000);
    put_integer(QDM_ENUM, place("kind"), 5);
    put_integer(QDM_BSET, place("days"), 6);
    put_text(place("raw"), std::string_view("\x01\x00\xff", 3), '\0');
    const std::vector<char> written = row;
    for (const int version : {3, 4, 5, 6}) {
        for (const bool fixed : {false, true}) {
            const RowLayout layout{.version = version, .separator = fixed ? '\0' : '|', .fixed = fixed};
            const std::optional<std::string> line = qdm_row_line(columns, ConstRow(written), layout);
            ASSERT_TRUE(line);
            if (fixed && version == 3) {
                EXPECT_EQ(line->size(), qdm_fixed_row_width(columns) + 1);
            }
            // Drops the newline but keeps the last separator, which the parser needs to end the
            // final field.
            std::string text = line->substr(0, line->size() - 1);
            // Clears what was just dumped, so that a column the parser skipped would show as a
            // difference.
            std::fill(row.begin(), row.end(), '\0');
            std::string fault;
            ASSERT_TRUE(qdm_parse_row(columns, text, Row(row), layout, fault)) << version << fixed << fault << *line;
            EXPECT_EQ(std::string(row.data(), table.real_len), std::string(written.data(), table.real_len))
                << version << fixed << *line;
        }
    }
    const RowLayout fixed{.version = 6, .fixed = true};
    // The fixed width of a long is a sign and ten digits, enough for -2147483648.
    EXPECT_EQ(field_line("id", fixed), "-0000000005\n");
    EXPECT_EQ(field_line("id", RowLayout{.version = 6, .separator = '|'}), "-5|\n");
}

TEST_F(DumpRows, ATimeThatCannotBeBrokenDownIsWrittenAsNoTimeAndTheRowStays) {
    // As a signed number this is -2147483647. It isn't preserved: the dump has fourteen zeros,
    // which load as 0.
    put_integer(QDM_TIME, place("time"), static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(field_line("time", RowLayout{.version = 6, .separator = '|'}), "00000000000000|\n");
    std::string fault;
    ASSERT_TRUE(parse_field("time", "00000000000000|", RowLayout{.version = 6, .separator = '|'}, fault));
    EXPECT_EQ(get_integer(QDM_TIME, place("time")), 0);
}

TEST_F(DumpRows, ANumberOutOfItsColumnsRangeOrNoNumberIsAFormatError) {
    const RowLayout layout{.version = 6, .separator = '|'};
    // An empty field is no number either, and `nan` is refused although it names a float value.
    // 1e40 lies beyond the largest float, about 3.4e38.
    const std::pair<const char*, const char*> cases[] = {
        {"byte", "300|"},       {"byte", "-129|"},  {"short", "70000|"}, {"id", "12a|"},    {"id", "|"},
        {"id", "99999999999|"}, {"float", "1e40|"}, {"double", "x|"},    {"float", "nan|"},
    };
    for (const auto& [column, line] : cases) {
        std::string fault;
        EXPECT_FALSE(parse_field(column, line, layout, fault)) << column << " " << line;
        EXPECT_THAT(fault, testing::HasSubstr(column)) << line;
    }
    // The limits that must still pass: a byte column takes 255 as well as negative values, and a
    // long takes its lowest value.
    std::string fault;
    EXPECT_TRUE(parse_field("byte", "255|", layout, fault)) << fault;
    EXPECT_TRUE(parse_field("id", "-2147483648|", layout, fault)) << fault;
    EXPECT_TRUE(parse_field("double", ".0|", layout, fault)) << fault;
}

TEST_F(DumpRows, ABlobColumnFailsTheFixedLayout) {
    const qpd_table& blobs = *qpd_get_table("tctst002");
    std::vector<char> blob_row(blobs.default_row.begin(), blobs.default_row.begin() + blobs.int_len);
    const ColumnVector blob_columns = qdm_dump_columns(blobs);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qdm_row_line(blob_columns, ConstRow(blob_row), RowLayout{.version = 6, .fixed = true}));
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::HasSubstr("Fixed length cannot be specified as the table contains a BLOB column"));
    // The same row dumps once the layout isn't fixed, so the refusal above comes from the layout
    // and not from the row's contents.
    EXPECT_TRUE(qdm_row_line(blob_columns, ConstRow(blob_row), RowLayout{.version = 6}));
}

TEST_F(DumpRows, AStringThatDoesNotConvertIsWrittenAsItsBytesAndReadBack) {
    const std::string broken("\x9b\x01\x02", 3);
    put_text(place("code"), broken);
    const RowLayout layout{.version = 6, .separator = '|'};
    const std::string line = field_line("code", layout);
    // `R` marks a field given as hexadecimal, two digits for each of the column's six bytes. The
    // three `20` at the end are the blanks that pad the column, so they are restored as well.
    EXPECT_EQ(line, "R9B0102202020|\n");
    std::fill(row.begin(), row.end(), '\0');
    std::string fault;
    ASSERT_TRUE(parse_field("code", line.substr(0, line.size() - 1), layout, fault)) << fault;
    EXPECT_EQ(std::string(place("code").data(), 6), broken + "   ");
}

TEST_F(DumpRows, AMultibyteTextTakesTheWidthOfItsDomainsCharactersInTheFixedLayoutAndALongerOneIsRefusedThere) {
    // tctst001.text: 10 characters in 40 bytes. Files of the fixed layout give it 'U' and three bytes a character.
    const RowLayout fixed{.version = 6, .fixed = true};
    put_text(place("text"), "abc");
    EXPECT_EQ(field_line("text", fixed), "Uabc" + std::string(27, ' ') + "\n");
    std::string fault;
    // Padding with NULs must be read as well as the blanks that the dump itself writes.
    std::string line = "Uxyz" + std::string(27, '\0');
    ASSERT_TRUE(parse_field("text", line, fixed, fault)) << fault;
    EXPECT_EQ(std::string_view(place("text").data(), 3), "xyz");
    // Forty characters fill the bytes but not the fixed field: refused there, whole in the separated layout.
    const std::string forty(40, 'q');
    put_text(place("text"), forty);
    testing::internal::CaptureStderr();
    EXPECT_EQ(field_line("text", fixed), "<failed>");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("does not fit the fixed layout"));
    const RowLayout separated{.version = 6, .separator = '|'};
    EXPECT_EQ(field_line("text", separated), "U" + forty + "|\n");
    ASSERT_TRUE(parse_field("text", "U" + forty + "|", separated, fault)) << fault;
    EXPECT_EQ(std::string_view(place("text").data(), 40), forty);
}

}  // namespace
}  // namespace tarv
