/*
 * Checks comparisons in a plan from name resolution to the evaluable condition made by CreateRS.
 * Small helpers build a comparison, resolve it against a set of scopes and reduce the evaluable
 * result to a short string, so that the tests can tell one row comparison from a conjunction of
 * element comparisons. Array use and operand types are checked by separate calls, and each refusal
 * is expected with its SQLSTATE, message and source line. The last test calls the type table
 * directly, without a tree.
 */
#include "sql/plan/conditions/comparison.h"

#include <optional>

#include "condition_fixture.h"
#include "sql/base/exceptions.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/plan/conditions/comparison_types.h"
#include "sql/plan/conditions/connectives.h"
#include "sql/plan/expressions/parameter_ref.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/filter.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

// The line goes to the left row, not to the comparison, and it is the line that the refusals below
// report. It has to be set before the row is moved away, and `left` must not be null.
std::unique_ptr<SQLVTSCComparison> compare(SQLVTSCRowValueConstrPtr left, int32_t op, SQLVTSCRowValueConstrPtr right,
                                           int32_t line = 4) {
    left->lineNumber = line;
    return std::make_unique<SQLVTSCComparison>(std::move(left), op, std::move(right));
}

// The evaluable condition's shape: "<(2)" for a comparison of two-element rows, "AND[...]" for a conjunction.
std::string shape(const SQLRSSCSearchCond& condition) {
    if (auto* conjunction = dynamic_cast<const SQLRSSCAnd*>(&condition)) {
        std::string text = "AND[";
        for (const SQLSearchCondPtr& operand : conjunction->Operands()) text += shape(*operand) + ";";
        return text + "]";
    }
    // The cast to a reference throws std::bad_cast for any other kind of condition, so an
    // unexpected shape fails the test. Operands of a conjunction pass through here as well.
    auto& comparison = dynamic_cast<const SQLRSSCComparison&>(condition);
    // Indexed by the evaluable operator, which must lie between 0 and 5. The element-wise
    // operators from 6 upward do not occur at this level: plan operator 6 arrives as 2, "<", and 9
    // arrives as 5, ">=".
    const char* words[] = {"=", "<>", "<", ">", "<=", ">="};
    return std::string(words[comparison.Operator()]) + "(" + std::to_string(comparison.Left().size()) + ")";
}

// Widens the pointer to the general condition type first, since Resolve works on a pointer of that
// type, and returns the condition as resolution left it.
SQLVTSCSearchCondPtr resolved(Scopes& scopes, std::unique_ptr<SQLVTSCComparison> comparison) {
    SQLVTSCSearchCondPtr condition = std::move(comparison);
    scopes.Resolve(condition);
    return condition;
}

// Three elements on the left meet two on the right, so the third, column d, is dropped and takes
// no part in the type check. The equality of the two remaining pairs stays one comparison of rows.
TEST(PlanComparison, RowsAreCutToTheShorterAndBecomeOneOrSeveralEvaluableComparisons) {
    Scopes scopes;
    SQLVTSCSearchCondPtr cut =
        resolved(scopes, compare(row_of(name("a"), name("r"), name("d")), 0, row_of(integer(1), integer(2))));
    cut->CheckTypes();
    EXPECT_EQ(dump_of([&] { cut->Dump(); }),
              "Comparison(\n   ( ColumnRef(0,0), ColumnRef(0,2) )\n   =\n"
              "   ( IntegerConst(1), IntegerConst(2) )\n)\n");
    EXPECT_EQ(shape(*cut->CreateRS({})), "=(2)");

    struct Case {
        int32_t op;
        int elements;
        const char* shape;
    };
    // Operators up to 5 compare the rows as a whole and give one comparison whatever the length.
    // Operators 6 and 9 demand the relation of each pair, so two elements give two joined
    // comparisons and three give three. With a single element there is nothing to join, and 6
    // becomes a plain "<".
    const Case cases[] = {
        {2, 2, "<(2)"}, {5, 1, ">=(1)"}, {6, 2, "AND[<(1);<(1);]"}, {9, 3, "AND[>=(1);>=(1);>=(1);]"}, {6, 1, "<(1)"},
    };
    for (const Case& c : cases) {
        auto left = row_of(name("a"));
        auto right = row_of(integer(1));
        for (int i = 1; i < c.elements; ++i) {
            // For three elements the left row becomes a, r, a and the right row 1, 2, 3; each pair
            // has types that can be compared.
            left->AddElement(name(i == 1 ? "r" : "a"));
            right->AddElement(integer(i + 1));
        }
        SQLVTSCSearchCondPtr condition = resolved(scopes, compare(std::move(left), c.op, std::move(right)));
        condition->CheckTypes();
        EXPECT_EQ(shape(*condition->CreateRS({})), c.shape) << sql_comparison_operator_text(c.op);
    }
}

