// The conditions that go to Oracle with a query, in both ways of storing texts: what they find, and how their sides
// are marked.
#include <gmock/gmock.h>

#include "driver/common/errors.h"
#include "driver/framework/sql/context.h"
#include "driver/framework/sql/operands.h"
#include "driver/framework/sql/sql_cursor.h"
#include "driver/oracle/dialect.h"
#include "driver/oracle/oracle_test.h"
#include "driver/support/query_builder.h"

namespace tarv::driver::test {
namespace {

using enum QpCode;
using testing::HasSubstr;

/// A table of one row, key 1 and name "ab", whose texts are CHAR or VARCHAR2 columns.
class Conditions : public OracleTest, public testing::WithParamInterface<const char*> {
protected:
    // The parameter is the resource text handed to connect, so it must be in place before the
    // table is made. The row gets key 1, and the two bytes at the offset of "name" become "ab"
    // while the rest of that 8-byte column stays as row_of filled it. The key is the first
    // selected item, and keys() relies on finding it in results[0].
    void SetUp() override {
        connect(GetParam());
        table = &create(describe("tccnd001", {kKey, {"name", QDM_STRING, 8}, {"alias", QDM_STRING, 8}}));
        std::string row = row_of(table->dd, {1});
        row.replace(dbs_dd_find_column(table->dd, "name")->offset, 2, "ab");
        ASSERT_EQ(insert(*table, row), 0) << environment.logs();
        ASSERT_EQ(end(D_COMMIT), 0);
        builder.request.session = &session();
        a = &builder.table(table->dd, "a");
        builder.select(*a, "key");
    }

    /// The keys that the query finds with the condition, which must go to the database.
    std::vector<int32_t> keys(qp_operand* left, QpCode op, qp_operand* right) {
        // The operator check runs before the query is opened because it also sets the marks on the
        // operands, which tests read after this call.
        std::vector<int32_t> found;
        EXPECT_EQ(ora_sql_operator(op, left, right), OperatorSupport::kInDatabase);
        builder.where(left, op, right);
        SqlCursorPtr cursor = dbs_sql_open_cursor(builder.request);
        // The lines below dereference the cursor, so a failed open is recorded with the logs and
        // gives an empty result.
        if (!cursor) {
            ADD_FAILURE() << environment.logs();
            return found;
        }
        EXPECT_EQ(dbs_sql_exec_cursor(*cursor), 0) << cursor->sql << environment.logs();
        while (dbs_sql_fetch_cursor(*cursor) == 0) found.push_back(load_big_endian<int32_t>(builder.results[0].data()));
        // The loop above stops at any nonzero result, so only this check tells the end of the set
        // from a fetch that failed half way.
        EXPECT_EQ(dbs_errno, E_QDM_END_OF_FILE) << cursor->sql;
        // The text is copied before the close so that a test can still show it in its failure
        // message or search it.
        sql = cursor->sql;
        EXPECT_EQ(dbs_sql_close_cursor(cursor), 0);
        return found;
    }

    static bool marked(const qp_operand* operand) { return operand->marks & kMarkTrimmedCompare; }

