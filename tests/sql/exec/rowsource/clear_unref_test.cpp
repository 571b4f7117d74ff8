#include <gtest/gtest.h>

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/rowsource/clear_unref.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

using Op = SQLRSClearUnref::SQLRSClearUnrefOp;

Op operation(std::vector<int32_t> columns, int32_t mode) {
    return Op{.columns = std::move(columns), .mode = mode};
}

// A ClearUnref operation whose key is the child's columns `key`, counting how often the key is evaluated.
Op keyed(std::vector<int32_t> columns, std::vector<int32_t> key, const std::vector<ColumnDescriptor>& descriptors) {
    Op op = operation(std::move(columns), SQLRSClearUnref::kClearUnref);
    op.foreign_key = std::make_unique<pSQLRSSCValueExprList>();
    for (int32_t column : key)
        op.foreign_key->push_back(
            std::make_unique<SQLRSSCColumnRef>(0, column, descriptors[static_cast<size_t>(column)]));
    return op;
}

std::string run(std::vector<ColumnDescriptor> columns, std::vector<SQLRow> rows, std::vector<Op> operations,
                char fill = '*') {
    std::vector<Op> list;
    for (Op& op : operations) list.push_back(std::move(op));
    SQLRSClearUnref node(memory_table(std::move(columns), std::move(rows)), std::move(list), fill);
    prepare_tree(node);
    const std::string first = rows_text(run_tree(node));
    node.Break();
    EXPECT_EQ(rows_text(run_tree(node)), first) << "executed again";
    return first;
}

TEST(ClearUnref, NullsOfTheNamedColumnsBecomeTheEmptyValueOfTheirType) {
    std::vector<ColumnDescriptor> columns = {sql_column("s", QUARL_STRING, 8), sql_column("i", QUARL_INTEGER),
                                             sql_column("r", QUARL_REAL),      sql_column("d", QUARL_DATE),
                                             sql_column("t", QUARL_TIMESTAMP), sql_column("w", QUARL_RAW, 4)};
    std::vector<SQLRow> rows = {
        {sql_null(QUARL_STRING), sql_null(QUARL_INTEGER), sql_null(QUARL_REAL), sql_null(QUARL_DATE),
         sql_null(QUARL_TIMESTAMP), sql_null(QUARL_RAW)},
        {sql_string("abc"), sql_integer(7), sql_real(1.5), sql_date(9), sql_timestamp(11), sql_null(QUARL_RAW)}};
    const std::string zeros(4, '\0');
    EXPECT_EQ(run(columns, rows, {}), "NULL|NULL|NULL|NULL|NULL|NULL\n'abc'|7|1.5|9|11|NULL\n");
    std::vector<Op> clear;
    clear.push_back(operation({0, 1, 2, 3, 4, 5}, SQLRSClearUnref::kClear));
    EXPECT_EQ(run(columns, rows, std::move(clear)),
              "'        '|0|0|0|0|'" + zeros + "'\n'abc'|7|1.5|9|11|'" + zeros + "'\n");
    std::vector<Op> unref;
    unref.push_back(operation({0}, SQLRSClearUnref::kUnref));
    EXPECT_EQ(run(columns, rows, std::move(unref)), "'********'|NULL|NULL|NULL|NULL|NULL\n'abc'|7|1.5|9|11|NULL\n");
    std::vector<Op> marked;
    marked.push_back(operation({0}, SQLRSClearUnref::kUnref));
    EXPECT_EQ(run(columns, rows, std::move(marked), '#'),
              "'########'|NULL|NULL|NULL|NULL|NULL\n'abc'|7|1.5|9|11|NULL\n");
}

TEST(ClearUnref, AnUnknownModeStopsTheEngineAtItsFirstRow) {
    std::vector<Op> unknown;
    unknown.push_back(operation({0}, 3));
    EXPECT_DEATH(run({sql_column("i", QUARL_INTEGER)}, {{sql_null(QUARL_INTEGER)}}, std::move(unknown)),
                 "Unexpected unref mode 3");
}

TEST(ClearUnref, AClearUnrefOperationMarksOnlyWhenEveryKeyPartIsFilled) {
    std::vector<ColumnDescriptor> columns = {sql_column("k1", QUARL_STRING, 3), sql_column("k2", QUARL_INTEGER),
                                             sql_column("v", QUARL_STRING, 2)};
    std::vector<SQLRow> rows = {{sql_string("   "), sql_integer(5), sql_null(QUARL_STRING)},
                                {sql_string("abc"), sql_integer(0), sql_null(QUARL_STRING)},
                                {sql_string("abc"), sql_integer(5), sql_null(QUARL_STRING)},
                                {sql_string("abc"), sql_integer(5), sql_string("xy")}};
    std::vector<Op> ops;
    ops.push_back(keyed({2}, {0, 1}, columns));
    EXPECT_EQ(run(columns, rows, std::move(ops)), "'   '|5|'  '\n'abc'|0|'  '\n'abc'|5|'**'\n'abc'|5|'xy'\n");
    std::vector<Op> empty_key;
    empty_key.push_back(keyed({2}, {}, columns));
    EXPECT_EQ(run(columns, rows, std::move(empty_key)), "'   '|5|'**'\n'abc'|0|'**'\n'abc'|5|'**'\n'abc'|5|'xy'\n");
}

