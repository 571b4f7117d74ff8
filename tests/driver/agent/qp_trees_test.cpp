/*
 * Builds small trees of SQL conditions, expressions and row sources by hand, passes them to one
 * `SQLQPConversion`, and checks the query processor nodes, operands and selects that come back, or
 * the null pointer with which a tree is left to the engine. The fixture loads the table tcqpt001
 * and pushes one level of column ids for it, so a reference at nesting 0 outside a subquery means
 * that table. Binds and fetched tables gather in `parameters` and levels in `ids` across the
 * conversions of one test, so what a refused or finished conversion leaves behind shows in their
 * counts. Some tests also exchange the server's layer, its properties, the locale or an
 * environment variable, and have to put them back.
 */
#include "driver/agent/qp_trees.h"

#include <tuple>
#include <utility>

#include "db/common/server_property.h"
#include "driver/agent/qdb_fetch.h"
#include "driver/common/server_property.h"
#include "driver/db2/db2_test.h"
#include "driver/framework/driver_ops.h"
#include "driver/framework/server/server.h"
#include "driver/framework/sql/operands.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/base/settings.h"
#include "sql/base/value_types.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/case.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/concatenate.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/fold.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/expressions/reinterpret_cast.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/expressions/substr.h"
#include "sql/exec/expressions/trim.h"
#include "sql/exec/hints.h"
#include "sql/exec/rowsource/compnr_join.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/group.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/prepare.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/exec/simplify_info.h"
#include "sql/wire/parameter.h"
#include "text/locale.h"
#include "text/store_mode.h"
#include "text/support/text_environment.h"

namespace tarv::driver::test {
namespace {

using enum QpCode;

// The first three values double as positions in `kNames` below, so the two lists must keep the
// same order. `kOutside` has no entry there and is caught before the lookup.
enum Column : int32_t { kKeyColumn, kAmount, kName, kOutside };

/// The schema's index of each column, which orders them by name.
int32_t column_index(Column id) {
    static const char* const kNames[] = {"key", "amount", "name"};
    // Returns before the array is read, which has no fourth entry. The number comes back in the
    // message "Column 40 outside its row source" that the last test of refused trees expects.
    if (id == kOutside) return 40;
    return sql_schema_get_dd("tcqpt001", 0)->FindColumnIndex(kNames[id]);
}

// Nesting 0 is the level being converted and -1 the one around it, as the correlated EXISTS uses
// it. The descriptor says integer even for `name`, so a test that depends on a string's declared
// length or on multi-byte text builds its own reference.
SQLValueExprPtr column(Column id, int32_t nesting = 0) {
    return std::make_unique<SQLRSSCColumnRef>(nesting, column_index(id), ColumnDescriptor("", QUARL_INTEGER, 1));
}

/// The one result column of a grouping.
SQLValueExprPtr first_result() {
    // Index 0 counts the outputs of the child row source, not the columns of the schema. Above a
    // projection or a grouping `column_index` would give the wrong position.
    return std::make_unique<SQLRSSCColumnRef>(0, 0, ColumnDescriptor("", QUARL_INTEGER, 1));
}

SQLValueExprPtr integer(int32_t value) {
    return std::make_unique<SQLRSSCIntegerConst>(value);
}

// The expressions are moved in one by one, from left to right, because they own their trees and
// cannot be copied as an initializer list would require.
template <class... Expressions>
pSQLRSSCValueExprList list(Expressions... expressions) {
    pSQLRSSCValueExprList result;
    (result.push_back(std::move(expressions)), ...);
    return result;
}

SQLSearchCondPtr compare(SQLValueExprPtr left, int oper, SQLValueExprPtr right) {
    // A comparison takes a row on both sides, so a single expression becomes a list of one. Rows
    // of different length cannot be made through this helper; the test of refused trees builds one
    // directly.
    return std::make_unique<SQLRSSCComparison>(list(std::move(left)), oper, list(std::move(right)));
}

SQLSearchCondPtr compare(Column id, int oper, int32_t value) {
    return compare(column(id), oper, integer(value));
}

/// The conversions over one level of a small table, as a set delete of it makes them.
class QpTrees : public Db2Test {
protected:
    /// The resources of the environment that the driver starts in.
    virtual std::string_view resources() const { return ""; }

    void SetUp() override {
        // `resources()` is virtual, so a derived fixture can put its trace flags in before the
        // connection is made.
        connect(resources());
        SQLLogger::ResetFlags();
        dd = &load(describe("tcqpt001", {kKey, {"amount", QDM_LONG}, {"name", QDM_STRING, 8}}));
        table = arena.make<qps_table>();
        table->name = dd->name;
        table->dd = dd;
        const SQLSchemaPtr schema = sql_schema_get_dd("tcqpt001", 0);
        SQLQdbColumnIdTable::Level level;
        for (int32_t i = 0; i < schema->GetNumCols(); ++i) {
            // Filled in the order of the schema, so position i of the level is the index that
            // `column_index` returns. In any other order a reference would find another column
            // than the one it names.
            level.push_back({table, schema->GetDBSBaseColumn(i), kColumnIdColumn, 0});
        }
        // With this one level on the stack `ids.Top()` is 0, the value that the tests expect again
        // once a subquery has been converted or refused.
        ids.Push(std::move(level));
    }

    // Makes a new row source at each call, so a join can take two of them and get two separate
    // table entries, although both read tcqpt001.
    std::unique_ptr<SQLRowSource> fetch() { return std::make_unique<SQLRSQDBFetch>("tcqpt001", 0, nullptr); }

    static std::unique_ptr<SQLRowSource> project(std::unique_ptr<SQLRowSource> child, SQLValueExprPtr expression) {
        SQLRSSCValueExprRefPtrList projection;
        projection.push_back(std::move(expression));
        return std::make_unique<SQLRSProject>(std::move(child), std::move(projection), 0);
    }

    // Needs a leaf. A node that nests a chain is told by `is_leaf()` and read through `chain`
    // instead.
    static QpCode op_of(const qp_node& node) { return node.oper->op; }

    // Walks one level and does not go down into nested chains: key = 1 AND (amount = 2 OR name =
    // 3) gives two members, not three.
    static std::vector<qp_node*> members(qp_node* chain) {
        std::vector<qp_node*> nodes;
        for (qp_node& node : QpChain(chain)) nodes.push_back(&node);
        return nodes;
    }

