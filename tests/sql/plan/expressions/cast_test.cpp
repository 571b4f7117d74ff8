#include "sql/plan/expressions/cast.h"

#include "plan_fixture.h"
#include "sql/exec/expressions/cast.h"
#include "sql/exec/expressions/reinterpret_cast.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/plan/expressions/reinterpret_cast.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

SQLVTSCValueExprPtr column_of(int32_t type, int32_t depth = 1, int32_t line = 0) {
    auto reference = std::make_unique<SQLVTSCColumnRef>(0, 2, column("c", type, depth));
    reference->lineNumber = line;
    return reference;
}

// For a STRING target, fixed chooses between CHAR(length) with 1 and VARCHAR(length) with 0. Other
// targets print without a length.
SQLVTSCValueExprPtr cast_of(SQLVTSCValueExprPtr operand, uint32_t type, int32_t length = 0, int32_t fixed = 1) {
    auto cast = std::make_unique<SQLVTSCCast>(std::move(operand), SQLVTSCCastType{type, length, fixed});
    cast->lineNumber = 7;
    return cast;
}

TEST(PlanCast, KeepsTheConversionsTheEngineMakes) {
    const std::pair<int32_t, uint32_t> accepted[] = {{QUARL_INTEGER, QUARL_STRING},
                                                     {QUARL_STRING, QUARL_INTEGER},
                                                     {QUARL_DATE, QUARL_TIMESTAMP},
                                                     {QUARL_TIMESTAMP, QUARL_DATE}};
    for (auto [source, target] : accepted) {
        SQLVTSCValueExprPtr cast = cast_of(column_of(source), target, 5);
        const SQLVTSCValueExpr* before = cast.get();
        // BLOB is none of the targets, yet the cast neither fails nor changes: it is judged by its
        // operand and its own target, and keeps that target as its type whatever is asked of it.
        sql_cast(cast, QUARL_BLOB, 0);
        // An unchanged address proves that the node was neither replaced nor wrapped.
        ASSERT_EQ(cast.get(), before);
        EXPECT_EQ(cast->GetTypeFlags().Get(), target);
        auto evaluable = cast->CreateRS({});
        // The target type must be carried over into the run-time function, which has the operand
        // as its single argument.
        auto& function = dynamic_cast<SQLRSSCCast&>(*evaluable);
        EXPECT_EQ(function.GetTargetType(), static_cast<int32_t>(target));
        EXPECT_EQ(function.NumArguments(), 1);
    }
}

TEST(PlanCast, RefusesOtherConversionsAsNotSupportedOrNotAllowed) {
    struct Case {
        int32_t source;
        uint32_t target;
        int32_t length, fixed;
        const char* message;
    };
    // The two wordings are distinct outcomes under one state: DATE to INTEGER is "not allowed",
    // while REAL to INTEGER is "not supported". Equal types are no exception for columns, as
    // STRING to VARCHAR(20) and RAW to RAW show. A source prints as its bare type, a STRING target
    // with its length.
    const Case cases[] = {
        {QUARL_STRING, QUARL_STRING, 20, 0, "Cast from STRING to VARCHAR(20) not supported"},
        {QUARL_RAW, QUARL_RAW, 0, 1, "Cast from RAW to RAW not supported"},
        {QUARL_DATE, QUARL_INTEGER, 0, 1, "Cast from DATE to INTEGER not allowed"},
        {QUARL_REAL, QUARL_INTEGER, 0, 1, "Cast from REAL to INTEGER not supported"},
        {QUARL_INTEGER, QUARL_REAL, 0, 1, "Cast from INTEGER to REAL not supported"},
        {QUARL_INTERVAL_DAYS, QUARL_INTEGER, 0, 1, "Cast from INTERVAL DAYS to INTEGER not supported"},
        {QUARL_INTERVAL_SECONDS, QUARL_DATE, 0, 1, "Cast from INTERVAL SECONDS to DATE not allowed"},
        {QUARL_ML_STRING, QUARL_STRING, 3, 1, "Cast from ML STRING to CHAR(3) not supported"},
        {QUARL_BLOB, QUARL_INTEGER, 0, 1, "Cast from BLOB to INTEGER not allowed"},
        {QUARL_STRING, QUARL_DATE, 0, 1, "Cast from STRING to DATE not supported"},
        {QUARL_STRING, QUARL_INTERVAL_DAYS, 0, 1, "Cast from STRING to INTERVAL DAYS not allowed"},
    };
    for (const Case& c : cases) {
        SQLVTSCValueExprPtr cast = cast_of(column_of(c.source, 1, 3), c.target, c.length, c.fixed);
        RaisedError error = raised_by([&] { sql_cast(cast, c.target, 0); });
        EXPECT_EQ(error.state, "42T11");
        EXPECT_EQ(error.message, std::string("Type conflict on cast expression: ") + c.message);
        EXPECT_EQ(error.line, 7);
    }
}

TEST(PlanCast, ANumberLiteralIsTakenAsANumber) {
    // A number literal can also pass as a date-time type, but the cast reads it as INTEGER, so the
    // target DATE is refused just as for an INTEGER column.
    SQLVTSCValueExprPtr cast = cast_of(std::make_unique<SQLVTSCIntegerConst>(3), QUARL_DATE);
    EXPECT_EQ(raised_by([&] { sql_cast(cast, QUARL_DATE, 0); }).message,
              "Type conflict on cast expression: Cast from INTEGER to DATE not allowed");
}

