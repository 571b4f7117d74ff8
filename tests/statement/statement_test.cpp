// What a statement does before a driver is needed.

#include "db/client/resources.h"
#include "db/query/diagnostics.h"
#include "env/system/tools_version.h"
#include "env/users/user_record.h"
#include "sql/plan/roles/roles_cache.h"
#include "statement/fixture.h"

namespace tarv {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using Cases = std::initializer_list<std::pair<const char*, const char*>>;

// Calls log_on() when it is constructed, so a test body starts logged on, with a fixture of its
// own.
class Statement : public StatementFixture {
protected:
    Statement() { log_on(kDriverForEachCompany); }
};

TEST_F(Statement, SyntaxErrorSaysWhere) {
    // The second where, on the third line, is the bad token, which gives the 3 at the start of the
    // message. ElementsAre also fixes the order: the error first, then the word that parsing
    // stopped.
    EXPECT_FALSE(parse("select cuno\nfrom tccom001\nwhere where"));
    EXPECT_EQ(qdm_errno, E_QDM_SQL_SYNTAX);
    EXPECT_THAT(binder.errors, ElementsAre(testing::AllOf(testing::StartsWith("3: "), HasSubstr("where")),
                                           "Found 1 errors during scanning/parsing .. Stopped."));
}

TEST_F(Statement, SilentParseFailsWithoutAWord) {
    // The flag holds back the message and not the failure: qdm_errno is still set, and a caller
    // must look there.
    EXPECT_FALSE(sql_parse("select nothing from tccom001", trans_id, kSqlSilent, binder));
    EXPECT_EQ(qdm_errno, E_QDM_BAD_QUERY);
    EXPECT_THAT(binder.errors, ElementsAre());
}

TEST_F(Statement, OnlyOneDialectThatIsThereCanBeChosen) {
    // The two blanks at the end are there to be lost: the stored text comes back without them.
    const char* const text = "select cuno from tccom001  ";
    EXPECT_EQ(sql_get_stmt_text(*sql_parse(text, 0, kSqlDialectClassic, binder)), "select cuno from tccom001");
    // A dialect that is refused by itself, and two that are accepted singly but not together.
    for (const uint32_t flags : {uint32_t{kSqlDialectRefused}, uint32_t{kSqlDialectClassic | kSqlDialectAnsi}}) {
        EXPECT_FALSE(sql_parse(text, 0, flags, binder));
        EXPECT_EQ(qdm_errno, E_QDM_BAD_ARGUMENT);
    }
    // Each also holds for an empty list, so this checks the wording and not the number of
    // messages.
    EXPECT_THAT(binder.errors, testing::Each("SQLState QP000: Incorrect SQL dialect specified (102)"));
}

TEST_F(Statement, WithoutADialectTheToolsVersionChoosesTheEngine) {
    const char* const text = "select tccom001.cuno from tccom001";
    for (const auto& [version, engine] : {std::pair{"da7.1_z", false}, std::pair{"da7.3_d", true}}) {
        dt_version_from_text(version);
        const SqlHandle statement = sql_parse(text, trans_id, 0, binder);
        ASSERT_TRUE(statement) << version << testing::PrintToString(binder.errors);
        EXPECT_EQ(sql_has_statement_object(*statement), engine) << version;
        // Naming the classic dialect does not bring the classic engine back: it parses under the
        // first version and fails under the second.
        EXPECT_EQ(!sql_parse(text, trans_id, kSqlDialectClassic, binder), engine) << version;
    }
}

TEST_F(Statement, TheStatementEngineRunsWhereItsDialectNamesIt) {
    const char* const text = "select tccom001.cuno from tccom001 where tccom001.kind = :kind and tccom001.name = ?";
    for (const uint32_t flags : {uint32_t{kSqlDialectStatement}, uint32_t{kSqlDialectAnsi}}) {
        const SqlHandle statement = sql_parse(text, trans_id, flags, binder);
        ASSERT_TRUE(statement) << testing::PrintToString(binder.errors);
        EXPECT_TRUE(sql_has_statement_object(*statement));
        EXPECT_EQ(sql_get_stmt_type(*statement), SqlStatementType::kSelect);
        EXPECT_EQ(sql_get_stmt_text(*statement), text);
        EXPECT_EQ(sql_get_num_parameters(*statement), 2);
        EXPECT_EQ(sql_get_num_resultcols(*statement), 1);
        // Preset to something else, so that the call is seen to overwrite it.
        std::string name = "?";
        bool derived = false;
        EXPECT_EQ(sql_get_parameter_name(*statement, 1, name), 0);
        EXPECT_EQ(name, "");
        // The target's name is the column's own.
        EXPECT_EQ(sql_get_select_target(*statement, 0, name, derived), 0);
        EXPECT_EQ(name, "tccom001.cuno");
        EXPECT_TRUE(derived);
        EXPECT_EQ(sql_get_select_target(*statement, 1, name, derived), -1);
        uint32_t number = 0;
        uint32_t query_id = 0;
        EXPECT_EQ(sql_get_stmt_id(*statement, number, query_id), 0);
        EXPECT_EQ(sql_get_query_limit(*statement), number);
    }
    EXPECT_FALSE(sql_parse(text, trans_id, kSqlDialectStatement | kSqlDialectAnsi, binder));
    EXPECT_EQ(qdm_errno, E_QDM_BAD_ARGUMENT);
    EXPECT_FALSE(sql_parse("select tccom001.cuno\nfrom tccom001\nwhere where", trans_id, kSqlDialectStatement, binder));
    EXPECT_EQ(qdm_errno, E_QDM_SQL_SYNTAX);
    EXPECT_THAT(binder.errors, ElementsAre("SQLState QP000: Incorrect SQL dialect specified (102)",
                                           "3: SQLState 42I00: Unexpected token 'where' (error 302)"));
}

// At namespace scope, so that the writer in heard() can append to it without a capture.
std::string logged;

/// A binder that hears errors and defines nothing else.
class ErrorsOnly : public SqlBinder {
public:
    void report_error(int, std::string_view) override {}
};

/// One that also gives variables, which have no value of their own to give.
class VariablesOnly : public ErrorsOnly {
public:
    std::shared_ptr<SqlVariable> create_variable(std::string_view) override { return std::make_shared<Unread>(); }

private:
    // put() is the only override, so reading the variable falls to the default of SqlVariable,
    // which is the hook that the test wants reported.
    struct Unread : SqlVariable {
        void put(const SqlOutput&) override {}
    };
};

/// What a call says in the query processor's log and on the standard error stream.
template <class Call>
std::pair<std::string, std::string> heard(Call call) {
    // Empties the log first, for it outlives a call. The writer is taken away at the end, so that
    // later output is not added. googletest allows one capture of standard error at a time, so the
    // call must not start one itself.
    logged.clear();
    qp_set_trace_writer([](std::string_view text) { logged += text; });
    testing::internal::CaptureStderr();
    call();
    std::string standard_error = testing::internal::GetCapturedStderr();
    qp_set_trace_writer(nullptr);
    return {logged, std::move(standard_error)};
}

TEST_F(Statement, EachEngineSaysInItsOwnWordsAndPlaceThatAHookIsNotDefined) {
    // The query processor's defaults go to its log, the statement engine's to the standard error stream.
    SqlBinder nothing;
    ErrorsOnly errors;
    VariablesOnly variables;
    const char* const with_variable = "select tccom001.cuno from tccom001 where tccom001.cuno = :customer";
    const std::string error = "Function SQL_FUNC_ERROR not defined\n";
    const std::string where_used = "Function SQL_WHERE_USED not defined\n";
    // Each case gives the text expected from either engine. lists_names asks for the names used
    // while parsing, and executes goes on to run the statement, for the hooks that are not
    // reported before then.
    const struct {
        // A reference keeps the overrides of the derived binders; a copy would be cut down to a
        // plain SqlBinder.
        SqlBinder& binder;
        const char* text;
        bool lists_names, executes;
        std::string of_query_processor, of_statement_engine;
    } cases[] = {
        // The query processor reports the error and then that it stopped.
        {nothing, "select tccom001.cuno\nfrom tccom001\nwhere where", false, false, error + error, error},
        {errors, with_variable, false, true, "Function SQL_CRT_EXTVAR not defined\n",
         "Function SQL_FUNC_CRT_EXTVAR not defined\n"},
        // A select target's variable, and the error that there is none.
        {nothing, "select tccom001.name from tccom001", false, true, "Function SQL_CRT_EXTVAR not defined\n" + error,
         "Function SQL_FUNC_CRT_EXTVAR not defined\n" + error},
        {variables, with_variable, false, true, "Function SQL_GET_EXTVAR not defined\n",
         "Function SQL_FUNC_GET_EXTVAR not defined\n"},
        // Once for the table, once for its column.
        {errors, "select tccom001.cuno from tccom001", true, false, where_used + where_used, where_used + where_used},
    };
    for (const auto& each : cases) {
        for (const bool statement_engine : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << each.of_statement_engine << " by the statement engine " << statement_engine);
            uint32_t flags = statement_engine ? kSqlDialectStatement : kSqlDialectClassic;
            if (each.lists_names) flags |= statement_engine ? kSqlWhereUsed : kSqlListNames;
            const auto [log, standard_error] = heard([&] {
                const SqlHandle statement = sql_parse(each.text, trans_id, flags, each.binder);
                if (!each.executes) return;
                // A failed assertion returns from the lambda only, so heard() still ends its
                // capture.
                ASSERT_TRUE(statement);
                EXPECT_EQ(sql_exec(*statement, kCompany), -1);
            });
            // Each engine is also checked for silence on the other's channel.
            EXPECT_EQ(log, statement_engine ? "" : each.of_query_processor);
            EXPECT_EQ(standard_error, statement_engine ? each.of_statement_engine : "");
        }
    }
    // The statement interface's own errors, for a handle of either engine.
    EXPECT_EQ(heard([&] { sql_check_handle(nullptr, nothing); }), std::pair(std::string(), error));
    EXPECT_EQ(heard([&] { sql_parse(with_variable, trans_id, kSqlDialectRefused, nothing); }),
              std::pair(std::string(), error));
}

