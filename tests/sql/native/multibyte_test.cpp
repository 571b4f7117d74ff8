// Texts whose characters take several bytes have no native form where the database would cut them by the byte,
// unless TARV_SQL_CLB lifts the rule.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sql/base/exceptions.h"
#include "sql/base/settings.h"
#include "sql/base/value_types.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/expressions/case.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/concatenate.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/fold.h"
#include "sql/exec/expressions/substr.h"
#include "sql/exec/expressions/trim.h"
#include "sql/native/column_refs.h"
#include "sql/native/conversion.h"
#include "sql/native/operator_conversion.h"
#include "sql/native/scope_stack.h"
#include "sql/native/support/pg_factory.h"
#include "text/locale.h"
#include "text/support/text_environment.h"
#include "text/tool_startup.h"

namespace tarv {
namespace {

// One expression tree of each kind is built around the same multi-byte column. The trees are
// converted first while the rule holds, where a refusal naming the operation is expected, and then
// again with the switch set to 1.
TEST(NativeMultibyte, TextsOfSeveralBytesACharacterStayInTheEngineUnlessTheSwitchLiftsTheRule) {
    const test::Environment environment;
    environment.write("lib/tss_locale6.2", "wide: ISO88591, NULL; 0,250,33,0; 2,249,34,121; 0; 2, 2\n");
    start_text_tool("test");
    // ASSERT stops the test here if the locale cannot be set. The refusals expected below need a
    // locale whose internal_factor is above 1, so going on without it would only report misleading
    // failures.
    ASSERT_EQ(TSSchange_locale("wide", test::collect_report), 0);
    ASSERT_EQ(current_locale().internal_factor, 2);
    test::PgStatementFactory factory;
    // The factory is a local object registered by address. The last line of the test sets the
    // instance back to null, so that no pointer to it is left once the test has returned.
    SQLRSNatStatementFactory::SetInstance(&factory);

    ColumnDescriptor text("m", QUARL_STRING, 10, true, kLengthVariable, kColumnNullable, 1);
    SQLRSNatTableNameAlias alias;
    const SQLNatColumnMap map{std::make_shared<SQLRSNatColRef>(&alias, "m", text)};
    SQLRSNatScopeStack scopes;
    scopes.Push(&map);
    // A new node is made on each call, because the expressions take their operands as unique_ptr
    // and one column node could not serve two of them.
    const auto column = [&] { return std::make_unique<SQLRSSCColumnRef>(0, 0, text); };
    const auto folded = [&] {
        auto fold = std::make_unique<SQLRSSCFold>(1);
        fold->AddArgument(column());
        return fold;
    };
    // The result and the refusal are both turned into text, so one EXPECT_EQ can tell which
    // happened and with what message. An exception of another type is not caught here and fails
    // the test.
    const auto outcome = [&](const SQLRSSCValueExpr& expression) -> std::string {
        try {
            sql_nat_create_value_expr(expression, scopes);
            return "converted";
        } catch (const SQLExUnsupported& refused) {
            return refused.what();
        }
    };
    const SQLRSSCConcatenate concatenation(column(), std::make_unique<SQLRSSCStringConst>("x"));
    // The same two operands in the opposite order: a wide column must be noticed on the right as
    // well as on the left.
    const SQLRSSCConcatenate appended(std::make_unique<SQLRSSCStringConst>("x"), column());
    const SQLRSSCSubstr substring(column(), std::make_unique<SQLRSSCIntegerConst>(1), nullptr);
    const SQLRSSCTrim trim(2, nullptr, column());
    // The CASE forms look at their result, which a multi-byte branch makes multi-byte.
    SQLRSSCCase::WhenClauses simple_clauses(1);
    simple_clauses[0].when = std::make_unique<SQLRSSCStringConst>("a");
    simple_clauses[0].result = column();
    const SQLRSSCSimpleCase simple(column(), std::move(simple_clauses), nullptr);
    SQLRSSCCase::WhenClauses searched_clauses(1);
    pSQLRSSCValueExprList tested, wanted;
    tested.push_back(column());
    wanted.push_back(std::make_unique<SQLRSSCStringConst>("a"));
    // The WHEN result is the plain constant b and the wide column is the else value, so the
    // refusal of this form has to come from the else branch.
    searched_clauses[0].condition = std::make_unique<SQLRSSCComparison>(std::move(tested), 0, std::move(wanted));
    searched_clauses[0].result = std::make_unique<SQLRSSCStringConst>("b");
    const SQLRSSCSearchedCase searched(std::move(searched_clauses), column());
    std::vector<SQLValueExprPtr> alternatives;
    alternatives.push_back(column());
    alternatives.push_back(std::make_unique<SQLRSSCStringConst>("c"));
    const SQLRSSCCoalesce coalesce(std::move(alternatives));

    // An unset variable, a zero and a text that is no number must all leave the rule in force. The
    // cast is needed because the elements of a braced list in a range-for must have one type, and
    // a bare nullptr has its own.
    for (const char* setting : {static_cast<const char*>(nullptr), "0", "abc"}) {
        if (setting) {
            setenv("TARV_SQL_CLB", setting, 1);
        } else {
            unsetenv("TARV_SQL_CLB");
        }
        // The reset follows each change of the variable, so that an answer taken under the
        // previous setting is not used again.
        sql_reset_environment_switches_for_test();
        EXPECT_TRUE(sql_nat_multibyte_rule());
        EXPECT_EQ(outcome(concatenation), "Concatenation of multi-byte columns not supported");
        EXPECT_EQ(outcome(appended), "Concatenation of multi-byte columns not supported");
        EXPECT_EQ(outcome(substring), "Substring on multi-byte columns not supported");
        EXPECT_EQ(outcome(*folded()), "Upper/lower on multi-byte columns not supported");
        EXPECT_EQ(outcome(trim), "Trim on multi-byte columns not supported");
        EXPECT_EQ(outcome(simple), "Simple case with multi-byte result not supported");
        EXPECT_EQ(outcome(searched), "Searched case with multi-byte result not supported");
        EXPECT_EQ(outcome(coalesce), "Coalesce with multi-byte result not supported");
    }
    setenv("TARV_SQL_CLB", "1", 1);
    sql_reset_environment_switches_for_test();
    EXPECT_FALSE(sql_nat_multibyte_rule());
    const SQLRSSCValueExpr* lifted[] = {&concatenation, &substring, &trim, &simple, &searched, &coalesce};
    for (const SQLRSSCValueExpr* expression : lifted) EXPECT_EQ(outcome(*expression), "converted");
    // The environment belongs to the whole process, so the variable is removed and the switches
    // are reset for tests that run later in the same binary.
    unsetenv("TARV_SQL_CLB");
    sql_reset_environment_switches_for_test();
    SQLRSNatStatementFactory::SetInstance(nullptr);
}

}  // namespace
}  // namespace tarv