    qp_arena arena{"test"};
    SQLQdbColumnIdTable ids;
    SQLRSFetchParameters parameters;
    // Built from the three members above, so it has to be declared after them: members are
    // initialised in the order of their declaration and destroyed in reverse.
    SQLQPConversion conversion{arena, ids, parameters};
    dbs_dd* dd = nullptr;
    // Allocated from the arena in `SetUp`. It stands for the outer row, and the correlation test
    // recognises it by its address, since a subquery on the same table gets an entry of its own.
    qps_table* table = nullptr;
};

// No NOT appears as a node in the result. The negation moves down into the operators, = to <>, <
// to >= and > to <=, and an AND becomes an OR on the way.
TEST_F(QpTrees, NegatesAndNestsConnectivesByDeMorgansRules) {
    // NOT (key = 1): one AND leaf with "<>".
    SQLRSSCNot negated(compare(kKeyColumn, kCompEqual, 1));
    qp_node* chain = conversion.createQPexpr(negated);
    ASSERT_NE(chain, nullptr);
    EXPECT_TRUE(chain->is_leaf());
    EXPECT_EQ(op_of(*chain), kNotEqual);
    EXPECT_EQ(chain->connective, QpConnective::kAnd);
    EXPECT_EQ(chain->next, nullptr);

    // key = 1 AND (amount = 2 OR name = 3): the OR chain nests in the second node.
    SQLRSSCAnd both(compare(kKeyColumn, kCompEqual, 1),
                    std::make_unique<SQLRSSCOr>(compare(kAmount, kCompEqual, 2), compare(kName, kCompEqual, 3)));
    const auto nodes = members(conversion.createQPexpr(both));
    // A flattened chain would have three members here and would lose the parentheses, reading as
    // (key = 1 AND amount = 2) OR name = 3.
    ASSERT_EQ(nodes.size(), 2U);
    EXPECT_TRUE(nodes[0]->is_leaf());
    ASSERT_FALSE(nodes[1]->is_leaf());
    // The nested node carries the connective of the chain it stands in, AND, while the OR is found
    // on the members inside it.
    EXPECT_EQ(nodes[1]->connective, QpConnective::kAnd);
    const auto inner = members(nodes[1]->chain);
    ASSERT_EQ(inner.size(), 2U);
    EXPECT_EQ(inner[1]->connective, QpConnective::kOr);

    // NOT (key < 1 AND amount > 2): key >= 1 OR amount <= 2.
    SQLRSSCNot neither(
        std::make_unique<SQLRSSCAnd>(compare(kKeyColumn, kCompLessThan, 1), compare(kAmount, kCompGreaterThan, 2)));
    const auto negated_members = members(conversion.createQPexpr(neither));
    ASSERT_EQ(negated_members.size(), 2U);
    EXPECT_EQ(op_of(*negated_members[0]), kGreaterEqual);
    EXPECT_EQ(op_of(*negated_members[1]), kLessEqual);
    EXPECT_EQ(negated_members[1]->connective, QpConnective::kOr);

    // A range negates to its complement and back.
    SQLRSSCNot outside(std::make_unique<SQLRSSCBetween>(list(column(kKeyColumn)), list(integer(1)), list(integer(5))));
    qp_node* range = conversion.createQPexpr(outside);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(op_of(*range), kNotBetween);
    // Both bounds hang below one operand, a subexpression with the operator `kRange`. Whether the
    // test is BETWEEN or its complement shows in the operator above, so the negation leaves the
    // range as it is.
    ASSERT_EQ(range->oper->second->type, kSubexpr);
    EXPECT_EQ(range->oper->second->subexpr->op, kRange);
    EXPECT_EQ(qp_negate_operator(kNotBetween), kBetween);
    EXPECT_EQ(qp_negate_operator(kQpIsNull), kQpIsNotNull);
}

TEST_F(QpTrees, AFailedMemberTakesBackWhatTheConditionAddedBefore) {
    SQLParameter parameter;
    SQLRSSCAnd both(
        compare(column(kKeyColumn), kCompEqual, std::make_unique<SQLRSSCParameterRef>(&parameter)),
        // The database layer leaves a regular expression to the engine.
        std::make_unique<SQLRSSCLike>(column(kName), std::make_unique<SQLRSSCStringConst>("a.*"), nullptr, 0));
    // One refused member refuses the whole AND. By then key = ? has already added its bind, which
    // must be taken back, or `parameters` would list a value that no converted condition refers
    // to.
    EXPECT_EQ(conversion.createQPexpr(both), nullptr);
    EXPECT_FALSE(parameters.HasValueBinds());

    SQLRSSCComparison alone(list(column(kKeyColumn)), kCompEqual,
                            list(std::make_unique<SQLRSSCParameterRef>(&parameter)));
    // The same comparison converts by itself, so it was the LIKE that refused the AND. The count
    // of 1 also shows that the first attempt left no bind behind.
    ASSERT_NE(conversion.createQPexpr(alone), nullptr);
    EXPECT_EQ(parameters.GetValueBinds().size(), 1U);
}

// IN (1, 2) becomes one operator over a set of bind variables in the order of the list, not key =
// 1 OR key = 2. A column among the members leaves the whole IN to the engine.
TEST_F(QpTrees, AnInOverValuesIsOneTestOfAFixedSetAndAnAnsiLikeKeepsItsEscape) {
    SQLRSSCInSet values(column(kKeyColumn), list(integer(1), integer(2)));
    const qp_node* in = conversion.createQPexpr(values);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->next, nullptr) << "a single leaf";
    EXPECT_EQ(op_of(*in), kIn);
    const qp_operand& set = *in->oper->second;
    ASSERT_EQ(set.type, kFixSet);
    ASSERT_EQ(set.parts.size(), 2U);
    for (int32_t value : {1, 2}) {
        // The listed values are 1 and 2, so the member for a value stands at value - 1. This
        // checks the order of the set as well as its content.
        const qp_operand& member = *set.parts[static_cast<size_t>(value - 1)];
        ASSERT_EQ(member.type, kBindVar);
        EXPECT_EQ(member.as<qps_bind_var>().holder->value().integer, value) << "each member its own variable";
    }
    SQLRSSCInSet with_column(column(kKeyColumn), list(integer(1), column(kAmount)));
    EXPECT_EQ(conversion.createQPexpr(with_column), nullptr) << "a member that is a column";

