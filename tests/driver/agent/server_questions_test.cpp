/*
 * Checks that the questions the SQL layer asks about a server are answered from the driver's
 * current properties, with the DB2 layer attached. The first test calls the driver's functions
 * directly, and the last one goes through the question object that native SQL uses. Both change a
 * property, ask again and restore the saved properties, which are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string_view>

#include "driver/agent/native_questions.h"
#include "driver/agent/server_questions.h"
#include "driver/common/server_property.h"
#include "driver/db2/db2_test.h"

namespace tarv::driver::test {
namespace {

// One row of the test's table: a question, a change to the properties, and the answers expected on
// either side of it.
struct Question {
    std::string_view name;
    int32_t (*ask)();
    // Gets the live properties by reference, so the change takes effect at once and the caller has
    // to restore them.
    std::function<void(dbs_server_property&)> change;
    int32_t before, after;  // the DB2 layer's answer, and the answer after the change
};

class ServerQuestions : public Db2Test {};

TEST_F(ServerQuestions, FollowTheDriversServerProperties) {
    // Attaching has to come first: some rows of the table below ask the driver for their expected
    // answers while the table is built.
    ASSERT_EQ(attach(), 0) << environment.logs();
    // Where the starting answer is not fixed, the expected one is derived from it: 1 - x swaps 0
    // and 1, and 3 - x swaps 1 and 2. The native flags set to 2 and -1 show that a nonzero flag is
    // answered as 1.
    const Question questions[] = {
        {"parameter markers", sql_server_uses_parameter_markers,
         [](dbs_server_property& p) { p.bind_marker = p.bind_marker.empty() ? "?" : ""; },
         sql_server_uses_parameter_markers(), 1 - sql_server_uses_parameter_markers()},
        {"first native switch", sql_server_first_native_switch, [](dbs_server_property& p) { p.native_flag_a = 2; }, 0,
         1},
        {"derived tables", sql_server_takes_derived_tables, [](dbs_server_property& p) { p.no_derived_tables = 1; }, 1,
         0},
        {"second native switch", sql_server_second_native_switch, [](dbs_server_property& p) { p.native_flag_b = -1; },
         0, 1},
        {"IS NULL on columns only", sql_server_is_null_on_columns_only,
         [](dbs_server_property& p) { p.is_null_columns_only = 1; }, 0, 1},
        {"following switch", sql_server_following_switch, [](dbs_server_property& p) { p.no_cross_join = 1; }, 0, 1},
        {"CROSS JOIN keyword", sql_server_takes_cross_join,
         [](dbs_server_property& p) { p.cross_join_as_inner = false; }, 0, 1},
        {"full outer joins", sql_server_takes_full_outer_joins,
         [](dbs_server_property& p) { p.no_full_outer_join = 1; }, 1, 0},
        {"empty string binds", sql_server_binds_empty_strings,
         [](dbs_server_property& p) { p.empty_string_binds = false; }, 1, 0},
        {"padded strings", sql_server_pads_strings, [](dbs_server_property& p) { p.pad_strings = 1; }, 0, 1},
        {"sort order kind", sql_server_sort_order_kind,
         [](dbs_server_property& p) { p.sort_order_kind = !p.sort_order_kind; }, sql_server_sort_order_kind(),
         3 - sql_server_sort_order_kind()},
    };
    for (const Question& question : questions) {
        // Saved and restored per row, so that one change cannot alter the next row's starting
        // answer.
        const dbs_server_property saved = dbs_properties();
        EXPECT_EQ(question.ask(), question.before) << question.name;
        question.change(dbs_properties());
        EXPECT_EQ(question.ask(), question.after) << question.name;
        dbs_properties() = saved;
    }
}

TEST_F(ServerQuestions, WriteTheOneRowTableIntoTheBuffer) {
    ASSERT_EQ(attach(), 0) << environment.logs();
    std::array<char, 256> buffer{};
    // Filled with a character other than zero, so the text ends where it should only if the
    // function writes the terminator itself.
    buffer.fill('x');
    EXPECT_EQ(sql_server_single_row_table(buffer), buffer.data());
    EXPECT_STREQ(buffer.data(), "(VALUES(0))");
    // Four bytes hold three characters and the terminator, so "(VALUES(0))" is cut to "(VA".
    std::array<char, 4> small{};
    EXPECT_STREQ(sql_server_single_row_table(small), "(VA");
}

TEST_F(ServerQuestions, NativeSQLAsksTheDriverOncePluggedIn) {
    ASSERT_EQ(attach(), 0) << environment.logs();
    sql_agent_install_native_questions();
    const SQLNatServerQuestions& asked = sql_nat_server_questions();
    const dbs_server_property saved = dbs_properties();
    EXPECT_EQ(asked.SingleRowTable(), "(VALUES(0))");
    // Pairs a question with the property behind it, both as pointers to members, so one loop
    // serves them all.
    const std::pair<int32_t (SQLNatServerQuestions::*)() const, int32_t dbs_server_property::*> switches[] = {
        {&SQLNatServerQuestions::NoCrossJoin, &dbs_server_property::no_cross_join},
        {&SQLNatServerQuestions::UnionMixedRawLengths, &dbs_server_property::native_flag_a},
        {&SQLNatServerQuestions::SubqueryInSetFunction, &dbs_server_property::native_flag_b},
        {&SQLNatServerQuestions::NoDerivedTables, &dbs_server_property::no_derived_tables},
        {&SQLNatServerQuestions::NoFullOuterJoin, &dbs_server_property::no_full_outer_join},
        {&SQLNatServerQuestions::IsNullColumnsOnly, &dbs_server_property::is_null_columns_only},
    };
    for (const auto& [question, property] : switches) {
        EXPECT_EQ((asked.*question)(), 0);
        // The answer is 1 and not 7: the property's value is reduced to yes or no.
        dbs_properties().*property = 7;
        EXPECT_EQ((asked.*question)(), 1);
        dbs_properties() = saved;
    }
    // The installed questions are held outside the fixture, so the test resets them itself.
    sql_nat_set_server_questions(nullptr);
}

}  // namespace
}  // namespace tarv::driver::test
