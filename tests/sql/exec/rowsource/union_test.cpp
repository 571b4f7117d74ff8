/*
 * Checks SQLRSUnion, the row source that delivers the rows of two inputs, either all of them or
 * each distinct row once. Tests that read rows build two in-memory leaves, hand them to the union,
 * prepare the tree and compare the rows as text. Others send optimiser messages such as PushSort,
 * CombineJoin or PushProject to the union, with leaves that act as a database able to sort or to
 * run unions and joins. The third constructor argument is 1 to keep duplicates and 0 to drop them.
 * Inputs are owned by the union, so tests keep references to them before the move.
 */
#include "sql/exec/rowsource/union.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "db/client/tabledef.h"
#include "sql/base/exceptions.h"
#include "sql/base/settings.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/support/rows.h"
#include "sql/support/spill_faults.h"
#include "sql/support/sql_settings.h"
#include "support/environment.h"

namespace tarv::test {
namespace {

using Int = std::optional<int32_t>;
constexpr Int N = std::nullopt;

// Builds one row; an absent value becomes a NULL of integer type.
SQLRow integers(std::initializer_list<Int> values) {
    SQLRow row;
    for (Int v : values) row.push_back(v ? sql_integer(*v) : sql_null(QUARL_INTEGER));
    return row;
}

/// Rows of integer columns.
std::unique_ptr<SQLRSMemoryFetch> table(std::initializer_list<std::initializer_list<Int>> rows, int32_t columns = 1) {
    std::vector<ColumnDescriptor> descriptors;
    // The number of columns is not taken from the rows, because a table without rows still needs
    // its columns. Rows of two values therefore need the argument 2.
    for (int32_t i = 0; i < columns; ++i) descriptors.push_back(sql_column("c" + std::to_string(i), QUARL_INTEGER));
    std::vector<SQLRow> table_rows;
    for (auto row : rows) table_rows.push_back(integers(row));
    return memory_table(std::move(descriptors), std::move(table_rows));
}

// Gives the expected rows in the same text form that the tests make of the delivered ones, so a
// comparison covers values, NULLs and order.
std::string rows_of(std::initializer_list<std::initializer_list<Int>> rows) {
    std::vector<SQLRow> expected;
    for (auto row : rows) expected.push_back(integers(row));
    return rows_text(expected);
}

class Union : public testing::Test {
protected:
    Environment environment_;
};

TEST_F(Union, AllKeepsEveryRowAndOtherwiseEachRowComesOnce) {
    SQLRSUnion all(table({{1}, {2}}), table({{2}, {3}}), 1);
    prepare_tree(all);
    EXPECT_EQ(rows_text(run_tree(all)), rows_of({{1}, {2}, {2}, {3}}));
    EXPECT_EQ(all.GetRSType(), kRSUnion);

    // NULL counts as equal to NULL here: the second {1, NULL} and the second {NULL, NULL} are
    // dropped. {2, 1} from the right is dropped as well, because the left input delivered it. What
    // remains stands in the order of first arrival.
    SQLRSUnion distinct(table({{1, N}, {2, 1}, {1, N}, {1, 5}}, 2), table({{2, 1}, {N, N}, {N, N}, {3, 3}}, 2), 0);
    prepare_tree(distinct);
    EXPECT_EQ(rows_text(run_tree(distinct)), rows_of({{1, N}, {2, 1}, {1, 5}, {N, N}, {3, 3}}));
}

TEST_F(Union, AnExecutionAgainDeliversTheSameRows) {
    SQLRSUnion distinct(table({{1}, {2}, {1}}), table({{3}, {2}}), 0);
    prepare_tree(distinct);
    const std::string first = rows_text(run_tree(distinct));
    EXPECT_EQ(first, rows_of({{1}, {2}, {3}}));
    // After the break the union must have forgotten which rows it delivered, otherwise the second
    // execution would find only duplicates. The run after it checks the same without a break.
    distinct.Break();
    EXPECT_EQ(rows_text(run_tree(distinct)), first);
    EXPECT_EQ(rows_text(run_tree(distinct)), first) << "executed again without a break";
}

TEST_F(Union, WithoutAllTheLimitAndTheSkipsCountDeliveredRows) {
    SQLRSUnion distinct(table({{1}, {1}, {1}, {2}}), table({{2}, {3}, {1}, {4}}), 0);
    prepare_tree(distinct);
    // Dropped duplicates do not use up the limit. Three rows are delivered although six must be
    // read for them: 1, 1, 1, 2 from the left and 2, 3 from the right.
    distinct.SetMaxRows(3);
    EXPECT_EQ(rows_text(run_tree(distinct)), rows_of({{1}, {2}, {3}}));
    // A limit of -1 lifts the one set above, so the next execution can reach row 4.
    distinct.SetMaxRows(-1);
    distinct.Break();
    distinct.Exec();
    // Skips the delivered rows 1 and 2 and not the first two input rows, which are both 1. Exec
    // comes first, and fetch_rows then goes on from the current position.
    EXPECT_EQ(distinct.SkipRows(2), 2);
    EXPECT_EQ(rows_text(fetch_rows(distinct)), rows_of({{3}, {4}}));

    SQLRSUnion all(table({{1}, {1}}), table({{2}, {3}}), 1);
    prepare_tree(all);
    all.Exec();
    // Three skipped rows cross from the left input, which has two, into the right one.
    EXPECT_EQ(all.SkipRows(3), 3);
    EXPECT_EQ(rows_text(fetch_rows(all)), rows_of({{3}}));
    all.Break();
    all.SetMaxRows(3);
    EXPECT_EQ(rows_text(run_tree(all)), rows_of({{1}, {1}, {2}}));
}

TEST_F(Union, APushedSortMergesTheSortedInputs) {
    struct Case {
        SQLSortSpecList sort;
        int32_t null_order;
        std::string rows;
    };
    // In these cases 4 leaves the order of NULLs open and the union settles on 2, NULLs after the
    // data; 1 puts them before it. A descending key turns either around. The first case merges 5,
    // NULL from the left with 3, 7 from the right into 3, 5, 7, NULL.
    const Case cases[] = {
        {{{0, -1, 0}}, 4, rows_of({{3, 1}, {5, 2}, {7, 2}, {N, 1}})},
        {{{0, -1, 1}}, 4, rows_of({{N, 1}, {7, 2}, {5, 2}, {3, 1}})},
        {{{0, -1, 0}}, 1, rows_of({{N, 1}, {3, 1}, {5, 2}, {7, 2}})},
        // Two NULLs in the first key: the second key decides.
        {{{0, -1, 0}, {1, -1, 1}}, 4, rows_of({{3, 1}, {5, 2}, {7, 2}, {N, 2}, {N, 1}})},
    };
    for (const Case& c : cases) {
        const bool second_key = c.sort.size() > 1;
        auto left = second_key ? table({{5, 2}, {N, 1}}, 2) : table({{5, 2}, {N, 1}}, 2);
        // Only the case with two keys gets a NULL on both sides, {NULL, 1} and {NULL, 2}. The
        // first keys tie there, and the descending second key puts 2 before 1.
        auto right = second_key ? table({{3, 1}, {7, 2}, {N, 2}}, 2) : table({{3, 1}, {7, 2}}, 2);
        SQLRSUnion merged(std::move(left), std::move(right), 1);
        // Copied because PushSort takes both arguments by reference and can change them, while the
        // cases are constant.
        SQLSortSpecList sort = c.sort;
        int32_t null_order = c.null_order;
        EXPECT_EQ(merged.PushSort(sort, null_order), 1);
        EXPECT_EQ(null_order, c.null_order == 4 ? 2 : c.null_order);
        EXPECT_EQ(merged.GetMerge(), 1);
        // The memory leaf does not sort by itself, so the union has put a sort above it to get
        // ordered input for the merge.
        EXPECT_EQ(merged.GetLeft().GetRSType(), kRSSort);
        prepare_tree(merged);
        EXPECT_EQ(rows_text(run_tree(merged)), c.rows);
    }
}

// What a union keeps of a multi-language column whole, and a plain text beside it, merge by the key's language; a
// NULL text in that language, such as the missing row of an outer join leaves with the texts of the last row, is
// NULL.
TEST_F(Union, APushedSortMergesMultiLanguageValuesByTheTextOfTheKeysLanguage) {
    // Makes a row with one array value that holds a text for each language. A null pointer among
    // the texts stands for NULL and needs stale, whose bytes are written first.
    const auto languages = [](std::initializer_list<const char*> texts, const char* stale = nullptr) {
        SQLValueStore value;
        value.SetArray(static_cast<int32_t>(texts.size()));
        int32_t i = 0;
        for (const char* text : texts) {
            SQLValueStore& element = value.GetElement(i++);
            const char* held = text != nullptr ? text : stale;
            element.SetMLString("nl   ", held, static_cast<int32_t>(std::strlen(held)));
            // Set after the text, so the element is NULL but was filled with a text before. A
            // merge that looked at the text without asking for NULL would take "a" and sort the
            // row first instead of last.
            if (text == nullptr) element.SetNull();
        }
        return SQLRow{value};
    };
    // A plain text from the right input comes out as an array with the same text in all three
    // places.
    const auto whole = [](const char* text) { return "['" + std::string(text) + "','" + text + "','" + text + "']"; };
    struct Case {
        int32_t order;
        std::string rows;
    };
    // The key's language is 1, the second text, so ascending order is aa, ab, ba, bb, NULL. By the
    // first or the third text, ab and ba would both come before the two array rows, so the cases
    // show which text is compared.
    const Case cases[] = {
        {0, "['xx','aa','pp']\n" + whole("ab") + "\n" + whole("ba") + "\n['yy','bb','qq']\n[NULL,NULL,NULL]\n"},
        {1, "[NULL,NULL,NULL]\n['yy','bb','qq']\n" + whole("ba") + "\n" + whole("ab") + "\n['xx','aa','pp']\n"},
    };
    for (const Case& c : cases) {
        ColumnDescriptor multi = sql_column("d", QUARL_ML_STRING, 2);
        // Three elements, as many as the texts given to each languages call.
        multi.depth = 3;
        auto left = memory_table({multi}, {languages({"yy", "bb", "qq"}), languages({nullptr, nullptr, nullptr}, "a"),
                                           languages({"xx", "aa", "pp"})});
        auto right = memory_table({sql_column("n", QUARL_STRING, 2)}, {{sql_string("ab")}, {sql_string("ba")}});
        SQLRSUnion merged(std::move(left), std::move(right), 1);
        SQLSortSpecList sort = {{0, 1, c.order}};
        int32_t null_order = 4;
        ASSERT_EQ(merged.PushSort(sort, null_order), 1);
        prepare_tree(merged);
        EXPECT_EQ(rows_text(run_tree(merged)), c.rows) << (c.order == 1 ? "descending" : "ascending");
    }
}

TEST_F(Union, RowsTakeTheTypesOfTheUnionColumns) {
    auto integers_left =
        memory_table({sql_column("i", QUARL_INTEGER), sql_column("s", QUARL_STRING, 10), sql_column("m", QUARL_STRING)},
                     {{sql_integer(2), sql_string("ab"), sql_string("x")}});
    SQLValueStore multi;
    multi.SetMLString("nl   ", "y", 1);
    auto reals_right =
        memory_table({sql_column("r", QUARL_REAL), sql_column("s", QUARL_STRING, 4), sql_column("m", QUARL_ML_STRING)},
                     {{sql_real(0.5), sql_string("cd"), multi}});
    // The left input gives an integer, a string of 10 and a plain string; the right one gives a
    // real, a string of 4 and a multi-language string. The union takes the wider choice for each
    // column, whichever side it comes from.
    SQLRSUnion both(std::move(integers_left), std::move(reals_right), 1);
    EXPECT_EQ(both.GetColumnDescriptor(0)->type, QUARL_REAL);
    EXPECT_EQ(both.GetColumnDescriptor(1)->length, 10);
    EXPECT_EQ(both.GetColumnDescriptor(2)->type, QUARL_ML_STRING);
    prepare_tree(both);
    both.Exec();
    ASSERT_EQ(both.Fetch(), 1);
    EXPECT_EQ(both.GetValueStoreAddr(0)->GetType(), QUARL_REAL);
    // The left integer 2 has become a real, so both inputs deliver the type that the union
    // announces.
    EXPECT_EQ(both.GetValueStoreAddr(0)->GetReal(), 2.0);
    // Two bytes and eight blanks make the column length of 10.
    EXPECT_EQ(both.GetValueStoreAddr(1)->GetBytes(), "ab        ");
    // A plain string has no language of its own and gets "und  " when it becomes multi-language;
    // the right row below keeps its "nl   ".
    EXPECT_EQ(both.GetValueStoreAddr(2)->GetLanguage(), "und  ");
    ASSERT_EQ(both.Fetch(), 1);
    EXPECT_EQ(both.GetValueStoreAddr(2)->GetLanguage(), "nl   ");
    EXPECT_EQ(both.GetValueStoreAddr(2)->GetBytes(), "y");
    EXPECT_EQ(both.Fetch(), 0);

    // With no rows on the left the union must go straight on to the right input.
    SQLRSUnion empty_left(table({}), table({{4}}), 0);
    prepare_tree(empty_left);
    EXPECT_EQ(rows_text(run_tree(empty_left)), rows_of({{4}}));

    // A raw value shorter than the column is padded with zero bytes.
    SQLValueStore raw;
    raw.SetRaw("\x01\x02", 2);
    SQLRSUnion raws(memory_table({sql_column("b", QUARL_RAW, 2)}, {{raw}}),
                    memory_table({sql_column("b", QUARL_RAW, 4)}, {}), 1);
    EXPECT_EQ(raws.GetColumnDescriptor(0)->length, 4);
    prepare_tree(raws);
    raws.Exec();
    ASSERT_EQ(raws.Fetch(), 1);
    EXPECT_EQ(raws.GetValueStoreAddr(0)->GetType(), QUARL_RAW);
    // The length is given explicitly, because the zero bytes would otherwise end the expected
    // string after two bytes.
    EXPECT_EQ(std::string(raws.GetValueStoreAddr(0)->GetData(), 4), std::string("\x01\x02\0\0", 4));
    EXPECT_EQ(raws.GetValueStoreAddr(0)->GetLength(), 4);
}

TEST_F(Union, SpilledDeliveredRowsStillFindTheirDuplicatesAndAFailedWriteIsFileIOError) {
    // Two cached rows are far fewer than the 150 distinct ones, so the record of delivered rows
    // has to spill.
    sql_settings().tarv_sql_cacherows = 2;
    const auto numbers = [](int32_t from, int32_t count) {
        std::vector<SQLRow> rows;
        // 37 and 150 have no common factor, so 150 rows in a row give each number from 0 to 149
        // once, starting 0, 37, 74, 111, 148, 35. The other 50 of the 200 rows are repeats.
        for (int32_t i = 0; i < count; ++i) rows.push_back(integers({(from + i * 37) % 150}));
        return memory_table({sql_column("n", QUARL_INTEGER)}, std::move(rows));
    };
    {
        SQLRSUnion distinct(numbers(0, 200), numbers(5, 200), 0);
        prepare_tree(distinct);
        // Both inputs cover the same 150 numbers, so the right one adds nothing. A duplicate
        // missed in the spilled part would raise the count.
        EXPECT_EQ(run_tree(distinct).size(), 150u);
    }
    EXPECT_GT(
        run_with_each_write_failing([&] { return std::make_unique<SQLRSUnion>(numbers(0, 200), numbers(5, 200), 0); }),
        0);
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

TEST_F(Union, TheDumpShowsTheMergeAndBothInputs) {
    set_sql_trace(1);
    SQLRSUnion merged(table({}), table({}), 0);
    SQLSortSpecList sort = {{0, -1, 1}};
    int32_t null_order = 1;
    // Pushing a sort is what turns the union into a merge. Order 1 shows as DESCENDING, and null
    // order 1 as NULLs not after the data.
    merged.PushSort(sort, null_order);
    testing::internal::CaptureStderr();
    merged.PrintColumnDescriptors();
    const std::string dump = testing::internal::GetCapturedStderr();
    EXPECT_THAT(dump, testing::HasSubstr("]SQLRSUnion (\n   All: False\n   Merge sort: True\n"
                                         "   Sort Specs: SortSpec(0,DESCENDING)\n   Sorts NULLs after data: False\n"
                                         "   Prepares result: False\n   LeftRS: ["));
    // Matched on its own, since the description of the left input stands between the two parts.
    EXPECT_THAT(dump, testing::HasSubstr("   RightRS: ["));
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

/// What a leaf of a database that runs whole unions and joins answers the optimiser with.
class CombiningLeaf : public SQLRSMemoryFetch {
public:
    /// `unions` says whether its database takes a union of it with the other input; `join_tables` how many tables a
    /// combined join would hold, 0 for none.
    CombiningLeaf(std::vector<SQLRow> rows, bool unions, int32_t join_tables = 0)
        : SQLRSMemoryFetch({sql_column("n", QUARL_INTEGER)}, std::move(rows)),
          unions(unions),
          joinTables(join_tables) {}

    // Defined further down, because it creates a CombinedUnion and that class must be complete
    // first.
    SQLRowSource* CombineUnionWith(SQLRowSource* other, int32_t all) override;
    SQLRowSource* CombineJoin(const SQLDatabaseInstance*& instance, int32_t& flag, SQLEnclosingCondList*,
                              int32_t& combined) override {
        // Without join tables combined becomes 0 and instance and flag stay untouched. The leaf
        // answers with itself in both cases, so the caller has to look at combined and not at the
        // result.
        combined = joinTables > 0 ? 1 : 0;
        if (combined != 0) {
            // A copy that the caller owns.
            instance = GetDBInstance()->Clone().release();
            flag = joinTables;
        }
        return this;
    }

    // Counts the calls of CombineUnionWith, so a test can tell a leaf that refused from one that
    // was not asked.
    int32_t unionsAsked = 0;

private:
    bool unions;
    int32_t joinTables;
};

/// The one fetch that a database runs for a union of two leaves; a join above it asks it in turn.
class CombinedUnion : public SQLRSMemoryFetch {
public:
    // Takes ownership of both inputs. Its single row 7 occurs in neither of them, so a result of 7
    // shows that this fetch ran in place of the union.
    CombinedUnion(SQLRowSource* left, SQLRowSource* right, int32_t all)
        : SQLRSMemoryFetch({sql_column("n", QUARL_INTEGER)}, {integers({7})}), left(left), right(right), all(all) {}

    SQLRowSource* CreateJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                             int32_t& ok) override {
        return Join("join", joinType, other, condition, ok);
    }
    SQLRowSource* CreateLeftOuterJoin(int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr& condition,
                                      int32_t& ok) override {
        return Join("left outer join", joinType, other, condition, ok);
    }

    std::unique_ptr<SQLRowSource> left, right;
    int32_t all;
    // Which of the two join methods was called, and the join type it got, such as "join 0".
    std::string asked;
    // Owns the other input of the join once Join has taken it.
    std::unique_ptr<SQLRowSource> joined;

private:
    // Takes the other input over, clears the caller's pointer so that it has a single owner, and
    // reports success through ok. Both join methods end here and differ only in the text they
    // record.
    SQLRowSource* Join(const char* what, int32_t joinType, SQLRowSource*& other, SQLSearchCondPtr&, int32_t& ok) {
        asked = std::string(what) + " " + std::to_string(joinType);
        joined.reset(other);
        other = nullptr;
        ok = 1;
        return this;
    }
};

// Called on the right input with the left one as other, hence the order of the arguments. A null
// result means that nothing was taken over, and both inputs stay with their owner.
SQLRowSource* CombiningLeaf::CombineUnionWith(SQLRowSource* other, int32_t all) {
    ++unionsAsked;
    return unions ? new CombinedUnion(other, this, all) : nullptr;
}

// The entries made here differ only in their names, which is enough for the tests to have two
// separate databases.
qpd_server server(std::string name) {
    qpd_server entry;
    entry.name = std::move(name);
    entry.specification = "spec";
    return entry;
}

TEST_F(Union, InputsOfOneDatabaseBecomeTheFetchThatTheRightOneCombines) {
    auto* left = new CombiningLeaf({integers({1})}, true);
    auto* right = new CombiningLeaf({integers({2})}, true);
    auto* united = new SQLRSUnion(std::unique_ptr<SQLRowSource>(left), std::unique_ptr<SQLRowSource>(right), 0);
    // The combined fetch replaces the union at the root, so the result goes to the owner and
    // united must not be used afterwards. The checks below show that the inputs moved along, left
    // as left and right as right.
    const std::unique_ptr<SQLRowSource> tree(united->Optimize(nullptr, nullptr));
    auto* combined = dynamic_cast<CombinedUnion*>(tree.get());
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(combined->left.get(), left);
    EXPECT_EQ(combined->right.get(), right);
    EXPECT_EQ(combined->all, 0);
    prepare_tree(*tree);
    EXPECT_EQ(rows_text(run_tree(*tree)), rows_of({{7}}));
}

TEST_F(Union, InputsThatNoOneDatabaseRunsStayUnderTheUnion) {
    const qpd_server a = server("db2_1");
    const qpd_server b = server("db2_2");
    const qpd_server* first[] = {&a};
    const qpd_server* second[] = {&b};
    struct Case {
        const char* what;
        bool right_unions;
        const qpd_server* const* right_chain;
        int32_t asked;
    };
    // An input on another database is not even asked to combine. One on the same database is asked
    // once and may still refuse.
    const Case cases[] = {
        {"another database", true, second, 0},
        {"a database that runs no union", false, first, 1},
    };
    for (const Case& c : cases) {
        auto left = std::make_unique<CombiningLeaf>(std::vector<SQLRow>{integers({1})}, true);
        auto right = std::make_unique<CombiningLeaf>(std::vector<SQLRow>{integers({1}), integers({2})}, c.right_unions);
        left->SetDBInstance(std::make_unique<SQLDatabaseInstance>(first));
        // right_chain is a plain pointer without a length, so the span states that the chain has
        // one server.
        right->SetDBInstance(std::make_unique<SQLDatabaseInstance>(std::span(c.right_chain, 1)));
        CombiningLeaf& asked = *right;
        auto united = std::make_unique<SQLRSUnion>(std::move(left), std::move(right), 0);
        // Unchanged, the union answers with itself, so the pointer that already owns it stays the
        // owner.
        EXPECT_EQ(united->Optimize(nullptr, nullptr), united.get()) << c.what;
        EXPECT_EQ(asked.unionsAsked, c.asked) << c.what;
        prepare_tree(*united);
        // The left input gives 1, the right one 1 and 2. The union still drops the duplicate
        // itself.
        EXPECT_EQ(rows_text(run_tree(*united)), rows_of({{1}, {2}})) << c.what;
    }
}

TEST_F(Union, AJoinIsCombinedOnlyWhenBothInputsCombineOnOneDatabase) {
    const qpd_server a = server("db2_1");
    const qpd_server b = server("db2_2");
    const qpd_server* first[] = {&a};
    const qpd_server* second[] = {&b};
    struct Case {
        const char* what;
        int32_t left_tables, right_tables;
        const qpd_server* const* right_chain;
        int32_t combined;
    };
    // The number of tables a leaf reports is above 0 when it combines. Each of the last three
    // cases breaks one condition only: the right leaf, the left leaf, or the shared database.
    const Case cases[] = {
        {"both on one database", 3, 2, first, 1},
        {"the right one does not combine", 3, 0, first, 0},
        {"the left one does not combine", 0, 2, first, 0},
        {"two databases", 3, 2, second, 0},
    };
    for (const Case& c : cases) {
        auto left = std::make_unique<CombiningLeaf>(std::vector<SQLRow>{}, false, c.left_tables);
        auto right = std::make_unique<CombiningLeaf>(std::vector<SQLRow>{}, false, c.right_tables);
        left->SetDBInstance(std::make_unique<SQLDatabaseInstance>(first));
        right->SetDBInstance(std::make_unique<SQLDatabaseInstance>(std::span(c.right_chain, 1)));
        // Fetched before the move; the leaf lives on inside united, so the pointer can still be
        // compared below.
        const SQLDatabaseInstance* left_instance = left->GetDBInstance();
        SQLRSUnion united(std::move(left), std::move(right), 1);
        const SQLDatabaseInstance* instance = nullptr;
        // Starting from -1 makes it visible that CombineJoin sets combined to 0 when it does not
        // combine.
        int32_t tables = -1, combined = -1;
        EXPECT_EQ(united.CombineJoin(instance, tables, nullptr, combined), &united) << c.what;
        EXPECT_EQ(combined, c.combined) << c.what;
        if (c.combined != 0) {
            ASSERT_NE(instance, nullptr);
            EXPECT_TRUE(instance->IsSame(*left_instance));
            // The count comes from the left input alone: 3 in the first case, not the sum 5.
            EXPECT_EQ(tables, c.left_tables);
        }
        // A combining leaf hands out a clone that belongs to the caller. Where none was handed out
        // the pointer is still null, and delete does nothing.
        delete instance;
    }
}

TEST_F(Union, AJoinGoesToTheFetchThatReplacesTheUnionOrIsRefused) {
    using Create = SQLRowSource* (SQLRowSource::*)(int32_t, SQLRowSource*&, SQLSearchCondPtr&, int32_t&);
    struct Case {
        Create create;
        int32_t join_type;
        const char* asked;
    };
    // Both ways of creating a join have the same signature, so one loop covers them through a
    // pointer to member, which still calls the overriding method.
    const Case cases[] = {
        {&SQLRowSource::CreateJoin, 0, "join 0"},
        {&SQLRowSource::CreateLeftOuterJoin, 1, "left outer join 1"},
    };
    for (const Case& c : cases) {
        auto* united = new SQLRSUnion(std::make_unique<CombiningLeaf>(std::vector<SQLRow>{}, true),
                                      std::make_unique<CombiningLeaf>(std::vector<SQLRow>{}, true), 1);
        // Released, because the combined fetch becomes the owner of this input.
        SQLRowSource* other = table({{1}}).release();
        SQLSearchCondPtr condition;
        int32_t ok = -1;
        // The union first has to become a combined fetch, which then receives the join. The result
        // replaces united, so tree owns it from here.
        const std::unique_ptr<SQLRowSource> tree((united->*c.create)(c.join_type, other, condition, ok));
        auto* combined = dynamic_cast<CombinedUnion*>(tree.get());
        ASSERT_NE(combined, nullptr) << c.asked;
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(combined->asked, c.asked);
        EXPECT_EQ(other, nullptr) << "the combined fetch took the other input";
        EXPECT_EQ(combined->all, 1);

        SQLRSUnion apart(std::make_unique<CombiningLeaf>(std::vector<SQLRow>{}, false),
                         std::make_unique<CombiningLeaf>(std::vector<SQLRow>{}, false), 1);
        // This time a local owner is kept: the refused join leaves other with the caller, as the
        // check on the pointer shows.
        const std::unique_ptr<SQLRowSource> kept(table({{1}}));
        other = kept.get();
        ok = -1;
        EXPECT_EQ((apart.*c.create)(c.join_type, other, condition, ok), &apart) << c.asked;
        // ok started at -1, so the 0 was set by the call. Together with the unchanged root it
        // tells the caller that no join was made.
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(other, kept.get());
    }
}

TEST_F(Union, AProjectionAboveReadsTheUnionColumns) {
    auto left = memory_table({sql_column("i", QUARL_INTEGER), sql_column("s", QUARL_STRING, 4)}, {});
    auto right = memory_table({sql_column("r", QUARL_REAL), sql_column("t", QUARL_STRING, 9)}, {});
    SQLRSUnion united(std::move(left), std::move(right), 0);
    SQLRSSCValueExprRefPtrList projection;
    // A single date column with an id that the union does not have. None of it may survive, since
    // the union replaces the list with one reference for each of its own columns.
    projection.push_back(std::make_shared<SQLRSSCColumnRef>(-1, 5, sql_column("x", QUARL_DATE)));
    int32_t distinct = 1;
    EXPECT_EQ(united.PushProject(projection, distinct), &united);
    // The request for distinct rows comes back as 0, in a union that drops duplicates itself.
    EXPECT_EQ(distinct, 0);
    ASSERT_EQ(projection.size(), 2u);
    for (int32_t i = 0; i < 2; ++i) {
        const auto* column = dynamic_cast<const SQLRSSCColumnRef*>(projection[static_cast<size_t>(i)].get());
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->GetColumnId(), i);
        EXPECT_EQ(column->GetNestingLevel(), 0);
        EXPECT_EQ(column->GetDescriptor().type, united.GetColumnDescriptor(i)->type);
        EXPECT_EQ(column->GetDescriptor().length, united.GetColumnDescriptor(i)->length);
    }
    // Real comes from the right input against an integer on the left, and length 9 from the right
    // against 4, so the references carry the union's types and not those of its left input.
    EXPECT_EQ(dynamic_cast<const SQLRSSCColumnRef&>(*projection[0]).GetDescriptor().type, QUARL_REAL);
    EXPECT_EQ(dynamic_cast<const SQLRSSCColumnRef&>(*projection[1]).GetDescriptor().length, 9);
}

TEST_F(Union, ARightInputThatFailsToStartBreaksTheLeftOne) {
    auto left = table({{1}});
    auto right = table({{2}});
    SQLRSMemoryFetch& started = *left;
    SQLRSMemoryFetch& failing = *right;
    SQLRSUnion united(std::move(left), std::move(right), 0);
    prepare_tree(united);
    // Set after the preparation, so that only the start of the right input fails, at a point where
    // the left one is already running.
    failing.Fail(SQLRSMemoryFetch::Call::kExec, std::make_exception_ptr(SQLException("QP999", 313, "time-out")));
    try {
        united.Exec();
        FAIL() << "the failure of the right input did not come through";
    } catch (const SQLException& failure) {
        EXPECT_STREQ(failure.GetSQLState(), "QP999");
    }
    EXPECT_EQ(started.Executions(), 1);
    // The union has to break the input it started before it lets the exception through; otherwise
    // the left one would stay open.
    EXPECT_EQ(started.Breaks(), 1);
    // The failure applied to one call only. A full run now delivers both rows, so nothing is left
    // over from the broken start.
    EXPECT_EQ(rows_text(run_tree(united)), rows_of({{1}, {2}})) << "the next execution starts afresh";
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

TEST_F(Union, PullingAFilterOrANullifyOutOfAUnionFailsTheStatement) {
    SQLRSUnion united(table({{1}}), table({{2}}), 0);
    SQLSearchCondPtr condition;
    SQLColumnIdList columns;
    // Neither message has a meaning to carry out here, so the union refuses each with a text that
    // names the method.
    EXPECT_EQ(refusal_of([&] { united.PullFilter(condition); }), "Unexpected message SQLRSUnion::PullFilter");
    EXPECT_EQ(refusal_of([&] { united.PullNullify(columns, condition); }),
              "Unexpected message SQLRSUnion::PullNullify");
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

/// A leaf whose database sorts: it takes a pushed sort and answers with its own order of NULLs (4: none promised),
/// delivering its rows as they are given, already in that order.
class SortingLeaf : public SQLRSMemoryFetch {
public:
    SortingLeaf(std::vector<SQLRow> rows, bool nullable, int32_t answer)
        : SQLRSMemoryFetch({column(nullable)}, std::move(rows)), answer(answer) {}

    int32_t PushSort(SQLSortSpecList& specifications, int32_t& nullOrder) override {
        // Recorded before the same parameter is overwritten with the answer: nullOrder carries the
        // caller's wish in and the leaf's promise out.
        offered = nullOrder;
        taken = std::move(specifications);
        nullOrder = answer;
        return 1;
    }

    // Stays -1 as long as no sort has been pushed.
    int32_t offered = -1;
    SQLSortSpecList taken;

private:
    // Static, because it runs for the base class constructor, before the members of this class
    // exist.
    static ColumnDescriptor column(bool nullable) {
        ColumnDescriptor descriptor = sql_column("n", QUARL_INTEGER);
        if (!nullable) descriptor.nullable = kColumnNotNullable;
        return descriptor;
    }

    int32_t answer;
};

TEST_F(Union, AnInputThatSortsItselfSetsTheOrderOfNullsOrGetsASortOfItsOwn) {
    struct Case {
        const char* what;
        bool left_nullable;
        int32_t left_answer;
        int32_t offered;        // to the left input
        bool left_sorted_here;  // a sort of the union's own above the left input
        int32_t null_order;     // what the union answers
        std::string rows;
    };
    // In the first case the leaf insists on NULLs before the data, and the union adopts that, also
    // for the right input. In the second it promises nothing, so the union sorts the left input
    // itself and keeps 2. In the third the column has no NULLs: the leaf is offered 4, no
    // particular order, and its answer 1 does not matter.
    const Case cases[] = {
        {"NULLs before data", true, 1, 2, false, 1, rows_of({{N}, {1}, {2}, {3}})},
        {"no order of NULLs promised", true, 4, 2, true, 2, rows_of({{1}, {2}, {3}, {N}})},
        {"no NULLs to order", false, 1, 4, false, 2, rows_of({{1}, {2}, {3}})},
    };
    for (const Case& c : cases) {
        std::vector<SQLRow> left_rows = c.left_nullable
                                            ? std::vector<SQLRow>{integers({N}), integers({1}), integers({3})}
                                            : std::vector<SQLRow>{integers({1}), integers({3})};
        // Swapping the ends gives 3, 1, NULL. Merged as they stand these rows would come out
        // wrong, so the expected result proves that the added sort does its work.
        if (c.left_sorted_here) std::swap(left_rows.front(), left_rows.back());
        auto left = std::make_unique<SortingLeaf>(std::move(left_rows), c.left_nullable, c.left_answer);
        SortingLeaf& asked = *left;
        SQLRSUnion merged(std::move(left), table({{2}}), 1);
        // Language 3 is given for an integer column, and the leaf must receive -1 in its place.
        SQLSortSpecList sort = {{0, 3, 0}};
        int32_t null_order = 2;
        EXPECT_EQ(merged.PushSort(sort, null_order), 1) << c.what;
        EXPECT_EQ(asked.offered, c.offered) << c.what;
        ASSERT_EQ(asked.taken.size(), 1u) << c.what;
        EXPECT_EQ(asked.taken[0].language, -1) << "a language only for a multi-language column";
        EXPECT_EQ(merged.GetLeft().GetRSType() == kRSSort, c.left_sorted_here) << c.what;
        EXPECT_EQ(merged.GetRight().GetRSType(), kRSSort) << "a leaf that cannot sort gets a sort";
        EXPECT_EQ(null_order, c.null_order) << c.what;
        prepare_tree(merged);
        EXPECT_EQ(rows_text(run_tree(merged)), c.rows) << c.what;
    }
}

}  // namespace
}  // namespace tarv::test

namespace tarv::test {
namespace {

TEST_F(Union, AStringIsPaddedByCharactersInCLBModeAndOtherwiseByBytes) {
    const std::string wide = "a\x9B\x01\xC1\x02z";  // three characters in six bytes
    // With "0" the wide text counts as three characters, so three blanks are added and it is 9
    // bytes long. With "1" its six bytes already fill the column, and it stays at 6.
    for (const auto& [clb, wide_length] : {std::pair{"0", 9}, {"1", 6}}) {
        setenv("TARV_SQL_CLB", clb, 1);
        // Follows each change of the variable, so that the union built next works with the new
        // value and not with one read earlier.
        sql_reset_environment_switches_for_test();
        SQLRSUnion united(memory_table({sql_column("s", QUARL_STRING, 6)}, {{sql_string(wide)}, {sql_string("ab")}}),
                          memory_table({sql_column("s", QUARL_STRING, 2)}, {}), 1);
        prepare_tree(united);
        const std::vector<SQLRow> rows = run_tree(united);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0][0].GetLength(), wide_length) << "TARV_SQL_CLB=" << clb;
        // In plain text a character is one byte, so both ways of counting add the same four
        // blanks.
        EXPECT_EQ(rows[1][0].GetBytes(), "ab    ") << "TARV_SQL_CLB=" << clb;
    }
    // The variable belongs to the whole process and would otherwise reach the tests that run
    // later.
    unsetenv("TARV_SQL_CLB");
    sql_reset_environment_switches_for_test();
}

}  // namespace
}  // namespace tarv::test