    // With "!" as the escape, "a!%%" is an "a", a literal percent sign and then the wildcard. The
    // last argument, 1, marks an ANSI pattern; the regular expression in the test before passes 0.
    SQLRSSCLike escaped(column(kName), std::make_unique<SQLRSSCStringConst>("a!%%"),
                        std::make_unique<SQLRSSCStringConst>("!"), 1);
    const qp_node* with_escape = conversion.createQPexpr(escaped);
    ASSERT_NE(with_escape, nullptr);
    EXPECT_EQ(op_of(*with_escape), kAlike);
    // Pattern and escape have to travel as one operand, so they are wrapped in a subexpression
    // that has `kAlike` as its operator too. A reader of the right side must therefore look at its
    // type first: without an escape it is the bind variable itself.
    ASSERT_EQ(with_escape->oper->second->type, kSubexpr);
    EXPECT_EQ(with_escape->oper->second->subexpr->op, kAlike);
    // The database would read "!b" as "b", where the engine refuses it; and it cannot be told before the run what a
    // parameter will hold.
    const struct {
        // In the first three rows the escape stands before an ordinary character, ends the pattern
        // with nothing after it, and is two characters long.
        const char* pattern;
        const char* escape;
    } kEngineOnly[] = {{"a!b%", "!"}, {"a%!", "!"}, {"a%", "!!"}, {"a%", ""}};
    for (const auto& [pattern_text, escape_text] : kEngineOnly) {
        SQLRSSCLike refused(column(kName), std::make_unique<SQLRSSCStringConst>(pattern_text),
                            std::make_unique<SQLRSSCStringConst>(escape_text), 1);
        EXPECT_EQ(conversion.createQPexpr(refused), nullptr) << pattern_text << " escape " << escape_text;
    }
    // Both permitted uses in one pattern: the escape before a wildcard and before itself. It
    // matches texts that start with "a_!".
    SQLRSSCLike alike(column(kName), std::make_unique<SQLRSSCStringConst>("a!_!!%"),
                      std::make_unique<SQLRSSCStringConst>("!"), 1);
    EXPECT_NE(conversion.createQPexpr(alike), nullptr);
    SQLRSSCLike plain(column(kName), std::make_unique<SQLRSSCStringConst>("a%"), nullptr, 1);
    const qp_node* without = conversion.createQPexpr(plain);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(op_of(*without), kAlike);
    EXPECT_EQ(without->oper->second->type, kBindVar) << "the pattern alone";
}

// The test for NULL is taken apart. In 1 + 2 no part can be NULL, so the result is the test 0 = 1,
// which never holds. The sum key + amount is NULL as soon as one part is, so it becomes key IS
// NULL OR amount IS NULL.
TEST_F(QpTrees, IsNullTestsEachPartThatCanBeNullOrNothing) {
    SQLRSSCIsNull constant(std::make_unique<SQLRSSCAdd>(integer(1), integer(2)));
    qp_node* never = conversion.createQPexpr(constant);
    ASSERT_NE(never, nullptr);
    EXPECT_EQ(op_of(*never), kEqual);
    EXPECT_EQ(never->oper->first->as<qps_bind_var>().holder->value().integer, 0);
    EXPECT_EQ(never->oper->second->as<qps_bind_var>().holder->value().integer, 1);

    SQLRSSCIsNull sum(std::make_unique<SQLRSSCAdd>(column(kKeyColumn), column(kAmount)));
    const auto tests = members(conversion.createQPexpr(sum));
    ASSERT_EQ(tests.size(), 2U);
    for (const qp_node* test : tests) {
        EXPECT_EQ(op_of(*test), kQpIsNull);
        EXPECT_EQ(test->connective, QpConnective::kOr);
        // A test for NULL has one operand, so the right side is a null pointer. Code that walks
        // these trees must look at the operator or the pointer before it reads `second`.
        EXPECT_EQ(test->oper->second, nullptr);
    }
}

/// CASE WHEN `when` THEN `then` END, which has no form in the query processor.
SQLValueExprPtr searched_case(SQLSearchCondPtr when, SQLValueExprPtr then) {
    SQLRSSCCase::WhenClauses clauses(1);
    clauses[0].condition = std::move(when);
    clauses[0].result = std::move(then);
    // The null second argument means that there is no ELSE, so the CASE gives NULL when its
    // condition does not hold. `null_case` below depends on that.
    return std::make_unique<SQLRSSCSearchedCase>(std::move(clauses), nullptr);
}

/// Whether the converted test of two integers, after the negations of its chain, holds.
bool holds(const qp_node& test) {
    // Reads both operands as integer variables, so it suits a test of two constants and not one of
    // a column. For the operands 0 and 1 it gives false under `kEqual` and true under the negated
    // operator.
    const int32_t left = test.oper->first->as<qps_bind_var>().holder->value().integer;
    const int32_t right = test.oper->second->as<qps_bind_var>().holder->value().integer;
    // Checked with EXPECT because a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_TRUE(test.oper->op == kEqual || test.oper->op == qp_negate_operator(kEqual));
    return (left == right) == (test.oper->op == kEqual);
}

// A condition of constants that has no form of its own is decided once and goes to the database as a test that always
// or never holds: an UNKNOWN passes no row, under a NOT or not, and the subquery's own condition is not negated by a
// NOT around it.
TEST_F(QpTrees, AConditionOfConstantsWithoutAFormOfItsOwnIsDecidedOnce) {
    // The first is CASE WHEN 1 = 2 THEN 1 END, which is NULL; the second has 1 = 1 as its
    // condition and gives 1. Both are lambdas because each condition takes ownership of its CASE
    // and needs a fresh one.
    const auto null_case = [] { return searched_case(compare(integer(1), kCompEqual, integer(2)), integer(1)); };
    const auto one_case = [] { return searched_case(compare(integer(1), kCompEqual, integer(1)), integer(1)); };
    struct Case {
        const char* what;
        SQLSearchCondPtr condition;
        // Whether the test that goes to the database passes a row. 1 = NULL and its negation both
        // expect false, because NOT of UNKNOWN is UNKNOWN again; negating the decided result
        // instead would wrongly pass every row for the second case.
        bool holds;
    };
    // An array builds the conditions in place. The initializer list of a vector would copy them,
    // which their ownership does not allow.
    Case cases[] = {
        {"1 = NULL", compare(integer(1), kCompEqual, null_case()), false},
        {"NOT 1 = NULL", std::make_unique<SQLRSSCNot>(compare(integer(1), kCompEqual, null_case())), false},
        {"1 = 1", compare(integer(1), kCompEqual, one_case()), true},
        {"NOT 1 = 1", std::make_unique<SQLRSSCNot>(compare(integer(1), kCompEqual, one_case())), false},
        {"NOT NOT 1 = NULL",
         std::make_unique<SQLRSSCNot>(std::make_unique<SQLRSSCNot>(compare(integer(1), kCompEqual, null_case()))),
         false},
    };
    for (Case& c : cases) {
        qp_node* chain = conversion.createQPexpr(*c.condition);
        ASSERT_NE(chain, nullptr) << c.what;
        ASSERT_EQ(members(chain).size(), 1U) << c.what;
        EXPECT_EQ(holds(*chain), c.holds) << c.what;
    }

    // Beside a column the constant part is decided alone; the column's test keeps its form.
    SQLRSSCAnd both(compare(kAmount, kCompEqual, 3), compare(integer(1), kCompEqual, null_case()));
    const auto tests = members(conversion.createQPexpr(both));
    ASSERT_EQ(tests.size(), 2U);
    EXPECT_EQ(tests[0]->oper->first->parts.front()->as<qps_column>().column, dbs_dd_find_column(*dd, "amount"));
    // Only the second member was decided: its 1 = NULL became a test that never holds, so the AND
    // passes no row although amount = 3 is still sent.
    EXPECT_FALSE(holds(*tests[1]));

    // What fails when it is decided stays with the engine, which raises it where the rows are read; so does what
    // reads a column.
    SQLSearchCondPtr failing = compare(integer(1), kCompEqual,
                                       searched_case(compare(integer(1), kCompEqual, integer(1)),
                                                     std::make_unique<SQLRSSCDivide>(integer(1), integer(0))));
    // The condition is 1 = CASE WHEN 1 = 1 THEN 1 / 0 END. The WHEN holds, so deciding it reaches
    // the division and fails; the conversion must answer with null and not let that error out.
    EXPECT_EQ(conversion.createQPexpr(*failing), nullptr);
    SQLSearchCondPtr reading =
        compare(integer(1), kCompEqual, searched_case(compare(kAmount, kCompEqual, 1), integer(1)));
    // Here the WHEN reads `amount`, whose value differs from row to row, so there is nothing to
    // decide before the run.
    EXPECT_EQ(conversion.createQPexpr(*reading), nullptr);

    // NOT x IN (SELECT ... WHERE 1 = NULL): the subquery takes no row, so the NOT IN holds.
    std::unique_ptr<SQLRowSource> none =
        std::make_unique<SQLRSFilter>(fetch(), compare(integer(1), kCompEqual, null_case()));
    SQLRSSCNot outside(std::make_unique<SQLRSSCInSubquery>(column(kAmount), project(std::move(none), column(kAmount))));
    qp_node* in = conversion.createQPexpr(outside);
    ASSERT_NE(in, nullptr);
    const auto& select = in->oper->second->as<qps_select>();
    ASSERT_NE(select.where, nullptr);
    // The NOT belongs to the IN and must stop there. Were this test turned into one that holds,
    // the subquery would take the rows of its fetch, and NOT IN would reject outer rows that it
    // has to pass.
    EXPECT_FALSE(holds(*select.where));
}

/// The conversions while the SQL trace is on, with the flags of the parameter's resources.
class TracedQpTrees : public QpTrees, public testing::WithParamInterface<const char*> {
protected:
    // Read by `SetUp` of the base class, so the flags are in place before the body of the test
    // converts anything.
    std::string_view resources() const override { return GetParam(); }
};

// Traced, a condition of constants without a form of its own stays with the engine, whose filter writes a line for
// each row that it rejects and whose cursor's text is the one that it sends untraced.
TEST_P(TracedQpTrees, AConditionOfConstantsIsNotDecidedWhileTheCallsOrTheTextsAreTraced) {
    SQLSearchCondPtr never =
        compare(integer(1), kCompEqual, searched_case(compare(integer(1), kCompEqual, integer(2)), integer(1)));
    // The condition is 1 = NULL again, which the untraced fixture converts to a test that never
    // holds. The trace flags alone make the difference.
    EXPECT_EQ(conversion.createQPexpr(*never), nullptr);
}

// Runs the test once for each of the three flag values, with its own fixture and connection. The
// newline ends the resource line.
INSTANTIATE_TEST_SUITE_P(Flags, TracedQpTrees,
                         testing::Values("tarv_sql_trace:4\n", "tarv_sql_trace:2\n", "tarv_sql_trace:256\n"));

/// A database layer that evaluates no equality, for the conversions that ask it.
class NoEqualities final : public dbs_driver_ops {
public:
    LayerTraits traits() const override { return {}; }
    int info(dbs_column&) override { return 0; }
    OperatorSupport supports_operator(int code, qp_operand*, qp_operand*) override {
        // Recorded before the answer is given, so a refused operator is in the list too.
        asked.push_back(code);
        return code == refused ? OperatorSupport::kNever : OperatorSupport::kInDatabase;
    }
    // The operator to refuse. It can be changed between two conversions, as the test of IN does.
    int refused = to_int(kEqual);
    std::vector<int> asked;
};

// The never-NULL test 0 = 1 asks the layer, which may mark its operands, but goes to the database whatever it answers;
// an equality of the statement's own stays with the engine when the layer refuses it.
TEST_F(QpTrees, TheAlwaysFalseTestOfIsNullIsKeptWhateverTheLayerSaysOfEqualities) {
    std::unique_ptr<dbs_driver_ops> layer = std::make_unique<NoEqualities>();
    auto& refusing = static_cast<NoEqualities&>(*layer);
    // From here `layer` owns the server's real layer and the server owns the double. The
    // assertions wait until the second swap: a failed ASSERT returns at once, which would destroy
    // the real layer and leave the double behind for the tests that follow.
    std::swap(dbs_get_server().layer, layer);
    SQLRSSCIsNull constant(integer(7));
    const qp_node* never = conversion.createQPexpr(constant);
    const SQLSearchCondPtr equality = compare(kAmount, kCompEqual, 3);
    const qp_node* refused = conversion.createQPexpr(*equality);
    const std::vector<int> asked = refusing.asked;
    std::swap(dbs_get_server().layer, layer);
    ASSERT_NE(never, nullptr);
    EXPECT_EQ(op_of(*never), kEqual);
    EXPECT_EQ(refused, nullptr);
    // The first question belongs to 0 = 1 and the second to amount = 3. Both got the same refusal,
    // yet only the second conversion followed it.
    EXPECT_THAT(asked, testing::ElementsAre(to_int(kEqual), to_int(kEqual)));
}

// The layer is asked of IN and the whole set, not of an equality for each member, and its answer decides.
TEST_F(QpTrees, AnInOverValuesAsksTheLayerOfTheSetAndFollowsItsAnswer) {
    std::unique_ptr<dbs_driver_ops> layer = std::make_unique<NoEqualities>();
    auto& refusing = static_cast<NoEqualities&>(*layer);
    std::swap(dbs_get_server().layer, layer);
    SQLRSSCInSet values(column(kKeyColumn), list(integer(1), integer(2), integer(3)));
    const qp_node* taken = conversion.createQPexpr(values);
    // Copied before the second conversion adds its own question, so the list shows what one
    // conversion asks: a single question for three members.
    const std::vector<int> asked = refusing.asked;
    // The same tree is converted again with IN refused, so the answer of the layer is the only
    // thing that changed between the two results.
    refusing.refused = to_int(kIn);
    const qp_node* refused = conversion.createQPexpr(values);
    std::swap(dbs_get_server().layer, layer);
    ASSERT_NE(taken, nullptr) << "equalities are refused, IN is not";
    EXPECT_EQ(op_of(*taken), kIn);
    EXPECT_THAT(asked, testing::ElementsAre(to_int(kIn)));
    EXPECT_EQ(refused, nullptr);
}

TEST_F(QpTrees, ASubstringTakesBoundsOfTheRowAsTheyAreAndOthersWorkedOut) {
    // Goes from the comparison to its left side, whose first part holds the substring as a
    // subexpression. The operands are read by position: 0 is the text, 1 the start, 2 a second
    // index that is expected to be null, and 3 the length.
    const auto substring_of = [](const qp_node* leaf) {
        const qp_operand* part = leaf->oper->first->parts.front();
        EXPECT_EQ(part->type, kSubexpr);
        return part->subexpr;
    };
    SQLRSSCComparison fixed(list(std::make_unique<SQLRSSCSubstr>(column(kName), integer(2), integer(3))), kCompEqual,
                            list(std::make_unique<SQLRSSCStringConst>("abc")));
    const qp_subexpr* worked_out = substring_of(conversion.createQPexpr(fixed));
    EXPECT_EQ(worked_out->op, kIndexing);
    EXPECT_EQ(worked_out->operands[0]->type, kServerColumn);
    EXPECT_EQ(worked_out->operands[1]->type, kBindVar) << "the engine clips the bounds before each execution";
    EXPECT_EQ(worked_out->operands[2], nullptr) << "an indexing's second index";
    ASSERT_NE(worked_out->operands[3], nullptr) << "the length, where the database layers read it";
    EXPECT_EQ(worked_out->operands[3]->type, kBindVar);

    SQLRSSCComparison by_row(list(std::make_unique<SQLRSSCSubstr>(column(kName), column(kAmount), nullptr)), kCompEqual,
                             list(std::make_unique<SQLRSSCStringConst>("abc")));
    const qp_subexpr* as_they_are = substring_of(conversion.createQPexpr(by_row));
    // The start comes from `amount` and differs from row to row, so the column itself goes into
    // the tree. A bound value would be one start for the whole execution.
    EXPECT_EQ(as_they_are->operands[1]->type, kServerColumn);
    EXPECT_EQ(as_they_are->operands[3], nullptr) << "to the end";
    SQLRSSCComparison by_row_for(
        list(std::make_unique<SQLRSSCSubstr>(column(kName), column(kAmount), column(kKeyColumn))), kCompEqual,
        list(std::make_unique<SQLRSSCStringConst>("abc")));
    const qp_subexpr* with_length = substring_of(conversion.createQPexpr(by_row_for));
    EXPECT_EQ(with_length->operands[2], nullptr);
    ASSERT_NE(with_length->operands[3], nullptr);
    EXPECT_EQ(with_length->operands[3]->type, kServerColumn);
    // A start worked out beyond the text takes nothing also without a length, so the length is bound too.
    SQLRSSCComparison to_the_end(list(std::make_unique<SQLRSSCSubstr>(column(kName), integer(9), nullptr)), kCompEqual,
                                 list(std::make_unique<SQLRSSCStringConst>("abc")));
    // `name` is declared with length 8, so a start of 9 lies behind its end. The start alone could
    // not say that nothing is taken; the bound length can.
    const qp_subexpr* worked_out_to_the_end = substring_of(conversion.createQPexpr(to_the_end));
    ASSERT_NE(worked_out_to_the_end->operands[3], nullptr);
    EXPECT_EQ(worked_out_to_the_end->operands[3]->type, kBindVar);

    // A worked-out bound needs a text whose length the engine can tell.
    SQLRSSCComparison computed(list(std::make_unique<SQLRSSCSubstr>(
                                   std::make_unique<SQLRSSCAdd>(column(kName), column(kName)), integer(1), nullptr)),
                               kCompEqual, list(std::make_unique<SQLRSSCStringConst>("abc")));
    // The text is name + name, not a plain column, so there is no length to clip against. Its
    // start is a constant and would have to be worked out, so the comparison is refused.
    EXPECT_EQ(conversion.createQPexpr(computed), nullptr);
}

TEST_F(QpTrees, StringConstantsKeepToTheLayersLongestText) {
    // Puts the limit between "abcd", which still converts, and "abcde", which does not. The
    // properties are not part of the fixture, so the end of the test sets the value back to 0.
    dbs_properties().max_string_length = 4;
    EXPECT_EQ(conversion.createQPexpr(SQLRSSCStringConst("abcde")), nullptr);
    qp_operand* fits = conversion.createQPexpr(SQLRSSCStringConst("abcd"));
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->as<qps_bind_var>().holder->value().text, "abcd");
    qp_operand* empty = conversion.createQPexpr(SQLRSSCStringConst(""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->as<qps_bind_var>().holder->value().text, " ") << "one blank";

    // Values supplied at execution time bind at their declared length.
    for (const auto& [type, length, converts] : {std::tuple{QUARL_STRING, 5, false}, std::tuple{QUARL_STRING, 4, true},
                                                 std::tuple{QUARL_RAW, 5, false}, std::tuple{QUARL_INTEGER, 8, true}}) {
        SQLParameter parameter;
        // The limit of 4 refuses the string and the raw value of length 5. The integer is declared
        // with 8, above the limit as well, yet converts, so the limit does not apply to numbers.
        parameter.SetType(type, length, 1);
        EXPECT_EQ(conversion.createQPexpr(SQLRSSCParameterRef(&parameter)) != nullptr, converts)
            << type << " " << length;
        // With one level on the stack, nesting -1 points outside what is being converted. The
        // value is then supplied at execution time, so the declared length decides here as it does
        // for a parameter.
        const SQLRSSCColumnRef outer(-1, 0, ColumnDescriptor("", type, length, false, 0, 1, 1));
        EXPECT_EQ(conversion.createQPexpr(outer) != nullptr, converts) << "outer " << type << " " << length;
    }
    // Six conversions of this test succeed: two constants, two parameters and two outer columns.
    // The count is still 2, as constants add no value binds and the refused parameters left none
    // behind.
    EXPECT_EQ(parameters.GetValueBinds().size(), 2U) << "only those that convert";
    dbs_properties().max_string_length = 0;
}

TEST_F(QpTrees, AStringConstantIsBoundMultibyteUnlessTheLayerTakesUnicodeAndItHasNoFourByteCharacter) {
    const auto bound_type = [&](uint32_t flags, const char* text) {
        // Keeps the old flags while the new ones are set for a single conversion. They are put
        // back before the result is looked at, so a refused constant, reported as `kNone`,
        // restores them too.
        const uint32_t kept = std::exchange(dbs_properties().sql_flags, flags);
        const qp_operand* constant = conversion.createQPexpr(SQLRSSCStringConst(text));
        dbs_properties().sql_flags = kept;
        return constant ? constant->as<qps_bind_var>().type() : ValueType::kNone;
    };
    EXPECT_EQ(bound_type(0, "abcd"), ValueType::kTstring);
    EXPECT_EQ(bound_type(kSqlUnicodeText, "abcd"), ValueType::kString);
    EXPECT_EQ(bound_type(kSqlUnicodeText, "caf\xE9"), ValueType::kString);
    // Here the flag is set as for the two texts before, but the four-byte character in the text
    // decides against it. Layer and text must both allow Unicode.
    EXPECT_EQ(bound_type(kSqlUnicodeText, "a\x9B\xC0\x80\x80"), ValueType::kTstring);
}

TEST_F(QpTrees, SubqueriesBecomeSelectsOfTheirFetchesAndLeaveTheLevelsAsTheyWere) {
    // EXISTS (SELECT amount FROM tcqpt001 WHERE key = <outer key>)
    SQLRSSCExists exists(
        project(std::make_unique<SQLRSFilter>(fetch(), compare(column(kKeyColumn), kCompEqual, column(kKeyColumn, -1))),
                column(kAmount)));
    qp_node* chain = conversion.createQPexpr(exists);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(op_of(*chain), kExists);
    // The subquery works on a level of its own and has to take it off again. If it stayed, nesting
    // 0 in the next condition would mean the columns of the subquery and not those of the outer
    // row.
    EXPECT_EQ(ids.Top(), 0);
    ASSERT_EQ(chain->oper->second->type, kServerSubquery);
    const auto& select = chain->oper->second->as<qps_select>();
    ASSERT_EQ(select.items.size(), 1U);
    EXPECT_EQ(select.items.front().column, dbs_dd_find_column(*dd, "amount"));
    ASSERT_NE(select.where, nullptr);
    const qp_oper& correlation = *select.where->oper;
    // Both sides are the column `key` of tcqpt001, so the column cannot tell them apart. The table
    // entry does: the inner side has the one of this select, the outer side the one of the
    // fixture.
    EXPECT_EQ(correlation.first->parts.front()->as<qps_column>().table, select.tables.front());
    EXPECT_EQ(correlation.second->parts.front()->as<qps_column>().table, table) << "the outer row";
    // Counts the table that the subquery fetches. The outer table was put into `ids` directly by
    // the fixture and is not among them.
    EXPECT_EQ(parameters.GetTables().size(), 1U);

    // MAX(amount) as a scalar subquery.
    SQLRSGroupSpecList specs(1);
    specs[0].kind = SQLRSGroupSpec::kSetFunction;
    specs[0].setFunction = SQLRSGroupSpec::kMax;
    specs[0].expression = column(kAmount);
    // The grouping has no group columns, so it gives one row for the whole table, as a scalar
    // subquery needs. The projection above reads its single output.
    SQLRSSCScalarSubquery highest(
        project(std::make_unique<SQLRSGroup>(fetch(), SQLRSGroupColList{}, specs), first_result()));
    qp_operand* scalar = conversion.createQPexpr(highest);
    ASSERT_NE(scalar, nullptr);
    // The set function is kept on the item of the select and not as an operator around the column.
    EXPECT_EQ(scalar->as<qps_select>().items.front().function, QpFunction::kMax);
    EXPECT_EQ(ids.Top(), 0);

    // Two set functions, and a filter above a grouping, stay in the engine.
    specs.push_back(specs.front());
    SQLRSSCScalarSubquery two(
        project(std::make_unique<SQLRSGroup>(fetch(), SQLRSGroupColList{}, specs), first_result()));
    EXPECT_EQ(conversion.createQPexpr(two), nullptr);
    // Back to one set function, which converted above, so the refusal that follows is due to the
    // filter over the grouping.
    specs.pop_back();
    SQLRSSCExists above(std::make_unique<SQLRSFilter>(std::make_unique<SQLRSGroup>(fetch(), SQLRSGroupColList{}, specs),
                                                      compare(first_result(), kCompEqual, integer(1))));
    EXPECT_EQ(conversion.createQPexpr(above), nullptr);
    // A filter above a projection of columns reads the projected ones.
    SQLRSSCExists projected(std::make_unique<SQLRSFilter>(project(fetch(), column(kKeyColumn)),
                                                          compare(first_result(), kCompEqual, integer(1))));
    qp_node* over = conversion.createQPexpr(projected);
    ASSERT_NE(over, nullptr);
    // Output 0 of the projection has to be traced back to `key`. Taken as an index into the
    // schema, which orders by name, 0 would be `amount`.
    EXPECT_EQ(over->oper->second->as<qps_select>().where->oper->first->parts.front()->as<qps_column>().column,
              dbs_dd_find_column(*dd, "key"));
    EXPECT_EQ(ids.Top(), 0);
    // The two refused subqueries had fetches of their own, but their tables must not stay listed,
    // or the statement would name tables that no select of it reads.
    EXPECT_EQ(parameters.GetTables().size(), 3U) << "those of the three converted subqueries";
}

TEST_F(QpTrees, ASubqueryReadsEveryDataLanguageOfItsTableWithItsColumnsAsTheTables) {
    load(describe("tcqpt002", {kKey, {"desc", QDM_STRING, 6, kColumnMultiLanguage, 3}}));
    // With a single data language, reading one and reading them all would give the same set, and
    // the test could not tell them apart.
    ASSERT_GT(sql_data_language_count(), 1);
    auto inner = std::make_unique<SQLRSQDBFetch>("tcqpt002", 0, nullptr);
    SQLRSSimplifyInfo nothing;  // the subquery's parent reads no language of it
    inner->Simplify(&nothing);
    // The starting point: simplified for a parent that wants nothing, the fetch reads no language.
    // The full set found in the select further down must therefore come from the conversion.
    ASSERT_EQ(inner->GetQuery().tables.front()->languages, 0U);
    // Looked up in the schema of tcqpt002, since `column_index` knows only tcqpt001.
    const int32_t key = sql_schema_get_dd("tcqpt002", 0)->FindColumnIndex("key");
    SQLRSSCExists exists(std::make_unique<SQLRSFilter>(
        std::move(inner), compare(std::make_unique<SQLRSSCColumnRef>(0, key, ColumnDescriptor("", QUARL_INTEGER, 1)),
                                  kCompEqual, integer(1))));
    qp_node* chain = conversion.createQPexpr(exists);
    ASSERT_NE(chain, nullptr);
    const auto& select = chain->oper->second->as<qps_select>();
    ASSERT_EQ(select.tables.size(), 1U);
    const dbs_dd& texts = *select.tables.front()->dd;
    EXPECT_EQ(texts.name, "tcqpt002");
    EXPECT_EQ(select.tables.front()->languages, sql_all_data_languages());
    // Looked up in the description that the select's own table carries, because a column pointer
    // has meaning only together with the table it belongs to.
    EXPECT_EQ(select.where->oper->first->parts.front()->as<qps_column>().column, dbs_dd_find_column(texts, "key"));
    EXPECT_EQ(ids.Top(), 0);
}

TEST_F(QpTrees, AnInnerEquiJoinBecomesOneSelectOverBothTables) {
    // A join numbers the columns of its left input first and those of the right one after them.
    // With a width of 3 and `key` at index 1, the right `key` is column 4.
    const int32_t width = sql_schema_get_dd("tcqpt001", 0)->GetNumCols();
    const auto right_key = [&] {
        return std::make_unique<SQLRSSCColumnRef>(0, width + column_index(kKeyColumn),
                                                  ColumnDescriptor("", QUARL_INTEGER, 1));
    };
    const auto join = [&](int32_t type, int oper) {
        return std::make_unique<SQLRSJoin>(type, fetch(), fetch(), compare(column(kKeyColumn), oper, right_key()));
    };
    SQLRSSCExists joined(join(kJoinInner, kCompEqual));
    qp_node* chain = conversion.createQPexpr(joined);
    ASSERT_NE(chain, nullptr);
    const auto& select = chain->oper->second->as<qps_select>();
    ASSERT_EQ(select.tables.size(), 2U);
    ASSERT_NE(select.where, nullptr);
    const qp_oper& on = *select.where->oper;
    EXPECT_EQ(on.op, kEqual);
    // Both inputs read the same table, so the entries are compared and not the names. They stand
    // in the select in the order of the join's inputs.
    EXPECT_EQ(on.first->parts.front()->as<qps_column>().table, select.tables[0]);
    EXPECT_EQ(on.second->parts.front()->as<qps_column>().table, select.tables[1]);
    EXPECT_EQ(ids.Top(), 0);

    // Only a join on equalities goes to the database.
    SQLRSSCExists unequal(join(kJoinInner, kCompLessThan));
    EXPECT_EQ(conversion.createQPexpr(unequal), nullptr);
    // The two tables of the join that converted. The refused join had fetched two more, which must
    // be gone again.
    EXPECT_EQ(parameters.GetTables().size(), 2U);
}

TEST_F(QpTrees, AnOuterEquiJoinMakesTheNullSupplyingTableTheOptionalEndOfItsReferences) {
    const int32_t width = sql_schema_get_dd("tcqpt001", 0)->GetNumCols();
    const auto right_column = [&](Column id) {
        return std::make_unique<SQLRSSCColumnRef>(0, width + column_index(id), ColumnDescriptor("", QUARL_INTEGER, 1));
    };
    // Two equalities joined by AND, built anew for each join since the join takes ownership of its
    // condition. They give the optional table two references.
    const auto on = [&] {
        SQLSearchCondPtr keys = compare(column(kKeyColumn), kCompEqual, right_column(kKeyColumn));
        SQLSearchCondPtr amounts = compare(column(kAmount), kCompEqual, right_column(kAmount));
        return std::make_unique<SQLRSSCAnd>(std::move(keys), std::move(amounts));
    };
    for (const int32_t type : {kJoinLeftOuter, kJoinRightOuter}) {
        SQLRSSCExists joined(std::make_unique<SQLRSJoin>(type, fetch(), fetch(), on()));
        qp_node* chain = conversion.createQPexpr(joined);
        ASSERT_NE(chain, nullptr) << type;
        const auto& select = chain->oper->second->as<qps_select>();
        ASSERT_EQ(select.tables.size(), 2U);
        // A left outer join fills up its right input with NULLs, so the second table is optional;
        // for a right outer join it is the first.
        qps_table* optional = select.tables[type == kJoinLeftOuter ? 1 : 0];
        qps_table* preserved = select.tables[type == kJoinLeftOuter ? 0 : 1];
        ASSERT_EQ(optional->references.size(), 2U) << type;
        EXPECT_TRUE(preserved->references.empty());
        EXPECT_EQ(optional->reference_mode, kRefClear);
        for (const qp_oper* reference : optional->references) {
            EXPECT_EQ(reference->op, kRefClear);
            // The condition names the left input first. For the right outer join that is already
            // the optional end, but for the left outer join the two sides have to be exchanged.
            EXPECT_EQ(qs_operand_table(reference->first), optional) << "the optional end first";
            EXPECT_EQ(qs_operand_table(reference->second), preserved);
        }
        EXPECT_EQ(ids.Top(), 0);
    }

    // The null-supplying input must bring no conditions of its own, and the join needs one.
    SQLRSSCExists filtered(std::make_unique<SQLRSJoin>(
        kJoinLeftOuter, fetch(), std::make_unique<SQLRSFilter>(fetch(), compare(kAmount, kCompEqual, 3)), on()));
    // The filter amount = 3 works before the join. Placed in the WHERE of one select it would work
    // after it and drop the rows that the join had filled up with NULLs.
    EXPECT_EQ(conversion.createQPexpr(filtered), nullptr);
    SQLRSSCExists preserved_filtered(std::make_unique<SQLRSJoin>(
        kJoinLeftOuter, std::make_unique<SQLRSFilter>(fetch(), compare(kAmount, kCompEqual, 3)), fetch(), on()));
    // The same filter on the preserved input does no harm there: it removes the same rows whether
    // it is applied before the join or after it.
    EXPECT_NE(conversion.createQPexpr(preserved_filtered), nullptr);
    SQLRSSCExists bare(std::make_unique<SQLRSJoin>(kJoinLeftOuter, fetch(), fetch(), nullptr));
    EXPECT_EQ(conversion.createQPexpr(bare), nullptr);
    SQLRSSCExists full(std::make_unique<SQLRSJoin>(kJoinFullOuter, fetch(), fetch(), on()));
    // In a full outer join both inputs can be filled up with NULLs, so neither table could be the
    // preserved end of the references.
    EXPECT_EQ(conversion.createQPexpr(full), nullptr);
    // Also after the refusals. A conversion that gives up half way has to take off the levels it
    // had already pushed for its inputs.
    EXPECT_EQ(ids.Top(), 0);
}

TEST_F(QpTrees, ACompanyNumberJoinStaysInTheEngine) {
    SQLParameter company;
    SQLRSSCExists joined(std::make_unique<SQLRSCompnrJoin>(kJoinInner, fetch(), fetch(), nullptr,
                                                           std::vector<int32_t>{column_index(kAmount)},
                                                           std::vector<SQLParameter*>{&company}, nullptr));
    // The join type is inner, which on an equality of two columns would go to the database. This
    // row source is refused all the same, and its tables must leave no level on the stack.
    EXPECT_EQ(conversion.createQPexpr(joined), nullptr);
    EXPECT_EQ(ids.Top(), 0);
}

TEST_F(QpTrees, AConstantLeftOuterJoinReferencesItsValuesFromTheChildsTable) {
    SQLRSSCExists joined(
        std::make_unique<SQLRSConstLeftOuterJoin>(fetch(), compare(integer(5), kCompEqual, column(kKeyColumn))));
    qp_node* chain = conversion.createQPexpr(joined);
    ASSERT_NE(chain, nullptr);
    const auto& select = chain->oper->second->as<qps_select>();
    ASSERT_EQ(select.tables.size(), 1U);
    ASSERT_NE(select.where, nullptr);
    // The condition was written as 5 = key. The reference has its sides exchanged, so that the end
    // which names the optional table comes first whatever the order in the condition.
    const qp_oper& reference = *select.where->oper;
    EXPECT_EQ(reference.op, kRefClear);
    EXPECT_EQ(qs_operand_table(reference.first), select.tables.front()) << "the column first";
    EXPECT_EQ(qs_operand_table(reference.second), nullptr) << "a value";
    // The same equality appears both in the WHERE of the select and among the references of its
    // table. A change to one place has to keep the other in step.
    EXPECT_EQ(select.tables.front()->references.size(), 1U);
    // A filter above puts its conditions in front; every member stays joined by AND, as the SQL text writes it
    // where the database marks its outer references in WHERE.
    SQLRSSCExists filtered_above(std::make_unique<SQLRSFilter>(
        std::make_unique<SQLRSConstLeftOuterJoin>(fetch(), compare(integer(5), kCompEqual, column(kKeyColumn))),
        compare(kAmount, kCompGreaterThan, 3)));
    qp_node* above = conversion.createQPexpr(filtered_above);
    ASSERT_NE(above, nullptr);
    const auto where = members(above->oper->second->as<qps_select>().where);
    ASSERT_EQ(where.size(), 2U);
    // Position 0 holds amount > 3 from the filter and position 1 the reference.
    EXPECT_EQ(op_of(*where[1]), kRefClear);
    for (const qp_node* member : where) EXPECT_EQ(member->connective, QpConnective::kAnd);

    // A condition of the child's own would drop the NULL row; a reference holds only equalities.
    SQLRSSCExists filtered(std::make_unique<SQLRSConstLeftOuterJoin>(
        std::make_unique<SQLRSFilter>(fetch(), compare(kAmount, kCompEqual, 3)), compare(kKeyColumn, kCompEqual, 5)));
    EXPECT_EQ(conversion.createQPexpr(filtered), nullptr);
    SQLRSSCExists unequal(std::make_unique<SQLRSConstLeftOuterJoin>(fetch(), compare(kKeyColumn, kCompLessThan, 5)));
    EXPECT_EQ(conversion.createQPexpr(unequal), nullptr);
    SQLRSSCExists unconditioned(std::make_unique<SQLRSConstLeftOuterJoin>(fetch(), nullptr));
    // Without a condition there is no equality to make a reference of, so this is refused like the
    // bare outer join in the test of outer joins.
    EXPECT_EQ(conversion.createQPexpr(unconditioned), nullptr);
    EXPECT_EQ(ids.Top(), 0);
}

TEST_F(QpTrees, FoldsTrimsReinterpretationsAndHintsTakeTheQueryProcessorsForms) {
    const auto text = [] { return column(kName); };
    // The function passed in lives until the end of the statement that converts it. The operands
    // are examined after that, so the result must not point into the tree it came from.
    const auto with_argument = [](std::unique_ptr<SQLRSSCFunction> function, SQLValueExprPtr argument) {
        function->AddArgument(std::move(argument));
        return function;
    };
    // The query processor folds to lower case only.
    const qp_operand* lower = conversion.createQPexpr(*with_argument(std::make_unique<SQLRSSCFold>(0), text()));
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->type, kQpLower);
    EXPECT_EQ(lower->parts.front()->type, kServerColumn);
    EXPECT_EQ(conversion.createQPexpr(*with_argument(std::make_unique<SQLRSSCFold>(1), text())), nullptr);

