// The company-number cloner and the company-number join over rows in memory: one copy of the inner side per set of
// company numbers, built once and reused.

#include "sql/exec/rowsource/cloner.h"

#include <gtest/gtest.h>

#include <functional>

#include "sql/base/exceptions.h"
#include "sql/exec/rowsource/compnr_join.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"
#include "sql/wire/parameter.h"

namespace tarv::test {
namespace {

// A table of (k, v) whose execution delivers the rows with k equal to the parameter, as a company's table would.
std::unique_ptr<SQLRSMemoryFetch> companies_table(SQLParameter& company) {
    std::vector<SQLRow> rows;
    for (int32_t k : {1, 2, 2, 3}) rows.push_back({sql_integer(k), sql_string("v" + std::to_string(k))});
    auto table = memory_table({sql_column("k", QUARL_INTEGER), sql_column("v", QUARL_STRING, 4)}, std::move(rows));
    table->SetKey(0, company);
    return table;
}

// A template whose next copies fail to prepare, as a copy whose roles cannot be read does.
class FailingTemplate : public SQLRSMemoryFetch {
public:
    FailingTemplate(std::vector<ColumnDescriptor> columns, std::vector<SQLRow> rows, int32_t& failures)
        : SQLRSMemoryFetch(std::move(columns), std::move(rows)), failures(failures) {}
    std::unique_ptr<SQLRowSource> DoClone(SQLCloneContext context) override {
        std::unique_ptr<SQLRowSource> copy = SQLRSMemoryFetch::DoClone(context);
        if (failures > 0) {
            --failures;
            dynamic_cast<SQLRSMemoryFetch&>(*copy).Fail(
                Call::kPrepare, std::make_exception_ptr(SQLExUnsupported("the copy cannot be prepared")));
        }
        return copy;
    }

private:
    int32_t& failures;
};

struct Cloner : testing::Test {
    Cloner() {
        company.SetType(QUARL_INTEGER, 0, 1);
        language.SetType(QUARL_INTEGER, 0, 1);
        SQLParameter::AssignChecked(language, 0);
        prepare_tree(cloner);
    }

    std::string RunFor(int32_t value) {
        SQLParameter::AssignChecked(company, value);
        return rows_text(run_tree(cloner));
    }

