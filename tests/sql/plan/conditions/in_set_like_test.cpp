/*
 * Takes the IN and LIKE predicates through the phases of a plan: resolve names, check array use,
 * check types, then create the evaluable form. Each refusal is pinned to its phase, SQL state,
 * message and line. The line tells whether the predicate or one of its operands was blamed, since
 * the two are given different numbers. For IN on the company-number column the tests also look at
 * the restriction map, which resolution fills only when the whole list is acceptable.
 */
#include "condition_fixture.h"
#include "sql/base/exceptions.h"
#include "sql/client/compnr_set.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/plan/conditions/in_set.h"
#include "sql/plan/conditions/like.h"

namespace tarv::test {
namespace {

SQLVTSCSearchCondPtr in_set(SQLVTSCValueExprPtr expr, SQLVTSCValueExprList set, int32_t line = 7) {
    auto made = std::make_unique<SQLVTSCInSet>(std::move(expr), std::move(set));
    made->lineNumber = line;
    return made;
}

SQLVTSCSearchCondPtr like(SQLVTSCValueExprPtr string, SQLVTSCValueExprPtr pattern, SQLVTSCValueExprPtr escape = nullptr,
                          int32_t mode = SQLVTSCLike::kAnsi) {
    auto made = std::make_unique<SQLVTSCLike>(std::move(string), std::move(pattern), std::move(escape), mode);
    made->lineNumber = 6;
    return made;
}

TEST(PlanInSet, TheValueAndTheListTakeOneTypeWhichIntegersPromoteToReal) {
    Scopes scopes;
    SQLVTSCSearchCondPtr numbers = in_set(name("a"), list_of(integer(1), integer(2)));
    scopes.Resolve(numbers);
    numbers->CheckArrayUse();
    numbers->CheckTypes();
    // Names are already replaced by positions: a is the first column of the innermost table and
    // prints as ColumnRef(0,0).
    EXPECT_EQ(dump_of([&] { numbers->Dump(); }),
              "InSet(\n   expr: ColumnRef(0,0)\n   set: ( IntegerConst(1), IntegerConst(2) )\n)\n");
    SQLSearchCondPtr made = numbers->CreateRS({});
    auto* evaluable = dynamic_cast<SQLRSSCInSet*>(made.get());
    ASSERT_NE(evaluable, nullptr);
    EXPECT_EQ(evaluable->Set().size(), 2u);

    struct Case {
        const char* column;
        SQLVTSCValueExprList set;
    };
    // A string is not converted to a date, even if it reads like one, and one unfitting element is
    // enough: in the second case the integer 1 matches column a, but the string x spoils the list.
    Case refused[] = {
        {"d", list_of(text("2020-01-01"))},
        {"a", list_of(integer(1), text("x"))},
        {"s", list_of(text("x"), real(2.5))},
    };
    for (Case& c : refused) {
        SQLVTSCSearchCondPtr condition = in_set(name(c.column), std::move(c.set));
        scopes.Resolve(condition);
        RaisedError error = raised_by([&] { condition->CheckTypes(); });
        EXPECT_EQ(error.state, "42T03") << c.column;
        EXPECT_EQ(error.message, "Incompatible types for IN operator");
        EXPECT_EQ(error.line, 7);
    }
}

TEST(PlanInSet, CombinedColumnsAndArraysAreRefused) {
    Scopes scopes;
    SQLVTSCSearchCondPtr one = in_set(name("one"), list_of(integer(1)));
    scopes.Resolve(one);
    // A combined column over a single column counts as that column, so one resolves to a itself.
    // Only a combination of several is refused below.
    EXPECT_EQ(dump_of([&] { one->Dump(); }), "InSet(\n   expr: ColumnRef(0,0)\n   set: ( IntegerConst(1) )\n)\n");

    SQLVTSCSearchCondPtr both = in_set(name("both", 3), list_of(integer(1)));
    RaisedError error = raised_by([&] { scopes.Resolve(both); });
    EXPECT_EQ(error.state, "42I26");
    EXPECT_EQ(error.message, "Combined expression in IN predicate");
    EXPECT_EQ(error.line, 3);

    SQLVTSCSearchCondPtr listed = in_set(name("a"), list_of(name("both", 2)));
    // The same combined column inside the list is refused under a different state than on the left
    // side.
    EXPECT_EQ(raised_by([&] { scopes.Resolve(listed); }).state, "42I10");

    SQLVTSCSearchCondPtr array = in_set(name("v"), list_of(integer(1), integer(2)));
    // Resolving the array column succeeds. It is the separate array check that refuses to compare
    // v, an array of 3, with plain integers.
    scopes.Resolve(array);
    error = raised_by([&] { array->CheckArrayUse(); });
    EXPECT_EQ(error.state, "42I48");
    EXPECT_EQ(error.message, "Cannot compare array values with non-array values or array values of different depth");
    EXPECT_EQ(error.line, 7);
}

TEST(PlanInSet, ACompanyNumberListIsCheckedBeforeItRestrictsTheTable) {
    struct Case {
        SQLVTSCValueExprPtr expr;
        SQLVTSCValueExprList set;
        uint32_t flags;
        const char* state;
        const char* message;
        int32_t line;
    };
    // Each case breaks one rule: the parse mode, a column of an outer query, a list element that
    // is no integer constant, and a number outside 0-999. A bad element type is reported at the
    // predicate's line, a bad number at the line of the constant.
    Case cases[] = {
        {name("_compnr", 2), list_of(integer(100), integer(200)), 0, "42I82",
         "_compnr IN predicate is only allowed in parse mode 'ansi'", 2},
        {name("o._compnr", 2), list_of(integer(100)), kMapAnsi, "42I89", "Compnr restriction on outer column reference",
         2},
        {name("_compnr"), list_of(integer(100), name("a")), kMapAnsi, "42I89", "Invalid company number expression", 7},
        {name("_compnr"), list_of(integer(1), text("5")), kMapAnsi, "42I89", "Invalid company number expression", 7},
        {name("_compnr"), list_of(integer(999), integer(1000, 4)), kMapAnsi, "42I79", "Invalid company number 1000", 4},
        {name("_compnr"), list_of(integer(-1, 5)), kMapAnsi, "42I79", "Invalid company number -1", 5},
    };
    for (Case& c : cases) {
        // A fresh scope stack per case keeps the restriction map of one case out of the next. The
        // outer level supplies table o.
        Scopes scopes(true);
        SQLVTSCSearchCondPtr condition = in_set(std::move(c.expr), std::move(c.set));
        RaisedError error = raised_by([&] { scopes.Resolve(condition, c.flags); });
        EXPECT_EQ(error.state, c.state) << c.message;
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.line, c.line);
        // In the list 999, 1000 the first number is valid, yet nothing is recorded: a refused list
        // must not leave a partial restriction behind.
        EXPECT_TRUE(scopes.restrictions.Empty());
    }
    Scopes scopes(true);
    // 0 and 999 are the two ends of the valid range, and both are accepted.
    SQLVTSCSearchCondPtr accepted = in_set(name("_compnr"), list_of(integer(0), integer(999)));
    scopes.Resolve(accepted, kMapAnsi);
    ASSERT_NE(dynamic_cast<SQLVTSCInSet*>(accepted.get()), nullptr);  // the condition stays in the plan
    SkipListIterator<int32_t, SQLVTCompnrSetExprRef> entry(scopes.restrictions);
    ASSERT_TRUE(entry.First());
    SQLVTCompnrSet companies;
    entry.GetValue()->Evaluate(companies);
    SQLVTCompnrSet expected(0);
    expected.Add(999);
    // The restriction holds exactly the two listed companies and not the span between them.
    EXPECT_EQ(companies, expected);
    int32_t key = entry.GetKey();
    EXPECT_FALSE(entry.Next());
    // The key was copied out before the iterator moved on. The entry is removed so that the check
    // for an empty map below speaks for the next condition alone.
    scopes.restrictions.Remove(key);
    // The refusal of outer columns concerns the company number only. An ordinary outer column such
    // as o.x resolves, even without the ANSI flag, and adds no restriction.
    SQLVTSCSearchCondPtr outer_value = in_set(name("o.x"), list_of(integer(1)));
    scopes.Resolve(outer_value, 0);
    EXPECT_TRUE(scopes.restrictions.Empty());
}

TEST(PlanLike, TheStringThenThePatternThenTheEscapeMustBeStrings) {
    Scopes scopes;
    SQLVTSCSearchCondPtr matched = like(name("s"), text("a%"), text("!"));
    scopes.Resolve(matched);
    matched->CheckArrayUse();
    matched->CheckTypes();
    EXPECT_EQ(dump_of([&] { matched->Dump(); }),
              "Like(\n   mode: ansi string: ColumnRef(0,1)\n   pattern: StringConst(a%)\n"
              "   escape: StringConst(!)\n)\n");
    SQLSearchCondPtr made = matched->CreateRS({});
    // The pointer only borrows from made, which must stay alive while the evaluable form is
    // examined.
    auto* evaluable = dynamic_cast<SQLRSSCLike*>(made.get());
    ASSERT_NE(evaluable, nullptr);
    EXPECT_TRUE(evaluable->IsAnsi());
    EXPECT_NE(evaluable->Escape(), nullptr);

    SQLVTSCSearchCondPtr regexp = like(name("s"), text("a.*"), nullptr, SQLVTSCLike::kRegularExpression);
    scopes.Resolve(regexp);
    regexp->CheckTypes();
    // Without an escape operand the dump leaves out the escape line altogether.
    EXPECT_EQ(dump_of([&] { regexp->Dump(); }),
              "Like(\n   mode: regexp string: ColumnRef(0,1)\n   pattern: StringConst(a.*)\n)\n");
    EXPECT_FALSE(dynamic_cast<SQLRSSCLike&>(*regexp->CreateRS({})).IsAnsi());

    struct Case {
        SQLVTSCSearchCondPtr condition;
        const char* message;
    };
    // In the first case both operands have the wrong type, and the message names the left one, so
    // the string is checked before the pattern.
    Case cases[] = {
        {like(name("a"), name("a")), "Invalid type for left operand of LIKE operator. Type STRING expected"},
        {like(name("s"), integer(1)), "Invalid type for right operand of LIKE operator. Type STRING expected"},
        {like(name("s"), text("x"), name("r")),
         "Invalid type for escape character of LIKE operator. Type STRING expected"},
    };
    for (Case& c : cases) {
        scopes.Resolve(c.condition);
        RaisedError error = raised_by([&] { c.condition->CheckTypes(); });
        EXPECT_EQ(error.state, "42T05");
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.line, 6);
    }
}

