/*
 * Checks which tables and columns are reported to a where-used hook, and in what form. The
 * fixture's hook records each report as its kind number and text, so one comparison covers content
 * and order.
 */
#include "sql/plan/usage_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/client/schema.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {
namespace {

class UsageReports : public SampleTables {
protected:
    std::vector<std::string> reports;
    // Kind 2 marks a table and kind 3 a column in the recorded texts.
    SQLWhereUsedHook hook = [this](std::string_view text, SQLWhereUsedKind kind) {
        reports.push_back(std::to_string(kind) + " " + std::string(text));
    };
};

TEST_F(UsageReports, TablesAndColumnsAreReportedWholeAndGroupsWithTheirMembers) {
    sql_report_table(&hook, "tccom001");
    sql_qualified_name(&hook, "tccom001", "cuno");
    // A name longer than any fixed buffer is never cut.
    sql_qualified_name(&hook, "tccom001", "a_column_name_of_thirty_chars_");
    sql_report_column_expanded(&hook, "tcsls002", "item");
    // `line` is a group, so its members orno and pono follow it; `item` above is reported alone.
    sql_report_column_expanded(&hook, "tcsls002", "line");
    EXPECT_EQ(reports,
              (std::vector<std::string>{"2 tccom001", "3 tccom001.cuno", "3 tccom001.a_column_name_of_thirty_chars_",
                                        "3 tcsls002.item", "3 tcsls002.line", "3 tcsls002.orno", "3 tcsls002.pono"}));
    reports.clear();
    // An unknown table throws before anything reaches the hook.
    EXPECT_THROW(sql_report_column_expanded(&hook, "tcxyz001", "cuno"), SQLSchemaExNotExists);
    EXPECT_TRUE(reports.empty());
    // A null hook is accepted and nothing is reported.
    sql_report_table(nullptr, "tccom001");
}

}  // namespace
}  // namespace tarv::test