TEST(PlanCast, AnOperandOfSeveralTypesIsAConflictAtTheOperand) {
    SQLVTSCValueExprPtr cast = cast_of(std::make_unique<SQLVTSCStringConst>("x", 1), QUARL_INTEGER);
    // An empty state means that nothing was raised: a string literal counts as one type, and its
    // cast to INTEGER goes through.
    EXPECT_EQ(raised_by([&] { sql_cast(cast, QUARL_INTEGER, 0); }).state, "");

    // An operand that reports STRING and RAW together, so that the cast finds no single source
    // type.
    struct Strings : SQLVTSCStringConst {
        using SQLVTSCStringConst::SQLVTSCStringConst;
        void AddTypeFlags(SQLVTTypeFlags& flags) override { flags.Add(QUARL_STRING | QUARL_RAW); }
    };
    auto ambiguous = std::make_unique<Strings>("x", 1);
    ambiguous->lineNumber = 9;
    SQLVTSCValueExprPtr refused = cast_of(std::move(ambiguous), QUARL_INTEGER);
    RaisedError error = raised_by([&] { sql_cast(refused, QUARL_INTEGER, 0); });
    EXPECT_EQ(error.state, "42T11");
    // With no single source type to name, the message stops short of the conversion, and the line
    // is the operand's 9 instead of the cast's 7.
    EXPECT_EQ(error.message, "Type conflict on cast expression.");
    EXPECT_EQ(error.line, 9);
}

TEST(PlanCast, DropsItselfWhereItChangesNothingOrCastsAParameter) {
    // A literal that already has the target type takes the place of its cast, so the pointer holds
    // the constant afterwards.
    SQLVTSCValueExprPtr same = cast_of(std::make_unique<SQLVTSCIntegerConst>(3), QUARL_INTEGER);
    sql_cast(same, QUARL_INTEGER, 0);
    EXPECT_TRUE(same->IsIntegerConst());

    SQLParameter parameter;
    SQLVTSCValueExprPtr bound = cast_of(std::make_unique<SQLVTSCParameterRef>(&parameter), QUARL_STRING, 10, 0);
    // INTEGER is asked for, but the parameter gets STRING, the target of its cast. The cast then
    // drops out, and the type is no longer weak, since the statement named it.
    sql_cast(bound, QUARL_INTEGER, 1);
    EXPECT_TRUE(bound->IsParameterRef());
    EXPECT_EQ(parameter.GetType(), QUARL_STRING);
    EXPECT_FALSE(parameter.IsWeak());
}

TEST(PlanCast, DumpsEqualsAndClonesWhole) {
    SQLVTSCValueExprPtr fixed = cast_of(column_of(QUARL_INTEGER), QUARL_STRING, 5, 1);
    SQLVTSCValueExprPtr variable = cast_of(column_of(QUARL_INTEGER), QUARL_STRING, 5, 0);
    EXPECT_EQ(dump_of(*fixed), "CAST(ColumnRef(0,2) AS CHAR(5))");
    EXPECT_EQ(dump_of(*cast_of(column_of(QUARL_DATE), QUARL_TIMESTAMP)), "CAST(ColumnRef(0,2) AS TIMESTAMP)");
    // The two differ only in CHAR against VARCHAR, which is enough to make them unequal.
    EXPECT_FALSE(fixed->Equals(*variable));
    SQLVTSCValueExprPtr copy = fixed->Clone();
    EXPECT_TRUE(copy->Equals(*fixed));
    EXPECT_EQ(dump_of(*copy), dump_of(*fixed));
    // A cast is as constant as its operand: false over a column, true over the literal below.
    EXPECT_FALSE(fixed->IsConstant());
    EXPECT_TRUE(cast_of(std::make_unique<SQLVTSCIntegerConst>(1), QUARL_STRING)->IsConstant());
}

TEST(PlanCast, RefusesAnArrayOperandOnlyAtItsOwnLevel) {
    SQLVTSCValueExprPtr array = cast_of(column_of(QUARL_INTEGER, 5), QUARL_STRING);
    RaisedError error = raised_by([&] { array->CheckArrayUse(); });
    EXPECT_EQ(error.state, "42I50");
    EXPECT_EQ(error.message, "Array value not allowed in CAST function");
    EXPECT_EQ(error.line, 7);
    EXPECT_EQ(raised_by([&] { cast_of(column_of(QUARL_INTEGER), QUARL_STRING)->CheckArrayUse(); }).state, "");
}

TEST(PlanReinterpretCast, ClonesWholeDumpsAndEvaluates) {
    SQLVTSCReinterpretCast days(std::make_unique<SQLVTSCIntegerConst>(3), QUARL_INTERVAL_DAYS);
    EXPECT_EQ(days.GetTypeFlags().Get(), static_cast<uint32_t>(QUARL_INTERVAL_DAYS));
    EXPECT_EQ(dump_of(days), "ReinterpretCast(IntegerConst(3),QUARL_INTERVAL_DAYS)");
    SQLVTSCValueExprPtr copy = days.Clone();
    // Ends the test here if there is no clone, as the next lines dereference it.
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Equals(days));
    EXPECT_EQ(dump_of(*copy), dump_of(days));
    // Equality needs both parts to match: first only the type differs, then only the operand.
    EXPECT_FALSE(days.Equals(SQLVTSCReinterpretCast(std::make_unique<SQLVTSCIntegerConst>(3), QUARL_DATE)));
    EXPECT_FALSE(days.Equals(SQLVTSCReinterpretCast(std::make_unique<SQLVTSCIntegerConst>(4), QUARL_INTERVAL_DAYS)));

    auto evaluable = days.CreateRS({});
    auto& reinterpretation = dynamic_cast<SQLRSSCReinterpretCast&>(*evaluable);
    // The run-time node keeps both the type and the operand, so the constant isn't folded away on
    // the way.
    EXPECT_EQ(reinterpretation.GetCastType(), QUARL_INTERVAL_DAYS);
    EXPECT_TRUE(reinterpretation.GetOperand().IsIntegerConst());
}

}  // namespace
}  // namespace tarv::test