TEST(ClearUnref, MultiLanguageBlobAndArrayColumnsAreFilledElementByElement) {
    ColumnDescriptor ml = sql_column("m", QUARL_ML_STRING, 3);
    ColumnDescriptor blob = sql_column("b", QUARL_BLOB);
    ColumnDescriptor array = sql_column("a", QUARL_INTEGER);
    array.depth = 3;
    SQLValueStore elements;
    elements.SetArray(3);
    elements.GetElement(0).SetInteger(4);
    elements.GetElement(1).ChangeType(QUARL_INTEGER);
    elements.GetElement(1).SetNull();
    elements.GetElement(2).SetInteger(6);
    std::vector<Op> ops;
    ops.push_back(operation({0, 1, 2}, SQLRSClearUnref::kUnref));
    std::vector<Op> list;
    for (Op& op : ops) list.push_back(std::move(op));
    SQLRSClearUnref node(memory_table({ml, blob, array}, {{sql_null(QUARL_ML_STRING), sql_null(QUARL_BLOB), elements}}),
                         std::move(list), '*');
    prepare_tree(node);
    node.Exec();
    ASSERT_EQ(node.Fetch(), 1);
    const SQLValueStore& text = *node.GetValueStoreAddr(0);
    EXPECT_EQ(text.GetType(), QUARL_ML_STRING);
    EXPECT_EQ(text.GetLanguage(), "und  ");
    EXPECT_EQ(text.GetLength(), 3);
    EXPECT_EQ(text.GetBytes(), "***");
    EXPECT_EQ(text.GetData()[-1], '\0') << "the header's sixth byte";
    EXPECT_EQ(text.GetData()[3], '\0');
    EXPECT_EQ(value_text(*node.GetValueStoreAddr(1)), "'" + std::string(49, '*') + "'");
    EXPECT_EQ(value_text(*node.GetValueStoreAddr(2)), "[4,0,6]");
    EXPECT_EQ(node.Fetch(), 0);
}

TEST(ClearUnref, DumpsEachOperationWithItsColumnsModeAndKeyBeforeTheChild) {
    const std::vector<ColumnDescriptor> columns = {sql_column("k", QUARL_STRING, 3), sql_column("v", QUARL_STRING, 2)};
    std::vector<Op> ops;
    ops.push_back(operation({1, 0}, SQLRSClearUnref::kUnref));
    ops.push_back(keyed({1}, {0}, columns));
    SQLRSClearUnref node(memory_table(columns, {}), std::move(ops), '*');
    set_sql_trace(1);
    testing::internal::CaptureStderr();
    node.PrintColumnDescriptors();
    const std::string dump = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    const size_t unref =
        dump.find("SQLRSClearUnref(\n   SQLRSClearUnrefOp(\n      ColIds: 1 0 \n      Mode: Unref\n   )\n");
    ASSERT_NE(unref, std::string::npos) << dump;
    const size_t keyed_op =
        dump.find("   SQLRSClearUnrefOp(\n      ColIds: 1 \n      Mode: ClearUnref\n      Foreign Key: ");
    ASSERT_NE(keyed_op, std::string::npos) << dump;
    EXPECT_LT(unref, keyed_op);
    EXPECT_LT(keyed_op, dump.find("   Child:\n      "));
    EXPECT_TRUE(dump.ends_with(")\n")) << dump;
}

TEST(ClearUnref, ColumnsThatNoOperationNamesAreTheChildsOwnStores) {
    auto child = memory_table({sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_INTEGER)},
                              {{sql_null(QUARL_INTEGER), sql_null(QUARL_INTEGER)}});
    SQLRowSource* leaf = child.get();
    std::vector<Op> ops;
    ops.push_back(operation({1}, SQLRSClearUnref::kClear));
    SQLRSClearUnref node(std::move(child), std::move(ops), '*');
    prepare_tree(node);
    EXPECT_EQ(node.GetValueStoreAddr(0), leaf->GetValueStoreAddr(0));
    EXPECT_NE(node.GetValueStoreAddr(1), leaf->GetValueStoreAddr(1));
    EXPECT_EQ(node.GetRSType(), 18);
    try {
        node.DoClone(nullptr);
        FAIL() << "copied";
    } catch (const SQLException& error) {
        EXPECT_STREQ(error.GetSQLState(), "QP000");
        EXPECT_EQ(error.GetNativeError(), 215);
        EXPECT_EQ(std::string(error.GetMessage()), "Unexpected message SQLRSClearUnref::DoClone");
    }
}

}  // namespace
}  // namespace tarv::test
