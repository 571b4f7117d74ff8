/*
 * Checks how column and parameter references are collected, compared, replaced, looked up, read
 * and printed. A reference names a column and a level: 0 is the current scope and -1 the one
 * around it. Calls that walk an expression pass their own level, and a reference belongs to the
 * scope asked about when both levels add up to 0. The value and descriptor tests push the outer
 * scope first and the inner one last, so that the last push is level 0. A parameter reference
 * instead keeps a pointer to its parameter and reads it at each evaluation.
 */
#include <gtest/gtest.h>

#include "expression_fixture.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/visitor.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

// Builds an integer reference. A depth above 1 makes the column an array, which changes its answer
// to the null questions below.
SQLValueExprPtr reference(int32_t level, int32_t column, int32_t depth = 1) {
    return std::make_unique<SQLRSSCColumnRef>(level, column, ColumnDescriptor("name", QUARL_INTEGER, 2, depth));
}

TEST(ColumnRef, CollectsOuterAndLocalReferencesByLevel) {
    SQLRSSCColumnRef outer(-1, 3, ColumnDescriptor("", QUARL_INTEGER, kColumnNullable));
    // Level and mode together decide what is found. The reference has level -1, so asked at level
    // 0 it points outside (0 - 1 < 0), and asked at level 1 it is local (1 - 1 = 0).
    auto collected = [&](int32_t level, int32_t mode) {
        pSQLRSSCColumnRefList list;
        outer.GetColumnRefs(level, mode, list);
        return list.size();
    };
    EXPECT_EQ(collected(0, kOuterColumnRefs), 1u);
    EXPECT_EQ(collected(1, kOuterColumnRefs), 0u);
    EXPECT_EQ(collected(1, kLocalColumnRefs), 1u);
    EXPECT_EQ(collected(0, kLocalColumnRefs), 0u);
    // A mode that is neither of the two named ones collects nothing.
    EXPECT_EQ(collected(0, 7), 0u);
}

TEST(ColumnRef, EqualsByColumnAndLevelInEitherClass) {
    ColumnDescriptor described("", QUARL_INTEGER, kColumnNullable);
    SQLRSSCColumnRef plain(0, 3, described);
    SQLRSSCCompnrColumnRef company(0, 3, described);
    SQLRSSCCompnrColumnRef outer(-1, 3, described);
    // Only column and level count, so the two classes compare equal in both directions; a
    // different level or column breaks the equality.
    EXPECT_TRUE(plain.Equals(company));
    EXPECT_TRUE(company.Equals(plain));
    EXPECT_FALSE(plain.Equals(outer));
    EXPECT_FALSE(plain.Equals(SQLRSSCColumnRef(0, 4, described)));
    EXPECT_TRUE(company.Clone(nullptr)->Equals(company));
}

TEST(ColumnRef, ReplacesLocalReferencesByParametersAtTheSamePosition) {
    SQLIntegerParameter p, q;
    const SQLColumnIdList columns{4, 7};
    SQLValueExprPtr seven = reference(0, 7);
    // Column 7 stands at position 1 of the list, so it takes the parameter at position 1, which is
    // q.
    replace_column_refs(seven, 0, columns, {&p, &q});
    ASSERT_TRUE(seven->IsParameterRef());
    EXPECT_EQ(static_cast<SQLRSSCParameterRef&>(*seven).GetParameter(), &q);

    // Column 5 is not in the list, and column 7 of level -1 belongs to another scope when the walk
    // starts at level 0. Both stay column references.
    for (auto [level, column] : {std::pair{0, 5}, std::pair{-1, 7}}) {
        SQLValueExprPtr kept = reference(level, column);
        replace_column_refs(kept, 0, columns, {&p, &q});
        EXPECT_TRUE(kept->IsColumnRef());
    }
    // Column 7 is listed at position 1, but there is only one parameter, so nothing matches it and
    // the reference stays.
    SQLValueExprPtr beyond = reference(0, 7);
    replace_column_refs(beyond, 0, columns, {&p});
    EXPECT_TRUE(beyond->IsColumnRef());
    // Level 1 of the walk plus level -1 of the reference gives 0, so this outer reference is
    // replaced.
    SQLValueExprPtr outer_at_level = reference(-1, 4);
    replace_column_refs(outer_at_level, 1, columns, {&p});
    EXPECT_TRUE(outer_at_level->IsParameterRef());
}

TEST(ColumnRef, NullifiedColumnsAreCertainlyNull) {
    // Both ends of a range belong to it: column 4 is the last of the first range, and column 9 is
    // a range by itself.
    const SQLColumnRanges ranges{{2, 4}, {9, 9}};
    EXPECT_EQ(reference(0, 4)->GetNullifiedBehaviour(0, ranges), kCertainlyNull);
    EXPECT_EQ(reference(0, 5)->GetNullifiedBehaviour(0, ranges), kMaybeNull);
    EXPECT_EQ(reference(0, 9)->GetNullifiedBehaviour(0, ranges), kCertainlyNull);
    // Column 3 is in the first range, but an integer array of depth 3 is not itself NULL; its
    // elements are.
    EXPECT_EQ(reference(0, 3, 3)->GetNullifiedBehaviour(0, ranges), kNeverNull);
    EXPECT_EQ(reference(-1, 3)->GetNullifiedBehaviour(0, ranges), kMaybeNull);
    // A multi-language value of three languages is NULL where its row is missing; ML_ONE_LANG of it then too.
    ColumnDescriptor languages("", QUARL_ML_STRING, kColumnNullable);
    languages.depth = 3;
    EXPECT_EQ(SQLRSSCColumnRef(0, 3, languages).GetNullifiedBehaviour(0, ranges), kCertainlyNull);
    EXPECT_EQ(SQLRSSCColumnRef(0, 5, languages).GetNullifiedBehaviour(0, ranges), kMaybeNull);
    auto one_language = std::make_unique<SQLRSSCMLOneLang>(1);
    one_language->AddArgument(std::make_unique<SQLRSSCColumnRef>(0, 3, languages));
    EXPECT_EQ(one_language->GetNullifiedBehaviour(0, ranges), kCertainlyNull);
}

