#include "sql/plan/expressions/case.h"

#include <cstring>

#include "plan_fixture.h"
#include "sql/exec/expressions/case.h"
#include "sql/plan/conditions/is_null.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

// The id tells columns apart in dumps and comparisons, and depth is the array depth, 1 for an
// ordinary value.
SQLVTSCValueExprPtr column_of(int32_t type, int32_t id = 0, int32_t depth = 1, int32_t line = 0) {
    auto reference = std::make_unique<SQLVTSCColumnRef>(0, id, column("c", type, depth));
    reference->lineNumber = line;
    return reference;
}

SQLVTSCValueExprPtr integer(int32_t value, int32_t line = 0) {
    auto constant = std::make_unique<SQLVTSCIntegerConst>(value);
    constant->lineNumber = line;
    return constant;
}

// The constant takes an explicit length, which is the number of bytes before the terminator.
SQLVTSCValueExprPtr text(const char* value) {
    return std::make_unique<SQLVTSCStringConst>(value, static_cast<int64_t>(std::strlen(value)));
}

/// One WHEN clause, or none without operands.
SQLVTSCCaseWhenClauseListPtr whens(SQLVTSCValueExprPtr when = nullptr, SQLVTSCValueExprPtr result = nullptr) {
    // A null result stands for THEN NULL. A null WHEN operand leaves the list empty and drops any
    // result passed with it.
    auto list = std::make_unique<SQLVTSCCaseWhenClauseList>();
    if (when != nullptr) list->Append(std::make_unique<SQLVTSCCaseWhenClause>(std::move(when), std::move(result)));
    return list;
}

// COALESCE uses the same clause list as CASE, with clauses that have a result and no WHEN operand.
// A null element stands for a NULL argument and still gets its clause.
SQLVTSCCaseWhenClauseListPtr elements(std::vector<SQLVTSCValueExprPtr> results) {
    auto list = std::make_unique<SQLVTSCCaseWhenClauseList>();
    for (SQLVTSCValueExprPtr& result : results)
        list->Append(std::make_unique<SQLVTSCCaseWhenClause>(std::move(result)));
    return list;
}

template <class... Expressions>
std::vector<SQLVTSCValueExprPtr> list_of(Expressions... expressions) {
    // A braced list would have to copy its elements, which owning pointers don't allow, so they
    // are pushed one by one. The comma fold runs from left to right and keeps the argument order,
    // and a nullptr argument becomes a null element.
    std::vector<SQLVTSCValueExprPtr> list;
    (list.push_back(std::move(expressions)), ...);
    return list;
}

SQLVTSCValueExprPtr simple(SQLVTSCValueExprPtr operand, SQLVTSCCaseWhenClauseListPtr clauses,
                           SQLVTSCValueExprPtr otherwise = nullptr) {
    auto result = std::make_unique<SQLVTSCSimpleCase>(std::move(operand), std::move(clauses), std::move(otherwise));
    // A line of its own for the case node, so that a test can tell an error placed here from one
    // placed at an operand.
    result->lineNumber = 2;
    return result;
}

SQLVTSCValueExprPtr coalesce(std::vector<SQLVTSCValueExprPtr> results) {
    auto result = std::make_unique<SQLVTSCCoalesce>(elements(std::move(results)));
    result->lineNumber = 2;
    return result;
}

SQLVTSCValueExprPtr searched(SQLVTSCValueExprPtr checked, SQLVTSCValueExprPtr result, SQLVTSCValueExprPtr otherwise) {
    // The single WHEN condition is an IS NULL test on the first argument, the simplest way here to
    // get a condition rather than an operand.
    auto list = std::make_unique<SQLVTSCCaseWhenClauseList>();
    list->Append(std::make_unique<SQLVTSCCaseWhenClause>(std::make_unique<SQLVTSCIsNull>(std::move(checked)),
                                                         std::move(result)));
    auto expression = std::make_unique<SQLVTSCSearchedCase>(std::move(list), std::move(otherwise));
    expression->lineNumber = 2;
    return expression;
}