TEST_F(Statement, TheEndOfTheSqlLayerDestroysTheRolesCache) {
    sql_roles_cache_insert(SQLRolesCacheKey("tccom001", 100), std::make_unique<SQLRolesCachedSearchCond>(nullptr, 0));
    // Makes sure that there is something to destroy; an empty cache would pass the last check by
    // itself.
    ASSERT_TRUE(sql_roles_cache_first());
    sql_exit();
    EXPECT_FALSE(sql_roles_cache_first());
}

TEST_F(Statement, TheStatementCounterNumbersTheEnginesStatements) {
    // Each call and each parse below takes one number. If taken is 10, the next call gives 11, the
    // statement gets 12, the traced query 13 and the last call 14, so a parse put in between would
    // break the test.
    const uint32_t taken = sql_statement_count_next();
    EXPECT_EQ(sql_statement_count_next(), taken + 1);
    const SqlHandle statement = sql_parse("select tccom001.cuno from tccom001", trans_id, kSqlDialectStatement, binder);
    uint32_t number = 0;
    uint32_t query_id = 0;
    ASSERT_EQ(sql_get_stmt_id(*statement, number, query_id), 0);
    EXPECT_EQ(number, taken + 2);

    // A query of the classic query processor takes its number from the same counter.
    TT_SQL_TRACE = kQpTraceCalls;
    testing::internal::CaptureStderr();
    const SqlHandle query = sql_parse_classic("select cuno from tccom001", trans_id, 0, binder);
    const std::string traced = testing::internal::GetCapturedStderr();
    // Reset before the assertion, which may leave the test, so that tracing does not stay on for
    // others.
    TT_SQL_TRACE = 0;
    ASSERT_TRUE(query);
    EXPECT_THAT(traced, HasSubstr("[SqlParse: after parse (e = 0)] SqlId : "));
    EXPECT_THAT(traced, HasSubstr(formatted(" - QID : %u - Status : 2\n", taken + 3)));
    EXPECT_EQ(sql_statement_count_next(), taken + 4);
}

