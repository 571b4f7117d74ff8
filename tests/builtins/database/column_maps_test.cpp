// When a process's entries of a table come and go, by db.bind, db.unbind and its end, as the trace of its database
// actions tells it.

#include <gmock/gmock.h>

#include "support/environment.h"
#include "support/runtime.h"
#include "support/sample_dictionary.h"
#include "util/strings.h"

namespace tarv::test {
namespace {

/// One word for each entry made ("standard" or "bound") and each time the fields are released ("released").
std::vector<std::string> entry_events(std::string_view trace) {
    std::vector<std::string> events;
    for (const std::string_view line : split_lines(trace)) {
        if (line.find(" find or create pr_table ") != line.npos) {
            events.emplace_back(line.find(" flag 1 ") != line.npos ? "standard" : "bound");
        } else if (line.find(", free_pr_table for tctst001") != line.npos) {
            events.emplace_back("released");
        }
    }
    return events;
}

/// The tables whose fields were released, in the order of the trace.
std::vector<std::string> released_tables(std::string_view trace) {
    constexpr std::string_view kReleased = ", free_pr_table for ";
    std::vector<std::string> tables;
    for (const std::string_view line : split_lines(trace)) {
        if (const size_t at = line.find(kReleased); at != line.npos)
            tables.emplace_back(line.substr(at + kReleased.size()));
    }
    return tables;
}

TEST(ColumnMaps, TheFieldsAreReleasedWithTheLastEntryThatSharesThemAndComeBackAtTheirDefaults) {
    const Environment environment;
    install_sample_dictionary(environment);
    add_reference_counters(environment);
    install_program(environment, "program", R"(
        table ttctst001
        function main()
        {
            long one, two, own, number
            string buffer(300) fixed
            db.row.length(ttctst001, number)
            own = db.bind("ttctst001", buffer)
            db.unbind(own)
            one = db.bind("ttctst001")
            two = db.bind("ttctst001")
            tctst001.code = "kept"
            db.unbind(ttctst001)
            db.unbind(one)
            message("shared " & tctst001.code)
            db.unbind(two)
            message("released " & tctst001.code)
            db.row.length(ttctst001, number)
            message("again " & tctst001.code & " " & str$(number))
        })");
    const ProgramResult result = run_runtime(environment, {"-dbgqdmact", "./program"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "shared kept  \nreleased kept  \nagain abc    102\n");
    // The last event is the process's end.
    EXPECT_THAT(entry_events(result.errors),
                testing::ElementsAre("standard", "bound", "bound", "bound", "released", "standard", "released"))
        << result.errors;
}

// A db.bind entry on the standard buffer keeps its row when the standard entry goes; the table's next standard
// entry has fields of its own, with the defaults, and the variables are those fields.
TEST(ColumnMaps, AStandardEntryMadeAgainLeavesTheRowOfABoundEntryThatOutlivedTheLastOne) {
    const Environment environment;
    install_sample_dictionary(environment);
    add_reference_counters(environment);
    install_program(environment, "program", R"(
        table ttctst001
        function string standard.record()
        {
            string text(10)
            db.get.record.field(ttctst001, "tctst001.code", text)
            return(strip$(text))
        }
        function main()
        {
            long bound, number
            db.row.length(ttctst001, number)
            bound = db.bind("ttctst001")
            tctst001.code = "mine"
            db.columns.to.record(bound)
            db.unbind(ttctst001)
            db.row.length(ttctst001, number)
            message("again " & strip$(tctst001.code) & " " & standard.record())
            db.record.to.columns(bound)
            message("bound " & strip$(tctst001.code) & " " & standard.record())
            tctst001.code = "new"
            db.columns.to.record(ttctst001)
            db.unbind(bound)
            db.set.to.default(ttctst001)
            db.record.to.columns(ttctst001)
            message("standard " & strip$(tctst001.code))
            tctst001.code = "last"
            db.unbind(ttctst001)
            db.row.length(ttctst001, number)
            message("released " & strip$(tctst001.code))
        })");
    const ProgramResult result = run_runtime(environment, {"-dbgqdmact", "./program"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "again abc abc\nbound mine abc\nstandard abc\nreleased abc\n");
    // The bound entry goes while the table's new standard entry has fields: nothing is released then.
    EXPECT_THAT(entry_events(result.errors),
                testing::ElementsAre("standard", "bound", "standard", "released", "standard", "released"))
        << result.errors;
}

// db.bind makes its own entry before the standard one that it shares, which thus follows it in the list; an entry
// is traced as it is found or made, before it has fields or a row.
TEST(ColumnMaps, ABindThatMakesTheStandardEntryComesBeforeItInTheList) {
    const Environment environment;
    install_sample_dictionary(environment);
    add_reference_counters(environment);
    install_program(environment, "program", R"(
        table ttctst001
        function main()
        {
            long bound, number
            bound = db.bind("ttctst001")
            db.row.length(ttctst001, number)
        })");
    const ProgramResult result = run_runtime(environment, {"-dbgqdmact", "./program"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_THAT(entry_events(result.errors), testing::ElementsAre("bound", "standard", "released")) << result.errors;
    std::vector<std::string> made;
    for (const std::string_view line : split_lines(result.errors)) {
        if (line.find(" find or create pr_table ") != line.npos) made.emplace_back(line.substr(line.find(" flag ")));
    }
    EXPECT_THAT(made, testing::ElementsAre(" flag 2 pr_columns (nil) rec (nil)", " flag 1 pr_columns (nil) rec (nil)"))
        << result.errors;
}

// The process's end frees its entries in the order of its list, in which a new entry takes the first free place.
TEST(ColumnMaps, TheProcessEndFreesItsEntriesInTheOrderOfTheList) {
    const struct {
        const char* actions;
        std::vector<std::string> released;  // by an unbind, then at the end
    } cases[] = {
        {"", {"tctst001", "tcsls002"}},
        {"db.unbind(ttctst001)\n db.row.length(ttctst001, number)", {"tctst001", "tctst001", "tcsls002"}},
    };
    for (const auto& [actions, released] : cases) {
        const Environment environment;
        install_sample_dictionary(environment);
        add_reference_counters(environment);
        install_program(environment, "program",
                        std::string("table ttctst001\ntable ttcsls002\nfunction main()\n{\n long number\n "
                                    "db.row.length(ttctst001, number)\n db.row.length(ttcsls002, number)\n ") +
                            actions + "\n}\n");
        const ProgramResult result = run_runtime(environment, {"-dbgqdmact", "./program"});
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(released_tables(result.errors), released) << actions << "\n" << result.errors;
    }
}

// A slave that keeps its cursors hands each to its master, in an entry of the master's list that takes the first free
// place there; the master's end closes the cursors in the order of its list.
TEST(ColumnMaps, ASlaveHandsItsCursorToAnEntryOfItsMastersList) {
    const Environment environment;
    install_sample_dictionary(environment);
    add_reference_counters(environment);
    install_program(environment, "program", R"(
        function main()
        {
            long one, two, ended
            one = db.bind("ttctst001")
            two = db.bind("ttcsls002")
            db.unbind(one)
            db.set.child.transaction(1)
            activate("./other")
            wait(ended, 0)
        })");
    install_program(environment, "other", R"(
        function main()
        {
            long three
            three = db.bind("ttccom001")
        })");
    environment.write("lib/defaults/all", environment.read("lib/defaults/all") + "close_slave_cursors:0\n");
    environment.write("lib/defaults/db_resource", environment.read("lib/defaults/db_resource") + "qdm_debug:0200\n");
    const ProgramResult result = run_runtime(environment, {"-dbgqdmact", "./program"});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_THAT(result.errors, testing::HasSubstr(" process 3, Slave: copy pr_table for tccom001 to master 2\n"));
    std::vector<std::string> closed;
    for (const std::string_view line : split_lines(result.output)) {
        if (line.starts_with("qdm_close      on ")) closed.emplace_back(line.substr(18, 8));
    }
    // The first is db.unbind's; the master's end closes the slave's cursor, in place 0, before its own.
    EXPECT_THAT(closed, testing::ElementsAre("tctst001", "tccom001", "tcsls002")) << result.output;
}

// A program may declare a table's column as an external variable of its own type. Only a text for a number, or a number
// for a text, is refused; a number of the other kind is converted, and an array on one side and a single value on the
// other meet at the first element; a declared text keeps its own flags, such as being an array, beside the column's.
TEST(ColumnMaps, OnlyAColumnDeclaredAsATextWhereItHoldsANumberOrTheOtherWayRoundIsRefused) {
    const struct {
        const char* declared;
        const char* shown;
        int status;
        const char* output;
    } cases[] = {
        {"string tctst001.id(10)", "tctst001.id", 1, "Field (tctst001.id,404) different from dd (101)\n"},
        {"long tctst001.code", "str$(tctst001.code)", 1, "Field (tctst001.code,"},
        {"long tctst001.double", "str$(tctst001.double)", 0, "[2]\n"},
        {"long tctst001.shorts", "str$(tctst001.shorts)", 0, "[7]\n"},
        {"long tctst001.byte(3)", "str$(tctst001.byte(1))", 0, "[200]\n"},
        {"string tctst001.code(6, 3)", "tctst001.code(1, 1)", 0, "[abc   ]\n"},
        {"string tctst001.text(40, 2) mb", "strip$(tctst001.text(1, 1)) & tctst001.code", 0, "[abc   ]\n"},
    };
    const Environment environment;
    install_sample_dictionary(environment);
    add_reference_counters(environment);
    for (const auto& with : cases) {
        install_program(environment, "program",
                        std::string("table ttctst001\nextern ") + with.declared +
                            "\nfunction main()\n{\n long number\n db.row.length(ttctst001, number)\n message(\"[\" & " +
                            with.shown + " & \"]\")\n}\n");
        const ProgramResult result = run_runtime(environment, {"./program"});
        EXPECT_EQ(result.status, with.status) << with.declared << "\n" << result.output;
        EXPECT_THAT(result.output, testing::StartsWith(with.output)) << with.declared;
    }
}

}  // namespace
}  // namespace tarv::test
