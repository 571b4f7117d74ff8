/*
 * Runs qdmpre and qdmpost with many kinds of arguments and checks the exit status, the text on the
 * error stream, the dump and the resulting tables. Tests of refused arguments walk through lists
 * of arguments paired with the expected message. Others go round in a circle: create a table, dump
 * it, drop it, load the dump and compare the rows. The drop matters there, since a plain load
 * refuses a table that exists. The error text also carries listings, counts and progress, so tests
 * look into it after successful runs too.
 */
#include <gmock/gmock.h>

#include "db/common/row.h"
#include "programs/qdmpost/table_tools.h"
#include "support/postgres/direct_connection.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using namespace std::string_literals;

class CommandLines : public TableTools {};

TEST_F(CommandLines, TheDumpToolRefusesWhatDoesNotGoTogetherBeforeItLogsOn) {
    // The escapes of C++ come on top of those of the tool: "\\n" passes a backslash and an n,
    // which the tool takes for a new line, and "\\\\" passes two backslashes, which it reports as
    // one. Bad company numbers fail in different ways: 114-112 is a reversed range, 1000 lies
    // above 999, 12a is reported as -1, and x1 has a message of its own.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-t", "|", "-x", "-N", "tccom002", "-C", "100"}, "-t & -x are mutually exclusive option"},
        {{"-N", "tccom002", "-I", "list", "-C", "100"}, "-N & -I are mutually exclusive option"},
        {{"-o", "dir", "-N", "tccom002", "-C", "100"}, "-o option allowed only with -x or -t option"},
        {{"-N", "tccom002"}, "company number not specified"},
        {{"-C", "1", "2", "3", "-N", "tccom002"},
         "-C option should be given at the end, or should be given as single argument"},
        {{"-N", "tccom002", "-C", "114-112"}, "Lower range cannot be higher than upper range!"},
        {{"-N", "tccom002", "-C", "1000"}, "Company number 1000 outside the permissible numeric value (0 - 999)!"},
        {{"-N", "tccom002", "-C", "12a"}, "Company number -1 outside the permissible numeric value (0 - 999)!"},
        {{"-N", "tccom002", "-C", "x1"}, "Unexpected company number (x1) passed!"},
        {{"-t", "ab", "-N", "tccom002", "-C", "1"}, "Separator too long: 'ab'"},
        {{"-t", "\\\\", "-N", "tccom002", "-C", "1"}, "Separator '\\' not allowed"},
        {{"-t", "\\n", "-N", "tccom002", "-C", "1"}, "Separator 'new line' not allowed"},
        {{"-t", "\\r", "-N", "tccom002", "-C", "1"}, "Separator 'carriage return' not allowed"},
        {{"-L", "xx", "-N", "tccom002", "-C", "1"}, "Invalid language 'xx' specified for -L option"},
        {{"-L", "und", "-N", "tccom002", "-C", "1"}, "Invalid language 'und' specified for -L option"},
        {{"-L", "UND", "-N", "tccom002", "-C", "1"}, "Invalid language 'UND' specified for -L option"},
        {{"-L", "xx=y", "-N", "tccom002", "-C", "1"}, "Unknown language 'xx=y' specified for -L option"},
        {{"-p", "none", "-N", "tccom002", "-C", "1"}, "Cannot set package combination"},
    };
    for (const auto& [arguments, message] : cases) {
        const test::ProgramResult result = run("qdmpre", arguments);
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_THAT(result.errors, HasSubstr(message));
        // The refusal has to come before work on a table begins, so no line about a table may
        // follow. The test creates no table, and the messages depend on the arguments alone.
        EXPECT_THAT(result.errors, testing::Not(HasSubstr("Table ")));
    }
    // The company is given here, so the one thing missing is a source of table names.
    const test::ProgramResult missing = run("qdmpre", {"-C", "1"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.errors, HasSubstr("either the -N or the -I option should be specified"));
    // Asking with -u is not a failure, unlike the refusals above, and ends with 0.
    EXPECT_EQ(run("qdmpre", {"-u"}).status, 0);
}