TEST(ColumnRef, ReadsTheBoundStoreOfItsLevel) {
    SQLValueStore outer_value, inner_value;
    outer_value.SetInteger(1);
    inner_value.SetInteger(2);
    SQLPrepareContext context(0, 0);
    context.GetStack().PushBuffer({&outer_value});
    // This second buffer becomes level 0 and the first one level -1. Slot 0 stays null because the
    // test reads only slot 1.
    context.GetStack().PushBuffer({nullptr, &inner_value});
    EXPECT_EQ(reference(0, 1)->GetValueStore(context), &inner_value);
    EXPECT_EQ(reference(-1, 0)->GetValueStore(context), &outer_value);
    // Two buffers are pushed, so level -2 has none. The next check asks for slot 2 of a buffer
    // whose slots are 0 and 1.
    EXPECT_DEATH(reference(-2, 0)->GetValueStore(context), "Column 0 of level -2 lies outside the prepared scopes");
    EXPECT_DEATH(reference(0, 2)->GetValueStore(context), "Internal error");
}

TEST(ColumnRef, LooksItsDescriptorUpInTheRowSourceOfItsLevel) {
    auto outer = memory_table({sql_column("k", QUARL_INTEGER), sql_column("name", QUARL_STRING, 12)}, {});
    auto inner = memory_table({sql_column("v", QUARL_REAL)}, {});
    SQLVisitor visitor;
    visitor.PushRowSource(*outer);
    visitor.PushRowSource(*inner);
    // Both references start with an undefined type, so the types checked below can only come from
    // the lookup.
    SQLRSSCColumnRef outer_name(-1, 1, ColumnDescriptor("", QUARL_UNDEFINED, kColumnNullable));
    SQLRSSCColumnRef inner_value(0, 0, ColumnDescriptor("", QUARL_UNDEFINED, kColumnNullable));
    outer_name.LookupColumnDescriptor(visitor);
    inner_value.LookupColumnDescriptor(visitor);
    EXPECT_EQ(outer_name.GetColumnDescriptor().name, "name");
    EXPECT_EQ(outer_name.GetColumnDescriptor().type, QUARL_STRING);
    EXPECT_EQ(outer_name.GetColumnDescriptor().length, 12);
    EXPECT_EQ(inner_value.GetColumnDescriptor().type, QUARL_REAL);
}

TEST(ColumnRef, PrintsLevelAndColumnAndTheDescriptorOnRequest) {
    SQLRSSCCompnrColumnRef company(0, 2, ColumnDescriptor("", QUARL_INTEGER, kColumnNullable));
    // Flag 0x4 prints level and column; flag 0x100 adds the descriptor. The setting is global, so
    // it goes back to 0 before the checks.
    set_sql_trace(0x4);
    testing::internal::CaptureStderr();
    reference(-1, 3)->Print();
    company.Print();
    std::string plain = testing::internal::GetCapturedStderr();
    set_sql_trace(0x100);
    testing::internal::CaptureStderr();
    reference(0, 1)->Print();
    std::string detailed = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_EQ(plain, "ColumnRef(-1,3)CompnrColumnRef(0,2)");
    // Searching backwards from position 0 tests for a prefix, which leaves the descriptor's own
    // text open.
    EXPECT_EQ(detailed.rfind("ColumnRef(0,1,ColumnDescriptor(", 0), 0u) << detailed;
}

TEST(ParameterRef, CopiesTheValueCurrentAtEachEvaluation) {
    SQLParameter parameter;
    parameter.SetType(QUARL_STRING, 8, 1);
    parameter.GetValueStore().SetString("first");
    InputRow row(0);
    // The reference is built once and evaluated three times, so the later values and the NULL show
    // that it holds no copy from its construction.
    SQLRSSCParameterRef ref(&parameter);
    EXPECT_EQ(row.evaluate(ref).GetBytes(), "first");
    parameter.GetValueStore().SetString("second");
    EXPECT_EQ(row.evaluate(ref).GetBytes(), "second");
    parameter.SetNull();
    EXPECT_TRUE(row.evaluate(ref).IsNullValue());

    ColumnDescriptor described = ref.GetColumnDescriptor();
    EXPECT_EQ(described.type, QUARL_STRING);
    EXPECT_EQ(described.length, 8);
    EXPECT_TRUE(described.multibyte);
    EXPECT_EQ(described.nullable, kColumnNullable);
    EXPECT_EQ(described.length_kind, kLengthFixedAtExec);
    // Equality means the same parameter object. A clone still points to it, while a reference to
    // another parameter differs.
    EXPECT_TRUE(ref.Equals(*ref.Clone(nullptr)));
    SQLParameter other;
    EXPECT_FALSE(ref.Equals(SQLRSSCParameterRef(&other)));
}

}  // namespace
}  // namespace tarv::test
