/*
 * Checks that what the dump tool writes, the load tool brings back unchanged. A test fills tables,
 * keeps their rows in memory, runs the dump, drops the tables, runs the load and compares the rows
 * read back with those kept. The rows must be read before the drop, as nothing else holds what is
 * expected. The tests vary the form between the two tools: one dump or files for single tables,
 * separated or fixed fields, parts of limited size, one language, and classic or Unicode texts.
 * Others check what the dump refuses, and a load into a table that lacks a field of the file.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <span>

#include "db/common/row.h"
#include "programs/qdmpost/table_tools.h"
#include "support/postgres/direct_connection.h"
#include "text/conversion.h"

namespace tarv {
namespace {

using testing::HasSubstr;

class RoundTrip : public TableTools {
protected:
    // Company 101 gets tccom002 alone, so a dump of the three tables for companies 100 and 101
    // asks for six and finds four.
    void fill_all() {
        create("tctst001", 20, fill_every_type);
        create("tcitm001", 12, fill_item);
        create("tccom002", 5, fill_salesperson);
        create("tccom002", 3, fill_salesperson, 101);
    }
};

TEST_F(RoundTrip, OneDumpOfAllTablesLoadsBackToEqualRows) {
    fill_all();
    const std::vector<std::string> types = rows("tctst001"), items = rows("tcitm001"), people = rows("tccom002"),
                                   others = rows("tccom002", 101);
    // A missing table reads as no rows, so without this check a failed create could leave two
    // empty lists that compare as equal.
    ASSERT_EQ(types.size(), 20u);
    const test::ProgramResult dumped =
        run("qdmpre", {"-N", "tctst001", "tcitm001", "tccom002", "-O", environment.path("dump"), "-C", "100", "101"});
    // Two tables lack company 101: the run goes on, and ends with their failure though the last table dumped.
    ASSERT_EQ(dumped.status, 3) << dumped.errors << environment.logs();
    EXPECT_THAT(dumped.errors, HasSubstr("tctst001101              Table doesn't exist\n"));
    for (const char* table : {"tctst001", "tcitm001", "tccom002"}) drop(table);
    drop("tccom002", 101);
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
    ASSERT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
    EXPECT_EQ(rows("tctst001"), types);
    EXPECT_EQ(rows("tcitm001"), items);
    EXPECT_EQ(rows("tccom002"), people);
    EXPECT_EQ(rows("tccom002", 101), others);
}

TEST_F(RoundTrip, FilesOfEachTableAndCompanyLoadBackInBothLayoutsAndPartsOfAnySize) {
    create("tctst001", 30, fill_every_type);
    create("tcitm001", 12, fill_item);
    create("tctst002", 4, fill_blob_row);
    const std::vector<std::string> types = rows("tctst001"), items = rows("tcitm001"), blobs = rows("tctst002");
    // The arguments of the two tools are kept apart because the part size, -M, is given to the
    // dump alone: the load has to find the parts by itself.
    struct Case {
        std::vector<std::string> dump;
        std::vector<std::string> load;
        std::vector<std::string> tables;
    };
    // "\\t" reaches the tools as a backslash and a t, which they have to read as a tab. The blob
    // table, tctst002, takes part in the separated cases and is left out of the fixed ones.
    const Case cases[] = {
        {{"-t", "|"}, {"-t", "|"}, {"tctst001", "tcitm001", "tctst002"}},
        {{"-t", "\\t", "-M", "1K"}, {"-t", "\\t"}, {"tctst001", "tcitm001", "tctst002"}},
        {{"-x"}, {"-x"}, {"tctst001", "tcitm001"}},
        {{"-x", "-M", "2K"}, {"-x"}, {"tctst001", "tcitm001"}},
    };
    for (const Case& c : cases) {
        // The third argument tells apart the cases that start alike: the traces are "-t", "-t -M",
        // "-x" and "-x 2K".
        SCOPED_TRACE(c.dump.front() + (c.dump.size() > 2 ? " " + c.dump[2] : ""));
        // The load takes its input from the whole directory, so files or further parts left by the
        // case before would be loaded along with the new ones.
        std::filesystem::remove_all(environment.path("files"));
        std::filesystem::create_directory(environment.path("files"));
        std::vector<std::string> dump = c.dump;
        // -N stands last because the table names appended next belong to it.
        dump.insert(dump.end(), {"-o", environment.path("files"), "-C", "100", "-N"});
        dump.insert(dump.end(), c.tables.begin(), c.tables.end());
        const test::ProgramResult dumped = run("qdmpre", dump);
        ASSERT_EQ(dumped.status, 0) << dumped.errors;
        for (const std::string& table : c.tables) drop(table);
        std::vector<std::string> load = c.load;
        load.insert(load.end(), {"-D", environment.path("files")});
        // The listing gets its own copy of the arguments, so that -l does not reach the real load.
        // It names the tables on the error output and must load nothing, which the check for an
        // empty table after it shows.
        std::vector<std::string> list = load;
        list.push_back("-l");
        const test::ProgramResult listed = run("qdmpost", list);
        EXPECT_EQ(listed.status, 0) << listed.errors;
        for (const std::string& table : c.tables) EXPECT_THAT(listed.errors, HasSubstr(table + "100\n"));
        EXPECT_TRUE(rows("tctst001").empty());
        const test::ProgramResult loaded = run("qdmpost", load);
        ASSERT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
        EXPECT_EQ(rows("tctst001"), types);
        EXPECT_EQ(rows("tcitm001"), items);
        if (c.tables.size() == 3) {
            EXPECT_EQ(rows("tctst002"), blobs);
        }
    }
}

/// Each row holds one of the values at the ends of its column's range, and texts of what the dump escapes, with
/// line feeds or without.
void fill_extremes(const qpd_table& table, Row row, int number, bool line_feeds) {
    // Gives the columns that are not set below a value too. The values below then replace some of
    // these, and which ones depends on the number, so that equal numbers give equal rows.
    fill_every_type(table, row, number);
    const auto column = [&](std::string_view name) -> const qpd_column& { return *qpd_find_column(table, name); };
    // The driver reads a float rounded to 7 significant digits: these are the floats that such a reading keeps.
    static constexpr float kFloats[] = {3.402823e38f, -3.402823e38f, 1.175494e-38f, 1.401298e-45f,
                                        0.1f,         -1e-7f,        1677721.0f,    -0.0f};
    static constexpr double kDoubles[] = {std::numeric_limits<double>::max(),
                                          -std::numeric_limits<double>::max(),
                                          std::numeric_limits<double>::min(),
                                          std::numeric_limits<double>::denorm_min(),
                                          0.1,
                                          1.0 / 3,
                                          -123456789012345678.0,
                                          -0.0};
    // Each separator that the test uses, '|', '#' and 'x', occurs in one of these texts, so it has
    // to be escaped there. "\\n\\r" holds backslashes and letters, not line breaks, and must not
    // come back as line breaks.
    static constexpr std::string_view kTexts[] = {"a\nb", "\r\n", "\\n\\r", "\\x9b", "#", "|\\|", " a ", "\\"};
    static constexpr int32_t kIntegers[] = {std::numeric_limits<int32_t>::min(),
                                            std::numeric_limits<int32_t>::max(),
                                            -1,
                                            0,
                                            1,
                                            -2147483647,
                                            2147483646,
                                            65536};
    // The tables have eight values each, so sixteen rows with consecutive numbers go through them
    // twice.
    const size_t at = static_cast<size_t>(number) % 8;
    const auto text = [&](size_t index) {
        std::string value(kTexts[index % 8]);
        // A carriage return takes the place of the line feed, which keeps the length. "\r\n"
        // becomes two carriage returns.
        if (!line_feeds) std::replace(value.begin(), value.end(), '\n', '\r');
        return value;
    };
    put_integer(QDM_CHAR, column("byte").place(row), number % 2 ? -128 : 127);
    put_real(QDM_FLOAT, column("float").place(row), kFloats[at]);
    put_real(QDM_DOUBLE, column("double").place(row), kDoubles[at]);
    put_column_text(table, "code", row, text(at));
    // The shift by 3 pairs different texts in one row, and the added break puts one at the end of
    // the text as well. For number 6, "code" gets " a " and "text" gets entry 9 % 8 = 1, "\r\n",
    // with one more line feed after it.
    put_column_text(table, "text", row, text(at + 3) + (line_feeds ? "\n" : "\r"));
    put_integer(QDM_BSET, column("days").place(row), kIntegers[at]);
    put_integer(QDM_TIME, column("time").place(row), number % 2 ? std::numeric_limits<int32_t>::max() : 1);
    put_integer(QDM_DATE, column("date").place(row), number % 2 ? 2 : 3652059);
}

TEST_F(RoundTrip, ValuesAtTheEndsOfTheirRangesLoadBackInEveryLayout) {
    const auto with_line_feeds = [](const qpd_table& table, Row row, int number) {
        fill_extremes(table, row, number, true);
    };
    create("tctst001", 16, with_line_feeds);
    std::vector<std::string> expected = rows("tctst001");
    // The rows expected are captured by reference, so the list assigned further down is the one
    // that the last call compares with. The table must be there on entry, and a round that
    // succeeds leaves it loaded for the next. A failed ASSERT returns from this lambda alone, so
    // the forms after it still run.
    const auto round_trip = [&](const std::vector<std::string>& form) {
        SCOPED_TRACE(form.empty() ? "dump" : form.back());
        const auto [dump, load] = dump_and_load(form, "tctst001");
        const test::ProgramResult dumped = run("qdmpre", dump);
        ASSERT_EQ(dumped.status, 0) << dumped.errors << environment.logs();
        drop("tctst001");
        const test::ProgramResult loaded = run("qdmpost", load);
        ASSERT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
        EXPECT_EQ(rows("tctst001"), expected) << loaded.errors;
    };
    for (const std::vector<std::string>& form : {std::vector<std::string>{}, {"-t", "|"}, {"-t", "#"}, {"-t", "x"}})
        round_trip(form);
    // The argument is two backslashes, which the tool takes as one, as its message shows. The
    // refusal comes with the table in place, so it is the separator that is at fault.
    const test::ProgramResult backslash = run("qdmpre", {"-t", "\\\\", "-C", "100", "-N", "tctst001"});
    EXPECT_EQ(backslash.status, 1);
    EXPECT_THAT(backslash.errors, HasSubstr("Separator '\\' not allowed"));

    // The fixed layout has no escapes: a text with a line feed, too long for its field as raw bytes, is refused, where
    // it would end its record and turn the rest of the row into records that the load skips.
    std::filesystem::remove_all(environment.path("files"));
    std::filesystem::create_directory(environment.path("files"));
    const test::ProgramResult refused =
        run("qdmpre", {"-x", "-o", environment.path("files"), "-C", "100", "-N", "tctst001"});
    EXPECT_EQ(refused.status, 7) << refused.errors;
    EXPECT_THAT(refused.errors, HasSubstr("Value of column 'tctst001.code' does not fit the fixed layout"));
    // The refused dump must leave no file under the final name, which a later load of the
    // directory would pick up as if it were complete.
    EXPECT_FALSE(std::filesystem::exists(environment.path("files/ttctst001100.F")));
    drop("tctst001");
    // The same extremes without line feeds, which the fixed layout can hold. The old table is
    // dropped first, and the expected rows are read anew because the texts differ.
    create("tctst001", 16,
           [](const qpd_table& table, Row row, int number) { fill_extremes(table, row, number, false); });
    expected = rows("tctst001");
    round_trip({"-x"});
}

TEST_F(RoundTrip, BlobsOfManyChunksCrossThePartsOfADump) {
    create("tctst002", 6, fill_blob_row);
    const std::vector<std::string> blobs = rows("tctst002");
    const test::ProgramResult dumped =
        run("qdmpre", {"-N", "tctst002", "-O", environment.path("dump"), "-C", "100", "-M", "20K"});
    ASSERT_EQ(dumped.status, 0) << dumped.errors;
    // Shows that the dump was really split; if it fitted one file, the test would pass without
    // crossing a part. The load is given the name "dump" and has to go on to the other parts
    // itself.
    EXPECT_TRUE(std::filesystem::exists(environment.path("dump.3")));
    drop("tctst002");
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump"), "-f"});
    ASSERT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
    EXPECT_EQ(rows("tctst002"), blobs);
}

TEST_F(RoundTrip, OneLanguageAloneGivesEverySlotItsText) {
    create("tcitm001", 4, fill_item);
    const test::ProgramResult dumped =
        run("qdmpre", {"-N", "tcitm001", "-O", environment.path("dump"), "-C", "100", "-L", "de_DE"});
    ASSERT_EQ(dumped.status, 0) << dumped.errors;
    EXPECT_THAT(environment.read("dump"), HasSubstr("#$!languages!$#\n"));
    drop("tcitm001");
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump"), "-L", "de_DE"});
    ASSERT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
    const qpd_table& table = *qpd_get_table("tcitm001");
    const qpd_column& dsca = *qpd_find_column(table, "dsca");
    const std::vector<std::string> loaded_rows = rows("tcitm001");
    ASSERT_EQ(loaded_rows.size(), 4u);
    // The column holds dept texts side by side, so slot i starts at offset + i * slot and its last
    // byte is at offset + (i + 1) * slot - 1.
    const size_t slot = dsca.element_size();
    size_t offset = 0;
    for (const qpd_column* column : table.stored_columns) {
        if (column == &dsca) break;
        offset += column->size;
    }
    for (const std::string& row : loaded_rows) {
        for (int i = 0; i < dsca.dept; ++i) {
            EXPECT_EQ(row.substr(offset + i * slot, 3), "Art") << i;
            // The last byte of a slot is no part of the text compared above: it must be 0x40 | 2 =
            // 0x42 in every slot, though the dump was made for one language.
            EXPECT_EQ(static_cast<uint8_t>(row[offset + i * slot + slot - 1]), 0x40 | 2) << i;
        }
    }
}

TEST_F(RoundTrip, DroppedTablesAreInTheDumpAndLoadBack) {
    create("tctst001", 10, fill_every_type);
    create("tccom002", 3, fill_salesperson);
    const std::vector<std::string> types = rows("tctst001"), people = rows("tccom002");
    // With -k the dump tool itself drops the tables, so no drop follows here. The rows were read
    // before it, and the dump is then the one place that holds them.
    const test::ProgramResult dumped =
        run("qdmpre", {"-k", "-N", "tctst001", "tccom002", "-O", environment.path("dump"), "-C", "100"});
    ASSERT_EQ(dumped.status, 0) << dumped.errors << environment.logs();
    EXPECT_FALSE(exists("tctst001"));
    EXPECT_FALSE(exists("tccom002")) << dumped.errors << environment.logs();
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
    ASSERT_EQ(loaded.status, 0) << loaded.errors;
    EXPECT_EQ(rows("tctst001"), types);
    EXPECT_EQ(rows("tccom002"), people);
}

/// Texts of a multibyte domain whose bytes hold more characters than its length in characters says, in each store. The
/// fixed layout keeps the width of the domain's characters, which files written before rely on.
class FullTexts : public TableTools, public testing::WithParamInterface<bool> {
protected:
    // The parameter chooses the store before anything is created: true for Unicode, false for
    // classic.
    FullTexts() : TableTools(GetParam()) {}
};

/// The texts of the table as PostgreSQL holds them, and their count.
std::string text_digest() {
    const test::DirectConnection database;
    const postgres::Rows found = database.execute(
        "SELECT md5(coalesce(string_agg(t_text, E'\\n' ORDER BY t_id), '')), count(*), max(octet_length(t_text)) "
        "FROM tarv.ttctst001100");
    return std::string(found.value(0, 0).value_or("")) + " rows " + std::string(found.value(0, 1).value_or("")) +
           " longest " + std::string(found.value(0, 2).value_or(""));
}

/// TARV_TEXT_ROWS rows, 40 unless set.
TEST_P(FullTexts, KeepEveryByteInBothLayouts) {
    const char* given = std::getenv("TARV_TEXT_ROWS");
    create("tctst001", given ? std::atoi(given) : 40, [](const qpd_table& table, Row row, int number) {
        fill_every_type(table, row, number);
        const qpd_column& text = *qpd_find_column(table, "text");
        // Classic: a byte to a character. Unicode: four bytes to each character above ASCII, and as many of them as
        // the domain's length in characters.
        const size_t characters = GetParam() ? static_cast<size_t>(text.domain->p) : text.element_size();
        static constexpr std::string_view kClassic[] = {"é", "a", "ö", "ß", "|", "\\", "x"};
        static constexpr std::string_view kUnicode[] = {"é", "€", "ö", "ŝ", "ß"};
        const std::span<const std::string_view> letters =
            GetParam() ? std::span<const std::string_view>(kUnicode) : std::span<const std::string_view>(kClassic);
        std::string value;
        // The start moves with the row's number, so that the letters stand at other places in each
        // of a few successive rows. Row 3 starts with "ŝ", "ß", "é" in Unicode and with "ß", "|",
        // a backslash in the classic store.
        for (size_t i = 0; i < characters; ++i) value += letters[(i + static_cast<size_t>(number)) % letters.size()];
        // The text must fill its field to the last byte, or the test would not show a cut at the
        // end. The conversion changes the length: the classic "é" is two bytes in this source and
        // one in the store. A failure leaves the lambda before the text is put.
        ASSERT_EQ(utf8_to_tss(value).text.size(), text.element_size());
        put_text(text.place(row), utf8_to_tss(value).text);
    });
    const std::vector<std::string> texts = rows("tctst001");
    const std::string digest = text_digest();
    std::printf("%s store: %s\n", GetParam() ? "Unicode" : "Classic", digest.c_str());
    // A dump, and files of each table in the separated and the fixed layout.
    const std::vector<std::string> forms[] = {{}, {"-t", "|"}, {"-x"}};
    for (const std::vector<std::string>& form : forms) {
        SCOPED_TRACE(form.empty() ? "dump" : form.front());
        const auto [dump, load] = dump_and_load(form, "tctst001");
        const test::ProgramResult dumped = run("qdmpre", dump);
        // This case goes on before the drop, as the refused dump left nothing to load the table
        // from.
        if (!GetParam() && form == std::vector<std::string>{"-x"}) {
            // Forty characters of the classic store do not fit the fixed field of ten: refused, not cut.
            EXPECT_NE(dumped.status, 0);
            EXPECT_THAT(dumped.output + dumped.errors, testing::HasSubstr("does not fit the fixed layout"));
            continue;
        }
        ASSERT_EQ(dumped.status, 0) << dumped.errors << environment.logs();
        drop("tctst001");
        const test::ProgramResult loaded = run("qdmpost", load);
        ASSERT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
        // Compared within EXPECT_TRUE, because EXPECT_EQ would print both lists of raw rows on a
        // difference.
        EXPECT_TRUE(rows("tctst001") == texts) << "the rows differ";
        EXPECT_EQ(text_digest(), digest);
    }
}

// Bool runs the test with false and with true, and the function names the two runs after their
// stores.
INSTANTIATE_TEST_SUITE_P(Stores, FullTexts, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Unicode" : "Classic"; });

/// tctst003 is tctst001 with a customer-defined text among its columns; tctst004 is tctst001 as it stands.
class CustomerFields : public TableTools {
protected:
    // Both definitions are derived from that of tctst001, so the two tables differ in their name
    // and in the one field "cdf". They must be written before a test creates the tables.
    CustomerFields() {
        write("dtctst003", renamed("tctst003", "\nF\n:NAME tctst003.cdf\n:DOMA tccode\n:CDF:1"));
        write("dtctst004", renamed("tctst004", ""));
    }

    std::string renamed(std::string_view table, std::string_view more) {
        std::string text = environment.read("application/dtctst/dtctst001");
        // Cuts the definition at its first line "R" and keeps the line feed before that line.
        // Without such a line the whole text stays.
        text = text.substr(0, text.find("\nR\n") == std::string::npos ? text.size() : text.find("\nR\n") + 1);
        // The 8 is the length of "tctst001". The search goes on behind the inserted name, so a
        // replacement is not searched again.
        for (size_t at = 0; (at = text.find("tctst001", at)) != std::string::npos; at += table.size())
            text.replace(at, 8, table);
        // The addition goes before the line feed that precedes the line "I", so it starts with a
        // line feed of its own and ends without one. A definition without that line would make
        // insert throw, as the position would be npos.
        return text.insert(text.find("\nI\n"), more);
    }
};

TEST_F(CustomerFields, AFieldThatTheTableLacksIsDroppedInEitherLayout) {
    // Both tables are filled by the same function with the same numbers, so the rows of tctst004
    // are those of tctst003 without "cdf".
    create("tctst003", 6, [](const qpd_table& table, Row row, int number) {
        fill_every_type(table, row, number);
        put_text(qpd_find_column(table, "cdf")->place(row), "c" + std::to_string(number));
    });
    create("tctst004", 6, fill_every_type);
    const std::vector<std::string> expected = rows("tctst004");
    const std::vector<std::string> forms[] = {{"-t", "|"}, {"-x"}};
    for (const std::vector<std::string>& form : forms) {
        SCOPED_TRACE(form.front());
        std::filesystem::remove_all(environment.path("files"));
        std::filesystem::create_directory(environment.path("files"));
        std::vector<std::string> dump = form;
        dump.insert(dump.end(), {"-o", environment.path("files"), "-C", "100", "-N", "tctst003"});
        const test::ProgramResult dumped = run("qdmpre", dump);
        ASSERT_EQ(dumped.status, 0) << dumped.errors;
        const std::string extension = form.front() == "-x" ? ".F" : ".S";
        // The load takes the table from the file's name, so the renamed file offers the rows of
        // tctst003, with their extra field, to tctst004. The extension follows the layout: .F for
        // fixed, .S for separated. tctst003 itself stays in place and is dumped again for the next
        // form.
        std::filesystem::rename(environment.path("files/ttctst003100" + extension),
                                environment.path("files/ttctst004100" + extension));
        drop("tctst004");
        std::vector<std::string> load = form;
        load.insert(load.end(), {"-D", environment.path("files")});
        const test::ProgramResult loaded = run("qdmpost", load);
        EXPECT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
        EXPECT_EQ(rows("tctst004"), expected);
    }
}

}  // namespace
}  // namespace tarv