    SQLParameter company;
    SQLParameter language;
    SQLRSCloner cloner{companies_table(company), {&company}, &language};
};

// The CRC-32 of each key's integers as four little-endian bytes, as Python's zlib.crc32 computes it.
TEST(ClonerKey, HashesItsIntegersInOrderByTheirCrc32) {
    const SQLClonerKeyHash hash;
    EXPECT_EQ(hash({100, 7, 0}), 1514444801u);
    EXPECT_EQ(hash({7, 100, 0}), 1542226337u);
    EXPECT_EQ(hash({-1, 999}), 3054581799u);
    EXPECT_EQ(hash({100, 7, 0}), hash(SQLClonerKey{100, 7, 0}));
}

TEST_F(Cloner, EachKeyGetsOneCopyThatLaterExecutionsFindAgain) {
    EXPECT_EQ(RunFor(2), "2|'v2'\n2|'v2'\n");
    EXPECT_EQ(RunFor(2), "2|'v2'\n2|'v2'\n");
    EXPECT_EQ(cloner.CopyCount(), 1u);
    EXPECT_EQ(cloner.CopyLookups(), 1);  // the repeated key runs the current copy without a look-up
    EXPECT_EQ(RunFor(3), "3|'v3'\n");
    EXPECT_EQ(RunFor(2), "2|'v2'\n2|'v2'\n");
    EXPECT_EQ(cloner.CopyCount(), 2u);
    EXPECT_EQ(cloner.CopyLookups(), 3);
    EXPECT_EQ(cloner.CopyHits(), 1);
    // A copy taken from the table has no current key: the same key looks again.
    EXPECT_EQ(RunFor(2), "2|'v2'\n2|'v2'\n");
    EXPECT_EQ(cloner.CopyLookups(), 4);
    EXPECT_EQ(cloner.CopyHits(), 2);
    // The data language closes the key.
    SQLParameter::AssignChecked(language, 1);
    EXPECT_EQ(RunFor(2), "2|'v2'\n2|'v2'\n");
    EXPECT_EQ(cloner.CopyCount(), 3u);
}

TEST_F(Cloner, ANullOrAValueThatNamesNoCompanyRunsNothing) {
    EXPECT_EQ(RunFor(1), "1|'v1'\n");
    for (int32_t outside : {-1, 1000, 1023}) {
        EXPECT_EQ(RunFor(outside), "") << outside;
        EXPECT_EQ(cloner.SkipRows(5), 0);
        cloner.Break();
    }
    company.SetNull();
    cloner.Exec();
    EXPECT_EQ(cloner.Fetch(), 0);
    EXPECT_EQ(cloner.SkipRows(2), 0);
    cloner.Break();
    EXPECT_EQ(cloner.CopyCount(), 1u);
    EXPECT_EQ(RunFor(3), "3|'v3'\n");
}

TEST_F(Cloner, ACopyThatFailsToBuildIsGoneAndTheNextExecutionBuildsItAgain) {
    int32_t failures = 1;
    auto table = std::make_unique<FailingTemplate>(
        std::vector<ColumnDescriptor>{sql_column("k", QUARL_INTEGER), sql_column("v", QUARL_STRING, 4)},
        std::vector<SQLRow>{{sql_integer(2), sql_string("v2")}, {sql_integer(3), sql_string("v3")}}, failures);
    table->SetKey(0, company);
    SQLRSCloner failing(std::move(table), {&company}, &language);
    prepare_tree(failing);
    SQLParameter::AssignChecked(company, 2);
    EXPECT_THROW(failing.Exec(), SQLException);
    EXPECT_EQ(failing.CurrentCopy(), nullptr);
    EXPECT_EQ(failing.CopyCount(), 0u);
    EXPECT_EQ(rows_text(run_tree(failing)), "2|'v2'\n");
    EXPECT_EQ(failing.CopyCount(), 1u);
}

TEST_F(Cloner, ALaterAttachMovesEveryKeptCopyToItsSession) {
    RunFor(2);
    RunFor(3);
    cloner.Close();
    cloner.Attach(7);
    RunFor(2);
    auto* copy = dynamic_cast<SQLRSMemoryFetch*>(cloner.CurrentCopy());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Attached());
    EXPECT_EQ(copy->Session(), 7);
    RunFor(1);
    EXPECT_EQ(dynamic_cast<SQLRSMemoryFetch*>(cloner.CurrentCopy())->Session(), 7);
    cloner.Close();
    EXPECT_FALSE(dynamic_cast<SQLRSMemoryFetch*>(cloner.CurrentCopy())->Attached());
}

TEST_F(Cloner, ACopyOfTheClonerStartsWithoutCopies) {
    RunFor(2);
    std::unique_ptr<SQLRowSource> copy = cloner.DoClone(nullptr);
    auto& other = dynamic_cast<SQLRSCloner&>(*copy);
    EXPECT_EQ(other.CopyCount(), 0u);
    EXPECT_EQ(other.GetParameters(), cloner.GetParameters());
    EXPECT_EQ(other.GetLanguageParameter(), &language);
    prepare_tree(other);
    SQLParameter::AssignChecked(company, 3);
    EXPECT_EQ(rows_text(run_tree(other)), "3|'v3'\n");
}

TEST_F(Cloner, PushedFiltersAndProjectionsGoOnTheTemplate) {
    SQLParameter c;
    c.SetType(QUARL_INTEGER, 0, 1);
    SQLParameter l;
    l.SetType(QUARL_INTEGER, 0, 1);
    SQLParameter::AssignChecked(l, 0);
    SQLRSCloner fresh(companies_table(c), {&c}, &l);
    SQLSearchCondPtr rest;
    EXPECT_EQ(fresh.PushFilter(nullptr, rest), &fresh);
    EXPECT_EQ(rest, nullptr);
    EXPECT_EQ(fresh.GetInput().GetRSType(), kRSFilter);
    SQLRSSCValueExprRefPtrList projection;
    int32_t distinct = 0;
    fresh.PushProject(projection, distinct);
    EXPECT_EQ(fresh.GetInput().GetRSType(), kRSProject);
    EXPECT_TRUE(projection.empty());
}

TEST_F(Cloner, TracesEachCopyItBuildsBeforeAndAfterSimplifying) {
    set_sql_trace(0x2);
    testing::internal::CaptureStderr();
    RunFor(2);
    RunFor(2);
    const std::string trace = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    const size_t built = trace.find("Clone: ");
    ASSERT_NE(built, std::string::npos) << trace;
    EXPECT_LT(built, trace.find("Clone (opt): ")) << trace;
    EXPECT_EQ(trace.find("Clone: ", built + 1), std::string::npos) << "a repeated key builds nothing";
}

TEST_F(Cloner, RefusesWhatOnlyItsCopiesCouldAnswer) {
    SQLSearchCondPtr condition;
    SQLColumnIdList columns;
    SQLSortSpecList sort;
    SQLRSGroupColList group;
    SQLRSGroupSpecList specifications;
    int32_t flag = 0;
    const SQLDatabaseInstance* instance = nullptr;
    const struct {
        const char* operation;
        std::function<void()> call;
    } kRefusals[] = {
        {"RejectsAllOnNullifiedCols", [&] { cloner.RejectsAllOnNullifiedCols(0, {}); }},
        {"PullFilter", [&] { cloner.PullFilter(condition); }},
        {"PullNullify", [&] { cloner.PullNullify(columns, condition); }},
        {"PushSort", [&] { cloner.PushSort(sort, flag); }},
        {"PushGroup", [&] { cloner.PushGroup(group, specifications, flag); }},
        {"RowSetIsPrepared", [&] { cloner.RowSetIsPrepared(); }},
        {"CombineJoin", [&] { cloner.CombineJoin(instance, flag, nullptr, flag); }},
    };
    for (const auto& refusal : kRefusals)
        EXPECT_EQ(refusal_of(refusal.call), std::string("Unexpected message SQLRSCloner::") + refusal.operation);
    EXPECT_EQ(cloner.GetRSType(), 9);
}

TEST_F(Cloner, PrintsItsParametersAndItsTemplate) {
    set_sql_trace(1);
    testing::internal::CaptureStderr();
    cloner.PrintColumnDescriptors();
    const std::string dump = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    EXPECT_NE(dump.find("SQLRSCloner(\n   CompnrParameters: Parameter(id=" + std::to_string(company.GetId())),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\n)\n"), std::string::npos) << dump;
}

TEST(CompnrJoin, ReadsTheInnerSideForTheCompanyOfEachLeftRowAndBuildsEachCompanyOnce) {
    SQLParameter company;
    SQLParameter language;
    language.SetType(QUARL_INTEGER, 0, 1);
    SQLParameter::AssignChecked(language, 0);
    std::vector<SQLRow> left_rows;
    for (int32_t k : {1, 2, 1, 5, 3}) left_rows.push_back({sql_integer(k)});
    left_rows.push_back({sql_null(QUARL_INTEGER)});
    for (int32_t join_type : {kJoinInner, kJoinLeftOuter}) {
        SQLRSCompnrJoin join(join_type, memory_table({sql_column("c", QUARL_INTEGER)}, left_rows),
                             companies_table(company), nullptr, {0}, {&company}, &language);
        EXPECT_EQ(company.GetType(), QUARL_INTEGER);
        EXPECT_EQ(join.GetRSType(), kRSCompnrJoin);
        prepare_tree(join);
        const std::string inner = "1|1|'v1'\n2|2|'v2'\n2|2|'v2'\n1|1|'v1'\n3|3|'v3'\n";
        const std::string outer = "1|1|'v1'\n2|2|'v2'\n2|2|'v2'\n1|1|'v1'\n5|NULL|NULL\n3|3|'v3'\nNULL|NULL|NULL\n";
        EXPECT_EQ(rows_text(run_tree(join)), join_type == kJoinInner ? inner : outer);
        auto& cloner = dynamic_cast<SQLRSCloner&>(join.Right());
        EXPECT_EQ(cloner.CopyCount(), 4u);  // 1, 2, 5 and 3
        const SQLDatabaseInstance* instance = nullptr;
        int32_t flag = 0;
        int32_t combined = 1;
        EXPECT_EQ(join.CombineJoin(instance, flag, nullptr, combined), &join);
        EXPECT_EQ(combined, 0);
    }
    // The parameter stays its owner's after the join is gone.
    SQLParameter::AssignChecked(company, 9);
    EXPECT_EQ(company.GetInteger(), 9);
}

TEST(CompnrJoin, PullingAFilterOrANullifyOutOfItFailsTheStatementAsOutOfTheJoin) {
    SQLParameter company;
    SQLRSCompnrJoin join(kJoinInner, memory_table({sql_column("c", QUARL_INTEGER)}, {}), companies_table(company),
                         nullptr, {0}, {&company}, nullptr);
    SQLSearchCondPtr condition;
    SQLColumnIdList columns;
    EXPECT_EQ(refusal_of([&] { join.PullFilter(condition); }), "Unexpected message SQLRSJoin::PullFilter");
    EXPECT_EQ(refusal_of([&] { join.PullNullify(columns, condition); }), "Unexpected message SQLRSJoin::PullNullify");
}

TEST(CompnrJoin, DumpsEachColumnWithItsParameterBeforeTheChildren) {
    SQLParameter first;
    SQLParameter second;
    SQLParameter language;
    SQLRSCompnrJoin join(kJoinInner, memory_table({sql_column("c", QUARL_INTEGER), sql_column("d", QUARL_INTEGER)}, {}),
                         companies_table(first), nullptr, {0, 1}, {&first, &second}, &language);
    set_sql_trace(1);
    testing::internal::CaptureStderr();
    join.PrintColumnDescriptors();
    const std::string dump = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    const size_t columns = dump.find("   ColumnId: 0 Parameter: Parameter(id=" + std::to_string(first.GetId()));
    const size_t next = dump.find("   ColumnId: 1 Parameter: Parameter(id=" + std::to_string(second.GetId()));
    const size_t left = dump.find("   LeftRS: ");
    EXPECT_NE(dump.find("SQLRSCompnrJoin(\n   JoinType: INNER JOIN\n"), std::string::npos) << dump;
    ASSERT_NE(columns, std::string::npos) << dump;
    EXPECT_LT(columns, next);
    EXPECT_LT(next, left);
    EXPECT_NE(dump.find("RightRS: ["), std::string::npos) << dump;
    EXPECT_NE(dump.find("Join condition: -- none --"), std::string::npos) << dump;
}

}  // namespace
}  // namespace tarv::test
