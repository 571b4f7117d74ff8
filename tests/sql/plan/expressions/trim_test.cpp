/*
 * Checks the plan form of the trim operator, from types and name resolution to casts, copies and
 * the evaluable form. Its trim character is optional, so most checks are made with and without
 * one. Several tests give both operands a fault, or put them on different lines, to pin down which
 * one is reported first.
 */
#include "sql/plan/expressions/trim.h"

#include "plan_fixture.h"
#include "sql/exec/expressions/trim.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

SQLVTSCValueExprPtr column_of(int32_t type, int32_t id = 0, int32_t depth = 1) {
    return std::make_unique<SQLVTSCColumnRef>(0, id, column("c", type, depth));
}

SQLVTSCValueExprPtr trim(int32_t spec, SQLVTSCValueExprPtr character, SQLVTSCValueExprPtr string) {
    auto result = std::make_unique<SQLVTSCTrim>(spec, std::move(character), std::move(string));
    result->lineNumber = 9;
    return result;
}

TEST(PlanTrim, ANonStringTrimCharacterIsReportedBeforeTheString) {
    // Both operands have a wrong type, INTEGER and DATE, so the message proves that the character
    // is looked at first.
    RaisedError character =
        raised_by([&] { trim(kTrimBoth, column_of(QUARL_INTEGER), column_of(QUARL_DATE))->GetTypeFlags(); });
    EXPECT_EQ(character.state, "42T30");
    EXPECT_EQ(character.message, "Invalid type for trim character in trim operator. Expected type STRING");
    EXPECT_EQ(character.line, 9);
    RaisedError string = raised_by([&] { trim(kTrimBoth, nullptr, column_of(QUARL_DATE))->GetTypeFlags(); });
    EXPECT_EQ(string.message, "Invalid type for operand of trim operator. Expected type STRING");
    // CheckTypes accepts the very operand that GetTypeFlags refused above: the string's type is
    // tested when the flags are collected, and code that calls CheckTypes alone gets no error for
    // it.
    EXPECT_EQ(raised_by([&] { trim(kTrimBoth, nullptr, column_of(QUARL_DATE))->CheckTypes(); }).state, "");
    EXPECT_EQ(trim(kTrimBoth, nullptr, column_of(QUARL_STRING))->GetTypeFlags().Get(),
              static_cast<uint32_t>(QUARL_STRING));

    RaisedError array = raised_by([&] { trim(kTrimLeading, nullptr, column_of(QUARL_STRING, 0, 4))->CheckArrayUse(); });
    EXPECT_EQ(array.state, "42I50");
    EXPECT_EQ(array.message, "Array value not allowed in trim expression");
}

TEST(PlanTrim, ItsOperandsLoseTheCallersColumnBitsAndMayNotBeCombined) {
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    scopes.Push(std::make_unique<MemoryScopeLevel>(
        std::vector<ScopeTable>{{"t",
                                 "t",
                                 {column("a", QUARL_STRING), column("b", QUARL_STRING), column("doc", QUARL_BLOB)},
                                 -1,
                                 {{"ab", {0, 1}}}}}));
    auto name = [](const char* text, int32_t line) {
        auto part = std::make_unique<SQLVTSCIdentifier::String>(text);
        part->lineNumber = line;
        return std::make_unique<SQLVTSCIdentifier>(std::move(part));
    };
    // The caller's flags are 0x600 in each case. The BLOB column is refused all the same, as
    // string and as trim character, because the trim does not hand those bits down.
    auto refusal = [&](SQLVTSCValueExprPtr expression) {
        return raised_by([&] { sql_resolve_names(expression, scopes, data, 0x600, nullptr, 0); });
    };
    EXPECT_EQ(refusal(trim(kTrimBoth, nullptr, name("doc", 1))).state, "42I94");
    EXPECT_EQ(refusal(trim(kTrimBoth, name("doc", 1), name("a", 2))).state, "42I94");

    // The trim character is looked at before the string, and only after both are resolved.
    RaisedError error = refusal(trim(kTrimBoth, name("ab", 3), name("ab", 4)));
    EXPECT_EQ(error.state, "42I10");
    EXPECT_EQ(error.message, "Combined column 'ab' used in expression");
    EXPECT_EQ(error.line, 3);
    // The combined character is wrong here too, but the unknown name wins, since both operands are
    // resolved before either is tested for being combined.
    EXPECT_EQ(refusal(trim(kTrimBoth, name("ab", 3), name("missing", 4))).state, "42I03");
    // Without a character the test goes straight to the string and reports that identifier's line,
    // 5.
    EXPECT_EQ(refusal(trim(kTrimBoth, nullptr, name("ab", 5))).line, 5);
}

