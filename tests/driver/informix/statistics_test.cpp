// The statements that make a table's optimiser statistics current.
#include <gmock/gmock.h>

#include <vector>

#include "driver/informix/statistics.h"

namespace tarv::driver {
namespace {

using testing::ElementsAre;

// Puts the line number before the text, so that one ElementsAre checks number, text and order
// together.
std::vector<std::string> texts(const std::vector<StatisticsStatement>& statements) {
    std::vector<std::string> result;
    for (const StatisticsStatement& statement : statements)
        result.push_back(std::to_string(statement.line) + " " + statement.text);
    return result;
}

// Statement numbers are lines of the file counted from 1, with comments and blank lines included,
// which is why the first statement has number 3.
TEST(Statistics, AFileLineAppliesToTheCompaniesItLists) {
    // Before the colon stands a list of companies; an empty list and * both match any company. Of
    // the text only %t is replaced: '%d%' stays as it is, and the carriage return is dropped.
    const char* file =
        "# the sales orders\n"
        "\n"
        ":update statistics for table %t\n"
        "5,12:update statistics high for table %t(t_a)\n"
        "*:update statistics medium for table %t where x like '%d%'\r\n"
        "7:update statistics low for table %t\n"
        "1234:never\n"
        "no colon\n";
    // Company 12 is found in the list 5,12 but not in 1234, so numbers are compared whole and not
    // by their beginning.
    EXPECT_THAT(texts(inf_statistics_from_file(file, 12, "\"tarv\".ttdsls400012")),
                ElementsAre("3 update statistics for table \"tarv\".ttdsls400012",
                            "4 update statistics high for table \"tarv\".ttdsls400012(t_a)",
                            "5 update statistics medium for table \"tarv\".ttdsls400012 where x like '%d%'"));
    EXPECT_THAT(
        texts(inf_statistics_from_file(file, 7, "t")),
        ElementsAre("3 update statistics for table t", "5 update statistics medium for table t where x like '%d%'",
                    "6 update statistics low for table t"));
    EXPECT_TRUE(inf_statistics_from_file("# nothing\n\n", 5, "t").empty());
}

// Column t_a leads two indexes and still gets one high statement; t_c leads the third and gets the
// other. t_b leads none and gets none.
TEST(Statistics, WithoutAFileEachFirstKeyColumnGetsOneHighStatement) {
    std::vector<dbs_column> columns(3);
    columns[0].db_name = "t_a";
    columns[1].db_name = "t_b";
    columns[2].db_name = "t_c";
    // The parts are pointers into columns, so that vector must keep its size and outlive them.
    const std::vector<const dbs_column*> first = {&columns[0], &columns[1]}, second = {&columns[0], &columns[2]},
                                         third = {&columns[2]};
    dbs_dd dd;
    dd.phys_name = "\"tarv\".tx000";
    dd.indexes.resize(3);
    dd.indexes[0].parts = first;
    dd.indexes[1].parts = second;
    dd.indexes[2].parts = third;
    // The order is checked too: the whole table, its distributions, the leading columns, and last
    // one statement per index with its full column list.
    EXPECT_THAT(inf_automatic_statistics(dd),
                ElementsAre("update statistics for table \"tarv\".tx000",
                            "update statistics medium for table \"tarv\".tx000 distributions only",
                            "update statistics high for table \"tarv\".tx000(t_a)",
                            "update statistics high for table \"tarv\".tx000(t_c)",
                            "update statistics for table \"tarv\".tx000(t_a,t_b)",
                            "update statistics for table \"tarv\".tx000(t_a,t_c)",
                            "update statistics for table \"tarv\".tx000(t_c)"));
}

}  // namespace
}  // namespace tarv::driver
