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

TEST(ColumnMaps, TheProcessEndFreesItsEntriesInTheOrderOfTheList) {
    const Environment environment;
    install_sample_dictionary(environment);
    add_reference_counters(environment);
    install_program(environment, "program", R"(
        table ttctst001
        table ttcsls002
        function main()
        {
            long number
            db.row.length(ttctst001, number)
            db.row.length(ttcsls002, number)
        })");
    const ProgramResult result = run_runtime(environment, {"-dbgqdmact", "./program"});
    EXPECT_EQ(result.status, 0) << result.output;
    constexpr std::string_view kReleased = ", free_pr_table for ";
    std::vector<std::string> freed;
    for (const std::string_view line : split_lines(result.errors)) {
        if (const size_t at = line.find(kReleased); at != line.npos)
            freed.emplace_back(line.substr(at + kReleased.size()));
    }
    EXPECT_THAT(freed, testing::ElementsAre("tctst001", "tcsls002")) << result.errors;
}

}  // namespace
}  // namespace tarv::test