TEST(PlanCase, ResultsCombineByPromotionOrConflict) {
    // NULL contributes no type, so the DATE column alone decides the result.
    EXPECT_EQ(coalesce(list_of(nullptr, column_of(QUARL_DATE)))->GetTypeFlags().Get(),
              static_cast<uint32_t>(QUARL_DATE));
    // Number literals promote to REAL but leave the date-time types open as well, whereas the
    // columns in the checks around this one yield a single type.
    EXPECT_EQ(coalesce(list_of(integer(1), std::make_unique<SQLVTSCRealConst>(1.5)))->GetTypeFlags().Get(),
              static_cast<uint32_t>(QUARL_REAL) | SQLVTTypeFlags::kDateTimes);
    EXPECT_EQ(coalesce(list_of(column_of(QUARL_STRING), column_of(QUARL_ML_STRING)))->GetTypeFlags().Get(),
              static_cast<uint32_t>(QUARL_ML_STRING));
    // Starts out as RAW and must end as INTEGER alone: for a case expression AddTypeFlags replaces
    // what the flags held instead of adding to it.
    SQLVTTypeFlags overwritten(QUARL_RAW);
    coalesce(list_of(column_of(QUARL_INTEGER)))->AddTypeFlags(overwritten);
    EXPECT_EQ(overwritten.Get(), static_cast<uint32_t>(QUARL_INTEGER));

    // The literals have no line of their own, so the expected 2 shows that a conflict among
    // results is reported at the COALESCE itself.
    RaisedError error = raised_by([&] { coalesce(list_of(text("a"), integer(1)))->GetTypeFlags(); });
    EXPECT_EQ(error.state, "42T27");
    EXPECT_EQ(error.message, "Type conflict on result expressions of COALESCE expression");
    EXPECT_EQ(error.line, 2);
    EXPECT_EQ(raised_by([&] { searched(column_of(QUARL_INTEGER), text("a"), integer(1))->GetTypeFlags(); }).message,
              "Type conflict on result expressions of SEARCHED CASE expression");
}

TEST(PlanCase, CastConvertsEveryResult) {
    // The parameters serve as probes: casting a reference sets the type of its parameter, which
    // shows from outside that the cast reached each result and passed over the NULL between them.
    SQLParameter a, b;
    SQLVTSCValueExprPtr either = coalesce(
        list_of(std::make_unique<SQLVTSCParameterRef>(&a), nullptr, std::make_unique<SQLVTSCParameterRef>(&b)));
    sql_cast(either, QUARL_REAL, 0);
    EXPECT_EQ(a.GetType(), QUARL_REAL);
    EXPECT_EQ(b.GetType(), QUARL_REAL);
    // A type given by this kind of cast stays weak, unlike the type that an explicit CAST gives to
    // its parameter.
    EXPECT_TRUE(a.IsWeak());
}

TEST(PlanCase, ASimpleCaseComparesInOneType) {
    // An INTEGER operand with INTEGER WHEN operands is compared as REAL.
    SQLVTSCValueExprPtr numbers = simple(column_of(QUARL_INTEGER), whens(integer(1), text("one")), text("x"));
    numbers->CheckTypes();
    const auto& checked = static_cast<const SQLVTSCCase&>(*numbers);
    // The tree prints as it was built: comparing as REAL puts no cast around the operand or the
    // literal.
    EXPECT_EQ(dump_of(*numbers),
              "SimpleCase(\n   CASE ColumnRef(0,0)\n   WHEN IntegerConst(1) THEN StringConst(one)\n"
              "   ELSE StringConst(x)\n)");
    EXPECT_TRUE(checked.GetOperand()->IsColumnRef());
    // The parameter makes the comparison type visible. Although the operand is INTEGER, the
    // parameter comes out as REAL.
    SQLParameter when_value;
    simple(column_of(QUARL_INTEGER), whens(std::make_unique<SQLVTSCParameterRef>(&when_value), text("one")))
        ->CheckTypes();
    EXPECT_EQ(when_value.GetType(), QUARL_REAL);

    RaisedError when =
        raised_by([&] { simple(column_of(QUARL_STRING, 0, 1, 3), whens(integer(1, 4), text("one")))->CheckTypes(); });
    EXPECT_EQ(when.state, "42T27");
    EXPECT_EQ(when.message, "When operand is not comparable with case operand in case expression");
    EXPECT_EQ(when.line, 4);

    SQLParameter r, s;
    auto operand = std::make_unique<SQLVTSCParameterRef>(&r);
    operand->lineNumber = 7;
    RaisedError ambiguous = raised_by([&] {
        simple(std::move(operand), whens(std::make_unique<SQLVTSCParameterRef>(&s), integer(1)))->CheckTypes();
    });
    EXPECT_EQ(ambiguous.state, "42T27");
    EXPECT_EQ(ambiguous.message, "Case operand is not comparable with each when operand in case expression");
    EXPECT_EQ(ambiguous.line, 7);
}

TEST(PlanCase, ArrayDepthsMustAgree) {
    // A NULL result has no depth of its own, so the depth comes from the next result that has one:
    // 4 from the second argument here, and 3 from the ELSE below, where the depth of the operand
    // plays no part.
    EXPECT_EQ(coalesce(list_of(nullptr, column_of(QUARL_INTEGER, 0, 4)))->GetDepth(), 4);
    EXPECT_EQ(simple(column_of(QUARL_INTEGER), whens(integer(1), nullptr), column_of(QUARL_INTEGER, 0, 3))->GetDepth(),
              3);
    struct Case {
        SQLVTSCValueExprPtr expression;
        const char* message;
        int32_t line;
    };
    Case cases[] = {
        {simple(column_of(QUARL_INTEGER), whens(column_of(QUARL_INTEGER, 1, 3, 5), integer(1))),
         "The CASE operand of a SIMPLE CASE expression and all WHEN operands must be non-array values or array values "
         "of the same depth",
         5},
        {coalesce(list_of(column_of(QUARL_INTEGER, 0, 1, 6), column_of(QUARL_INTEGER, 1, 2, 8))),
         "All result expressions of a COALESCE expression must be non-array values or array values of the same depth",
         8},
        {simple(column_of(QUARL_INTEGER), whens(integer(1, 3), integer(1)), column_of(QUARL_INTEGER, 1, 2, 9)),
         "All result expressions of a SIMPLE CASE expression must be non-array values or array values of the same "
         "depth",
         9},
    };
    // Taken by reference, as the cases own their expressions and can't be copied.
    for (Case& c : cases) {
        RaisedError error = raised_by([&] { c.expression->CheckArrayUse(); });
        EXPECT_EQ(error.state, "42I48");
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.line, c.line);
    }
}

