/*
 * Checks the support parts of execution trees: keyed in-memory leaves, server chains, query hints,
 * the text of cast types, and the visitors that answer questions about a tree. The visitor tests
 * build small trees by hand, pass a visitor to `Accept` and then read the answer from the visitor,
 * which gathers its state during the walk. Column references carry a nesting level, where 0 is the
 * block's own row and -1 the row around it, and several answers depend on that level. Trees own
 * their children through moved pointers, so a test that expects a certain node notes its address
 * before the move. The SQL trace setting is shared by the whole process, and the test that turns
 * it on turns it off again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "env/log/log.h"
#include "env/users/users.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/case.h"
#include "sql/exec/expressions/cast.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/concatenate.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/hints.h"
#include "sql/exec/rowsource/cloner.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/visitors/question_visitors.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "sql/wire/parameter.h"
#include "support/environment.h"

namespace tarv {
namespace {

using test::memory_table;
using test::rows_text;
using test::run_tree;
using test::sql_column;
using test::sql_integer;
using test::sql_null;
using test::sql_real;
using test::sql_string;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Trailing blanks do not count in the comparison: key "b" finds both 'b ' and 'b', and "a  " finds
// 'a'. The rows come back in table order and with their stored text, not the text of the key. The
// row whose key is NULL is found by none of the keys, not even by a NULL key.
TEST(SQLRSMemoryFetch, FindsTheRowsOfItsKeyThroughTheIndexAtEachExecution) {
    auto table = memory_table({sql_column("k", QUARL_STRING, 4), sql_column("v", QUARL_INTEGER)},
                              {{sql_string("a"), sql_integer(1)},
                               {sql_string("b "), sql_integer(2)},
                               {sql_null(QUARL_STRING), sql_integer(3)},
                               {sql_string("b"), sql_integer(4)}});
    SQLParameter key;
    key.SetType(QUARL_STRING, 4, 1);
    // The leaf keeps a reference to `key`, not its value at this moment: the loop below assigns
    // new values to the same parameter and the next run finds other rows, without another `SetKey`
    // or prepare.
    table->SetKey(0, key);
    test::prepare_tree(*table);
    struct Case {
        std::optional<const char*> key;
        const char* rows;
    };
    // The empty optional stands for a NULL key, which differs from a key such as "c" that has a
    // value but no row. Both must end in an empty result, not in an error.
    const Case kCases[] = {{"b", "'b '|2\n'b'|4\n"}, {"a  ", "'a'|1\n"}, {"c", ""}, {std::nullopt, ""}};
    for (const Case& c : kCases) {
        if (c.key) {
            SQLParameter::AssignChecked3(key, *c.key, static_cast<int32_t>(std::strlen(*c.key)));
        } else {
            key.SetNull();
        }
        EXPECT_EQ(rows_text(run_tree(*table)), c.rows) << c.key.value_or("NULL");
        // Ends this execution, so that the next round starts the tree afresh with the newly
        // assigned key.
        table->Break();
    }
    // Four keys are run and four lookups are counted, so executions that return no row are part of
    // the count.
    EXPECT_EQ(table->Lookups(), 4);
    EXPECT_EQ(table->IsConstant(0), 0) << "a leaf that reads a parameter";
    pSQLParameterList parameters;
    table->GetParameters(parameters);
    // The list is compared by address: the leaf must report the caller's own parameter object, not
    // one that equals it.
    EXPECT_EQ(parameters, pSQLParameterList{&key});
}

// The key is an integer and the column a real, so a match has to go by numeric value. Key 2 finds
// 2.0 but not 2.5, and key 0 finds -0.0, which equals 0 although its bits differ from those of
// 0.0. An index over raw bytes would miss that last row.
TEST(SQLRSMemoryFetch, MatchesIntegersAndRealsOfTheSameValue) {
    auto table = memory_table({sql_column("k", QUARL_REAL)}, {{sql_real(2.0)}, {sql_real(2.5)}, {sql_real(-0.0)}});
    SQLParameter key;
    key.SetType(QUARL_INTEGER, 0, 1);
    table->SetKey(0, key);
    test::prepare_tree(*table);
    SQLParameter::AssignChecked(key, 2);
    EXPECT_EQ(rows_text(run_tree(*table)), "2\n");
    table->Break();
    SQLParameter::AssignChecked(key, 0);
    // The count is enough here, and keeps the test independent of how a negative zero is printed.
    EXPECT_EQ(run_tree(*table).size(), 1u);
}

// Builds entries that share one specification, so that two of them differ just in the name and
// flags given, unless a test changes another field itself.
qpd_server server(std::string name, uint32_t flags = 0) {
    qpd_server entry;
    entry.name = std::move(name);
    entry.specification = "spec";
    entry.flags = flags;
    return entry;
}

// `IsSame` compares what the chain entries contain, not their addresses: `a` and `a_again` are
// separate objects and still count as the same. A difference in name, flags, specification or
// chain length makes two instances different.
TEST(SQLDatabaseInstance, IsTheSameByItsChainOfServers) {
    const qpd_server a = server("db2_1");
    const qpd_server a_read = server("db2_1", qpd_server::kPreferred);
    const qpd_server a_again = server("db2_1");
    const qpd_server b = server("db2_2");
    qpd_server a_elsewhere = server("db2_1");
    a_elsewhere.specification = "other";
    const qpd_server* one[] = {&a};
    const qpd_server* one_elsewhere[] = {&a_elsewhere};
    const qpd_server* one_again[] = {&a_again};
    const qpd_server* one_read[] = {&a_read};
    const qpd_server* two[] = {&a, &b};
    const SQLDatabaseInstance none;
    const SQLDatabaseInstance first(one);
    EXPECT_TRUE(none.IsSame(SQLDatabaseInstance()));
    // The empty chain is compared from both sides, because a comparison that walks just one of the
    // chains would find no difference when that chain is the empty one.
    EXPECT_FALSE(none.IsSame(first));
    EXPECT_FALSE(first.IsSame(none));
    EXPECT_TRUE(first.IsSame(SQLDatabaseInstance(one_again)));
    EXPECT_FALSE(first.IsSame(SQLDatabaseInstance(one_read))) << "the reading mark differs";
    EXPECT_FALSE(first.IsSame(SQLDatabaseInstance(one_elsewhere))) << "the second name differs";
    EXPECT_FALSE(first.IsSame(SQLDatabaseInstance(two))) << "the common part is equal, the length is not";

    SQLDatabaseInstance changed(two);
    changed.SetAttribute3(0);
    // The clone is a separate object that must carry both the chain and the attribute changed
    // above. The 4 and the 999 checked below are not set in this test, so they are what a newly
    // constructed instance holds.
    const std::unique_ptr<SQLDatabaseInstance> copy = changed.Clone();
    EXPECT_TRUE(copy->IsSame(changed));
    EXPECT_EQ(copy->GetAttribute3(), 0);
    EXPECT_EQ(copy->GetAttribute4(), 4);
    EXPECT_EQ(copy->GetNumber(), 999);
}

// In the definition file "&" separates the slots of a table and a trailing "+" marks the slot for
// reading. So `tccom001` gets "db2", its first slot, while `tcsls001` gets "informix", although
// that one stands second. `ttaud001` has nothing but an audit slot, which leaves no server to read
// from.
TEST(SQLDatabaseInstance, IsTheReadSlotOfTheTableDefinition) {
    test::Environment environment;
    environment.write("lib/tabledef6.2", "tccom:*:db2&informix\ntcsls:*:db2&informix+\nttaud:*:audit\n");
    log_start_program("test");
    al_init_user(0);
    const std::unique_ptr<SQLDatabaseInstance> instance = qpd_read_driver_dict("tccom001", 100);
    // A fatal check, since the next line calls `front()`, which is undefined on an empty chain.
    ASSERT_EQ(instance->GetDriverChain().size(), 1u);
    EXPECT_EQ(instance->GetDriverChain().front()->name, "db2") << "the first slot that is no audit server";
    EXPECT_EQ(instance->GetAttribute1(), 1);
    EXPECT_EQ(qpd_read_driver_dict("tcsls001", 100)->GetDriverChain().front()->name, "informix")
        << "the slot marked for reading";
    // Caught by hand because both the SQL state and the native error have to be read from the
    // exception. If the call returns normally, `ADD_FAILURE` reports it.
    try {
        qpd_read_driver_dict("ttaud001", 100);
        ADD_FAILURE() << "an instance without a driver";
    } catch (const SQLException& error) {
        EXPECT_STREQ(error.GetSQLState(), "QP999");
        EXPECT_EQ(error.GetNativeError(), 505);
    }
    // The logged name is the table name directly followed by the number: "ttaud001" and 100 give
    // 'ttaud001100'.
    EXPECT_NE(environment.logs().find("No ReadDriver defined for 'ttaud001100'"), std::string::npos)
        << environment.logs();
}

// A getter returns 0 and leaves its argument alone while the hint is unset, which the -1 in
// `value` makes visible. `Dump` writes to stderr, and just while the SQL trace is on.
TEST(SQLHints, GetsWhatWasSetAndDumpsItInOrder) {
    SQLHints hints;
    int32_t value = -1;
    EXPECT_EQ(hints.GetBufferSize(value), 0);
    EXPECT_EQ(value, -1);
    test::set_sql_trace(1);
    CaptureStderr();
    hints.Dump();
    EXPECT_EQ(GetCapturedStderr(), "SQLHints(\n)\n");

    // Set in another order than the expected dump, which shows that `Dump` has a fixed order of
    // its own. The second `SetString` replaces the first, so "one" does not appear.
    hints.SetRowMode(0);
    hints.SetString("one");
    hints.SetString("two");
    hints.SetArrayFetching(1);
    hints.SetBufferSize(30);
    hints.SetNoHints();
    EXPECT_EQ(hints.GetBufferSize(value), 1);
    EXPECT_EQ(value, 30);
    CaptureStderr();
    hints.Dump();
    EXPECT_EQ(GetCapturedStderr(),
              "SQLHints(\n   Array fetching: True\n   Buffer size: 30\n   String: \"two\"\n   Row mode: all\n"
              "   No hints hint\n)\n");

    SQLHints others;
    others.SetRowMode(5);
    others.SetOrdered();
    others.SetArrayFetchingSize(50);
    // A hint set to 0 is still a set hint: it is dumped as "False", whereas the empty `SQLHints`
    // above printed no such line.
    others.SetArrayFetching(0);
    CaptureStderr();
    others.Dump();
    EXPECT_EQ(GetCapturedStderr(),
              "SQLHints(\n   Array fetching: False\n   Array fetching size: 50\n   Ordered\n   Row mode: first\n)\n");
    test::set_sql_trace(0);
    CaptureStderr();
    others.Dump();
    EXPECT_EQ(GetCapturedStderr(), "") << "nothing without the trace";
}

// Puts one question to one expression. A new visitor is made for every call, so the result of an
// earlier walk cannot leak into the next.
template <class Visitor>
int32_t ask(SQLRSSCValueExpr& expression) {
    Visitor visitor;
    expression.Accept(visitor);
    return visitor.GetResult();
}

// Constant and variable are not opposites. A parameter is neither: its value can change between
// executions, but not from row to row within one.
TEST(SQLQuestionVisitors, TellConstantsVariablesAndParameters) {
    const ColumnDescriptor descriptor = sql_column("n", QUARL_INTEGER);
    SQLParameter parameter;
    parameter.SetType(QUARL_INTEGER, 0, 1);
    SQLRSSCColumnRef local(0, 0, descriptor);
    SQLRSSCIntegerConst constant(3);
    SQLRSSCParameterRef reference(&parameter);

    // Inside a subquery the walk is one level deeper: level 0 there is the subquery's own block.
    SQLRSSCValueExprRefPtrList inner = {std::make_shared<SQLRSSCColumnRef>(0, 0, descriptor)};
    SQLRSSCScalarSubquery own(std::make_unique<SQLRSProject>(memory_table({descriptor}, {}), inner, 0));
    // Level -1, seen from inside the subquery, is the row of the block around it. This makes the
    // subquery's value depend on that row, while `own` above reads nothing from outside.
    SQLRSSCValueExprRefPtrList outer = {std::make_shared<SQLRSSCColumnRef>(-1, 0, descriptor)};
    SQLRSSCScalarSubquery correlated(std::make_unique<SQLRSProject>(memory_table({descriptor}, {}), outer, 0));

    struct Case {
        const char* what;
        SQLRSSCValueExpr* expression;
        int32_t constant, variable;
    };
    const Case kCases[] = {
        {"a column of the block", &local, 0, 1},
        {"a constant", &constant, 1, 0},
        {"a parameter", &reference, 0, 0},
        {"a subquery over its own block", &own, 1, 0},
        {"a correlated subquery", &correlated, 0, 1},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(ask<SQLIsConstantVisitor>(*c.expression), c.constant) << c.what;
        EXPECT_EQ(ask<SQLIsVariableVisitor>(*c.expression), c.variable) << c.what;
        // The expression's own `IsConstant` has to agree with the visitor's answer.
        EXPECT_EQ(c.expression->IsConstant(), c.constant) << c.what;
    }
    SQLGetParametersVisitor parameters;
    reference.Accept(parameters);
    EXPECT_EQ(parameters.GetParameters(), pSQLParameterList{&parameter});
}

TEST(SQLQuestionVisitors, AVariableReferenceInsideACompanyClonersTemplateMakesTheTreeVariable) {
    // The cloner walks no visitor into its template by itself; the variable question looks there all the same.
    const ColumnDescriptor descriptor = sql_column("n", QUARL_INTEGER);
    SQLParameter company;
    company.SetType(QUARL_INTEGER, 0, 1);
    // Builds a new tree for every call, with the column reference at the given level inside the
    // template. The cloner takes the address of `company`, which therefore has to outlive the
    // trees.
    auto cloned = [&](int32_t level) {
        SQLRSSCValueExprRefPtrList items = {std::make_shared<SQLRSSCColumnRef>(level, 0, descriptor)};
        return std::make_unique<SQLRSSCScalarSubquery>(
            std::make_unique<SQLRSCloner>(std::make_unique<SQLRSProject>(memory_table({descriptor}, {}), items, 0),
                                          std::vector<SQLParameter*>{&company}, nullptr));
    };
    EXPECT_EQ(ask<SQLIsVariableVisitor>(*cloned(-1)), 1) << "a reference to the row around the subquery";
    EXPECT_EQ(ask<SQLIsVariableVisitor>(*cloned(0)), 0) << "a reference to the template's own rows";
    // Walked without `ask`, which would discard the visitor before its stack could be looked at.
    SQLIsVariableVisitor visitor;
    cloned(-1)->Accept(visitor);
    EXPECT_EQ(visitor.GetStackCount(), 0) << "the template's entry is dropped again";
}

TEST(SQLQuestionVisitors, FindTheOneDatabaseInstanceOfATree) {
    const ColumnDescriptor descriptor = sql_column("n", QUARL_INTEGER);
    const qpd_server a = server("db2_1");
    const qpd_server b = server("db2_2");
    const qpd_server* first[] = {&a};
    const qpd_server* second[] = {&b};
    // Returns whether the tree has a single instance together with that instance, from a new
    // visitor for each tree.
    const auto instance_of = [](SQLRowSource& tree) {
        SQLGetDBInstanceVisitor visitor;
        tree.Accept(visitor);
        return std::make_pair(visitor.IsSingle(), visitor.GetInstance());
    };

    auto left = memory_table({descriptor}, {});
    left->SetDBInstance(std::make_unique<SQLDatabaseInstance>(first));
    // Taken before `left` is moved into the operator. The leaf itself stays where it is on the
    // heap, so the pointer remains valid and the visitor must return exactly this object.
    const SQLDatabaseInstance* leftInstance = left->GetDBInstance();
    SQLRSHints one(std::move(left), SQLHints());
    EXPECT_EQ(instance_of(one), std::make_pair(1, leftInstance));

    // Separate objects from the one that the leaf owns, so a result of 1 shows that the visitor
    // compares chains and not addresses.
    const SQLDatabaseInstance firstServer(first);
    const SQLDatabaseInstance secondServer(second);
    SQLOperatesOnThisDBInstanceVisitor same(firstServer);
    one.Accept(same);
    EXPECT_EQ(same.GetResult(), 1);
    SQLOperatesOnThisDBInstanceVisitor other(secondServer);
    one.Accept(other);
    EXPECT_EQ(other.GetResult(), 0);

    // Two leaves under one visitor, as a join's inputs walk: different servers give no single instance.
    auto right = memory_table({descriptor}, {});
    right->SetDBInstance(std::make_unique<SQLDatabaseInstance>(second));
    SQLGetDBInstanceVisitor both;
    one.Accept(both);
    right->Accept(both);
    EXPECT_EQ(both.IsSingle(), 0);
    // Once the leaves disagree, the instance found first is dropped too, so a caller cannot
    // mistake it for the instance of the whole tree.
    EXPECT_EQ(both.GetInstance(), nullptr);

    auto plain_left = memory_table({descriptor}, {});
    auto plain_right = memory_table({descriptor}, {});
    SQLGetDBInstanceVisitor chainless;
    plain_left->Accept(chainless);
    plain_right->Accept(chainless);
    EXPECT_EQ(chainless.IsSingle(), 1) << "two leaves without chains count as the same";
}

// A null generator is an expression at which a NULL can arise by itself. A scalar column is one,
// while a column with a depth, which stands for a whole array, is not.
TEST(SQLQuestionVisitors, CollectNullGeneratorsButNotInsideCase) {
    const ColumnDescriptor scalar = sql_column("n", QUARL_INTEGER);
    ColumnDescriptor array = scalar;
    array.depth = 3;
    SQLRSSCColumnRef column(0, 0, scalar);
    SQLRSSCColumnRef array_column(0, 1, array);
    SQLGetNullGeneratorsVisitor visitor;
    column.Accept(visitor);
    array_column.Accept(visitor);
    ASSERT_EQ(visitor.GetGenerators().size(), 1u);
    EXPECT_EQ(visitor.GetGenerators()[0], &column);

    // A CASE and a scalar subquery count as a whole: neither the CASE's operands nor the subquery's columns are met.
    SQLParameter parameter;
    parameter.SetType(QUARL_INTEGER, 0, 1);
    SQLRSSCParameterRef reference(&parameter);
    std::vector<SQLValueExprPtr> arguments;
    arguments.push_back(std::make_unique<SQLRSSCColumnRef>(0, 0, scalar));
    arguments.push_back(std::make_unique<SQLRSSCParameterRef>(&parameter));
    SQLRSSCCoalesce coalesce(std::move(arguments));
    SQLRSSCValueExprRefPtrList inner = {std::make_shared<SQLRSSCColumnRef>(0, 0, scalar)};
    SQLRSSCScalarSubquery subquery(std::make_unique<SQLRSProject>(memory_table({scalar}, {}), inner, 0));
    SQLRSSCIntegerConst constant(1);
    SQLGetNullGeneratorsVisitor wholes;
    for (SQLRSSCValueExpr* expression :
         std::initializer_list<SQLRSSCValueExpr*>{&reference, &coalesce, &subquery, &constant}) {
        expression->Accept(wholes);
    }
    // The constant was visited as well but is missing here, as it can never be NULL. The list
    // holds the addresses of the nodes in the order of the visits.
    EXPECT_EQ(wholes.GetGenerators(), (std::vector<const SQLRSSCValueExpr*>{&reference, &coalesce, &subquery}));

    // One language of a multi-language column is NULL where the row is missing: the function is the generator, its
    // column of every language is none.
    ColumnDescriptor languages = sql_column("m", QUARL_ML_STRING);
    languages.depth = 3;
    SQLRSSCMLOneLang one(1);
    one.AddArgument(std::make_unique<SQLRSSCColumnRef>(0, 2, languages));
    SQLGetNullGeneratorsVisitor texts;
    one.Accept(texts);
    EXPECT_EQ(texts.GetGenerators(), (std::vector<const SQLRSSCValueExpr*>{&one}));
}

TEST(SQLQuestionVisitors, CollectNullGeneratorsInVisitOrderWithAnIndexingAfterItsOperands) {
    const ColumnDescriptor scalar = sql_column("n", QUARL_INTEGER);
    ColumnDescriptor array = scalar;
    array.depth = 10;
    auto a = std::make_unique<SQLRSSCColumnRef>(0, 0, scalar);
    auto b = std::make_unique<SQLRSSCColumnRef>(0, 1, scalar);
    auto c = std::make_unique<SQLRSSCColumnRef>(0, 2, scalar);
    // The addresses must be read before the moves below, which leave `a`, `b` and `c` null. The
    // nodes live on inside `sum`. Neither the addition nor the multiplication is expected in the
    // list, just their operands from left to right.
    const std::vector<const SQLRSSCValueExpr*> abc = {a.get(), b.get(), c.get()};
    SQLRSSCAdd sum(std::move(a), std::make_unique<SQLRSSCMultiply>(std::move(b), std::move(c)));
    SQLGetNullGeneratorsVisitor ordered;
    sum.Accept(ordered);
    EXPECT_EQ(ordered.GetGenerators(), abc) << "a + b * c";

    // The element of an array column of depth 10 at i + 1: the array column is no generator of its own.
    auto i = std::make_unique<SQLRSSCColumnRef>(0, 1, scalar);
    const SQLRSSCValueExpr* index_column = i.get();
    SQLRSSCIndexing element(std::make_unique<SQLRSSCColumnRef>(0, 0, array),
                            std::make_unique<SQLRSSCAdd>(std::move(i), std::make_unique<SQLRSSCIntegerConst>(1)));
    SQLGetNullGeneratorsVisitor indexed;
    element.Accept(indexed);
    // The index column comes first and the indexing after it, since an indexing is recorded when
    // its operands are done. The constant 1 and the addition add nothing.
    EXPECT_EQ(indexed.GetGenerators(), (std::vector<const SQLRSSCValueExpr*>{index_column, &element}));

    // COALESCE(a, b) || c: the COALESCE as a whole, then c.
    std::vector<SQLValueExprPtr> pair;
    pair.push_back(std::make_unique<SQLRSSCColumnRef>(0, 0, scalar));
    pair.push_back(std::make_unique<SQLRSSCColumnRef>(0, 1, scalar));
    auto coalesce = std::make_unique<SQLRSSCCoalesce>(std::move(pair));
    auto last = std::make_unique<SQLRSSCColumnRef>(0, 2, scalar);
    // Filled before the moves for the same reason as `abc` above. The concatenation itself is no
    // generator, and the columns inside the COALESCE do not appear.
    const std::vector<const SQLRSSCValueExpr*> expected = {coalesce.get(), last.get()};
    SQLRSSCConcatenate joined(std::move(coalesce), std::move(last));
    SQLGetNullGeneratorsVisitor concatenated;
    joined.Accept(concatenated);
    EXPECT_EQ(concatenated.GetGenerators(), expected);
}

// The select list reads nothing but the subquery's own column, which alone would make it constant.
// The key on the leaf is what changes the answer, so the walk has to reach the row sources and not
// just the expressions.
TEST(SQLQuestionVisitors, ASubqueryWhoseLeafUsesAParameterIsNotConstant) {
    const ColumnDescriptor descriptor = sql_column("n", QUARL_INTEGER);
    SQLParameter key;
    key.SetType(QUARL_INTEGER, 0, 1);
    auto keyed = memory_table({descriptor}, {{sql_integer(1)}});
    keyed->SetKey(0, key);
    SQLRSSCValueExprRefPtrList inner = {std::make_shared<SQLRSSCColumnRef>(0, 0, descriptor)};
    SQLRSSCScalarSubquery subquery(std::make_unique<SQLRSProject>(std::move(keyed), inner, 0));
    EXPECT_EQ(ask<SQLIsConstantVisitor>(subquery), 0);
    EXPECT_EQ(ask<SQLIsVariableVisitor>(subquery), 0) << "a parameter is not variable";
    SQLGetParametersVisitor parameters;
    subquery.Accept(parameters);
    EXPECT_EQ(parameters.GetParameters(), pSQLParameterList{&key}) << "the leaf's own parameters";
}

// The last argument chooses between the fixed form, CHAR, and the varying form, VARCHAR. For an
// integer, neither the length 4 nor that flag shows in the text.
TEST(SQLCastTypeText, NamesAStringTargetByItsLengthAndForm) {
    EXPECT_EQ(sql_cast_type_text(QUARL_STRING, 10, 1), "CHAR(10)");
    EXPECT_EQ(sql_cast_type_text(QUARL_STRING, 10, 0), "VARCHAR(10)");
    EXPECT_EQ(sql_cast_type_text(QUARL_INTEGER, 4, 1), "INTEGER");
}

}  // namespace
}  // namespace tarv