TEST_F(Statement, ChangesThatNeedReferenceChecksAreRefused) {
    client_state().no_references = false;
    for (const auto& [text, error] : Cases{
             {"delete from tccom001", "Deletes on referenced tables are not supported yet."},
             {"delete from tcsls002", "Deletes of foreign keys are not supported yet."},
             {"update tcsls002 set pono = 1", "Updates on primary key are not allowed."},
             {"update tcsls001 set cuno = 'a'", "Updates on foreign keys are not supported yet."},
         }) {
        EXPECT_FALSE(parse(text));
        EXPECT_THAT(binder.errors, testing::Contains(error)) << text;
    }
    // odat is neither a key nor a reference, so this update passes; the refusals are for the
    // columns and not for updating as such.
    EXPECT_EQ(sql_get_stmt_type(*parse("update tcsls001 set odat = 1")), SqlStatementType::kUpdate);
}

TEST_F(Statement, ExecutionSaysWhatIsNotBound) {
    // A number for a variable that is compared with the text column cuno, for the case of the
    // illegal type.
    binder.inputs["number"] = 1;
    for (const auto& [text, error] : Cases{
             {"select cuno from tccom001 where cuno = :1", "Pseudo var '1' not binded before classic_sql_exec()"},
             {"select cuno from tccom001 where cuno = :missing", "Extern var 'missing' not found"},
             {"select cuno from tccom001 where cuno = :empty", "Get value of extern var 'empty' failed"},
             {"select cuno from tccom001 where cuno = :number", "Illegal type assigned to number, expected [STRING]"},
             {"select cuno :1 from tccom001", "SELECT variable '1' not bound"},
             {"select cuno :missing from tccom001", "SELECT variable 'missing' not defined"},
             {"select count(*) from tccom001", "COUNT() field must be bound explicitly"},
             {"select cuno from tccom001 where _compnr = 1000", "No database specified for 'tccom001' (company 1000)"},
         }) {
        // select() gives a failure back as a single row with a single cell. The end alone is
        // compared, since something may stand before the message, as the error number does in a
        // later test.
        EXPECT_THAT(select(text), ElementsAre(ElementsAre(testing::EndsWith(error)))) << text;
    }
}

