/*
 * Takes a SQLVTSort over a MemoryNode child through name mapping, the check, the build of a
 * SQLRSSort and the dump. sql_map_names turns the ORDER BY items, given by name or by one-based
 * number, into sort keys with zero-based column numbers; with a RETRY clause it also fills the
 * retry keys in the tree data. Bad numbers, unknown names and BLOB columns are refused during
 * mapping, an array column not until Check. Fixture holds the scopes, tree data and log that the
 * nodes of one test share.
 */
#include "sql/plan/nodes/sort.h"

#include <gtest/gtest.h>

#include "sql/base/exceptions.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/parse/tree_data.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

SQLVTIdentifierName name(std::string column, int32_t line = 0) {
    return {.text = column, .column = column, .line = line};
}

struct Fixture {
    std::vector<std::string> log;
    SQLVTScopeStack scopes;
    SQLVTreeData data;
    // Not owned. It points at the child of the sort node built last, so it may be used while that
    // node lives, and another call of sort() redirects it.
    MemoryNode* table = nullptr;

    // Builds an unmapped sort over a child with the columns a, b, m, blob and arr, numbered 0 to
    // 4. ORDER BY numbers therefore run from 1 to 5.
    SQLVTNodePtr sort(std::vector<std::unique_ptr<SQLVTSortSpec>> specs, int32_t retry_kind = 0) {
        auto list = std::make_unique<SQLVTSortSpecList>();
        for (auto& spec : specs) list->Add(std::move(spec));
        list->SetRetryKind(retry_kind);
        ColumnDescriptor text = sql_column("m", QUARL_ML_STRING, 4);
        ColumnDescriptor array = sql_column("arr", QUARL_INTEGER);
        array.depth = 3;
        auto node = std::make_unique<MemoryNode>(
            "t",
            std::vector<ColumnDescriptor>{sql_column("a", QUARL_INTEGER), sql_column("b", QUARL_STRING, 4), text,
                                          sql_column("blob", QUARL_BLOB), array},
            std::vector<SQLRow>{}, &log);
        // Has to be read before the move below, which leaves node null.
        table = node.get();
        return std::make_unique<SQLVTSort>(std::move(node), std::move(list));
    }
};

// A parameter pack is used because unique_ptr cannot be copied, and the elements of an initializer
// list can only be copied out.
template <class... Specs>
std::vector<std::unique_ptr<SQLVTSortSpec>> specs(Specs... list) {
    std::vector<std::unique_ptr<SQLVTSortSpec>> result;
    (result.push_back(std::move(list)), ...);
    return result;
}

// The number is one-based, as written in ORDER BY. The line is set on the spec itself, whereas
// by_name passes it along inside the identifier.
std::unique_ptr<SQLVTSortSpec> by_number(int32_t number, int32_t direction = 0, int32_t line = 0) {
    auto spec = std::make_unique<SQLVTSortSpec>(number, direction, nullptr);
    spec->lineNumber = line;
    return spec;
}

std::unique_ptr<SQLVTSortSpec> by_name(const std::string& column, int32_t direction = 0, int32_t line = 0) {
    return std::make_unique<SQLVTSortSpec>(name(column, line), direction);
}

// Expects mapping to throw SQLExSyntaxError with this state, message and line. If nothing is
// thrown the failure names the state; an exception of another type is not caught here and fails
// the test by itself.
void expect_error(Fixture& f, SQLVTNodePtr& node, const char* state, const std::string& message, int32_t line) {
    try {
        sql_map_names(node, f.scopes, f.data, 0, nullptr);
        ADD_FAILURE() << state;
    } catch (const SQLExSyntaxError& error) {
        EXPECT_STREQ(error.GetSQLState(), state);
        EXPECT_EQ(error.GetMessage(), message);
        EXPECT_EQ(error.GetPosition(), line);
    }
}

