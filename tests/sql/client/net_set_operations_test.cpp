// What the searched DELETE and UPDATE trees make of their statement before anything reaches a driver: the token
// string, the parameters, the refusals and the checks of SET values. Their runs through a driver's SQL agent are in
// tests/sql/statement.
#include "sql/client/net_set_operations.h"

#include <gmock/gmock.h>

#include "db/common/errors.h"
#include "env/users/user_record.h"
#include "sql/base/exceptions.h"
#include "sql/base/logger.h"
#include "sql/client/logged_on.h"
#include "sql/client/net_fetch.h"
#include "sql/client/schema.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/prepare_info.h"
#include "sql/wire/parameter.h"

namespace tarv {
namespace {

class NetSetOperations : public test::LoggedOnClient {
protected:
    NetSetOperations() {
        // Both parameters get the type and length of cuno and the two-character value "c1", so a
        // test can bind either of them to that column.
        for (SQLParameter* parameter : {&p, &q}) {
            parameter->SetType(QUARL_STRING, 6, 1);
            SQLParameter::AssignChecked3(*parameter, "c1", 2);
        }
    }

    // Finds the first column whose name ends with the given text, so tests can leave out the
    // prefix. An unknown name records a failure but does not stop the test, and -1 goes on to the
    // caller.
    static int32_t column(std::string_view name) {
        SQLSchemaPtr schema = sql_schema_get("tccom001");
        for (int32_t n = 0; n < schema->GetNumCols(); ++n)
            if (schema->GetColumnDescriptor(n).name.ends_with(name)) return n;
        ADD_FAILURE() << "no column " << name;
        return -1;
    }

    /// cuno = the parameter.
    SQLSearchCondPtr cuno_is(SQLParameter& parameter) {
        pSQLRSSCValueExprList left, right;
        // The descriptor is the fixture's own and not the schema's; only the column number is
        // looked up.
        left.push_back(std::make_unique<SQLRSSCColumnRef>(0, column("cuno"), cuno));
        right.push_back(std::make_unique<SQLRSSCParameterRef>(&parameter));
        return std::make_unique<SQLRSSCComparison>(std::move(left), kCompEqual, std::move(right));
    }

    /// The token string from its first item on, read back item by item.
    static SQLTokenString from_start(const SQLTokenString& tokens) {
        return SQLTokenString(tokens.GetBuffer(), tokens.GetLength());
    }