TEST_F(CommandLines, CompaniesComeAsARangeInOneOrThreeArgumentsOrAsAListAtTheEnd) {
    // Company 115 lies just outside the range 112-114, so a range that ran too far would show up
    // as a fourth section.
    for (const Compnr compnr : {112, 113, 114, 115}) create("tccom002", 1, fill_salesperson, compnr);
    // A range may be split over three arguments or joined to -C in one; a list gives single
    // companies. The list 115 112 is in descending order on purpose of the check below: the
    // sections must follow the arguments, not the numbers.
    const std::pair<std::vector<std::string>, std::vector<const char*>> cases[] = {
        {{"-N", "tccom002", "-C", "112", "-", "114"}, {"tccom002112", "tccom002113", "tccom002114"}},
        {{"-N", "tccom002", "-C112-114"}, {"tccom002112", "tccom002113", "tccom002114"}},
        {{"-N", "tccom002", "-C113"}, {"tccom002113"}},
        {{"-N", "tccom002", "-C", "115", "112"}, {"tccom002115", "tccom002112"}},
    };
    for (const auto& [arguments, sections] : cases) {
        std::vector<std::string> line = arguments;
        // -O goes to the front because -C with several arguments has to be the last option; behind
        // it, the line would be refused.
        line.insert(line.begin(), {"-O", environment.path("dump")});
        const test::ProgramResult result = run("qdmpre", line);
        EXPECT_EQ(result.status, 0) << result.errors;
        const std::string dump = environment.read("dump");
        std::string expected;
        size_t found = 0;
        for (const char* section : sections) {
            // The newline closes the name, so a longer name that starts the same does not match.
            const size_t at = dump.find(std::string("#$t") + section + '\n');
            EXPECT_NE(at, std::string::npos) << section;
            // Each section must start at or after the one before it, which checks the order as
            // well as the presence.
            EXPECT_GE(at, found) << section;
            found = at;
        }
        size_t count = 0;
        // Counting the marks shows that no other section was written. Going on from at + 1 moves
        // past the last match, so the loop ends.
        for (size_t at = dump.find("#$t"); at != std::string::npos; at = dump.find("#$t", at + 1)) ++count;
        EXPECT_EQ(count, sections.size());
    }
}

TEST_F(CommandLines, ABadNameIsReportedAndTheRunGoesOnAndEndsWithTheLastFailure) {
    create("tccom002", 2, fill_salesperson);
    // The good name comes last, so the status 1 below shows that a later success does not wipe out
    // an earlier failure. The dump must still contain the good table.
    environment.write("list", "tccom02\n../../x1\ntccom002\n");
    const test::ProgramResult result =
        run("qdmpre", {"-I", environment.path("list"), "-C", "100", "-O", environment.path("dump")});
    EXPECT_EQ(result.status, 1) << result.errors;
    EXPECT_THAT(result.errors, HasSubstr("tccom02                  Incorrect name (format: ttadv200)\n"));
    EXPECT_THAT(result.errors, HasSubstr("../../x1"));
    EXPECT_THAT(environment.read("dump"), HasSubstr("#$ttccom002100\n"));
}

TEST_F(CommandLines, ATableThatCannotBeReadShowsTheMessageOfTheSqlLayer) {
    create("tccom002", 2, fill_salesperson);
    const test::DirectConnection database;
    // The column is renamed in the database alone, so the definition still asks for t_name and the
    // read fails in the SQL layer. The pattern below expects a number in brackets followed by some
    // text, without fixing either.
    database.execute("alter table ttccom002100 rename column t_name to t_gone");
    const test::ProgramResult result = run("qdmpre", {"-N", "tccom002", "-C", "100", "-O", environment.path("dump")});
    EXPECT_NE(result.status, 0) << result.errors;
    EXPECT_THAT(result.errors, testing::ContainsRegex("\\[[0-9]+\\] [^\n]+\n")) << result.errors;
}