    for (const int32_t side : {kTrimLeading, kTrimTrailing, kTrimBoth}) {
        const qp_operand* blanks = conversion.createQPexpr(SQLRSSCTrim(side, nullptr, text()));
        ASSERT_NE(blanks, nullptr);
        EXPECT_EQ(blanks->type, kQpTrim);
        EXPECT_EQ(static_cast<int32_t>(trim_side(*blanks)), side);
        // One part, the text, means that blanks are trimmed. A trim character of the statement's
        // own is added as the second part, as the next case shows.
        EXPECT_EQ(blanks->parts.size(), 1U);
    }
    const qp_operand* stars =
        conversion.createQPexpr(SQLRSSCTrim(kTrimBoth, std::make_unique<SQLRSSCStringConst>("*"), text()));
    ASSERT_NE(stars, nullptr);
    ASSERT_EQ(stars->parts.size(), 2U);
    EXPECT_EQ(stars->parts[1]->as<qps_bind_var>().holder->value().text, "*");

    // A number read as a day, a moment or an interval is the number's variable; a column is no number.
    for (const int32_t type : {QUARL_DATE, QUARL_TIMESTAMP, QUARL_INTERVAL_DAYS, QUARL_INTERVAL_SECONDS}) {
        const qp_operand* day = conversion.createQPexpr(SQLRSSCReinterpretCast(integer(730000), type));
        ASSERT_NE(day, nullptr) << type;
        EXPECT_EQ(day->as<qps_bind_var>().holder->value().integer, 730000);
        EXPECT_EQ(conversion.createQPexpr(SQLRSSCReinterpretCast(column(kAmount), type)), nullptr) << type;
    }

