// The company-number table, the placeholder leaf that becomes a company's fetch only when it is copied with its
// parameter, and the company-number join node that builds it.

#include "sql/plan/nodes/compnr_table.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "platform/file.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/exec/conditions/probes.h"
#include "sql/exec/rowsource/cloner.h"
#include "sql/exec/rowsource/compnr_join.h"
#include "sql/exec/simplify_info.h"
#include "sql/plan/nodes/join.h"
#include "sql/plan/table_fixture.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

/// Gives every table a condition, or none, and sets the statement's language flag as a condition over texts does.
class Roles : public SQLRoleConditionSource {
public:
    // Logs the table and company asked for, then raises language_used on the statement if the
    // context has one. That side effect lets a test see whether the code that asks for a condition
    // puts the flag back afterwards.
    SQLSearchCondPtr Get(std::string_view table, int32_t compnr, const SQLVTCreateRSContext& context) override {
        asked.emplace_back(std::string(table), compnr);
        if (context.tree_data != nullptr) context.tree_data->language_used = 1;
        return give ? std::make_unique<ProbeCondition>(kTruthTrue) : nullptr;
    }
    int32_t Allows(int32_t, std::string_view, int32_t, int32_t) override { return 1; }
    // Companies map to themselves here, so a changed company number in a test's fetches cannot
    // come from the roles.
    int32_t MapCompnr(std::string_view, int32_t compnr) override { return compnr; }
    bool give = true;
    std::vector<std::pair<std::string, int32_t>> asked;
};

/// Records what each leaf's statement allowed.
class OriginFetches : public MemoryFetches {
public:
    using MemoryFetches::CreateFetch;
    // Notes the flag and then passes the call to the overload without an origin, which serves the
    // rows. The using-declaration above is needed because this override would otherwise hide that
    // overload.
    std::unique_ptr<SQLRowSource> CreateFetch(std::string_view table, int32_t compnr, const SQLIndexHint* hint,
                                              const SQLFetchOrigin& origin) override {
        combo_allowed.push_back(origin.combo_allowed);
        return CreateFetch(table, compnr, hint);
    }
    std::vector<bool> combo_allowed;
};

// Ties a context to recording fetches, recording roles and the statement's data, and gives the
// company parameter an integer type and the value 100. The context holds plain pointers to the
// members, so they must live as long as anything built from it.
class CompnrTable : public SampleTables {
protected:
    CompnrTable() {
        company.SetType(QUARL_INTEGER, 0, 1);
        SQLParameter::AssignChecked(company, 100);
        shape.fetches = &fetches;
        shape.role_conditions = &roles;
        shape.tree_data = &data;
    }

    SQLParameter company;
    Roles roles;
    SQLVTCreateRSContext shape;
};

// Covers the three lists that do not hold the table's own parameter: none, an empty one, and one
// with a different parameter. Each copy is again a placeholder and refers to the very same
// parameter object, as the address comparison shows, so that object must outlive the copies.
// Neither a fetch nor a role condition is asked for along the way.
TEST_F(CompnrTable, DescribesTheSchemaAndCopiesIntoAPlaceholderWithoutItsParameter) {
    SQLRSCompnrTable table(shape, "tccom002", company, nullptr);
    EXPECT_EQ(table.GetRSType(), kRSCompnrTable);
    EXPECT_EQ(table.NumResultCols(), 3);
    EXPECT_EQ(table.GetColumnDescriptor(1)->name, "srep");
    SQLParameter other;
    const std::vector<SQLParameter*> empty;
    const std::vector<SQLParameter*> others{&other};
    for (const std::vector<SQLParameter*>* list :
         {static_cast<const std::vector<SQLParameter*>*>(nullptr), &empty, &others}) {
        std::unique_ptr<SQLRowSource> copy = table.DoClone(list);
        auto* placeholder = dynamic_cast<SQLRSCompnrTable*>(copy.get());
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->GetTableName(), "tccom002");
        EXPECT_EQ(&placeholder->GetParameter(), &company);
    }
    EXPECT_TRUE(fetches.made.empty());
    EXPECT_TRUE(roles.asked.empty());
}

// A leaf of the simplification pass: it keeps its columns, reports no renumbering and traces one line.
TEST_F(CompnrTable, KeepsItsColumnsInTheSimplificationAndTracesOneLine) {
    SQLRSCompnrTable table(shape, "tccom002", company, nullptr);
    SQLRSSimplifyInfo info;
    info.Usage().Add(1, {.languages = sql_full_language_set(), .langInd = 0});
    set_sql_trace(kSQLTraceSimplify);
    testing::internal::CaptureStderr();
    // Simplify returns the table itself both with and without an info object; without one, the
    // trace prints NULL in place of the address and lists no usage.
    EXPECT_EQ(table.Simplify(&info), &table);
    EXPECT_EQ(table.Simplify(nullptr), &table);
    const std::string trace = testing::internal::GetCapturedStderr();
    // Tracing is switched off before the expectations, so a failing one does not leave it on for
    // later tests.
    set_sql_trace(0);
    EXPECT_TRUE(info.Mapping().empty());
    EXPECT_EQ(table.NumResultCols(), 3);
    char address[32];
    // The trace contains the address of info, which differs from run to run, so the expected text
    // is put together here with the same hexadecimal form.
    std::snprintf(address, sizeof address, "%" PRIxPTR, reinterpret_cast<uintptr_t>(&info));
    const std::string tag = "[" + std::to_string(table.GetNumber()) + "]SQLRSCompnrTable: SQLRSSimplifyInfo (";
    EXPECT_EQ(trace,
              tag + address + ") (in-out): SQLRSSimplifyInfo:\n   ColumnUsageInfo: 1:[*]\n" + tag + "NULL) (in-out)\n");
}

