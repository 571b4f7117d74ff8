/*
 * Feeds the dump and load tools of an older release with hand-written dumps and text files, and
 * checks exit codes, messages and the rows that arrive. The fixture switches the environment to
 * those tools before a test body runs, so each run takes them until a test switches again. Input
 * goes in as a file in the environment, a tool is run on it, and the table is read back through
 * the table helpers. Loads that follow one another in a test share one table and one directory, so
 * a test drops the table and removes its files between them.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "env/streams/stream.h"
#include "programs/qdmpost/table_tools.h"

namespace tarv {
namespace {

using testing::HasSubstr;

/// The tools of release 7.1: the command lines of old, dumps of version 3, and dumps of older releases.
class Legacy : public TableTools {
protected:
    // The false selects the classic store, where a character takes one byte. The tools must be
    // switched here, as the base class has set up the environment by then and no test has run a
    // program yet.
    Legacy() : TableTools(false) { environment.use_tools("da7.1_z"); }

    /// A dump of a release before the timestamp line, in the field rules of its time.
    std::string old_dump(std::string_view release, std::string_view rows) const {
        // The table's own dictionary definition is copied into the dump, so the load compares the
        // rows with fields that it knows. Release 5.1 gives the first line "#$!v05.1 dump". A
        // definition that cannot be opened leaves that section empty rather than failing here; the
        // load then shows it. The rows come as a view with a length, which keeps their NUL bytes.
        StreamPtr file = sopen("F_BRDD:dtccom002", "rt");
        const std::string definition = file ? sread_all(*file).value_or("") : "";
        return "#$!v0" + std::string(release) + " dump\n#$dtccom002\n" + definition + "#$ttccom002100\n" +
               std::string(rows);
    }
};

// In these field rules a NUL ends a field and a line feed ends the row, so a line feed inside a
// text is stored as 0xff, with its position put before the text between two pairs of 0xff. Row two
// has position 3 before "abc", 0xff, "def": byte 3, counted from zero, is the 0xff, and the text
// loads as "abc", line feed, "def".
TEST_F(Legacy, ADumpOfAnOlderReleaseLoadsWithItsLineFeedsBack) {
    // The lengths are given because a string built from a plain literal would stop at its first
    // NUL. The literals are split after \xff because a hex escape takes in the hex digits that
    // follow it: "\xff3" would be read as one escape.
    const std::string rows = std::string("Person 1\0s1\0\n", 13) +
                             std::string(
                                 "\xff\xff"
                                 "3\xff\xff"
                                 "abc\xff"
                                 "def\0s2\0\n",
                                 17) +
                             std::string(
                                 "\xff\xff"
                                 "9\xff\xff"
                                 "abc\0s3\0\n",
                                 13);
    environment.write("old", old_dump("5.1", rows));
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("old")});
    ASSERT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
    const std::vector<std::string> people = this->rows("tccom002");
    ASSERT_EQ(people.size(), 3u);
    const qpd_table& table = *qpd_get_table("tccom002");
    const qpd_column& name = *qpd_find_column(table, "name");
    // A row is its stored columns one after another, so the sizes of the columns before the name
    // add up to its offset. The column is recognised by its address, which needs the lookup and
    // the list to hand out the same objects.
    const auto name_of = [&](const std::string& row) {
        size_t offset = 0;
        for (const qpd_column* column : table.stored_columns) {
            if (column == &name) break;
            offset += column->size;
        }
        return std::string(without_trailing_blanks(std::string_view(row).substr(offset, name.size)));
    };
    EXPECT_EQ(name_of(people[0]), "Person 1");
    // Position 9 lies past the three bytes of "abc", so the prefix is no marker and stays part of
    // the text: 2 + 1 + 2 + 3 = 8 bytes.
    EXPECT_EQ(name_of(people[1]), "abc\ndef");
    // A position that holds no marker leaves the field as it stands.
    EXPECT_EQ(name_of(people[2]), std::string("\xff\xff"
                                              "9\xff\xff"
                                              "abc",
                                              8));
}

TEST_F(Legacy, AnOlderRowWithMoreFieldsThanTheDictionaryEndsItsTable) {
    // The first row has the two fields of the table, the second has four: the extra "x" and "y"
    // are what ends the load with 11. The literal is 13 + 17 = 30 bytes long.
    environment.write("old", old_dump("5.1", std::string("Person 1\0s1\0\nPerson 2\0s2\0x\0y\0\n", 30)));
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("old")});
    EXPECT_EQ(loaded.status, 11) << loaded.errors;
    EXPECT_THAT(loaded.errors,
                HasSubstr("tccom002100: Table to import contains more fields than specified in the data dictionary"));
    EXPECT_THAT(environment.logs(), HasSubstr("Table to import contains more fields"));
}

TEST_F(Legacy, AnOlderDumpOfAnUnknownReleaseIsRefusedAndANewerOneNeedsItsTimestamp) {
    // Apart from the release, this is a dump like the one that loads above, so the refusal hangs
    // on the 4.2 in its first line. The -e file gets a short text of its own, apart from the
    // message on the error output.
    environment.write("old", old_dump("4.2", std::string("Person 1\0s1\0\n", 13)));
    const test::ProgramResult refused =
        run("qdmpost", {"-I", environment.path("old"), "-e", environment.path("errors")});
    EXPECT_EQ(refused.status, 3) << refused.errors;
    EXPECT_THAT(refused.errors, HasSubstr("Corrupted dump, or: Incorrect version (should be 5.? or 6.?)"));
    EXPECT_EQ(environment.read("errors"), "Corruption in dump\n");
    // From here on the runs take other tools. Release 5.1, which the tools before accept, now
    // fails for want of a timestamp line.
    environment.use_tools("da7.3_d");
    environment.write("old", old_dump("5.1", std::string("Person 1\0s1\0\n", 13)));
    const test::ProgramResult current = run("qdmpost", {"-I", environment.path("old")});
    EXPECT_EQ(current.status, 2) << current.errors;
    EXPECT_THAT(current.errors, HasSubstr("Timestamp incorrect or failing for"));
}

TEST_F(Legacy, TheDumpToolWritesVersionThreeAndTakesADriverLetter) {
    create("tccom002", 3, fill_salesperson);
    const std::vector<std::string> people = rows("tccom002");
    const test::ProgramResult dumped = run("qdmpre", {"-N", "tccom002", "-C", "100", "-O", environment.path("dump")});
    ASSERT_EQ(dumped.status, 0) << dumped.errors;
    const std::string dump = environment.read("dump");
    // The leading line feed in the pattern means that another line stands before the version line.
    // The missing languages section is checked as well, since the load could succeed with it or
    // without it.
    EXPECT_THAT(dump, HasSubstr("\n#$!pre-dump!$#000300v\n#$dtccom002\n"));
    EXPECT_THAT(dump, testing::Not(HasSubstr("#$!languages")));
    drop("tccom002");
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
    ASSERT_EQ(loaded.status, 0) << loaded.errors;
    EXPECT_EQ(rows("tccom002"), people);
    const test::ProgramResult letter =
        run("qdmpre", {"-d", "X", "-N", "tccom002", "-C", "100", "-O", environment.path("other")});
    EXPECT_EQ(letter.status, 1);
    EXPECT_THAT(letter.errors, HasSubstr("Illegal driver type defined ('X')"));
}

// A file is opened under the name that its table and company give, which a company of fewer than three digits or a
// longer extension does not have.
TEST_F(Legacy, AnAsciiFileIsOpenedUnderTheNameOfItsTableAndCompany) {
    std::filesystem::create_directory(environment.path("files"));
    // Company 1 is written without padding here, while the tool pads it to three digits and looks
    // for ttccom002001.S. Error 2 is the system's code for a file that is not there.
    environment.write("files/ttccom0021.S", "Person 1|s1|\n");
    const test::ProgramResult short_company = run("qdmpost", {"-t", "|", "-D", environment.path("files")});
    EXPECT_EQ(short_company.status, 2) << short_company.errors;
    EXPECT_THAT(short_company.output + short_company.errors, HasSubstr("ttccom002001.S open error 2"));
    // The first file has to go, or the second run would meet it again and its exit code 2 could
    // come from either name.
    std::filesystem::remove(environment.path("files/ttccom0021.S"));
    environment.write("files/ttccom002100.Sold", "Person 1|s1|\n");
    const test::ProgramResult longer = run("qdmpost", {"-t", "|", "-D", environment.path("files")});
    EXPECT_EQ(longer.status, 2) << longer.errors;
    EXPECT_THAT(longer.output + longer.errors, HasSubstr("ttccom002100.S open error 2"));
    EXPECT_TRUE(rows("tccom002").empty());
}

TEST_F(Legacy, AsciiFilesOfAnOlderReleaseLoadInBothLayouts) {
    std::filesystem::create_directory(environment.path("files"));
    // Separated: the fields up to the separator. Fixed: the name of 30 bytes, then the key of 6.
    environment.write("files/ttccom002100.S", "Person 1|s1|\nPerson 2|s2|\n");
    const test::ProgramResult separated = run("qdmpost", {"-t", "|", "-D", environment.path("files")});
    ASSERT_EQ(separated.status, 0) << separated.errors << environment.logs();
    EXPECT_EQ(rows("tccom002").size(), 2u);
    drop("tccom002");
    // With the table dropped and the separated file gone, the count of three below can come from
    // the fixed file alone.
    std::filesystem::remove(environment.path("files/ttccom002100.S"));
    std::string fixed;
    for (const char* key : {"s1    ", "s2    ", "s3    "})
        fixed += std::string("Someone") + std::string(23, ' ') + key + '\n';
    environment.write("files/ttccom002100.F", fixed);
    const test::ProgramResult loaded = run("qdmpost", {"-x", "-D", environment.path("files")});
    ASSERT_EQ(loaded.status, 0) << loaded.errors << environment.logs();
    EXPECT_EQ(rows("tccom002").size(), 3u);
    // A record of another length is refused.
    drop("tccom002");
    // The first record is 14 + 16 + 7 = 37 bytes, one more than the 36 of name and key. Good
    // records follow it, so it is the one bad record that makes the load fail.
    environment.write("files/ttccom002100.F", "Someone longer" + std::string(16, ' ') + "s0    X\n" + fixed);
    const test::ProgramResult refused = run("qdmpost", {"-x", "-D", environment.path("files")});
    EXPECT_EQ(refused.status, 12) << refused.errors;
    EXPECT_THAT(refused.errors, HasSubstr("has incorrect length (expected 36 bytes)"));
    // Dropping first, the table stays as it was, also where a long and a short record together fill whole records.
    drop("tccom002");
    create("tccom002", 2, fill_salesperson);
    const std::vector<std::string> kept = rows("tccom002");
    // The records are 37 and 35 bytes, with their line feeds 38 + 36 = 74, which is just what two
    // good records of 37 take. A check of the file's size alone would pass, so the length of the
    // single records has to be checked, and before -k drops the table.
    environment.write("files/ttccom002100.F", "Someone longer" + std::string(16, ' ') + "s0    X\n" + "Someone" +
                                                  std::string(23, ' ') + "s1   \n");
    const test::ProgramResult dropping = run("qdmpost", {"-x", "-k", "-D", environment.path("files")});
    EXPECT_EQ(dropping.status, 12) << dropping.errors;
    EXPECT_THAT(dropping.errors, HasSubstr("has incorrect length (expected 36 bytes)"));
    EXPECT_EQ(rows("tccom002"), kept);
}

}  // namespace
}  // namespace tarv