TEST_F(Statement, CallsOutOfTurnAreErrors) {
    const SqlHandle statement = parse("select cuno from tccom001");
    EXPECT_EQ(sql_fetch(*statement), -1);
    EXPECT_EQ(sql_retry(*statement), -1);
    EXPECT_EQ(sql_set_buffer_size(*statement, 0), -1);
    EXPECT_EQ(sql_get_num_parameters(*statement), -1);
    EXPECT_EQ(qdm_errno, E_QDM_ILLEGAL_STATE);
    // Binding a name that the query lacks is accepted and adds no message; the four below belong
    // to the four failed calls, in order.
    EXPECT_EQ(sql_bind_input(*statement, "unused", 1), 0);
    EXPECT_THAT(binder.errors, ElementsAre("Query should be in Exec Status or Eval Status", "Not a RetryPoint query\n",
                                           "RDS_FULL should be at least 1",
                                           "Function sql_get_num_parameters is not implemented in 7.1 mode"));
}

TEST_F(Statement, ValuesOutsideTheirDomainAreNotSent) {
    // Checking is switched on for the user first. The four cases then go past the upper and the
    // lower end of a number, the range of an amount and the length of a text.
    user_record().domaincheck = 1;
    for (const auto& [text, error] : Cases{
             {"update tccom001 set kind = 128", "Value too large for column tccom001.kind"},
             {"update tccom001 set kind = -1", "Value too small for column tccom001.kind"},
             {"update tccom001 set limit = 1000000000000.5", "Value not in range"},
             {"update tcsls002 set item = 'seven77'", "Value too large for column tcsls002.item"},
         }) {
        EXPECT_EQ(select(text), Rows{{std::string("error 205: ") + error}});
    }
}

TEST_F(Statement, TraceFollowsItsResource) {
    // Held in a variable, so that a query exists when the trace is switched on and can be listed.
    const SqlHandle statement = parse("select cuno from tccom001");
    testing::internal::CaptureStderr();
    // The value is octal: 02400 is 02000 with 0400 added. The open query is listed, and 0400 is
    // not kept, so the trace ends at 02000.
    EXPECT_EQ(dbc_update_resources("TT_SQL_TRACE=02400"), 0);
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::AllOf(HasSubstr("(main) Query:\nselect cuno from tccom001\n"),
                               HasSubstr("---- TT_SQL_TRACE set to 02000\n")));
    EXPECT_EQ(TT_SQL_TRACE, kQpTraceCalls);
}

/// The environment of a case, made once more in this process.
class AnotherEnvironment : public Statement {
    // TestBody() is pure virtual in testing::Test, so it needs a body before an object can be made
    // by hand.
    void TestBody() override {}
};

TEST(Environments, EachEndsItsOwnSqlLayerAndTakesItsTraceFromItsOwnResource) {
    // The second round shows that the trace set in the first is gone, as it must start from 0
    // again.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // Built and destroyed within the round. googletest does not drive this object, so SetUp()
        // and TearDown() are not called, and the constructors and destructors do all the work.
        const AnotherEnvironment environment;
        EXPECT_EQ(TT_SQL_TRACE, 0U);
        testing::internal::CaptureStderr();
        EXPECT_EQ(dbc_update_resources("TT_SQL_TRACE=02000"), 0);
        EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("---- TT_SQL_TRACE set to 02000\n"));
        sql_roles_cache_insert(SQLRolesCacheKey("tccom001", 100),
                               std::make_unique<SQLRolesCachedSearchCond>(nullptr, 0));
        sql_exit();
        EXPECT_FALSE(sql_roles_cache_first());
    }
}

}  // namespace
}  // namespace tarv
