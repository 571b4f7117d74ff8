/*
 * Checks the plan nodes for the operators with two operands: which result types the operand types
 * allow, how a cast picks one rule and converts the operands to it, and how names below an
 * operator are resolved. The tests build small trees from column references, constants and untyped
 * parameters, then ask for types, cast or resolve. Both sql_cast and sql_resolve_names work on the
 * owning pointer and may change the tree below it, so the outcome is read from the dump, from the
 * operands or from the SQLParameter objects that the references point to.
 */
#include "sql/plan/expressions/dyadic_operators.h"

#include "plan_fixture.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/identifier.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/plan/expressions/reinterpret_cast.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

// The id is the second number in a dump, as in ColumnRef(0,1), and tells two columns of one type
// apart. A depth above the default 1 makes an array column.
SQLVTSCValueExprPtr column_of(int32_t type, int32_t id = 0, int32_t depth = 1) {
    return std::make_unique<SQLVTSCColumnRef>(0, id, column("c", type, depth));
}

template <class Operator>
SQLVTSCValueExprPtr make(SQLVTSCValueExprPtr left, SQLVTSCValueExprPtr right, int32_t line = 4) {
    // The operator takes over both operands. Its line, 4 unless given, is the one the error tests
    // expect back.
    auto result = std::make_unique<Operator>(std::move(left), std::move(right));
    result->lineNumber = line;
    return result;
}

TEST(PlanDyadicOperators, ResultTypesFollowEachOperatorsRules) {
    struct Case {
        SQLVTSCValueExprPtr expression;
        uint32_t types;
    };
    // The integer constant fits next to a DATE because it offers more than one type, which lets
    // the rule for dates and day intervals apply. Division is the one operator here that leaves
    // INTEGER for two INTEGER operands.
    Case cases[] = {
        {make<SQLVTSCAdd>(column_of(QUARL_INTEGER), column_of(QUARL_REAL)), QUARL_REAL},
        {make<SQLVTSCAdd>(column_of(QUARL_DATE), std::make_unique<SQLVTSCIntegerConst>(1)), QUARL_DATE},
        {make<SQLVTSCAdd>(column_of(QUARL_INTERVAL_SECONDS), column_of(QUARL_TIMESTAMP)), QUARL_TIMESTAMP},
        {make<SQLVTSCSubtract>(column_of(QUARL_DATE), column_of(QUARL_DATE)), QUARL_INTERVAL_DAYS},
        {make<SQLVTSCSubtract>(column_of(QUARL_TIMESTAMP), column_of(QUARL_TIMESTAMP)), QUARL_INTERVAL_SECONDS},
        {make<SQLVTSCMultiply>(column_of(QUARL_INTEGER), column_of(QUARL_INTERVAL_DAYS)), QUARL_INTERVAL_DAYS},
        {make<SQLVTSCDivide>(column_of(QUARL_INTEGER), column_of(QUARL_INTEGER)), QUARL_REAL},
        {make<SQLVTSCModulo>(column_of(QUARL_INTEGER), column_of(QUARL_INTEGER)), QUARL_INTEGER},
        {make<SQLVTSCConcatenate>(column_of(QUARL_STRING), column_of(QUARL_STRING)), QUARL_STRING},
        {make<SQLVTSCConcatenate>(column_of(QUARL_RAW), column_of(QUARL_RAW)), QUARL_RAW},
    };
    for (Case& c : cases) EXPECT_EQ(c.expression->GetTypeFlags().Get(), c.types) << dump_of(*c.expression);

    SQLParameter p;
    // The parameter has no type yet, so every rule that the constant can take part in stays open
    // and the set is the union of their results.
    SQLVTSCValueExprPtr open =
        make<SQLVTSCAdd>(std::make_unique<SQLVTSCParameterRef>(&p), std::make_unique<SQLVTSCIntegerConst>(1));
    EXPECT_EQ(open->GetTypeFlags().Get(),
              static_cast<uint32_t>(QUARL_INTEGER | QUARL_REAL | QUARL_DATE | QUARL_TIMESTAMP | QUARL_INTERVAL_DAYS |
                                    QUARL_INTERVAL_SECONDS));
}

