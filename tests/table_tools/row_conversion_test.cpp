/*
 * Converts a row from a table's old definition to its new one and checks the values, the refusals
 * and the pairing of columns. The fixture writes both definitions, obtains the column map and
 * fills an old row with values that convert. A test changes single values of that row, converts it
 * and reads the new row through the new table's columns. The setters therefore work with the old
 * definition and the getters with the new one.
 */
#include "table_tools/row_conversion.h"

#include <limits>

#include "db/dictionary/dictionary.h"
#include "db/dictionary/fixture.h"
#include "env/texts/data_languages.h"
#include "util/calendar.h"

namespace tarv {
namespace {

using testing::HasSubstr;

std::string field(std::string_view name, std::string_view lines) {
    return "F\n:NAME xxcnv001." + std::string(name) + "\n" + std::string(lines) + "\n";
}

constexpr std::string_view kKey = "I\n:INDX 1\n:ACTV 1\n:DUPL 0\n:KEYF xxcnv001.id\n";

/// A table whose every column changes its type in the new definition.
class RowConversion : public DictionaryFixture {
protected:
    RowConversion() {
        // Two data languages are set up before the definitions are read. The new desc column,
        // marked with :MULA, gets one element for each of them.
        al_read_data_langs("en_US:b\nnl_NL:a\n");
        write("dxx.pd",
              "D\n:NAME xxlong\n:TYPE l\n:DIGV 10\nD\n:NAME xxbyte\n:TYPE b\n:DIGV 3\n"
              "D\n:NAME xxdate\n:TYPE t\nD\n:NAME xxtime\n:TYPE k\n"
              "D\n:NAME xxnarrow\n:TYPE s\n:CLEN 4\n:ALIG r\nD\n:NAME xxcode\n:TYPE s\n:CLEN 6\n"
              "D\n:NAME xxupper\n:TYPE s\n:CLEN 6\n:ALIG c\n:CONV u\n"
              "D\n:NAME xxreal\n:TYPE d\n:DIGV 9\n:DIGA 4\nD\n:NAME xxmb8\n:TYPE m\n:CLEN 8\n"
              "D\n:NAME xxmb6\n:TYPE m\n:CLEN 6\n");
        write("dxxcnv001", field("id", ":DOMA xxlong") + field("big", ":DOMA xxlong") + field("day", ":DOMA xxdate") +
                               field("utc", ":DOMA xxtime") + field("num", ":DOMA xxlong") +
                               field("word", ":DOMA xxcode") + field("desc", ":DOMA xxcode") +
                               field("real", ":DOMA xxreal") + field("mb", ":DOMA xxmb8") +
                               field("gone", ":DOMA xxlong") + field("name", ":DOMA xxcode") + std::string(kKey));
        write("dxxcnv001.new", field("id", ":DOMA xxlong") + field("big", ":DOMA xxbyte") +
                                   field("day", ":DOMA xxtime") + field("utc", ":DOMA xxdate") +
                                   field("num", ":DOMA xxnarrow") + field("word", ":DOMA xxlong") +
                                   field("desc", ":DOMA xxcode\n:MULA 1") + field("real", ":DOMA xxnarrow") +
                                   field("mb", ":DOMA xxmb6") + field("fresh", ":DOMA xxlong\n:DEFA 9") +
                                   field("name", ":DOMA xxupper") + std::string(kKey));
        std::optional<ColumnMap> found = reconfig_column_map("xxcnv001");
        EXPECT_TRUE(found) << environment.logs();
        map = std::move(*found);
        // Starts from the old table's default row, cut to the row's length, so that columns not
        // set below, such as id and gone, hold their defaults.
        old_row.assign(map.old_table->default_row.begin(), map.old_table->default_row.begin() + map.old_table->int_len);
        set_integer("big", 44);
        set_integer("day", al_date_to_days(2038, 1, 19));
        set_integer("utc", -1);
        set_integer("num", 42);
        set_text("word", " 17");
        set_text("desc", "");
        set_real("real", 1.5);
        // The last four bytes belong together as one sequence. The new column has room for 6
        // bytes, so after "abcd" just two would fit; the sequence is dropped whole and blanks take
        // its place.
        set_text("mb", std::string("abcd\x9B\xA1\xA2\xA3", 8));
        set_text("name", "ab");
    }

    // The result of the search is dereferenced at once, so the name has to be a column of the old
    // table.
    const qpd_column& old_column(std::string_view name) const { return *qpd_find_column(*map.old_table, name); }
    const qpd_column& new_column(std::string_view name) const { return *qpd_find_column(*map.new_table, name); }

    void set_integer(std::string_view name, int32_t value) {
        put_integer(old_column(name).type, old_column(name).place(old_row), value);
    }
    void set_real(std::string_view name, double value) {
        put_real(old_column(name).type, old_column(name).place(old_row), value);
    }
    void set_text(std::string_view name, std::string_view text) { put_text(old_column(name).place(old_row), text); }

    std::optional<ConversionFailure> convert() {
        // The new row begins as the defaults each time, so nothing stays from an earlier
        // conversion. This is also how fresh gets its 9, since no old column is paired with it.
        new_row.assign(map.default_row().begin(), map.default_row().end());
        return reconfig_convert_row(old_row, new_row, map);
    }
    int32_t integer(std::string_view name) const {
        return get_integer(new_column(name).type, ConstRow(new_row).subspan(new_column(name).offset));
    }
    // Gives the column's full room, with padding and with all elements of an array column.
    std::string text(std::string_view name) const { return std::string(new_column(name).value(new_row)); }