TEST(PlanCase, EqualityComparesFormsAndPartsButNeverConditions) {
    auto make_simple = [](SQLVTSCValueExprPtr result) {
        return simple(column_of(QUARL_INTEGER), whens(integer(1), std::move(result)), text("x"));
    };
    EXPECT_TRUE(make_simple(integer(1))->Equals(*make_simple(integer(1))));
    // The null result is tried on either side, since a comparison that looked for null on one side
    // only would fail in the other order.
    EXPECT_FALSE(make_simple(nullptr)->Equals(*make_simple(integer(1))));
    EXPECT_FALSE(make_simple(integer(1))->Equals(*make_simple(nullptr)));
    EXPECT_FALSE(
        coalesce(list_of(column_of(QUARL_INTEGER)))->Equals(*simple(column_of(QUARL_INTEGER), whens(), nullptr)));
    EXPECT_TRUE(coalesce(list_of(column_of(QUARL_INTEGER)))->Equals(*coalesce(list_of(column_of(QUARL_INTEGER)))));
    // Conditions are not compared, so a searched case is unequal even to itself. False therefore
    // means "not known to be equal", and callers can't take it as proof of a difference.
    SQLVTSCValueExprPtr test = searched(column_of(QUARL_INTEGER), integer(1), nullptr);
    EXPECT_FALSE(test->Equals(*test));
}

TEST(PlanCase, ClonesAreWholeAndIndependent) {
    SQLVTSCValueExprPtr original = simple(column_of(QUARL_INTEGER), whens(integer(1), text("a")), text("b"));
    SQLVTSCValueExprPtr copy = original->Clone();
    ASSERT_NE(copy.get(), original.get());
    EXPECT_TRUE(copy->Equals(*original));
    EXPECT_EQ(copy->lineNumber, 0);
    // The original is destroyed before the copy is printed, so a part still shared between them
    // would show up here.
    original.reset();
    EXPECT_EQ(
        dump_of(*copy),
        "SimpleCase(\n   CASE ColumnRef(0,0)\n   WHEN IntegerConst(1) THEN StringConst(a)\n   ELSE StringConst(b)\n)");

    // Compared through its dump, because Equals is false for any searched case.
    SQLVTSCValueExprPtr test = searched(column_of(QUARL_INTEGER), nullptr, integer(2));
    SQLVTSCValueExprPtr test_copy = test->Clone();
    test.reset();
    EXPECT_EQ(dump_of(*test_copy),
              "SearchedCase(\n   CASE WHEN IsNull(ColumnRef(0,0))\n    THEN NULL\n   ELSE "
              "IntegerConst(2)\n)");
    auto evaluable = test_copy->CreateRS({});
    // The cast to a reference throws when the run-time node has another class, which fails the
    // test. The ELSE is not counted among the clauses.
    EXPECT_EQ(dynamic_cast<SQLRSSCSearchedCase&>(*evaluable).GetClauses().size(), 1U);

    SQLVTSCValueExprPtr either = coalesce(list_of(column_of(QUARL_STRING), nullptr, column_of(QUARL_STRING, 1)));
    SQLVTSCValueExprPtr either_copy = either->Clone();
    either.reset();
    EXPECT_EQ(dump_of(*either_copy), "COALESCE(\n   ColumnRef(0,0)\n   NULL\n   ColumnRef(0,1)\n)");
    auto arguments = either_copy->CreateRS({});
    // Three arguments, one of them NULL, leave two clauses in the run-time node.
    EXPECT_EQ(dynamic_cast<SQLRSSCCoalesce&>(*arguments).GetClauses().size(), 2U);
}

// EXPECT_DEATH runs the call in a child process and matches what it writes to standard error, so
// the abort doesn't end the test program. GoogleTest runs suites whose names end in DeathTest
// ahead of the others.
TEST(PlanCaseDeathTest, ACaseIsNeverRenumbered) {
    // The log names the value expressions' source file.
    EXPECT_DEATH(coalesce(list_of(column_of(QUARL_INTEGER)))->MapColumnIds(0, {}),
                 "in file db/lib/sql/vtsc/sqlvtscvalueexpr, line [0-9]+\\.\nInternal "
                 "error:\nSQLVTSCCase::MapColumnIds\\(\\) called");
}

}  // namespace
}  // namespace tarv::test