TEST(PlanDyadicOperators, OperandsWithoutARuleRaise42T08WithTheSymbol) {
    struct Case {
        SQLVTSCValueExprPtr expression;
        const char* message;
    };
    // No operand is open here, so each pair has just its two column types to find a rule with. The
    // symbols in the messages are those of the SQL text: a backslash for modulo and an ampersand
    // for concatenation.
    Case cases[] = {
        {make<SQLVTSCAdd>(column_of(QUARL_STRING), column_of(QUARL_INTEGER)),
         "Incorrect operand types for operator '+'"},
        {make<SQLVTSCAdd>(column_of(QUARL_DATE), column_of(QUARL_DATE)), "Incorrect operand types for operator '+'"},
        {make<SQLVTSCSubtract>(column_of(QUARL_TIMESTAMP), column_of(QUARL_DATE)),
         "Incorrect operand types for operator '-'"},
        {make<SQLVTSCMultiply>(column_of(QUARL_INTERVAL_DAYS), column_of(QUARL_INTERVAL_DAYS)),
         "Incorrect operand types for operator '*'"},
        {make<SQLVTSCModulo>(column_of(QUARL_REAL), column_of(QUARL_INTEGER)),
         "Incorrect operand types for operator '\\'"},
        {make<SQLVTSCConcatenate>(column_of(QUARL_STRING), column_of(QUARL_RAW)),
         "Incorrect operand types for operator '&'"},
    };
    for (Case& c : cases) {
        // Asking for the types is enough to raise the error; no cast comes first.
        RaisedError error = raised_by([&] { c.expression->GetTypeFlags(); });
        EXPECT_EQ(error.state, "42T08");
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.line, 4);
    }
    // A set that holds codes already is no failure.
    SQLVTSCValueExprPtr refused = make<SQLVTSCAdd>(column_of(QUARL_STRING), column_of(QUARL_INTEGER));
    SQLVTTypeFlags flags(QUARL_RAW);
    // The same operands raise 42T08 through GetTypeFlags above, so it is the RAW already in the
    // set that keeps this call quiet. An empty state means that nothing was raised.
    EXPECT_EQ(raised_by([&] { refused->AddTypeFlags(flags); }).state, "");
}

TEST(PlanDyadicOperators, CastConvertsTheOperandsByTheOneFittingRule) {
    // The column already has the type its rule asks for and stays bare, while the constant 1 is
    // wrapped to count as a day interval.
    SQLVTSCValueExprPtr days = make<SQLVTSCAdd>(column_of(QUARL_DATE), std::make_unique<SQLVTSCIntegerConst>(1));
    sql_cast(days, QUARL_DATE, 0);
    EXPECT_EQ(dump_of(*days), "Add(ColumnRef(0,0),ReinterpretCast(IntegerConst(1),QUARL_INTERVAL_DAYS))");

    SQLVTSCValueExprPtr quotient = make<SQLVTSCDivide>(column_of(QUARL_INTEGER), column_of(QUARL_INTEGER, 1));
    const SQLVTSCValueExpr* before = quotient.get();
    // With 1 as the last argument INTEGER operands may serve where the rule wants REAL, so neither
    // the operator nor its columns are replaced.
    sql_cast(quotient, QUARL_REAL, 1);
    EXPECT_EQ(quotient.get(), before);
    auto& divide = static_cast<SQLVTSCDivide&>(*quotient);
    EXPECT_TRUE(divide.GetLeft().IsColumnRef());
    EXPECT_TRUE(divide.GetRight().IsColumnRef());

    // The parameters are declared before the tree because the references keep their addresses and
    // the cast writes the chosen types through them.
    SQLParameter a, b;
    SQLVTSCValueExprPtr dated =
        make<SQLVTSCAdd>(std::make_unique<SQLVTSCParameterRef>(&a), std::make_unique<SQLVTSCParameterRef>(&b));
    sql_cast(dated, QUARL_DATE, 0);
    EXPECT_EQ(dated->GetTypeFlags().Get(), static_cast<uint32_t>(QUARL_DATE));
    EXPECT_EQ(dated->lineNumber, 0);
    EXPECT_EQ(a.GetType(), QUARL_REAL);
    EXPECT_EQ(b.GetType(), QUARL_REAL);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(dump_of(*dated).rfind("ReinterpretCast(Add(", 0), 0U);

    SQLParameter c, d;
    SQLVTSCValueExprPtr whole =
        make<SQLVTSCAdd>(std::make_unique<SQLVTSCParameterRef>(&c), std::make_unique<SQLVTSCParameterRef>(&d));
    // INTEGER is a result of the plain arithmetic rule, so the parameters take it directly.
    sql_cast(whole, QUARL_INTEGER, 0);
    EXPECT_EQ(c.GetType(), QUARL_INTEGER);
    EXPECT_EQ(d.GetType(), QUARL_INTEGER);

    SQLParameter e, f;
    SQLVTSCValueExprPtr joined =
        make<SQLVTSCConcatenate>(std::make_unique<SQLVTSCParameterRef>(&e), std::make_unique<SQLVTSCParameterRef>(&f));
    sql_cast(joined, QUARL_STRING, 0);
    EXPECT_EQ(e.GetType(), QUARL_STRING);
    EXPECT_EQ(f.GetType(), QUARL_STRING);
}