    ColumnMap map;
    std::string old_row;
    std::string new_row;
};

TEST_F(RowConversion, EachValueTakesTheFormOfItsNewColumn) {
    ASSERT_EQ(convert(), std::nullopt);
    EXPECT_EQ(integer("big"), 44);
    EXPECT_EQ(integer("day"), 2147472000);
    // A negative time does not become the day before the epoch: it gives the epoch day itself, and
    // the log tells of it.
    EXPECT_EQ(integer("utc"), kUnixEpochDay);
    EXPECT_THAT(environment.logs(), HasSubstr("UTC Conversion Error"));
    EXPECT_EQ(text("num"), "  42");
    EXPECT_EQ(integer("word"), 17);
    EXPECT_EQ(text("real"), " 1.5");
    EXPECT_EQ(text("mb"), "abcd  ");
    EXPECT_EQ(integer("fresh"), 9);
    // Two characters in a room of 6 leave four blanks, two on either side, and the new domain
    // turns the text into capitals.
    EXPECT_EQ(text("name"), "  AB  ");
    // A single-language text spreads over every language; a blank one has no language yet.
    const auto slots = [&](std::string slot) {
        std::string all;
        for (int i = 0; i < new_column("desc").dept; ++i) all += slot;
        return all;
    };
    // The expected text is built from the same depth as the column, so it would match at any
    // depth. This pins it to the two languages. A slot is 6 characters of text and one language
    // byte.
    ASSERT_EQ(new_column("desc").dept, 2);
    EXPECT_EQ(text("desc"), slots(std::string(6, ' ') + kDefaultLanguageByte));
    set_text("desc", "Tisch");
    ASSERT_EQ(convert(), std::nullopt);
    EXPECT_EQ(text("desc"), slots("Tisch \x40"));
}

TEST_F(RowConversion, DatesAndTimesMeetAtMidnightUtcWithinTheirRange) {
    // 2038-01-19 is day 24855 after the epoch, and 24855 * 86400 = 2147472000 still fits 32 bits.
    // The next midnight, 2147558400, does not and becomes the largest value, while days before
    // 1970 become 0.
    const struct {
        int32_t year, month, day;
        int32_t seconds;
    } cases[] = {
        {1970, 1, 1, 0},
        {1969, 12, 31, 0},
        {2038, 1, 19, 2147472000},
        {2038, 1, 20, std::numeric_limits<int32_t>::max()},
        {2100, 6, 1, std::numeric_limits<int32_t>::max()},
    };
    for (const auto& [year, month, day, seconds] : cases) {
        set_integer("day", al_date_to_days(year, month, day));
        ASSERT_EQ(convert(), std::nullopt);
        EXPECT_EQ(integer("day"), seconds) << year << "-" << month << "-" << day;
    }
    // Three days and five seconds after the epoch: the time of day is dropped.
    set_integer("utc", 86400 * 3 + 5);
    ASSERT_EQ(convert(), std::nullopt);
    EXPECT_EQ(integer("utc"), kUnixEpochDay + 3);
}

TEST_F(RowConversion, AValueThatTheNewColumnCannotHoldIsRefusedByName) {
    // The failure names the column with its table and gives the value as text, with quotes around
    // a text value and none around a number. 12345 needs five characters where the new num has
    // four.
    const struct {
        const char* column;
        std::function<void()> spoil;
        const char* value;
    } cases[] = {
        {"xxcnv001.big", [this] { set_integer("big", 300); }, "300"},
        {"xxcnv001.big", [this] { set_integer("big", -1); }, "-1"},
        {"xxcnv001.num", [this] { set_integer("num", 12345); }, "12345"},
        {"xxcnv001.word", [this] { set_text("word", "12a"); }, "'12a'"},
        {"xxcnv001.real", [this] { set_real("real", 123456.0); }, "123456"},
    };
    for (const auto& [column, spoil, value] : cases) {
        // The good row is put back after each case, so that a conversion fails for one column at a
        // time. The conversion after the loop shows that the row is good again.
        const std::string good = old_row;
        spoil();
        const std::optional<ConversionFailure> failure = convert();
        ASSERT_TRUE(failure) << column << " " << value;
        EXPECT_EQ(failure->column, column);
        EXPECT_EQ(failure->value, value);
        old_row = good;
    }
    EXPECT_EQ(convert(), std::nullopt);
}

TEST_F(RowConversion, TheMapPairsColumnsByNameAndLeavesOutTheRenamed) {
    std::vector<std::string> pairs;
    for (const ColumnMap::Pair& pair : map.pairs) pairs.emplace_back(pair.to->name_proper());
    // gone exists just in the old definition and fresh just in the new one, so neither has a
    // partner and both are absent here.
    EXPECT_EQ(pairs,
              (std::vector<std::string>{"id", "big", "day", "utc", "num", "word", "desc", "real", "mb", "name"}));
    EXPECT_TRUE(map.blobs.empty());
}

}  // namespace
}  // namespace tarv