TEST_F(CommandLines, TheLoadToolListsADumpWithoutLoggingOnAndRefusesWhatDoesNotGoTogether) {
    create("tccom002", 2, fill_salesperson);
    // A second company gives the dump two sections of the same table, which the pattern *101 has
    // to tell apart by the end of the name.
    create("tccom002", 2, fill_salesperson, 101);
    ASSERT_EQ(run("qdmpre", {"-N", "tccom002", "-C", "100-101", "-O", environment.path("dump")}).status, 0);
    const test::ProgramResult listed = run("qdmpost", {"-l", "-I", environment.path("dump")});
    EXPECT_EQ(listed.status, 0) << listed.errors;
    // The listing arrives on the error stream, one section to a line and in the order of the dump.
    EXPECT_THAT(listed.errors, HasSubstr("tccom002100\ntccom002101\n"));
    const test::ProgramResult chosen = run("qdmpost", {"-l", "-I", environment.path("dump"), "*101"});
    EXPECT_THAT(chosen.errors, testing::Not(HasSubstr("tccom002100")));
    EXPECT_THAT(chosen.errors, HasSubstr("tccom002101"));
    // The wording differs from that of the dump tool even for the same mistake, for example
    // "options" for -t with -x and "numeric range" for the company, so the two lists cannot be
    // shared. The empty argument list stands for a call without any input.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"-t", "|", "-x", "-D", "."}, "-t & -x are mutually exclusive options"},
        {{"-A", "-k", "-I", "dump"}, "-A or -R cannot be combined with -k"},
        {{"-A", "-R", "-I", "dump"}, "-A & -R are mutually exclusive options"},
        {{"-D", "."}, "-x or -t should be specified"},
        {{"-x"}, "seqdir must be specified with -x or -t option"},
        {{"-c", "1000", "-I", "dump"}, "Company number 1000 outside the permissible numeric range (0 -999)!"},
        {{}, "Please specify an input file with -I"},
        {{"-L", "UND", "-I", "dump"}, "Invalid language 'UND' specified for -L option"},
        {{"-L", "xx", "-I", "dump"}, "Invalid language 'xx' specified for -L option"},
        {{"-t", "\\r", "-D", "."}, "Separator 'carriage return' not allowed"},
    };
    for (const auto& [arguments, message] : cases) {
        const test::ProgramResult result = run("qdmpost", arguments);
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_THAT(result.errors, HasSubstr(message));
    }
}

TEST_F(CommandLines, TheLoadToolSkipsOrReplacesDuplicatesAndRefusesAnExistingTable) {
    // The table stays in place through the whole test, so the four loads below meet the same 4
    // rows and differ in their options alone.
    create("tccom002", 4, fill_salesperson);
    ASSERT_EQ(run("qdmpre", {"-N", "tccom002", "-C", "100", "-O", environment.path("dump")}).status, 0);
    const test::ProgramResult exists =
        run("qdmpost", {"-I", environment.path("dump"), "-e", environment.path("errors")});
    EXPECT_EQ(exists.status, 6);
    EXPECT_THAT(exists.errors, HasSubstr("Table already exists"));
    // The whole file is compared: a refused table is listed once, by its section name, and nothing
    // else is written.
    EXPECT_EQ(environment.read("errors"), "tccom002100\n");
    // With -a the duplicates are reported: the 4 rows of the dump meet their own keys in the
    // table.
    const test::ProgramResult skipped = run("qdmpost", {"-A", "-a", "-I", environment.path("dump")});
    EXPECT_EQ(skipped.status, 0) << skipped.errors;
    EXPECT_THAT(skipped.errors, HasSubstr("4 dups total, 0 domain errors ignored"));
    // The buffered insert of -A alone passes over them unseen; they are counted all the same.
    const test::ProgramResult appended = run("qdmpost", {"-A", "-I", environment.path("dump")});
    EXPECT_EQ(appended.status, 0) << appended.errors;
    EXPECT_THAT(appended.errors, HasSubstr("0 domain errors ignored\n"));
    EXPECT_THAT(appended.errors, testing::Not(HasSubstr("dups")));
    // -R overwrites the rows with the same keys, so 4 are replaced and the count below is still 4.
    const test::ProgramResult replaced = run("qdmpost", {"-R", "-I", environment.path("dump")});
    EXPECT_EQ(replaced.status, 0) << replaced.errors;
    EXPECT_THAT(replaced.errors, HasSubstr("4 dups replaced"));
    EXPECT_EQ(rows("tccom002").size(), 4u);
}

TEST_F(CommandLines, SortedRowsFollowTheFirstIndexAndTimesAreStampedOnlyWhenAsked) {
    create("tcitm001", 3, fill_item);
    // Read before the drop, as the later comparisons need the rows with their original times.
    const std::vector<std::string> items = rows("tcitm001");
    const test::ProgramResult dumped =
        run("qdmpre", {"-S", "-N", "tcitm001", "-C", "100", "-O", environment.path("dump")});
    ASSERT_EQ(dumped.status, 0) << dumped.errors;
    const std::string dump = environment.read("dump");
    // The suffix s builds the string with its full length, NUL included; a plain literal would end
    // before it. The NUL closes the field, so i1 would not match i10.
    EXPECT_LT(dump.find("Ui1\0"s), dump.find("Ui2\0"s));
    EXPECT_LT(dump.find("Ui2\0"s), dump.find("Ui3\0"s));
    drop("tcitm001");
    ASSERT_EQ(run("qdmpost", {"-I", environment.path("dump")}).status, 0);
    EXPECT_EQ(rows("tcitm001"), items);
    drop("tcitm001");
    // The same dump is loaded again after another drop, so -T is the one difference from the load
    // above: the rows must change while their number stays 3.
    const test::ProgramResult stamped = run("qdmpost", {"-T", "-I", environment.path("dump")});
    ASSERT_EQ(stamped.status, 0) << stamped.errors;
    EXPECT_NE(rows("tcitm001"), items);
    EXPECT_EQ(rows("tcitm001").size(), items.size());
}