// An integer constant next to a date column is reinterpreted as a date, while the column stays as
// it is. Pairs that the table does not admit are refused with the operator's text in the message.
TEST(PlanComparison, TypesAreResolvedByTheComparisonTableOrRefusedWithTheOperator) {
    Scopes scopes;
    SQLVTSCSearchCondPtr dated = resolved(scopes, compare(single(name("d")), 4, single(integer(700000))));
    dated->CheckTypes();
    EXPECT_EQ(
        dump_of([&] { dated->Dump(); }),
        "Comparison(\n   ( ColumnRef(0,3) )\n   <=\n   ( ReinterpretCast(IntegerConst(700000),QUARL_DATE) )\n)\n");

    // Declared before the cases because the parameter references hold their addresses. Neither has
    // a type yet, and two untyped operands leave nothing to derive one from.
    SQLParameter first;
    SQLParameter second;
    struct Case {
        SQLVTSCRowValueConstrPtr left;
        int32_t op;
        SQLVTSCRowValueConstrPtr right;
        const char* message;
    };
    Case cases[] = {
        {single(name("s")), 0, single(integer(5)), "Incompatible types for comparison operator '='"},
        {single(name("a")), 1, single(text("5")), "Incompatible types for comparison operator '<>'"},
        {single(SQLVTSCValueExprPtr(std::make_unique<SQLVTSCParameterRef>(&first))), 8,
         single(SQLVTSCValueExprPtr(std::make_unique<SQLVTSCParameterRef>(&second))),
         "Incompatible types for comparison operator '#<='"},
    };
    for (Case& c : cases) {
        // The rows are moved out of the case, so the loop takes the cases by non-const reference
        // and each can be used only once.
        SQLVTSCSearchCondPtr refused = resolved(scopes, compare(std::move(c.left), c.op, std::move(c.right), 9));
        RaisedError error = raised_by([&] { refused->CheckTypes(); });
        EXPECT_EQ(error.state, "42T01");
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.line, 9);
    }
}

TEST(PlanComparison, ArraysAreComparedOnlyForEqualityWithArraysOfTheirDepth) {
    Scopes scopes;
    SQLVTSCSearchCondPtr equal = resolved(scopes, compare(single(name("v")), 1, single(name("v"))));
    // An empty state means that nothing was raised: arrays of the same depth may be compared with
    // <>, not only with =.
    EXPECT_EQ(raised_by([&] { equal->CheckArrayUse(); }).state, "");

    struct Case {
        int32_t op;
        const char* right;
        const char* state;
        const char* message;
    };
    // The operator is judged before the operands. Operator 7 against the single value `a` breaks
    // both rules and is reported as 42I49, whereas = against `a` passes the first rule and fails
    // on depth with 42I48.
    const Case cases[] = {
        {2, "v", "42I49", "Array values can only be compared for equality"},
        {7, "a", "42I49", "Array values can only be compared for equality"},
        {0, "a", "42I48", "Cannot compare array values with non-array values or array values of different depth"},
    };
    for (const Case& c : cases) {
        SQLVTSCSearchCondPtr refused = resolved(scopes, compare(single(name("v")), c.op, single(name(c.right)), 3));
        RaisedError error = raised_by([&] { refused->CheckArrayUse(); });
        EXPECT_EQ(error.state, c.state);
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.line, 3);
    }
}