TEST(PlanTrim, CastPassesTheTypeToBothOperands) {
    SQLParameter character, string;
    SQLVTSCValueExprPtr both = trim(kTrimBoth, std::make_unique<SQLVTSCParameterRef>(&character),
                                    std::make_unique<SQLVTSCParameterRef>(&string));
    // Remembered to show that the cast works in place: a trim is not wrapped or replaced, and the
    // pointer is the same afterwards.
    const SQLVTSCValueExpr* before = both.get();
    sql_cast(both, QUARL_STRING, 0);
    EXPECT_EQ(both.get(), before);
    EXPECT_EQ(character.GetType(), QUARL_STRING);
    EXPECT_EQ(string.GetType(), QUARL_STRING);
    // Promotion 0 makes the type firm, as it does for the string of a substring.
    EXPECT_FALSE(character.IsWeak());
}

TEST(PlanTrim, DumpsEqualityEvaluableCopiesAndRenumbering) {
    SQLVTSCValueExprPtr plain = trim(kTrimBoth, nullptr, column_of(QUARL_STRING, 3));
    SQLVTSCValueExprPtr by_x =
        trim(kTrimTrailing, std::make_unique<SQLVTSCStringConst>("x", 1), column_of(QUARL_STRING));
    // The dump writes the kind of trim and the character with nothing between them, hence BOTHNULL
    // when there is no character and TRAILINGStringConst(x) when there is one.
    EXPECT_EQ(dump_of(*plain), "Trim(BOTHNULL,ColumnRef(0,3))");
    EXPECT_EQ(dump_of(*by_x), "Trim(TRAILINGStringConst(x),ColumnRef(0,0))");
    // Each comparison changes one thing: first the kind of trim, then a character against none,
    // and last nothing, which must be equal.
    EXPECT_FALSE(plain->Equals(*trim(kTrimLeading, nullptr, column_of(QUARL_STRING, 3))));
    EXPECT_FALSE(
        plain->Equals(*trim(kTrimBoth, std::make_unique<SQLVTSCStringConst>("x", 1), column_of(QUARL_STRING, 3))));
    EXPECT_TRUE(plain->Equals(*trim(kTrimBoth, nullptr, column_of(QUARL_STRING, 3))));

    auto evaluable = plain->CreateRS({});
    // The cast is to a reference, so an evaluable form of another class throws and fails the test
    // rather than giving a null pointer.
    EXPECT_EQ(dynamic_cast<SQLRSSCTrim&>(*evaluable).GetSpec(), kTrimBoth);

    SQLVTSCValueExprPtr copy = by_x->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Equals(*by_x));
    EXPECT_EQ(copy->lineNumber, 0);
    // Column 0 becomes 5 in the copy while the source keeps 0, which shows that the operands are
    // copied too and not shared.
    copy->MapColumnIds(0, {{0, 0, 5}});
    EXPECT_EQ(dump_of(*copy), "Trim(TRAILINGStringConst(x),ColumnRef(0,5))");
    EXPECT_EQ(dump_of(*by_x), "Trim(TRAILINGStringConst(x),ColumnRef(0,0))");
}

}  // namespace
}  // namespace tarv::test
