/*
 * Casts references to an SQLParameter and checks how the parameter's type is decided, narrowed or
 * refused. The sequences go through run, which feeds one parameter several casts, so the order of
 * the rows matters: a row is judged against the state that earlier rows left behind. The other
 * tests cover the conflict error and what a reference offers the planner: type flags, equality, a
 * copy and an evaluable form.
 */
#include "sql/plan/expressions/parameter_ref.h"

#include "plan_fixture.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

struct Request {
    uint32_t type;
    int32_t promotion;
    int32_t type_after;  // -1: the request is refused with 42T13
    bool weak_after;
};

// Each reference is a new one to the same parameter: the parameter's record carries the decision.
void run(const std::vector<Request>& requests) {
    SQLParameter parameter;
    for (const Request& request : requests) {
        SQLVTSCValueExprPtr reference = std::make_unique<SQLVTSCParameterRef>(&parameter);
        // Read before the cast, so that a refused request can be shown to leave the type as it
        // was.
        int32_t before = parameter.GetType();
        RaisedError error = raised_by([&] { sql_cast(reference, request.type, request.promotion); });
        if (request.type_after < 0) {
            EXPECT_EQ(error.state, "42T13");
            EXPECT_EQ(parameter.GetType(), before);
        } else {
            EXPECT_EQ(error.state, "");
            EXPECT_EQ(parameter.GetType(), request.type_after);
            EXPECT_TRUE(reference->IsParameterRef());
        }
        EXPECT_EQ(parameter.IsWeak(), request.weak_after) << request.type;
    }
}

TEST(PlanParameterRef, TheFirstContextDecidesAndLaterOnesMustAgree) {
    run({{QUARL_STRING, 0, QUARL_STRING, false}, {QUARL_INTEGER, 0, -1, false}});
    // Promotion 1 leaves the decision weak: REAL narrows to INTEGER, a further REAL is accepted
    // without widening it back, and INTEGER with promotion 0 then makes the type firm.
    run({{QUARL_REAL, 1, QUARL_REAL, true},
         {QUARL_INTEGER, 1, QUARL_INTEGER, true},
         {QUARL_REAL, 1, QUARL_INTEGER, true},
         {QUARL_INTEGER, 0, QUARL_INTEGER, false}});
    run({{QUARL_REAL, 0, QUARL_REAL, false}, {QUARL_INTEGER, 0, -1, false}});
    // A weak INTEGER refuses REAL at promotion 0 but stays weak, so REAL at promotion 1 still
    // passes afterwards and the type remains INTEGER.
    run({{QUARL_INTEGER, 1, QUARL_INTEGER, true}, {QUARL_REAL, 0, -1, true}, {QUARL_REAL, 1, QUARL_INTEGER, true}});
    run({{QUARL_REAL, 1, QUARL_REAL, true}, {QUARL_INTEGER, 0, QUARL_INTEGER, false}});
}

TEST(PlanParameterRef, AConflictNamesBothTypesAtTheReference) {
    SQLParameter parameter;
    SQLVTSCValueExprPtr first = std::make_unique<SQLVTSCParameterRef>(&parameter);
    sql_cast(first, QUARL_STRING, 0);
    EXPECT_EQ(parameter.GetStrLength(), 0);
    EXPECT_EQ(parameter.GetCount(), 1);
    SQLVTSCValueExprPtr second = std::make_unique<SQLVTSCParameterRef>(&parameter);
    // Only the second reference gets a line, so the 3 in the error shows that the position comes
    // from the reference being cast.
    second->lineNumber = 3;
    RaisedError error = raised_by([&] { sql_cast(second, QUARL_INTEGER, 1); });
    EXPECT_EQ(error.message, "Type conflict on parameter. Parameter type is STRING, type INTEGER expected");
    EXPECT_EQ(error.line, 3);
}

TEST(PlanParameterRef, OffersEveryBindableTypeAndIsEqualByParameter) {
    SQLParameter one;
    SQLParameter two;
    SQLVTSCParameterRef reference(&one);
    SQLVTSCValueExprPtr decided = std::make_unique<SQLVTSCParameterRef>(&one);
    // Decides the parameter before the flags are read: the expected mask is not narrowed to
    // INTEGER by that decision.
    sql_cast(decided, QUARL_INTEGER, 0);
    EXPECT_EQ(reference.GetTypeFlags().Get(), 0x17FU);
    EXPECT_TRUE(reference.Equals(*decided));
    EXPECT_TRUE(reference.Clone()->Equals(reference));
    EXPECT_FALSE(reference.Equals(SQLVTSCParameterRef(&two)));
    EXPECT_FALSE(reference.Equals(SQLVTSCIntegerConst(1)));
    EXPECT_TRUE(reference.IsConstant());

    auto evaluable = reference.CreateRS({});
    EXPECT_EQ(dynamic_cast<SQLRSSCParameterRef&>(*evaluable).GetParameter(), &one);
    // A position of 0 from rfind means that the dump starts with this text. The id after it is not
    // fixed by the test, so the comparison stops there.
    EXPECT_EQ(dump_of(reference).rfind("ParameterRef(Parameter(id=", 0), 0U);
}

}  // namespace
}  // namespace tarv::test