    SQLHints hints;
    hints.SetArrayFetching(1);
    hints.SetArrayFetchingSize(40);
    hints.SetOrdered();
    hints.SetString("INDEX(t)");
    // 0 asks for all rows and becomes `kAllRows`; the second set of hints below uses 1, which
    // becomes `kFirstRows`.
    hints.SetRowMode(0);
    hints.SetNoHints();
    SQLRSHints hinted(fetch(), hints);
    const qps_select* select = conversion.createQPsubquery(hinted);
    ASSERT_NE(select, nullptr);
    ASSERT_TRUE(select->hints.has_value());
    EXPECT_EQ(select->hints->array_fetching, true);
    EXPECT_EQ(select->hints->array_size, 40U);
    EXPECT_TRUE(select->hints->ordered);
    EXPECT_EQ(select->hints->text, "INDEX(t)");
    EXPECT_EQ(select->hints->row_mode, HintRowMode::kAllRows);
    EXPECT_TRUE(select->hints->no_hints);
    // Called directly, `createQPsubquery` leaves the level to its caller, who may still need the
    // subquery's columns. EXISTS and the scalar subquery take it off themselves, so their tests
    // find 0.
    EXPECT_EQ(ids.Top(), 1) << "the subquery's level stays pushed";
    SQLHints first;
    first.SetRowMode(1);
    first.SetArrayFetching(0);
    SQLRSHints first_rows(fetch(), first);
    const qps_select* other = conversion.createQPsubquery(first_rows);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->hints->row_mode, HintRowMode::kFirstRows);
    // Array fetching that was switched off is carried along as false, while the size that was not
    // set has no value at all. The two must stay distinct.
    EXPECT_EQ(other->hints->array_fetching, false);
    EXPECT_FALSE(other->hints->array_size.has_value());
}