TEST(SortNode, ResolvesNamesAndNumbersToTheChildsColumns) {
    Fixture f;
    SQLVTNodePtr node = f.sort(specs(by_name("b", 1), by_number(1), by_name("m")));
    sql_map_names(node, f.scopes, f.data, 0, nullptr);
    auto& sort = static_cast<SQLVTSort&>(*node);
    ASSERT_TRUE(sort.GetSortKeys().has_value());
    const std::vector<SQLVTSortSpec>& keys = *sort.GetSortKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].GetNumber(), 1);
    EXPECT_EQ(keys[0].GetDirection(), 1);
    EXPECT_EQ(keys[1].GetNumber(), 0);
    EXPECT_EQ(keys[2].GetNumber(), 2);
    // Just the multi-language string m gets a language, and it refers to the statement's parameter
    // itself rather than to a copy. That is why a value assigned after mapping still shows up in
    // GetKey below, while the key on b reports -1.
    EXPECT_EQ(keys[2].GetLanguage(), &f.data.GetLanguageParameter());
    EXPECT_EQ(keys[0].GetLanguage(), nullptr);
    EXPECT_EQ(f.data.language_used, 1);
    SQLParameter::AssignChecked(f.data.GetLanguageParameter(), 3);
    EXPECT_EQ(keys[2].GetKey().language, 3);
    EXPECT_EQ(keys[0].GetKey().language, -1);
}

TEST(SortNode, RefusesNumbersOutOfRangeNamesNotSelectedAndBlobs) {
    {
        Fixture f;
        SQLVTNodePtr node = f.sort(specs(by_number(0, 0, 3)));
        expect_error(f, node, "42I22", "The ORDER BY number 0 is an invalid number. It must be between 1 and 5", 3);
    }
    {
        Fixture f;
        // Number 5 is the last column, arr. It is within the range, and mapping accepts it
        // although it is an array.
        SQLVTNodePtr node = f.sort(specs(by_number(5)));
        EXPECT_NO_THROW(sql_map_names(node, f.scopes, f.data, 0, nullptr));
    }
    {
        Fixture f;
        SQLVTNodePtr node = f.sort(specs(by_number(6, 0, 2)));
        expect_error(f, node, "42I22", "The ORDER BY number 6 is an invalid number. It must be between 1 and 5", 2);
    }
    {
        Fixture f;
        SQLVTNodePtr node = f.sort(specs(by_name("zz", 0, 4)));
        expect_error(f, node, "42I23", "ORDER BY column 'zz' is not in SELECT clause", 4);
    }
    {
        Fixture f;
        SQLVTNodePtr node = f.sort(specs(by_name("blob")));
        node->lineNumber = 8;
        expect_error(f, node, "42I94", "Unsupported use of BLOB column 'blob'", 8);
    }
}

TEST(SortNode, AnArrayKeyIsRefusedAtTheCheck) {
    Fixture f;
    SQLVTNodePtr node = f.sort(specs(by_name("arr")));
    sql_map_names(node, f.scopes, f.data, 0, nullptr);
    try {
        node->Check();
        ADD_FAILURE();
    } catch (const SQLException& error) {
        EXPECT_STREQ(error.GetSQLState(), "42I47");
        EXPECT_EQ(error.GetMessage(), "Order by on array column not allowed");
        EXPECT_EQ(error.GetNativeError(), 302);
    }
}

TEST(SortNode, ARetryClauseBuildsItsKeysOnceAndHasTheChildInsertTheFilter) {
    Fixture f;
    SQLVTNodePtr first = f.sort(specs(by_name("a"), by_number(2, 1)), 2);
    sql_map_names(first, f.scopes, f.data, 0, nullptr);
    SQLRetrySpecList* keys = f.data.GetRetrySpecs();
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->Count(), 2);
    // The retry keys follow the ORDER BY items: a gives column 0, and number 2 with direction 1
    // gives column 1 with direction 1.
    EXPECT_EQ(keys->begin()->column, 0);
    EXPECT_EQ(std::next(keys->begin())->column, 1);
    EXPECT_EQ(std::next(keys->begin())->direction, 1);
    for (SQLRetrySpec& key : *keys) {
        EXPECT_EQ(key.position, -1);
        EXPECT_NE(key.parameter, nullptr);
        EXPECT_NE(key.saved, nullptr);
    }
    // The child receives the very list that the tree data holds, so both see the same keys.
    EXPECT_EQ(f.table->retry_specs, keys);
    EXPECT_EQ(f.data.GetRetryFilter(), f.table);
    EXPECT_EQ(f.data.GetRetryKind(), 2);
    EXPECT_EQ(f.log.back(), "t:BuildRetryFilter2");

    SQLVTNodePtr second = f.sort(specs(by_name("b")), 1);
    // Takes off the level that the first mapping left on the shared stack, so that the second sort
    // is not mapped with the first child's columns in scope.
    f.scopes.Pop();
    sql_map_names(second, f.scopes, f.data, 0, nullptr);
    // The second sort has the one key b, yet the list still holds the two keys of the first. Only
    // the retry kind is replaced, from 2 to 1.
    EXPECT_EQ(f.data.GetRetrySpecs(), keys);
    EXPECT_EQ(keys->Count(), 2);
    EXPECT_EQ(f.data.GetRetryKind(), 1);
}