    ColumnDescriptor cuno{"cuno", QUARL_STRING, 6, false, kLengthFixed, kColumnNotNullable, 1};
    // Trees and conditions refer to these by address. As members of the fixture they outlive the
    // trees, which are local to the test bodies.
    SQLParameter p, q;
};

TEST_F(NetSetOperations, ADeleteWithoutConditionSendsTheNullToken) {
    SQLETNetDelete tree("tccom001", 512, nullptr);
    SQLTokenString tokens = from_start(tree.GetTokenString());
    EXPECT_EQ(tokens.GetToken(), SQLNWTETDelete);
    EXPECT_EQ(tokens.GetMemory(), "tccom001");
    EXPECT_EQ(tokens.GetBs2(), 512);
    // A missing condition is written as a token of its own, so the string does not simply stop
    // after the company.
    EXPECT_EQ(tokens.GetToken(), SQLNWTNull);
    EXPECT_TRUE(tokens.AtEnd());
    EXPECT_TRUE(tree.GetParameters().empty());
    tree.Close();  // before Prepare: nothing to close
    EXPECT_EQ(tree.GetStatementId(), 0);
}

TEST_F(NetSetOperations, AnUpdateBindsEachParameterOnceAndWritesItsSetListBeforeTheCondition) {
    pSQLRSSCValueExprList values;
    // The SET list uses q and then p, and the condition uses p twice. These four uses must give
    // two bound parameters, p before q.
    values.push_back(std::make_unique<SQLRSSCParameterRef>(&q));
    values.push_back(std::make_unique<SQLRSSCParameterRef>(&p));
    pSQLRSSCValueExprList left, right;
    left.push_back(std::make_unique<SQLRSSCParameterRef>(&p));
    left.push_back(std::make_unique<SQLRSSCParameterRef>(&p));
    right.push_back(std::make_unique<SQLRSSCColumnRef>(0, column("cuno"), cuno));
    right.push_back(std::make_unique<SQLRSSCColumnRef>(0, column("name"), cuno));
    auto condition = std::make_unique<SQLRSSCComparison>(std::move(left), kCompGreaterThan, std::move(right));
    SQLETNetUpdate tree("tccom001", 3, {column("name"), column("cuno")}, std::move(values), std::move(condition));

    ASSERT_EQ(tree.GetParameters().size(), 2U);
    // Binding order and writing order differ: the condition's parameters are collected first, yet
    // the SET list stands first in the token string.
    EXPECT_EQ(tree.GetParameters()[0], &p) << "the condition's first";
    EXPECT_EQ(tree.GetParameters()[1], &q);

    SQLTokenString tokens = from_start(tree.GetTokenString());
    EXPECT_EQ(tokens.GetToken(), SQLNWTETUpdate);
    EXPECT_EQ(tokens.GetMemory(), "tccom001");
    EXPECT_EQ(tokens.GetBs2(), 3);
    // The number of SET columns, followed for each by its column number and its value, in the
    // order passed to the constructor.
    EXPECT_EQ(tokens.GetBs2(), 2);
    EXPECT_EQ(tokens.GetBs4(), column("name"));
    EXPECT_EQ(tokens.GetToken(), SQLNWTVEParameterRef);
    EXPECT_EQ(tokens.GetBs4(), q.GetId());
    // Skips the parameter's type and the two numbers behind it, so the next read is the following
    // SET column.
    tokens.GetType();
    tokens.GetBs4();
    tokens.GetBs4();
    EXPECT_EQ(tokens.GetBs4(), column("cuno"));
    EXPECT_EQ(tokens.GetToken(), SQLNWTVEParameterRef);
    EXPECT_EQ(tokens.GetBs4(), p.GetId());
    tokens.GetType();
    tokens.GetBs4();
    tokens.GetBs4();
    // The condition starts only after the last SET value, without a separator in between.
    EXPECT_EQ(tokens.GetToken(), SQLNWTSCGreaterThan);
}

TEST_F(NetSetOperations, AConditionOnATableOfAnotherDriverIsRefused) {
    for (const bool update : {false, true}) {
        // The subquery reads tccom002, which belongs to another driver than tccom001, the table
        // being changed. It is built anew on each pass because the tree takes ownership.
        auto exists = std::make_unique<SQLRSSCExists>(std::make_unique<SQLRSNetFetch>("tccom002", 0, nullptr));
        try {
            if (update) {
                pSQLRSSCValueExprList values;
                values.push_back(std::make_unique<SQLRSSCStringConst>("x"));
                // The refusal comes from the constructor, before any Prepare or Exec; if it
                // returned, the failure below would be recorded.
                SQLETNetUpdate tree("tccom001", 0, {column("name")}, std::move(values), std::move(exists));
            } else {
                SQLETNetDelete tree("tccom001", 0, std::move(exists));
            }
            ADD_FAILURE() << "accepted";
        } catch (const SQLException& error) {
            EXPECT_STREQ(error.GetSQLState(), "QP060");
            EXPECT_EQ(error.GetMessage(),
                      update ? "Search condition and update are handled by different database drivers"
                             : "Search condition and delete are handled by different database drivers");
        }
    }
    // A subquery on the same driver is the agent's.
    auto exists = std::make_unique<SQLRSSCExists>(std::make_unique<SQLRSNetFetch>("tccom001", 0, nullptr));
    EXPECT_NO_THROW(SQLETNetDelete("tccom001", 0, std::move(exists)));
}

TEST_F(NetSetOperations, EverySetValueIsCheckedBeforeAnythingIsSent) {
    // The second case depends on this switch: with domain checks off, an empty key is passed on,
    // as a later test shows.
    user_record().domaincheck = 1;
    struct Case {
        const char* column;
        // Owning the value makes a case movable but not copyable, so the cases are pushed one at a
        // time and not given as an initializer list.
        std::unique_ptr<SQLRSSCValueExpr> value;
        const char* state;
        const char* message;
    };
    std::vector<Case> cases;
    // Seven characters for a column of six, none of them a blank, so cutting the value would lose
    // data.
    cases.push_back(
        {"cuno", std::make_unique<SQLRSSCStringConst>("abcdefg"), "22001", "Value cannot be assigned to column "});
    // The key must be filled.
    cases.push_back({"cuno", std::make_unique<SQLRSSCStringConst>(""), "23000", "Domain contraint on column "});
    for (Case& tested : cases) {
        pSQLRSSCValueExprList values;
        // The first value fits its column and the wrong one comes second, so the check has to go
        // through the whole SET list.
        values.push_back(std::make_unique<SQLRSSCStringConst>("ok"));
        values.push_back(std::move(tested.value));
        SQLETNetUpdate tree("tccom001", 0, {column("name"), column(tested.column)}, std::move(values), cuno_is(p));
        SQLPrepareContext context(0, 1);
        // Prepare must succeed even with a bad value, as it stands outside the try block; the
        // refusal is expected from Exec.
        tree.Prepare(context);
        try {
            tree.Exec();
            ADD_FAILURE() << tested.column << " accepted";
        } catch (const SQLException& error) {
            EXPECT_STREQ(error.GetSQLState(), tested.state);
            EXPECT_EQ(error.GetNativeError(), 205);
            // Only the domain message has text after the column name, so the full message is put
            // together according to the state.
            const std::string tail = std::string(tested.state) == "23000" ? " violated" : "";
            EXPECT_EQ(error.GetMessage(), tested.message + std::string(tested.column) + tail);
        }
    }
}

TEST_F(NetSetOperations, TheCursorOperationsStopTheEngine) {
    SQLETNetDelete removal("tccom001", 0, nullptr);
    // Each death check runs in a child process, so the same tree can be used again for the next
    // one.
    EXPECT_DEATH(removal.Fetch(), "Unexpected message SQLETNetDelete::Fetch");
    EXPECT_DEATH(removal.SetMaxRows(1), "Unexpected message SQLETNetDelete::SetMaxRows");
    pSQLRSSCValueExprList values;
    values.push_back(std::make_unique<SQLRSSCStringConst>("x"));
    SQLETNetUpdate change("tccom001", 0, {column("name")}, std::move(values), nullptr);
    EXPECT_DEATH(change.Break(), "Unexpected message SQLETNetUpdate::Break");
    EXPECT_DEATH(change.GetColumnDescriptor(0), "Unexpected message SQLETNetUpdate::GetColumnDescriptor");
}

TEST_F(NetSetOperations, ValuesThatFitTheColumnGoOnToTheDriver) {
    // Blanks beyond the column's length are no loss; without domain checks an empty key is the driver's to judge.
    for (const auto& [text, domain_check] : {std::pair{"abcdef   ", 1}, std::pair{"", 0}}) {
        // Set on each pass, since the two cases need different settings of the same user record.
        user_record().domaincheck = domain_check;
        pSQLRSSCValueExprList values;
        values.push_back(std::make_unique<SQLRSSCStringConst>(text));
        SQLETNetUpdate tree("tccom001", 0, {column("cuno")}, std::move(values), nullptr);
        SQLPrepareContext context(0, 1);
        tree.Prepare(context);
        try {
            tree.Exec();
            ADD_FAILURE() << "sent without a session";
        } catch (const SQLException& error) {
            // An error about the session shows that the value checks were passed: the statement
            // got as far as the driver and failed only because no session is open.
            EXPECT_EQ(error.GetNativeError(), E_QDM_BAD_SESSION) << "'" << text << "': " << error.GetMessage();
        }
    }
}

/// With the trace of execution trees on.
class TracedClient : public test::LoggedOnClient {
protected:
    TracedClient() : LoggedOnClient("tarv_sql_trace:402\n") {}
};

TEST_F(TracedClient, ASetOperationDumpsItsTokenString) {
    SQLETNetDelete removal("tccom001", 2, nullptr);
    pSQLRSSCValueExprList values;
    values.push_back(std::make_unique<SQLRSSCStringConst>("x"));
    // The column is given by number here, as the dump does not depend on which column is set.
    SQLETNetUpdate change("tccom001", 2, {4}, std::move(values), nullptr);
    // Capturing starts once both trees exist, so output from building them cannot get in front of
    // the dump, which the pattern below ties to the start.
    testing::internal::CaptureStderr();
    removal.PrintColumnDescriptors();
    change.PrintColumnDescriptors();
    const std::string dump = testing::internal::GetCapturedStderr();
    // The DELETE dump is matched in full and the UPDATE dump only up to its first token, so what
    // follows that token is left open.
    EXPECT_THAT(dump,
                testing::ContainsRegex("^SQLETNetDelete\\(\n   TokenString: \"SQLNWTtoken SQLNWTETDelete "
                                       "SQLNWTmemory 8 'tccom001' SQLNWTbs2 2 SQLNWTtoken SQLNWTNull \\s*\"\n\\)\n"
                                       "SQLETNetUpdate\\(\n   TokenString: \"SQLNWTtoken SQLNWTETUpdate "));
}

}  // namespace
}  // namespace tarv
