// The table leaf that reads through the SQL agent, before it talks to any driver: its token string, its columns, its
// answers to the tree's questions, and its copies. Its rows over a pipe are in tests/sql/statement.
#include "sql/client/net_fetch.h"

#include <gmock/gmock.h>

#include "sql/base/exceptions.h"
#include "sql/base/hash_table.h"
#include "sql/client/agent_client.h"
#include "sql/client/logged_on.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/hints.h"
#include "sql/wire/parameter.h"

namespace tarv {
namespace {

using NetFetch = test::LoggedOnClient;

TEST_F(NetFetch, ATableLeafNamesItsTableTheCompanyAsGivenAndItsIndexHint) {
    SQLRSNetFetch plain("tccom001", 7, nullptr);
    SQLTokenString tokens(plain.GetTokenString().GetBuffer(), plain.GetTokenString().GetLength());
    EXPECT_EQ(tokens.GetToken(), SQLNWTRSTable);
    EXPECT_EQ(tokens.GetMemory(), "tccom001");
    // The company number is written as it was passed in, 7, without being translated to another
    // one.
    EXPECT_EQ(tokens.GetBs2(), 7);
    EXPECT_EQ(tokens.GetToken(), SQLNWTNoIndexHints);
    EXPECT_TRUE(tokens.AtEnd());

    const SQLIndexHint hint{.count = 2, .indexes = {2, 1}, .order = SQLIndexHint::kDescending};
    SQLRSNetFetch hinted("tccom001", 7, &hint);
    SQLTokenString with_hint(hinted.GetTokenString().GetBuffer(), hinted.GetTokenString().GetLength());
    // Skips the table token, the name and the company, which the unhinted leaf above has already
    // shown.
    with_hint.GetToken();
    with_hint.GetMemory();
    with_hint.GetBs2();
    EXPECT_EQ(with_hint.GetToken(), SQLNWTIndexHints);
    // The first 2 is the number of indexes; the 2 and 1 after it are the indexes themselves, in
    // the order given.
    EXPECT_EQ(with_hint.GetBs1(), 2);
    EXPECT_EQ(with_hint.GetBs1(), 2);
    EXPECT_EQ(with_hint.GetBs1(), 1);
    EXPECT_EQ(with_hint.GetToken(), SQLNWTDescending);

    SQLSchemaPtr schema = sql_schema_get("tccom001");
    ASSERT_EQ(plain.NumResultCols(), schema->GetNumCols());
    for (int32_t column = 0; column < schema->GetNumCols(); ++column)
        EXPECT_EQ(plain.GetColumnDescriptor(column)->name, schema->GetColumnDescriptor(column).name);
    EXPECT_EQ(plain.GetRSType(), kRSNetFetch);
    EXPECT_EQ(plain.HasCompanion(), 1);
}

TEST_F(NetFetch, TheDriverIsTheTablesInTheCompanyAndAnUnknownTableIsRefused) {
    SQLRSNetFetch customers("tccom001", 0, nullptr);
    SQLRSNetFetch representatives("tccom002", 0, nullptr);
    EXPECT_EQ(customers.OperatesOnThisDBInstance(*customers.GetDBInstance()), 1);
    EXPECT_EQ(customers.OperatesOnThisDBInstance(*representatives.GetDBInstance()), 0);
    // The table is looked up in the constructor, so an unknown name fails there and no leaf comes
    // into being.
    EXPECT_THROW(SQLRSNetFetch("nosuch01", 0, nullptr), SQLException);
}

TEST_F(NetFetch, ParametersMakeItVariableNeverAndConstantNoMoreAndCopiesKeepThem) {
    SQLRSNetFetch leaf("tccom001", 0, nullptr);
    // Set only so that the clone's 0 at the end proves that the value was not carried over.
    leaf.SetHintBufferSize(50);
    EXPECT_EQ(leaf.IsConstant(0), 1);
    SQLParameter key;
    // The same parameter is given twice, and the list read back must hold it once.
    leaf.AddParameters({&key, &key});
    pSQLParameterList found;
    leaf.GetParameters(found);
    EXPECT_EQ(found, pSQLParameterList{&key}) << "an id once";
    // A parameter ends constancy without making the leaf variable; only a reference to an outer
    // block does that.
    EXPECT_EQ(leaf.IsConstant(0), 0);
    EXPECT_EQ(leaf.IsVariable(0), 0);

    ColumnDescriptor outer_column{"x", QUARL_INTEGER, kColumnNullable};
    // Looking up a reference that is not there yet records it, which is why the clone below has
    // one entry.
    leaf.GetOuterReferences().Find(-1, 3, outer_column);
    // The argument counts blocks outwards as a positive number, so the reference at level -1
    // answers to 1 and not to 2.
    EXPECT_EQ(leaf.IsVariable(1), 1) << "the block around the leaf";
    EXPECT_EQ(leaf.IsVariable(2), 0);

    std::unique_ptr<SQLRowSource> copy = leaf.DoClone(nullptr);
    auto& clone = dynamic_cast<SQLRSNetFetch&>(*copy);
    pSQLParameterList copied;
    clone.GetParameters(copied);
    EXPECT_EQ(copied, found);
    EXPECT_EQ(clone.IsVariable(1), 1) << "its token string names the same outer references";
    EXPECT_EQ(clone.GetOuterReferences().GetEntries().size(), 1U);
    EXPECT_EQ(clone.GetTokenString().GetContent(), leaf.GetTokenString().GetContent());
    EXPECT_EQ(clone.GetStatementId(), 0);
    EXPECT_TRUE(clone.OperatesOnThisDBInstance(*leaf.GetDBInstance()));
    EXPECT_EQ(clone.GetHintBufferSize(), 0) << "a buffer size is not copied";

    leaf.DetachLeaf();  // never prepared: nothing to close
    EXPECT_THROW(leaf.SetTimeOutLeaf(1), HashExNotExists) << "no agent statement before Prepare";
}

TEST_F(NetFetch, EachPrepareMakesAStatementOfItsOwnAndForgetsTheOneBefore) {
    SQLRSNetFetch leaf("tccom001", 0, nullptr);
    SQLRSPrepareInfo info(0, 1);
    leaf.Prepare(info);
    const int32_t first = leaf.GetStatementId();
    EXPECT_NE(first, 0);
    // A second Prepare without a detach in between must drop the first statement itself, or it
    // would stay registered with the agent client.
    leaf.Prepare(info);
    const int32_t second = leaf.GetStatementId();
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    // The agent client is asked directly by number, because the leaf now knows only its second
    // statement.
    EXPECT_THROW(SQLNetAgentClient::Instance().SetTimeOut(first, 1), HashExNotExists) << "the first is gone";
    EXPECT_NO_THROW(SQLNetAgentClient::Instance().SetTimeOut(second, 1));
}

TEST_F(NetFetch, AnIndexHintWithoutAKnownOrderStopsTheEngine) {
    SQLIndexHint hint{.count = 1, .indexes = {1}};
    hint.order = static_cast<SQLIndexHint::Order>(3);
    // The statement runs in a child process, so stopping the engine there does not end the test
    // run.
    EXPECT_DEATH(SQLRSNetFetch("tccom001", 0, &hint), "Unexpected 3");
}

/// With the trace of execution trees on.
class TracedLeaf : public test::LoggedOnClient {
protected:
    // The trace setting is handed to the base fixture's constructor, so it is in place before a
    // test body builds its leaf.
    TracedLeaf() : LoggedOnClient("tarv_sql_trace:402\n") {}
};

TEST_F(TracedLeaf, ItsDumpNamesItsColumnsAndItsTokenString) {
    SQLRSNetFetch leaf("tccom002", 4, nullptr);
    testing::internal::CaptureStderr();
    leaf.PrintColumnDescriptors();
    const std::string dump = testing::internal::GetCapturedStderr();
    EXPECT_THAT(dump, testing::HasSubstr("SQLRSNetFetch(\n   Column Descriptors: \n      0: "));
    // The 8 is the length of the table name and the 4 the company. Trailing blanks are allowed
    // before the closing quote, and the $ makes sure that nothing follows the dump.
    EXPECT_THAT(dump, testing::ContainsRegex(
                          "\n   TokenString: \"SQLNWTtoken SQLNWTRSTable SQLNWTmemory 8 'tccom002' SQLNWTbs2 4 "
                          "SQLNWTtoken SQLNWTNoIndexHints \\s*\"\n\\)\n$"));
}

}  // namespace
}  // namespace tarv