TEST(SortNode, ARetryClauseOverAGroupedQueryIsRefusedBeforeAnyKey) {
    Fixture f;
    // The name zz is unknown and would give 42I23 by itself; getting 42I83 shows that the grouping
    // is tested before the items are resolved.
    SQLVTNodePtr node = f.sort(specs(by_name("zz")), 1);
    f.table->grouped = true;
    expect_error(f, node, "42I83", "RETRY clause not allowed in grouped query", 0);
}

TEST(SortNode, BecomesASortOperatorWithNullsAfterData) {
    Fixture f;
    SQLVTNodePtr node = f.sort(specs(by_number(2, 1), by_number(1)));
    f.table->rows = {{sql_integer(1), sql_string("b"), sql_string("x"), sql_null(QUARL_BLOB), sql_integer(0)},
                     {sql_integer(2), sql_string("a"), sql_string("x"), sql_null(QUARL_BLOB), sql_integer(0)},
                     {sql_integer(3), sql_null(QUARL_STRING), sql_string("x"), sql_null(QUARL_BLOB), sql_integer(0)},
                     {sql_integer(0), sql_string("b"), sql_string("x"), sql_null(QUARL_BLOB), sql_integer(0)}};
    sql_map_names(node, f.scopes, f.data, 0, nullptr);
    std::unique_ptr<SQLRowSource> tree = node->CreateRS({});
    auto* sort = dynamic_cast<SQLRSSort*>(tree.get());
    ASSERT_NE(sort, nullptr);
    EXPECT_EQ(sort->GetNullsAfterData(), 1);
    prepare_tree(*tree);
    std::string order;
    for (const SQLRow& row : run_tree(*tree)) order += value_text(row[0]);
    // The keys are b descending, then a ascending. A null ranks above data, so descending order
    // puts row 3 first; the two rows with 'b' follow as 0 and 1, and row 2 with 'a' comes last.
    EXPECT_EQ(order, "3012");
}

TEST(SortNode, DumpsItsItemsBeforeAndItsKeysAfterMapping) {
    Fixture f;
    SQLVTNodePtr node = f.sort(specs(by_name("a", 1), by_number(3)));
    set_sql_trace(1);
    CaptureStderr();
    node->Dump();
    sql_map_names(node, f.scopes, f.data, 0, nullptr);
    node->Dump();
    std::string dump = GetCapturedStderr();
    set_sql_trace(0);
    // Mapping turns the name a into 0 and the number 3 into 2, which is m and so shows its
    // language parameter. No value has been assigned to that parameter, hence the <Undefined>.
    EXPECT_EQ(dump,
              "VTSort(\n   SortSpecs:\n      SortSpec(a, DESCENDING)\n      SortSpec(3, ASCENDING)\n   Child:\n"
              "      Memory(t)\n)\n"
              "VTSort(\n   SortSpecs:\n      SortSpec(0, DESCENDING)\n      SortSpec(2, language: Parameter(id=" +
                  std::to_string(f.data.GetLanguageParameter().GetId()) +
                  ",<Undefined>,QUARL_INTEGER), ASCENDING)\n   Child:\n      Memory(t)\n)\n");
}

}  // namespace
}  // namespace tarv::test