TEST_F(CommandLines, BackupAloneDropsNothingAndAnEmptyTableHasOnlyItsSection) {
    create("tccom002", 0, fill_salesperson);
    const test::ProgramResult dumped =
        run("qdmpre", {"-K", "-N", "tccom002", "-C", "100", "-O", environment.path("dump")});
    EXPECT_EQ(dumped.status, 0) << dumped.errors;
    EXPECT_THAT(dumped.errors, HasSubstr("No rows in table"));
    EXPECT_TRUE(exists("tccom002"));
    // An empty table is written as its mark and a CDF line without columns, and nothing may
    // follow. That is enough for the load to create the table again, as checked at the end.
    EXPECT_THAT(environment.read("dump"), testing::EndsWith("#$ttccom002100\n##$!cdf!$#\n"));
    drop("tccom002");
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
    EXPECT_EQ(loaded.status, 0) << loaded.errors;
    EXPECT_THAT(loaded.errors, HasSubstr("No rows in table"));
    EXPECT_TRUE(exists("tccom002"));
}

TEST_F(CommandLines, AwayFromATerminalTheCounterIsWrittenOnceInItsPlace) {
    create("tctst001", 250, fill_every_type);
    const test::ProgramResult dumped = run("qdmpre", {"-N", "tctst001", "-C", "100", "-O", environment.path("dump")});
    ASSERT_EQ(dumped.status, 0) << dumped.errors;
    drop("tctst001");
    const test::ProgramResult loaded = run("qdmpost", {"-I", environment.path("dump")});
    ASSERT_EQ(loaded.status, 0) << loaded.errors;
    // The same rules hold for both tools: no backspaces, the final count of 250 on the line of the
    // table, and no intermediate count such as 100.
    for (const test::ProgramResult* result : {&dumped, &loaded}) {
        EXPECT_EQ(result->errors.find('\b'), std::string::npos) << result->errors;
        EXPECT_THAT(result->errors, testing::ContainsRegex("\ntctst001100[ 0-9]* 250 *\n")) << result->errors;
        EXPECT_THAT(result->errors, testing::Not(HasSubstr(" 100 "))) << result->errors;
    }
}

TEST_F(CommandLines, TheLoadToolTurnsTheDomainChecksOffWhenAsked) {
    // The float's domain has five digits before the point.
    create("tctst001", 3, [](const qpd_table& table, Row row, int number) {
        // The ordinary values come first, because filling the row afterwards would overwrite the
        // special one. 123456 has six digits before the point, one too many, and is put into row 2
        // alone.
        fill_every_type(table, row, number);
        if (number == 2) put_real(QDM_FLOAT, qpd_find_column(table, "float")->place(row), 123456.0);
    });
    const std::vector<std::string> before = rows("tctst001");
    ASSERT_EQ(run("qdmpre", {"-N", "tctst001", "-C", "100", "-O", environment.path("dump")}).status, 0);
    // The setting is added after the table was made and dumped, so it affects the loads alone. It
    // stays on for both of them, and -m must overrule it.
    environment.write("lib/defaults/all", environment.read("lib/defaults/all") + "domaincheck:1\n");
    drop("tctst001");
    const test::ProgramResult checked = run("qdmpost", {"-I", environment.path("dump")});
    EXPECT_EQ(checked.status, 11) << checked.errors;
    EXPECT_THAT(checked.errors, HasSubstr("write error 205"));
    // The failed load may leave its table behind, and the next one would refuse it.
    drop("tctst001");
    const test::ProgramResult unchecked = run("qdmpost", {"-m", "-I", environment.path("dump")});
    EXPECT_EQ(unchecked.status, 0) << unchecked.errors << environment.logs();
    // The value outside the domain must come back unchanged, not cut down or left out.
    EXPECT_EQ(rows("tctst001"), before);
}

}  // namespace
}  // namespace tarv