TEST(PlanDyadicOperators, CastToATypeNoRuleGivesRaises42T18) {
    SQLVTSCValueExprPtr modulo = make<SQLVTSCModulo>(column_of(QUARL_INTEGER), column_of(QUARL_INTEGER));
    // INTEGER operands do have a rule for modulo, so this is not 42T08; only the wanted DATE is
    // out of reach.
    RaisedError error = raised_by([&] { sql_cast(modulo, QUARL_DATE, 1); });
    EXPECT_EQ(error.state, "42T18");
    EXPECT_EQ(error.message, "Type conflict on operator '\\'. Type DATE expected");
    EXPECT_EQ(error.line, 4);

    SQLParameter a, b;
    SQLVTSCValueExprPtr strings =
        make<SQLVTSCAdd>(std::make_unique<SQLVTSCParameterRef>(&a), std::make_unique<SQLVTSCParameterRef>(&b));
    // Untyped operands leave many rules open, but none of the rules for + gives a STRING.
    EXPECT_EQ(raised_by([&] { sql_cast(strings, QUARL_STRING, 1); }).message,
              "Type conflict on operator '+'. Type STRING expected");
}

TEST(PlanDyadicOperators, EqualsComparesClassAndOperandsInOrder) {
    SQLVTSCValueExprPtr ab = make<SQLVTSCAdd>(column_of(QUARL_INTEGER, 0), column_of(QUARL_INTEGER, 1));
    EXPECT_TRUE(ab->Equals(*make<SQLVTSCAdd>(column_of(QUARL_INTEGER, 0), column_of(QUARL_INTEGER, 1))));
    // Swapped operands count as different even for addition, where the sum would be the same.
    EXPECT_FALSE(ab->Equals(*make<SQLVTSCAdd>(column_of(QUARL_INTEGER, 1), column_of(QUARL_INTEGER, 0))));
    EXPECT_FALSE(ab->Equals(*make<SQLVTSCSubtract>(column_of(QUARL_INTEGER, 0), column_of(QUARL_INTEGER, 1))));
    SQLVTSCValueExprPtr copy = ab->Clone();
    EXPECT_TRUE(copy->Equals(*ab));
    EXPECT_EQ(copy->lineNumber, 0);
    EXPECT_EQ(dump_of(*copy), "Add(ColumnRef(0,0),ColumnRef(0,1))");

    // The words and the operators below are matched by index, so a new operator needs an entry at
    // the same place in both arrays.
    const char* words[] = {"Subtract(", "Multiply(", "Divide(", "Modulo(", "Concatenate("};
    SQLVTSCValueExprPtr others[] = {
        make<SQLVTSCSubtract>(column_of(1), column_of(1)), make<SQLVTSCMultiply>(column_of(1), column_of(1)),
        make<SQLVTSCDivide>(column_of(1), column_of(1)), make<SQLVTSCModulo>(column_of(1), column_of(1)),
        make<SQLVTSCConcatenate>(column_of(2), column_of(2))};
    for (size_t k = 0; k < std::size(words); ++k) {
        EXPECT_EQ(dump_of(*others[k]), std::string(words[k]) + "ColumnRef(0,0),ColumnRef(0,0))");
        EXPECT_TRUE(others[k]->Clone()->Equals(*others[k]));
    }
}

