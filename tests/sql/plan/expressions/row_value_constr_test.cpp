/*
 * Exercises the row value constructors: how name resolution changes a row, how its cursor edits
 * it, and how it is shortened, copied and renumbered. Resolution takes the owning pointer by
 * reference, because a row that consists of one combined column is replaced by a row of another
 * kind. The fixture supplies the scope for this, while rows of integer constants serve the tests
 * that need no names. Results are mostly compared through the dumped list, which shows both the
 * elements and their order.
 */
#include "sql/plan/expressions/row_value_constr.h"

#include "plan_fixture.h"
#include "sql/plan/expressions/column_ref.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/expressions/identifier.h"

namespace tarv::test {
namespace {

// The line goes on the name part, not on the identifier around it; the error for a misplaced
// combined column is expected to report that line.
SQLVTSCValueExprPtr identifier(const std::string& text, int32_t line = 0) {
    auto part = std::make_unique<SQLVTSCIdentifier::String>(text);
    part->lineNumber = line;
    return std::make_unique<SQLVTSCIdentifier>(std::move(part));
}

class RowValues : public testing::Test {
protected:
    // Table t has columns a and b at positions 0 and 1, no company-number column (-1), and a
    // combined column ab made of those two positions.
    RowValues() {
        scopes.Push(std::make_unique<MemoryScopeLevel>(std::vector<ScopeTable>{
            {"tccom001", "t", {column("a", QUARL_INTEGER), column("b", QUARL_STRING)}, -1, {{"ab", {0, 1}}}}}));
    }

    SQLVTScopeStack scopes;
    SQLVTreeData data;
};

std::unique_ptr<SQLVTSCGenericRowValueConstr> numbers(std::initializer_list<int32_t> values) {
    auto row = std::make_unique<SQLVTSCGenericRowValueConstr>();
    for (int32_t value : values) row->AddElement(std::make_unique<SQLVTSCIntegerConst>(value));
    return row;
}

TEST_F(RowValues, ACombinedColumnAloneBecomesTheRowOfItsColumns) {
    SQLVTSCRowValueConstrPtr row = std::make_unique<SQLVTSCImplicitRowValueConstr>(identifier("ab"));
    EXPECT_EQ(row->GetKind(), SQLVTSCRowValueConstr::kImplicit);
    sql_resolve_names(row, scopes, data, 0, nullptr);
    // Must stop the test on failure, since the static_cast below does not check the kind itself.
    ASSERT_EQ(row->GetKind(), SQLVTSCRowValueConstr::kPseudoColumn);
    EXPECT_EQ(static_cast<SQLVTSCPseudoColRowValueConstr&>(*row).GetName(), "ab");
    // The children 0 and 1 of ab are added to the table's base, which is 0 for the first table,
    // giving columns 0 and 1 at level 0.
    EXPECT_EQ(dump_of([&] { sql_dump_value_list(*row); }), "( ColumnRef(0,0), ColumnRef(0,1) )");
    SQLVTSCRowValueConstrPtr copy = row->Clone();
    EXPECT_EQ(copy->GetKind(), SQLVTSCRowValueConstr::kPseudoColumn);
    EXPECT_EQ(copy->Count(), 2);

    SQLVTSCRowValueConstrPtr single = std::make_unique<SQLVTSCImplicitRowValueConstr>(identifier("a"));
    sql_resolve_names(single, scopes, data, 0, nullptr);
    EXPECT_EQ(single->GetKind(), SQLVTSCRowValueConstr::kImplicit);
    // FirstElement places the cursor before CurrentElement reads it. The row kept its kind, but
    // the identifier inside it has become a column reference.
    EXPECT_TRUE(single->FirstElement() && single->CurrentElement()->IsColumnRef());
}

TEST_F(RowValues, ACombinedColumnInAParenthesisedListIsRefused) {
    auto list = std::make_unique<SQLVTSCGenericRowValueConstr>();
    list->AddElement(identifier("a"));
    list->AddElement(identifier("ab", 5));
    // The list moves into a pointer to the base type, because resolution takes the row by a
    // reference to such a pointer.
    SQLVTSCRowValueConstrPtr row = std::move(list);
    RaisedError error = raised_by([&] { sql_resolve_names(row, scopes, data, 0, nullptr); });
    EXPECT_EQ(error.state, "42I11");
    EXPECT_EQ(error.message, "Combined column 'ab' used in combined");
    EXPECT_EQ(error.line, 5);
}

TEST_F(RowValues, TheCursorWalksRemovesAndReplaces) {
    auto row = numbers({1, 2, 3});
    ASSERT_TRUE(row->FirstElement());
    ASSERT_TRUE(row->NextElement());
    // Removal hands the element 2 to the caller and leaves the cursor so that the next step lands
    // on 3 instead of skipping it.
    SQLVTSCValueExprPtr removed = row->RemoveCurrentElement();
    EXPECT_EQ(removed->AsIntegerConst()->GetValue(), 2);
    EXPECT_EQ(row->Count(), 2);
    ASSERT_TRUE(row->NextElement());
    EXPECT_EQ(row->CurrentElement()->AsIntegerConst()->GetValue(), 3);
    // Puts the removed 2 in the place of 3 and returns the 3. The cursor stays on that last
    // element, so NextElement then finds nothing and the row reads 1, 2.
    SQLVTSCValueExprPtr replaced = row->SetCurrentElement(std::move(removed));
    EXPECT_EQ(replaced->AsIntegerConst()->GetValue(), 3);
    EXPECT_FALSE(row->NextElement());
    EXPECT_EQ(dump_of([&] { sql_dump_value_list(*row); }), "( IntegerConst(1), IntegerConst(2) )");

    pSQLRSSCValueExprList evaluable = row->CreateRSList({});
    ASSERT_EQ(evaluable.size(), 2U);
    EXPECT_TRUE(evaluable[1]->IsIntegerConst());
}

TEST_F(RowValues, TruncateDeletesTheTail) {
    auto row = numbers({1, 2, 3});
    row->Truncate(3);
    // A length equal to or above the current count changes nothing; truncation never extends the
    // row.
    row->Truncate(7);
    EXPECT_EQ(row->Count(), 3);
    row->Truncate(1);
    EXPECT_EQ(row->Count(), 1);
    row->Truncate(0);
    EXPECT_EQ(row->Count(), 0);
    EXPECT_FALSE(row->FirstElement());
}

TEST_F(RowValues, ClonesCopyEveryElementOfTheirForm) {
    auto row = numbers({4, 5});
    SQLVTSCRowValueConstrPtr copy = row->Clone();
    EXPECT_EQ(copy->GetKind(), SQLVTSCRowValueConstr::kGeneric);
    EXPECT_EQ(dump_of([&] { sql_dump_value_list(*copy); }), "( IntegerConst(4), IntegerConst(5) )");
    SQLVTSCImplicitRowValueConstr implicit(std::make_unique<SQLVTSCIntegerConst>(8));
    EXPECT_EQ(implicit.Clone()->Count(), 1);

    SQLVTSCGenericRowValueConstr columns;
    columns.AddElement(std::make_unique<SQLVTSCColumnRef>(0, 1, column("a", QUARL_INTEGER)));
    // Renumbering changes the row's own elements: the reference built with column 1 is dumped with
    // column 4 afterwards.
    columns.MapElementColumnIds(0, {{0, 5, 3}});
    EXPECT_EQ(dump_of([&] { sql_dump_value_list(columns); }), "( ColumnRef(0,4) )");
}

}  // namespace
}  // namespace tarv::test