/// Where a character of the classic character sets takes more than one byte, the database would join multi-byte
/// texts by their bytes, unless TARV_SQL_CLB lifts the rule.
TEST_F(QpTrees, AConcatenationOfMultiByteTextsStaysInTheEngineUnlessTheSwitchLiftsTheRule) {
    const std::string before = current_locale().name;
    ASSERT_EQ(TSSchange_locale("SJIS", tarv::test::collect_report), 0);
    ASSERT_FALSE(is_single_byte_locale());
    // Together with the check before it this makes sure that the rule can apply at all; otherwise
    // a conversion that succeeds would say nothing about the switch.
    ASSERT_EQ(TSSmbstore_mode_cached(), StoreMode::kClassic);
    const auto text = [](bool multibyte) {
        return std::make_unique<SQLRSSCColumnRef>(
            0, column_index(kName), ColumnDescriptor("", QUARL_STRING, 8, multibyte, kLengthFixed, kColumnNullable, 1));
    };
    const auto converts = [&](bool left, bool right) {
        return conversion.createQPexpr(SQLRSSCConcatenate(text(left), text(right))) != nullptr;
    };
    // The cast is needed to give the three elements one type: from a bare nullptr beside two
    // literals none could be deduced. Of unset, "0" and "1" only "1" lifts the rule.
    for (const char* setting : {static_cast<const char*>(nullptr), "0", "1"}) {
        if (setting != nullptr) {
            setenv("TARV_SQL_CLB", setting, 1);
        } else {
            unsetenv("TARV_SQL_CLB");
        }
        // Makes the switches be read again from the environment. Without it the value read first
        // could hold for the later rounds of the loop.
        sql_reset_environment_switches_for_test();
        const bool lifted = setting != nullptr && std::string_view(setting) == "1";
        EXPECT_EQ(converts(true, false), lifted) << (setting ? setting : "unset");
        // One multi-byte side is enough for a refusal, on the left or on the right. Two
        // single-byte texts convert under all three settings.
        EXPECT_EQ(converts(false, true), lifted) << (setting ? setting : "unset");
        EXPECT_TRUE(converts(false, false)) << (setting ? setting : "unset");
    }
    // The environment outlasts the test, and its last setting, "1", would otherwise lift the rule
    // for later tests in the same process.
    unsetenv("TARV_SQL_CLB");
    sql_reset_environment_switches_for_test();
    if (!before.empty()) {
        EXPECT_EQ(TSSchange_locale(before.c_str(), tarv::test::collect_report), 0);
    }
}