TEST(PlanDyadicOperators, ArraysAndCombinedColumnsAreRefused) {
    // Only the right operand is an array, of depth 3, and that is enough for the refusal, which is
    // reported at the operator's line.
    SQLVTSCValueExprPtr array = make<SQLVTSCAdd>(column_of(QUARL_INTEGER), column_of(QUARL_INTEGER, 1, 3));
    RaisedError error = raised_by([&] { array->CheckArrayUse(); });
    EXPECT_EQ(error.state, "42I50");
    EXPECT_EQ(error.message, "Invalid use of array value in expression");
    EXPECT_EQ(error.line, 4);

    SQLVTScopeStack scopes;
    SQLVTreeData data;
    // The combined column ab stands for columns 0 and 1 of the table, so it has no single value
    // that an operator could use.
    scopes.Push(std::make_unique<MemoryScopeLevel>(std::vector<ScopeTable>{
        {"t", "t", {column("a", QUARL_INTEGER), column("b", QUARL_INTEGER)}, -1, {{"ab", {0, 1}}}}}));
    auto identifier = [](const char* text) {
        auto part = std::make_unique<SQLVTSCIdentifier::String>(text);
        // The line goes on the name part, and the error must carry this 8 and not the 4 of the
        // operator.
        part->lineNumber = 8;
        return std::make_unique<SQLVTSCIdentifier>(std::move(part));
    };
    SQLVTSCValueExprPtr combined = make<SQLVTSCAdd>(identifier("a"), identifier("ab"));
    RaisedError refused = raised_by([&] { sql_resolve_names(combined, scopes, data, 0x600, nullptr, 1); });
    EXPECT_EQ(refused.state, "42I10");
    EXPECT_EQ(refused.message, "Combined column 'ab' used in expression");
    EXPECT_EQ(refused.line, 8);

    // The operands lose the caller's BLOB and multi-language bits.
    scopes.Push(std::make_unique<MemoryScopeLevel>(
        std::vector<ScopeTable>{{"u", "u", {column("doc", QUARL_BLOB), column("text", QUARL_ML_STRING)}}}));
    // The caller passes 0x600 as before, yet the operand is refused, because the operator does not
    // hand these bits down.
    SQLVTSCValueExprPtr blob = make<SQLVTSCConcatenate>(identifier("doc"), identifier("doc"));
    EXPECT_EQ(raised_by([&] { sql_resolve_names(blob, scopes, data, 0x600, nullptr, 0); }).state, "42I94");
    SQLVTSCValueExprPtr text = make<SQLVTSCConcatenate>(identifier("text"), identifier("text"));
    sql_resolve_names(text, scopes, data, 0x600, nullptr, 0);
    // The operand was reduced to one language during resolution, which is why the concatenation
    // finds its STRING rule without a cast.
    EXPECT_EQ(dump_of(static_cast<SQLVTSCDyadicOperator&>(*text).GetLeft()).rfind("MLOneLang(", 0), 0U);
    EXPECT_EQ(text->GetTypeFlags().Get(), static_cast<uint32_t>(QUARL_STRING));
}

TEST(PlanDyadicOperators, AnIntegerModuloServesWhereARealIsWanted) {
    SQLVTSCValueExprPtr modulo = make<SQLVTSCModulo>(column_of(QUARL_INTEGER), column_of(QUARL_INTEGER, 1));
    // The same operator refuses DATE above; REAL is met because an INTEGER result may stand in for
    // it, so nothing is wrapped.
    sql_cast(modulo, QUARL_REAL, 1);
    EXPECT_EQ(dump_of(*modulo), "Modulo(ColumnRef(0,0),ColumnRef(0,1))");
}

}  // namespace
}  // namespace tarv::test