TEST(PlanComparison, AnArrayUseErrorComesBeforeATypeErrorOfAnEarlierOperand) {
    auto table = std::make_unique<MemoryNode>(
        "t", std::vector<ColumnDescriptor>{column("s", QUARL_STRING), column("v", QUARL_INTEGER, 3)},
        std::vector<SQLRow>{});
    SQLVTNodePtr plan = std::make_unique<SQLVTFilter>(
        std::move(table), std::make_unique<SQLVTSCAnd>(compare(single(name("s")), 0, single(integer(1)), 2),
                                                       compare(single(name("v")), 2, single(integer(1)), 5)));
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    sql_map_names(plan, scopes, data, 0, nullptr);
    RaisedError error = raised_by([&] { plan->Check(); });
    EXPECT_EQ(error.state, "42I49");
    EXPECT_EQ(error.line, 5);
}

TEST(PlanComparison, ACopyIsWholeAndIndependent) {
    Scopes scopes;
    SQLVTSCSearchCondPtr original =
        resolved(scopes, compare(row_of(name("a"), name("s")), 6, row_of(integer(1), text("x"))));
    SQLVTSCSearchCondPtr copy = original->Clone();
    const std::string dump = dump_of([&] { original->Dump(); });
    // From here on the copy must stand alone. It still dumps the same text, and it can be
    // type-checked and turned into an evaluable condition without the original.
    original.reset();
    EXPECT_EQ(dump_of([&] { copy->Dump(); }), dump);
    EXPECT_NE(dump.find("#<"), std::string::npos);
    copy->CheckTypes();
    EXPECT_EQ(shape(*copy->CreateRS({})), "AND[<(1);<(1);]");
}

// Operands are sets of type flags, since a constant or a parameter may fit several types. An empty
// optional means that the pair is refused.
TEST(PlanComparisonType, TheFirstAdmittedRowDecidesAndEveryLaterOneMustAgreeWithIt) {
    constexpr uint32_t kIntegerConstant = 121;
    constexpr uint32_t kRealConstant = 124;
    constexpr uint32_t kParameter = 383;
    struct Case {
        uint32_t left;
        uint32_t right;
        std::optional<uint32_t> type;
    };
    // An integer constant takes the type of a date or timestamp beside it, and a real constant
    // turns an integer into a real. An operand that may be integer or string is settled by a
    // string on the other side, but two such operands stay ambiguous and are refused. Equal types
    // are not enough by themselves: arrays, blobs and multi-language strings are refused against
    // their own kind.
    const Case cases[] = {
        {kIntegerConstant, kIntegerConstant, QUARL_INTEGER},
        {kIntegerConstant, QUARL_DATE, QUARL_DATE},
        {QUARL_TIMESTAMP, kIntegerConstant, QUARL_TIMESTAMP},
        {kRealConstant, QUARL_INTEGER, QUARL_REAL},
        {kRealConstant, kIntegerConstant, QUARL_REAL},
        {QUARL_INTEGER | QUARL_STRING, QUARL_STRING, QUARL_STRING},
        {QUARL_RAW, QUARL_RAW, QUARL_RAW},
        {kParameter, kParameter, std::nullopt},
        {QUARL_INTEGER | QUARL_STRING, QUARL_INTEGER | QUARL_STRING, std::nullopt},
        {QUARL_STRING, QUARL_INTEGER, std::nullopt},
        {QUARL_ML_STRING, QUARL_ML_STRING, std::nullopt},
        {QUARL_ARRAY, QUARL_ARRAY, std::nullopt},
        {QUARL_BLOB, QUARL_BLOB, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sql_comparison_type(SQLVTTypeFlags(c.left), SQLVTTypeFlags(c.right)), c.type)
            << c.left << " against " << c.right;
}

}  // namespace
}  // namespace tarv::test