TEST_F(QpTrees, TreesThatNoPlanBuildsAreRefusedAsErrors) {
    // Separates a broken tree from one that the database merely cannot take: the latter gives
    // null, the former must raise state QP511 with exactly this message. The levels pushed before
    // the error have to be gone afterwards as well.
    const auto expect_refused = [&](const auto& tree, const std::string& message) {
        try {
            conversion.createQPexpr(tree);
            // Reached when the conversion returns at all, even with null. An exception of another
            // type is not caught here and fails the test by itself.
            ADD_FAILURE() << message;
        } catch (const SQLException& exception) {
            EXPECT_STREQ(exception.GetSQLState(), "QP511") << message;
            EXPECT_EQ(exception.GetMessage(), message);
        }
        EXPECT_EQ(ids.Top(), 0) << message;
    };
    SQLRSSCExists sorted(std::make_unique<SQLRSSort>(fetch(), SQLSortSpecList{{0, -1, 0}}, 0));
    expect_refused(sorted, "Unexpected; subqueries can't contain an order by clause");
    SQLRSSCExists prepared(std::make_unique<SQLRSPrepare>(fetch()));
    expect_refused(prepared, "Unexpected; subqueries can't contain an \"as prepared set\"");
    expect_refused(SQLRSSCReinterpretCast(integer(1), QUARL_STRING), "Unexpected type " + std::to_string(QUARL_STRING));
    SQLRSGroupSpecList specs(1);
    specs[0].kind = SQLRSGroupSpec::kSetFunction;
    // A number outside the set functions, forced in by a cast. It comes back as the 7 in the
    // expected message.
    specs[0].setFunction = static_cast<SQLRSGroupSpec::SetFunction>(7);
    specs[0].expression = column(kAmount);
    SQLRSSCScalarSubquery unknown_function(std::make_unique<SQLRSGroup>(fetch(), SQLRSGroupColList{}, specs));
    expect_refused(unknown_function, "Unexpected type 7");
    SQLRSSCComparison outside(list(column(kOutside)), kCompEqual, list(integer(1)));
    expect_refused(outside, "Column 40 outside its row source");
    for (const int kind : {-1, 6}) {
        SQLRSSCComparison unknown(list(column(kKeyColumn)), kind, list(integer(1)));
        // The message is compared letter for letter, so its wording must change here and in the
        // conversion together. The number at its end is the refused operator, -1 or 6.
        expect_refused(unknown, "Unexpected operater " + std::to_string(kind));
    }
    // The left row has two members, key and amount, and the right one has only 1, so there is no
    // partner for `amount`.
    SQLRSSCComparison degrees(list(column(kKeyColumn), column(kAmount)), kCompEqual, list(integer(1)));
    expect_refused(degrees, "Comparison of rows of different degrees");
}

using QpTreesDeathTest = QpTrees;

// An aggregate kind that no set function has is a broken description of the row, which stops the driver naming the
// column ids' description.
TEST_F(QpTreesDeathTest, AColumnIdOfNoAggregateKindStopsTheDriverNamingTheColumnIdsDescription) {
    // A copy, so that the flags can be spoiled without touching the level of the fixture.
    SQLQdbColumnId id = ids.Current()[1];
    // Hexadecimal 180 is 384 and the two named flags add 3, which makes the 387 of the expected
    // message.
    id.flags = kColumnIdColumn | kColumnIdAggregate | 0x180;
    // The statement runs in a child process, whose error output is matched against a regular
    // expression. Four backslashes in the source are one in the output, and the line number is
    // left open so that edits to the description's source do not break the test.
    EXPECT_DEATH(sql_qdb_describe(id),
                 "in file \\\\db\\\\lib\\\\sql\\\\rowsource\\\\rsqdbfetch\\\\sqlqdbcolumnid, line [0-9]+\\.\n"
                 "Internal error:\nUnexpected _flags 387\n");
}

}  // namespace
}  // namespace tarv::driver::test
