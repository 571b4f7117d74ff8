/*
 * Damages a dump in known places and checks how qdmpost answers: its exit status, its messages and
 * logs, and which tables hold their rows afterwards. The BadDumps fixture dumps three tables into
 * one file with qdmpre and keeps the bytes in memory; a test edits a copy, writes it over the file
 * and loads it. The order of the sections matters, tccom002 first and tctst001 last, because it
 * decides what has been loaded when the damage is reached. Other tests cover a dump in parts,
 * loads with -k that must keep an old table, and a dump in another character set.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "env/streams/stream.h"
#include "programs/qdmpost/table_tools.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;

class BadDumps : public TableTools {
protected:
    // The order after -N becomes the order of the sections, and the damage cases count on it:
    // cutting the end of the file hits tctst001, when tccom002 has already been read. A fatal
    // assertion cannot be used in a constructor, so a failed qdmpre is reported with EXPECT and
    // the test goes on.
    BadDumps() {
        create("tccom002", 5, fill_salesperson);
        create("tctst002", 3, fill_blob_row);
        create("tctst001", 20, fill_every_type);
        people_ = rows("tccom002");
        const test::ProgramResult dumped =
            run("qdmpre", {"-N", "tccom002", "tctst002", "tctst001", "-O", environment.path("dump"), "-C", "100"});
        EXPECT_EQ(dumped.status, 0) << dumped.errors;
        dump_ = environment.read("dump");
    }

    // Binary mode keeps the NULs between the fields and the newlines byte for byte, and trunc
    // leaves nothing of a longer earlier dump behind. The stream is a temporary, so it is flushed
    // and closed at the end of the statement, before qdmpost opens the file.
    void write_dump(std::string_view contents) {
        std::ofstream(environment.path("dump"), std::ios::binary | std::ios::trunc) << contents;
    }

    // A load without -k, -A or -R refuses a table that exists, so the tables from the constructor,
    // or from the case before, have to go first.
    void drop_all() {
        for (const char* table : {"tccom002", "tctst002", "tctst001"}) drop(table);
    }

    /// The text after the first `mark`.
    size_t after(std::string_view mark, size_t from = 0) const {
        const size_t at = dump_.find(mark, from);
        // The function returns a value, so a fatal ASSERT would not compile here. When the mark is
        // missing the test is marked as failed and the sum wraps round: npos plus a mark of 4
        // bytes gives 3.
        EXPECT_NE(at, std::string::npos) << mark;
        return at + mark.size();
    }

    // The rows of tccom002 as created, read before a test drops the table; a first section that
    // loaded whole must give the same.
    std::vector<std::string> people_;
    // The undamaged dump. Tests change copies of it, so an offset found here is valid in a fresh
    // copy until an edit before that offset changes the length.
    std::string dump_;
};

TEST_F(BadDumps, EachGetsItsMessageAndCodeAndTheTablesBeforeItLoadWhole) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string&)> damage;
        int status;
        const char* message;
        // False means that the rows are not compared, since the damage is met in the header or at
        // the start of the first section.
        bool first_table_loads;
    };
    // Offset of the CDF line of tctst001, which directly follows the mark of the section.
    const size_t types = after("#$ttctst001100\n");
    const size_t first_row = dump_.find('\n', types) + 1;  // after the CDF line
    // The inner search finds the section of tctst002 and the outer one starts there, so the same
    // bytes in an earlier section cannot match.
    const size_t blob_line = after(":\n ", after("#$ttctst002100\n"));
    // The pre-dump mark with its 0 has 15 bytes, so + 16 skips one more and lands on the two
    // digits of the version: 07 is reported as Version 7. The CDF case inserts at types + 10,
    // right behind the 10 bytes of ##$!cdf!$#. A * is outside the base64 alphabet. 300 is more
    // than a byte holds, but that costs one record and leaves the status at 0, while the other
    // cases end with a failure.
    const Case cases[] = {
        {"cut mid-row", [](const std::string& dump) { return dump.substr(0, dump.size() - 5); }, 11, "dump truncated",
         true},
        {"version 7", [](std::string dump) { return dump.replace(dump.find("#$!pre-dump!$#0") + 16, 2, "07"); }, 1,
         "Version 7 of dump file not supported", false},
        {"65 languages",
         [](std::string dump) {
             // The names run from l0 to l64, which makes 65. The replaced stretch stops before the
             // newline, so the header line still ends where the next one begins.
             std::string languages = "#$!languages!$#";
             for (int i = 0; i < 65; ++i) languages += "l" + std::to_string(i) + ",";
             const size_t at = dump.find("#$!languages!$#");
             return dump.replace(at, dump.find('\n', at) - at, languages);
         },
         1, "Not a valid dump file", false},
        {"CDF index 5000", [&](std::string dump) { return dump.insert(types + 10, "tctst001.x:tccode:5000,"); }, 11,
         "Corrupt CDF header", true},
        {"131072-byte line", [&](std::string dump) { return dump.insert(first_row, std::string(131072, 'U') + '\n'); },
         11, "Line too long in dump", true},
        {"broken base64", [&](std::string dump) { return dump.replace(blob_line + 3, 1, "*"); }, 11,
         "Corrupt blob value", true},
        {"300 in a byte column",
         [&](std::string dump) { return dump.replace(first_row, dump.find('\0', first_row) - first_row, "300"); }, 0,
         "skipped corrupt record", true},
        {"no section",
         [](std::string dump) {
             // Two bytes are overwritten by two others: the length stays the same, but the first
             // section can no longer be recognized by its mark.
             const size_t at = dump.find("#$dtccom002");
             return dump.replace(at, 2, "xx");
         },
         2, "Corrupted dump", false},
        {"#$d../x",
         [](std::string dump) {
             // Both marks have 11 bytes and their replacements 7, so the text behind the first
             // change moves by 4; the second find runs on the changed string and needs no
             // correction. The company number after the second mark stays, which gives #$t../x100.
             dump.replace(dump.find("#$dtctst001"), 11, "#$d../x");
             return dump.replace(dump.find("#$ttctst001"), 11, "#$t../x");
         },
         2, "Invalid table name in dump", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drop_all();
        // The damage is done to a copy of dump_, so the cases do not add up and can be reordered.
        write_dump(c.damage(dump_));
        const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
        EXPECT_EQ(loaded.status, c.status) << loaded.errors;
        EXPECT_THAT(loaded.errors, HasSubstr(c.message));
        if (c.first_table_loads) {
            EXPECT_EQ(rows("tccom002"), people_);
        }
    }
    // The name of the section never became a file.
    EXPECT_FALSE(std::filesystem::exists(environment.path("lib/x")));
    EXPECT_FALSE(std::filesystem::exists(environment.path("x")));
}

// Only a version newer than the tool's is refused; an old number goes on to the rest of the header's checks.
TEST_F(BadDumps, OnlyAVersionNewerThanTheToolsIsRefused) {
    for (const char* version : {"00", "01"}) {
        SCOPED_TRACE(version);
        drop_all();
        std::string dump = dump_;
        write_dump(dump.replace(dump.find("#$!pre-dump!$#0") + 16, 2, version));
        const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
        // The status is left unchecked, because it depends on the header checks that come after
        // the one for the version.
        EXPECT_THAT(loaded.errors, Not(HasSubstr("of dump file not supported")));
    }
}

TEST_F(BadDumps, ARecordThatCannotBeReadIsSkippedAndListedAndTheRestLoads) {
    drop_all();
    const size_t first_row = dump_.find('\n', after("#$ttctst001100\n")) + 1;
    std::string damaged = dump_;
    // 12a is not a number, so the first field of the first record cannot be converted. The
    // replacement stops before the NUL, which leaves the other fields in place. One record of 20
    // is lost, hence 19 rows below and a status of 0.
    write_dump(damaged.replace(first_row, damaged.find('\0', first_row) - first_row, "12a"));
    const test::ProgramResult loaded =
        run("qdmpost", {"-I", environment.path("dump"), "-e", environment.path("errors")});
    EXPECT_EQ(loaded.status, 0) << loaded.errors;
    EXPECT_THAT(loaded.errors, HasSubstr("  skipped corrupt record\n"));
    EXPECT_EQ(rows("tctst001").size(), 19u);
    EXPECT_THAT(environment.read("errors"), HasSubstr("tctst001100\n"));
    EXPECT_THAT(
        environment.logs(),
        testing::ContainsRegex("Corrupt record \\(1\\) skipped in tctst001100 - column = tctst001\\.[a-z0-9_]+"));
}

TEST_F(BadDumps, ASectionWithoutItsCdfLineIsNotLoadedAndTheNextOnesAre) {
    const std::vector<std::string> types = rows("tctst001");
    drop_all();
    // The first section is the damaged one, so that tctst001 further on can show that the load
    // continued.
    const size_t cdf = after("#$ttccom002100\n");
    std::string damaged = dump_;
    // The + 1 takes the newline along; otherwise an empty line would stand where the CDF line was,
    // instead of the first row.
    write_dump(damaged.erase(cdf, damaged.find('\n', cdf) + 1 - cdf));
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
    EXPECT_EQ(loaded.status, 11) << loaded.errors;
    EXPECT_THAT(loaded.errors, testing::ContainsRegex("tccom002100 .*CDF header not found\n"));
    EXPECT_THAT(loaded.errors, testing::Not(HasSubstr("Corrupt CDF header")));
    EXPECT_EQ(rows("tctst001"), types);
}

TEST_F(BadDumps, ARecordWithMoreFieldsThanTheDictionaryEndsItsTable) {
    drop_all();
    const size_t first_row = dump_.find('\n', after("#$ttctst001100\n")) + 1;
    const size_t end = dump_.find('\n', first_row);
    std::string damaged = dump_;
    // The extra field goes in front of the newline, and its NUL goes before or after the 7
    // depending on whether the row already ends with one. The length 2 is needed because a string
    // built from a bare literal stops at the NUL, and the second literal is split because "\07"
    // would be read as one octal escape.
    damaged.insert(end, damaged[end - 1] == '\0' ? std::string("7\0", 2)
                                                 : std::string("\0"
                                                               "7",
                                                               2));
    write_dump(damaged);
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
    EXPECT_EQ(loaded.status, 11) << loaded.errors;
    EXPECT_THAT(loaded.errors,
                HasSubstr("tctst001100: Table to import contains more fields than specified in the data dictionary"));
    EXPECT_THAT(environment.logs(), HasSubstr("Table to import contains more fields"));
    EXPECT_EQ(rows("tccom002"), people_);
    // A field that cannot be read costs its record, but a surplus field ends the table, so none of
    // the 20 rows is there.
    EXPECT_TRUE(rows("tctst001").empty());
}

TEST_F(BadDumps, APartOfAnotherDumpEndsTheDumpAndFailsTheTable) {
    const test::ProgramResult dumped =
        run("qdmpre", {"-N", "tctst001", "-O", environment.path("parts"), "-C", "100", "-M", "1K"});
    ASSERT_EQ(dumped.status, 0) << dumped.errors;
    ASSERT_TRUE(std::filesystem::exists(environment.path("parts.2")));
    // The part is read before the stream below truncates it. It starts with its timestamp of 23
    // bytes; the new one has the same length, so the rest of the part is unchanged and the
    // timestamp is the only difference.
    std::string second = environment.read("parts.1");
    std::ofstream(environment.path("parts.1"), std::ios::binary | std::ios::trunc)
        << "2001-01-01 00:00:00.000" << second.substr(23);
    drop("tctst001");
    // -I names the first part alone; the load goes on to parts.1 itself and finds the other
    // timestamp there.
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("parts")});
    EXPECT_EQ(loaded.status, 11) << loaded.errors;
    EXPECT_THAT(loaded.errors, HasSubstr("Timestamp incorrect for '" + environment.path("parts.1") + "'"));
}

TEST_F(BadDumps, DroppingFirstKeepsTheOldTableOfASectionCutShortAndSkipsARecordThatCannotBeRead) {
    const std::vector<std::string> before = rows("tctst001");
    write_dump(dump_.substr(0, dump_.size() - 5));
    // Nothing is dropped beforehand, as -k leaves that to the load, which has to notice the cut
    // before the old rows are gone. The pattern limits the load to the section that was cut.
    const test::ProgramResult cut = run("qdmpost", {"-k", "-I", environment.path("dump"), "tctst001*"});
    EXPECT_EQ(cut.status, 11) << cut.errors;
    EXPECT_THAT(cut.errors, HasSubstr("dump truncated: old table kept"));
    EXPECT_EQ(rows("tctst001"), before);
    // The table is dropped, and the rows that can be read are loaded.
    std::string damaged = dump_;
    const size_t first_row = damaged.find('\n', after("#$ttctst001100\n")) + 1;
    write_dump(damaged.replace(first_row, damaged.find('\0', first_row) - first_row, "300"));
    const test::ProgramResult skipped = run("qdmpost", {"-k", "-I", environment.path("dump"), "tctst001*"});
    EXPECT_EQ(skipped.status, 0) << skipped.errors;
    EXPECT_THAT(skipped.errors, HasSubstr("skipped corrupt record"));
    // The spoiled record was the first one dumped, so the old rows without their first must
    // remain. Unlike a cut section, one unreadable record does not keep the old table.
    EXPECT_EQ(rows("tctst001"), std::vector<std::string>(before.begin() + 1, before.end()));
    // The table now has 19 rows, so the undamaged dump must bring back the missing one. Without a
    // pattern the other two tables are replaced as well.
    write_dump(dump_);
    const test::ProgramResult loaded = run("qdmpost", {"-k", "-I", environment.path("dump")});
    EXPECT_EQ(loaded.status, 0) << loaded.errors;
    EXPECT_EQ(rows("tctst001"), before);
}

TEST_F(BadDumps, DroppingFirstKeepsTheOldTableWhoseBlobBlockIsBroken) {
    const std::vector<std::string> before = rows("tctst002");
    const size_t blob_line = after(":\n ", after("#$ttctst002100\n"));
    std::string damaged = dump_;
    write_dump(damaged.replace(blob_line + 3, 1, "*"));
    const test::ProgramResult loaded = run("qdmpost", {"-k", "-I", environment.path("dump"), "tctst002*"});
    EXPECT_EQ(loaded.status, 11) << loaded.errors;
    EXPECT_THAT(loaded.errors, HasSubstr("old table kept"));
    // Rows of large BLOBs: compared, not printed.
    EXPECT_TRUE(rows("tctst002") == before) << "the old table changed";
}

TEST_F(BadDumps, ATableWithoutItsDefinitionGetsTheDumpsWhole) {
    // The dump names a table that the installation does not know.
    std::string renamed = dump_;
    // Both names have 8 bytes, so nothing in the dump moves. Searching again from the same place
    // ends, because the new name does not contain the old one.
    for (size_t at = renamed.find("tccom002"); at != std::string::npos; at = renamed.find("tccom002", at))
        renamed.replace(at, 8, "tczzz002");
    write_dump(renamed);
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump"), "tczzz*"});
    EXPECT_EQ(loaded.status, 0) << loaded.errors;
    StreamPtr file = sopen("F_BRDD:dtczzz002", "rt");
    ASSERT_NE(file, nullptr);
    const std::string definition = sread_all(*file).value_or("");
    EXPECT_THAT(definition, HasSubstr(":NAME tczzz002.srep\n"));
    EXPECT_FALSE(std::filesystem::exists(sopen_last_name() + ".tmp"));
    EXPECT_EQ(rows("tczzz002").size(), 5u);
}

/// A dump of the classic store, whose character set is its locale's.
class ClassicDumps : public TableTools {
protected:
    ClassicDumps() : TableTools(false) {}
};

TEST_F(ClassicDumps, ADumpOfAnotherCharacterSetIsRefusedWithTheConvertersNames) {
    create("tctst001", 3, fill_every_type);
    const test::ProgramResult dumped = run("qdmpre", {"-N", "tctst001", "-O", environment.path("dump"), "-C", "100"});
    ASSERT_EQ(dumped.status, 0) << dumped.errors;
    std::string dump = environment.read("dump");
    // If the header mark is missing, the inner find gives npos, and a search from npos gives npos
    // too, so the assertion below covers both.
    const size_t at = dump.find("ISO-8859-1", dump.find("#$!pre-dump!$#"));
    ASSERT_NE(at, std::string::npos) << dump.substr(0, 200);
    // Both names have 10 bytes, so the rest of the header keeps its offsets and the name is the
    // one difference.
    dump.replace(at, 10, "ISO-8859-2");
    std::ofstream(environment.path("dump"), std::ios::binary | std::ios::trunc) << dump;
    drop("tctst001");
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
    EXPECT_EQ(loaded.status, 1) << loaded.errors;
    EXPECT_THAT(loaded.errors, HasSubstr("Dump locale 'ISO-8859-2' (TSS Converter 'ISO88592') doesn't match with user "
                                         "locale 'ISO-8859-1' (TSS Converter 'ISO88591'"));
}

}  // namespace
}  // namespace tarv