TEST(PlanLike, CombinedStringsAndArraysAreRefused) {
    Scopes scopes;
    SQLVTSCSearchCondPtr both = like(name("both", 8), text("x"));
    RaisedError error = raised_by([&] { scopes.Resolve(both); });
    EXPECT_EQ(error.state, "42I08");
    EXPECT_EQ(error.message, "Combined expression in LIKE predicate");
    // As with IN, a combined column is blamed at its own line, here 8.
    EXPECT_EQ(error.line, 8);

    SQLVTSCSearchCondPtr array = like(name("v"), text("x"));
    scopes.Resolve(array);
    error = raised_by([&] { array->CheckArrayUse(); });
    // The state is the one used for wrong types, but it is raised by the array check, before any
    // types are compared.
    EXPECT_EQ(error.state, "42T05");
    EXPECT_EQ(error.message, "The LIKE predicate cannot be applied to array values");
    EXPECT_EQ(error.line, 6);

    // The original is a temporary destroyed at the end of this statement, so the clone must own
    // its string, pattern and escape. It is cloned unresolved and then goes through the phases by
    // itself.
    SQLVTSCSearchCondPtr copy = like(name("s"), text("x%"), text("\\"))->Clone();
    scopes.Resolve(copy);
    copy->CheckTypes();
    SQLSearchCondPtr made = copy->CreateRS({});
    EXPECT_NE(dynamic_cast<SQLRSSCLike&>(*made).Escape(), nullptr);
}

using PlanPredicateDeathTest = testing::Test;

TEST(PlanPredicateDeathTest, InSetAndLikeAreNeverRenumbered) {
    // The predicates are used unresolved, since the call ends the process before any operand
    // matters.
    EXPECT_DEATH(in_set(integer(1), list_of(integer(1)))->MapColumnIds(0, {}), "SQLVTSCInSet::MapColumnIds called");
    EXPECT_DEATH(like(text("a"), text("b"))->MapColumnIds(0, {}), "SQLVTSCLike::MapColumnIds\\(\\) called");
}

}  // namespace
}  // namespace tarv::test