    dbs_table* table = nullptr;
    QueryBuilder builder;
    qps_table* a = nullptr;
    // Text of the query that keys() ran last, empty until then.
    std::string sql;
};

// The column is 8 wide, so "ab" carries six blanks before the "x" and the joined text has nine
// characters. A text trimmed before the joining would give "abx" and find nothing.
TEST_P(Conditions, AConcatenationOfAColumnKeepsThePaddingOfItsText) {
    qp_operand* joined = builder.expression(kConcatenate, builder.column(*a, "name"), builder.text("x"));
    EXPECT_EQ(keys(joined, kEqual, builder.text("ab      x")), std::vector<int32_t>{1}) << sql;
}

// The constant has two characters and the column eight, and the row must be found in both ways of
// storing texts.
TEST_P(Conditions, AComparedColumnFindsItsRowWithoutItsTrailingBlanks) {
    EXPECT_EQ(keys(builder.column(*a, "name"), kEqual, builder.text("ab")), std::vector<int32_t>{1}) << sql;
}

TEST_P(Conditions, BothSidesAreMarkedWhereOneCannotBeComparedAsItIs) {
    // With CHAR columns this is false, so the comparisons of marked() with it also prove that no
    // mark is set there.
    const bool varying = std::string_view(GetParam()).find("ora_use_varchar:1") != std::string_view::npos;
    qp_operand* name = builder.column(*a, "name");
    qp_operand* value = builder.text("ab");
    // The check is what sets the marks, so it has to run before marked() is asked.
    ASSERT_EQ(ora_sql_operator(kEqual, name, value), OperatorSupport::kInDatabase);
    EXPECT_EQ(marked(name), varying);
    EXPECT_EQ(marked(value), varying);

    // The mark belongs on the whole concatenation, since trimming the column inside it would drop
    // the six blanks that the other side "ab      x" contains.
    qp_operand* joined = builder.expression(kConcatenate, builder.column(*a, "name"), builder.text("x"));
    qp_operand* other = builder.text("ab      x");
    ASSERT_EQ(ora_sql_operator(kEqual, joined, other), OperatorSupport::kInDatabase);
    EXPECT_EQ(marked(joined), varying) << "the concatenation as a whole";
    EXPECT_FALSE(marked(joined->subexpr->operands[0])) << "never its column alone";
    EXPECT_EQ(marked(other), varying);

    // For a list the marks go to the columns among its members, while the left side and the
    // constant stay unmarked.
    qp_operand* left = builder.column(*a, "name");
    qp_operand* listed = builder.column(*a, "alias");
    qp_operand* constant = builder.text("zz");
    ASSERT_EQ(ora_sql_operator(kIn, left, builder.list({listed, constant})), OperatorSupport::kInDatabase);
    EXPECT_FALSE(marked(left)) << "the list's columns in its place";
    EXPECT_EQ(marked(listed), varying);
    EXPECT_FALSE(marked(constant));

    // The subquery is put together by hand as a select of b.alias from the same table under a
    // second name. Unlike a list, it is marked as one operand, and the compared column is marked
    // with it.
    qps_table& b = builder.table(table->dd, "b");
    qps_select& select = *builder.arena.make<qps_select>();
    select.tables.push_back(&b);
    select.items.push_back({&b, dbs_dd_find_column(table->dd, "alias"), QpFunction::kNone});
    qp_operand* subquery = qp_new_operand(builder.arena, kServerSubquery, select);
    qp_operand* compared = builder.column(*a, "name");
    ASSERT_EQ(ora_sql_operator(kIn, compared, subquery), OperatorSupport::kInDatabase);
    EXPECT_EQ(marked(subquery), varying);
    EXPECT_EQ(marked(compared), varying);
}

/// A text column IN a fixed set of bound texts finds its row in both ways of storing texts: where the column cannot be
/// compared as it is, each member of the set is marked with it, as a value compared alone would be.
TEST_P(Conditions, ATextColumnInAFixedSetOfTextsFindsItsRow) {
    const bool varying = std::string_view(GetParam()).find("ora_use_varchar:1") != std::string_view::npos;
    qp_operand* name = builder.column(*a, "name");
    // The matching text is the second member, so a set of which only the first value was bound or
    // compared would find no row.
    qp_operand* set = builder.fix_set({builder.text("zz"), builder.text("ab")});
    EXPECT_EQ(keys(name, kIn, set), std::vector<int32_t>{1}) << sql;
    EXPECT_EQ(marked(name), varying);
    for (const qp_operand* member : set->parts) EXPECT_EQ(marked(member), varying) << "each member, as one alone";
    // Unmarked, the column stands bare with one marker for each text. Marked, the first member is
    // wrapped and uses :1 twice: Oracle treats an empty text as null, so RTRIM of nothing but
    // blanks gives null, and the CASE must ask whether the bound value itself was null.
    EXPECT_THAT(sql, HasSubstr(varying ? ") IN (NVL(RTRIM(:1), CASE WHEN :1 IS NULL" : "a.t$name IN (:1,:2)"));
}

TEST_P(Conditions, ASubstringGoesToOracleOnlyOfASimpleOperand) {
    qp_operand* whole = builder.expression(kConcatenate, builder.column(*a, "name"), builder.text("x"));
    // Both substrings take the same positions 1 and 2, so the operand they are cut from is the
    // only thing that can change the answer. No query is run here.
    qp_operand* of_column =
        qp_new_subexpr(builder.arena, kIndexing,
                       {builder.column(*a, "name"), builder.value(1), nullptr, builder.value(2)}, QpType::kNone);
    EXPECT_EQ(ora_sql_operator(kEqual, of_column, builder.text("ab")), OperatorSupport::kInDatabase);
    qp_operand* of_concatenation =
        qp_new_subexpr(builder.arena, kIndexing, {whole, builder.value(1), nullptr, builder.value(2)}, QpType::kNone);
    EXPECT_EQ(ora_sql_operator(kEqual, of_concatenation, builder.text("ab")), OperatorSupport::kAfterFetch);
}

/// A subquery is walked whole: a column of its WHERE or HAVING that Oracle cannot read keeps the condition with the
/// driver, as one of its select list does.
TEST_P(Conditions, ASubqueryIsCheckedThroughItsConditionsToo) {
    // The flag is set on a copy, which leaves the table's own description as it was. The
    // subqueries keep a pointer to this copy, so it must outlive the checks.
    dbs_column array = *dbs_dd_find_column(table->dd, "alias");
    array.flags |= kColArray;
    qps_table& b = builder.table(table->dd, "b");
    // Builds a select of b.name with the single condition that the given column equals "zz". The
    // member pointer says whether that condition becomes the WHERE or the HAVING.
    const auto subquery_where = [&](const dbs_column& column, qp_node* qps_select::*part) {
        qps_select& select = *builder.arena.make<qps_select>();
        select.tables.push_back(&b);
        select.items.push_back({&b, dbs_dd_find_column(table->dd, "name"), QpFunction::kNone});
        qps_column& use = *builder.arena.make<qps_column>();
        use.table = &b;
        use.column = &column;
        qp_operand* compared = qp_new_operand(builder.arena, kServerColumn, use);
        select.*part = qp_wrap_node(builder.arena, qp_new_leaf(builder.arena, {compared, builder.text("zz"), kEqual}));
        return qp_new_operand(builder.arena, kServerSubquery, select);
    };
    // The select list is readable in both subqueries, so the array column inside the condition
    // alone moves the answer from the database to the driver.
    for (qp_node* qps_select::*part : {&qps_select::where, &qps_select::having}) {
        EXPECT_EQ(ora_sql_operator(kIn, builder.column(*a, "name"), subquery_where(array, part)),
                  OperatorSupport::kAfterFetch);
        EXPECT_EQ(ora_sql_operator(kIn, builder.column(*a, "name"),
                                   subquery_where(*dbs_dd_find_column(table->dd, "alias"), part)),
                  OperatorSupport::kInDatabase);
    }
}

/// Of the operators inside an expression only arithmetic, LIKE, concatenation, substring and ranges are known here.
TEST_P(Conditions, ANestedOperatorInsideAnExpressionIsAnInternalError) {
    qp_operand* nested = qp_new_subexpr(builder.arena, kNested, {builder.column(*a, "key")}, QpType::kNone);
    EXPECT_EQ(ora_sql_operator(kEqual, nested, builder.value(1)), OperatorSupport::kError);
    // The error must also come up through an enclosing addition. The last check makes the same
    // addition over the bare key and is accepted, so neither the addition nor the constant causes
    // it.
    qp_operand* inner = builder.expression(kAdd, nested, builder.value(1));
    EXPECT_EQ(ora_sql_operator(kEqual, inner, builder.value(2)), OperatorSupport::kError);
    EXPECT_EQ(ora_sql_operator(kEqual, builder.expression(kAdd, builder.column(*a, "key"), builder.value(1)),
                               builder.value(2)),
              OperatorSupport::kInDatabase);
}

TEST_P(Conditions, AGeneratorNamesTheOperandThatItCannotWrite) {
    qdb_gen_context context(builder.request);
    // An empty list serves as the operand that cannot be written. It is the first operand of the
    // TRIM and the second of the LIKE, and the messages must tell these apart.
    qp_operand* unwritable = builder.list({});
    qp_operand* trim = qp_new_combined(builder.arena, kQpTrim, {unwritable});
    trim->value.integer = static_cast<int>(TrimSide::kBoth);
    EXPECT_EQ(context.dialect.gen_trim(context, *trim), -1);
    dbs_mesg_flush();
    EXPECT_EQ(context.dialect.gen_like_regexp(context, *builder.column(*a, "name"), *unwritable), -1);
    dbs_mesg_flush();
    // This generator takes a callback that writes the operand, so a callback returning -1 plays
    // the part of the unwritable one.
    EXPECT_EQ(context.dialect.gen_trimmed_compare(context, [] { return -1; }), -1);
    dbs_mesg_flush();
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("Error in sub_expr operand1: operator 'TRIM'."));
    EXPECT_THAT(logs, HasSubstr("Error in sub_expr operand2: operator 'LIKE'."));
    EXPECT_THAT(logs, HasSubstr("Error in sub_expr operand1: operator 'RTRIM'."));
}

// The first character of the parameter names the case: the empty text starts with its terminator
// and gives "Char", the other gives "Varchar".
INSTANTIATE_TEST_SUITE_P(Texts, Conditions, testing::Values("", "ora_use_varchar:1\n"),
                         [](const auto& test) { return test.param[0] ? "Varchar" : "Char"; });

}  // namespace
}  // namespace tarv::driver::test