TEST_F(CompnrTable, ACopyWithItsParameterReadsTheMappedCompanyUnderTheRolesOfTheLogicalOne) {
    // The line in the mapping file sends company 100 of tccom002 to 200. Rows are therefore stored
    // under 200 alone, and a fetch that used the logical number 100 would not find them.
    ASSERT_TRUE(platform::set_file_times(environment.write("lib/compnr6.2", "tccom002:200:100\n"), 0, 1'000'000'000));
    fetches.rows[{"tccom002", 200}] = {{sql_string("n"), sql_string("s1"), sql_timestamp(0)}};
    SQLRSCompnrTable table(shape, "tccom002", company, nullptr);
    const std::vector<SQLParameter*> list{&company};
    // With a condition the copy is a filter over the fetch; without one it is the bare fetch. The
    // list now holds the table's own parameter, which is what turns the copy into a real leaf.
    for (bool give : {true, false}) {
        roles.give = give;
        data.language_used = 0;
        std::unique_ptr<SQLRowSource> leaf = table.DoClone(&list);
        EXPECT_EQ(leaf->GetRSType(), give ? kRSFilter : kRSNetFetch);
        EXPECT_EQ(data.language_used, 0) << "the lookup's flag is set back";
        prepare_tree(*leaf);
        // Under a role filter the company number follows the table's columns.
        EXPECT_EQ(rows_text(run_tree(*leaf)), give ? "'n'|'s1'|0|100\n" : "'n'|'s1'|0\n");
    }
    // Each of the two passes made one fetch and one role lookup. The fetch went to the mapped
    // company 200, while the roles were asked about 100, the number the statement uses.
    EXPECT_EQ(fetches.made, (std::vector<std::pair<std::string, int32_t>>{{"tccom002", 200}, {"tccom002", 200}}));
    EXPECT_EQ(roles.asked, (std::vector<std::pair<std::string, int32_t>>{{"tccom002", 100}, {"tccom002", 100}}));
    // The flag is put back to its earlier value, not simply cleared: a statement that had already
    // set it to 1 still has 1 after the copy.
    data.language_used = 1;
    table.DoClone(&list);
    EXPECT_EQ(data.language_used, 1);
}

TEST_F(CompnrTable, AnUnknownTableIsTheDictionarysError) {
    // The table name is looked up while the object is being made, so the error leaves the
    // constructor and the failure line is reached only if nothing was thrown.
    try {
        SQLRSCompnrTable table(shape, "tcnone001", company, nullptr);
        ADD_FAILURE() << "made";
    } catch (const SQLException& error) {
        EXPECT_EQ(std::string(error.GetSQLState()), "QP999");
        EXPECT_EQ(error.GetNativeError(), 513);
    }
}

TEST_F(CompnrTable, PrintsItsNameAndParameter) {
    SQLRSCompnrTable table(shape, "tccom002", company, nullptr);
    const std::string dump = dump_text([&] { table.PrintColumnDescriptors(); });
    EXPECT_NE(dump.find("SQLRSCompnrTable(\n   name: tccom002\n   CompnrParameters: Parameter(id=" +
                        std::to_string(company.GetId())),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\n)\n"), std::string::npos) << dump;
}

TEST_F(CompnrTable, RunningItStopsTheEngine) {
    SQLRSCompnrTable table(shape, "tccom002", company, nullptr);
    SQLRSPrepareInfo info(0, 1);
    // Prepare and Exec end the process and so need death tests, which run the statement in a child
    // process. PushFilter is different: its refusal can be caught, and its message is compared in
    // this process.
    EXPECT_DEATH(table.Prepare(info), "Unexpected message SQLRSCompnrTable::DoPrepare");
    EXPECT_DEATH(table.Exec(), "Unexpected message SQLRSCompnrTable::DoExec");
    SQLSearchCondPtr rest;
    EXPECT_EQ(refusal_of([&] { table.PushFilter(nullptr, rest); }), "Unexpected message SQLRSCompnrTable::PushFilter");
}

TEST_F(CompnrTable, AJoinNodeReadsItsRightSideThroughACopyForEachCompanyWithoutInProcessFetches) {
    OriginFetches origins;
    // The second column holds 's1' for company 1 and 's2' for company 2, so a joined row shows
    // which company its right side was read from.
    for (int32_t compnr : {1, 2})
        origins.rows[{"tccom002", compnr}] = {
            {sql_string("n"), sql_string("s" + std::to_string(compnr)), sql_timestamp(0)}};
    SQLSchemaPtr orders = sql_schema_get("tcsls002");
    std::vector<SQLRow>& lines = origins.rows[{"tcsls002", 5}];
    // Company 2 comes twice, with 1 in between, so the test can tell a reused copy from a new one.
    for (int32_t pono : {2, 1, 2}) {
        SQLRow row;
        for (int32_t column = 0; column < orders->GetNumCols(); ++column) {
            const ColumnDescriptor& descriptor = orders->GetColumnDescriptor(column);
            // The row is filled from the schema: pono gets the wanted company and each other
            // column a value that suits its type, so the test does not depend on the table's
            // column order.
            row.push_back(descriptor.name == "pono"            ? sql_integer(pono)
                          : descriptor.type == QUARL_TIMESTAMP ? sql_timestamp(0)
                          : descriptor.type == QUARL_STRING    ? sql_string("i")
                          : descriptor.type == QUARL_REAL      ? sql_real(1)
                                                               : sql_integer(7));
        }
        lines.push_back(std::move(row));
    }
    auto left = std::make_unique<SQLVTTable>("tcsls002", "s");
    left->SetCompnrSet(SQLVTCompnrSet(5));
    left->GetCompnrSet().FirstCompnr();
    // The index has to be looked up now, because left is moved into the join below and is null
    // afterwards.
    const int32_t pono = left->FindColumnIndex("pono");
    auto right = std::make_unique<SQLVTTable>("tccom002", "d");
    SQLParameter& join_parameter = company;
    SQLVTCompnrSet joined;
    // The right table is restricted by the same parameter object that the join receives in its
    // list. The join pairs that parameter with the pono column, so the company to read follows the
    // current left row.
    joined.SetAllRestricted(&join_parameter);
    right->SetCompnrSet(joined);
    SQLVTCompnrJoin join(SQLVTJoin::kInner, std::move(left), std::move(right), nullptr, {pono}, {&join_parameter},
                         &data.GetLanguageParameter());
    SQLVTCreateRSContext context{.fetches = &origins};
    std::unique_ptr<SQLRowSource> tree = join.CreateRS(context);
    EXPECT_EQ(context.combo_allowed, 1);
    auto* rows = dynamic_cast<SQLRSCompnrJoin*>(tree.get());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->GetCompnrColumns(), std::vector<int32_t>{pono});
    EXPECT_EQ(rows->Right().GetRSType(), kRSCloner);
    prepare_tree(*tree);
    std::vector<std::string> right_parts;
    for (const SQLRow& row : run_tree(*tree)) {
        // One extra value stands between the left table's columns and the right ones, hence the +
        // 1. The value at right_start + 1 is then the second column of tccom002, and the last
        // value in the row is the company of the right side.
        const size_t right_start = static_cast<size_t>(orders->GetNumCols()) + 1;
        right_parts.push_back(value_text(row[right_start + 1]) + "@" + value_text(row.back()));
    }
    EXPECT_EQ(right_parts, (std::vector<std::string>{"'s2'@2", "'s1'@1", "'s2'@2"}));
    // The first fetch is the left table's and may be combined; the two after it belong to the
    // right side's copies and may not. Three left rows with companies 2, 1, 2 give two copies,
    // because the second row for company 2 uses the copy made for the first.
    EXPECT_EQ(origins.combo_allowed, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(dynamic_cast<SQLRSCloner&>(rows->Right()).CopyCount(), 2u);
}

TEST_F(CompnrTable, TheJoinNodeDumpsEachColumnWithItsParameterBeforeTheChildren) {
    SQLParameter second;
    // Columns and parameters are paired by position: column 1 goes with company and column 0 with
    // second. The columns are deliberately not in ascending order, so the dump also shows that the
    // given order is kept.
    SQLVTCompnrJoin join(SQLVTJoin::kLeftOuter, std::make_unique<SQLVTTable>("tcsls002", std::nullopt),
                         std::make_unique<SQLVTTable>("tccom002", std::nullopt), nullptr, {1, 0}, {&company, &second},
                         nullptr);
    const std::string dump = dump_text([&] { join.Dump(); });
    const std::string expected =
        "VTCompnrJoin(\n   JoinType: LEFT OUTER JOIN\n   ColumnId: 1 Parameter: Parameter(id=" +
        std::to_string(company.GetId());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the parameter's text is left open.
    EXPECT_EQ(dump.rfind(expected, 0), 0u) << dump;
    const size_t second_line = dump.find("   ColumnId: 0 Parameter: Parameter(id=" + std::to_string(second.GetId()));
    ASSERT_NE(second_line, std::string::npos) << dump;
    EXPECT_LT(second_line, dump.find("   LeftChild:"));
}

}  // namespace
}  // namespace tarv::test
