// Searched DELETE and UPDATE through the grammar: the plans they become, the checks of the data dictionary's
// references at prepare, and the company and permission checks of each execution.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "db/client/state.h"
#include "db/dictionary/dictionary.h"
#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"
#include "sql/client/net_set_operations.h"
#include "sql/parser/parser.h"
#include "sql/plan/expressions/plan_fixture.h"
#include "sql/plan/nodes/delete.h"
#include "sql/plan/nodes/update.h"
#include "sql/plan/parse/parse_state.h"
#include "sql/plan/table_fixture.h"
#include "sql/wire/tokens.h"
#include "support/files.h"
#include "support/sample_dictionary.h"

namespace tarv::test {
namespace {

constexpr int32_t kCompany = 3;

/// Roles that allow or refuse every change; the company map makes company 3 company 7.
class Permissions : public SQLRoleConditionSource {
public:
    SQLSearchCondPtr Get(std::string_view, int32_t, const SQLVTCreateRSContext&) override { return nullptr; }
    // Notes the question before answering it, so refused requests are recorded as well. An entry
    // reads operation, table, company, mapped company: "1 tcsls002 3 7" is a delete on company 3,
    // and an update has operation 0.
    int32_t Allows(int32_t operation, std::string_view table, int32_t compnr, int32_t mapped) override {
        asked.push_back(std::to_string(operation) + " " + std::string(table) + " " + std::to_string(compnr) + " " +
                        std::to_string(mapped));
        return allow ? 1 : 0;
    }
    // Changing the number lets the tests tell the company from the mapped one in the recorded
    // questions.
    int32_t MapCompnr(std::string_view, int32_t compnr) override { return compnr == kCompany ? 7 : compnr; }

    bool allow = true;
    std::vector<std::string> asked;
};

class SetOperations : public SampleTables {
protected:
    // Parse state and client state outlive a test, so both are put back here, however the test
    // ended. Otherwise reference checks switched off in one test would stay off in the next.
    ~SetOperations() override {
        sql_parse_state() = {};
        client_state().no_references = false;
    }

    /// The plan of `text`, mapped and checked as the statement prepares it.
    SQLVTNodePtr Prepare(const std::string& text, SQLVTreeData& statement) {
        std::unique_ptr<SQLVTObject> root = SQLParseStatement(text, 0, statement);
        // The plan takes over ownership of the root. The cast is unchecked and holds because a
        // statement's root is a plan node.
        SQLVTNodePtr plan(static_cast<SQLVTNode*>(root.release()));
        SQLVTScopeStack levels;
        // Names have to be mapped before Check runs on the plan.
        sql_map_names(plan, levels, statement, kMapTopLevel, nullptr);
        plan->Check();
        return plan;
    }

    /// The SQLSTATE and message that preparing `text` raises; empty when it prepares.
    std::string Refusal(const std::string& text) {
        SQLVTreeData statement;
        // Only a SQLException becomes text; an exception of another type escapes and fails the
        // test.
        try {
            Prepare(text, statement);
        } catch (const SQLException& error) {
            return std::string(error.GetSQLState()) + " " + error.GetMessage();
        }
        return "";
    }

    Permissions permissions;
};

TEST_F(SetOperations, TheDictionarysReferencesDecideWhichStatementsPrepare) {
    // Where a statement sets several columns, the offending one need not come first: "SET quan =
    // 2, pono = 3" is refused for pono. The refusal is compared as a prefix, so "42T" fixes just
    // the first three characters of the SQLSTATE.
    const struct {
        const char* text;
        const char* refusal;
    } kCases[] = {
        // Customers are restricted by their orders' counter, salespeople nullified, orders cascade to their lines.
        {"DELETE FROM tccom001 WHERE kind = 1", "42I65 Table 'tccom001' has child tables"},
        {"DELETE FROM tccom002", "42I65 Table 'tccom002' has child tables"},
        {"DELETE FROM tcsls001", "42I65 Table 'tcsls001' has child tables"},
        {"DELETE FROM tcsls002 WHERE quan > 1 AND item IN (SELECT item FROM tcitm001)", ""},
        {"UPDATE tccom001 SET cuno = 'x'", "42I67 Update on primary key column 'cuno'"},
        {"UPDATE tcsls002 SET quan = 2, pono = 3", "42I67 Update on primary key column 'pono'"},
        {"UPDATE tcsls001 SET odat = :when, cuno = 'c2' WHERE orno = 1", "42I68 Update on foreign key column 'cuno'"},
        {"UPDATE tcsls001 SET srep = 's1'", "42I68 Update on foreign key column 'srep'"},
        {"UPDATE tcitm001 SET price = 1", "42I64 Array column 'price' used in SET clause"},
        {"UPDATE tcitm001 SET dsca = 'x'", ""},
        {"UPDATE tccom001 SET name = 'x', kind = ?, limit = 2 WHERE cuno = 'c1' AND kind IN (SELECT kind FROM "
         "tccom001)",
         ""},
        {"UPDATE tccom001 SET kind = 'x'", "42T"},
        {"DELETE FROM tccom002 WHERE tccom002.srep REFERS TO tccom001",
         "42I61 REFERS TO predicate in WHERE clause of DELETE statement"},
        {"UPDATE tccom002 SET name = 'x' WHERE srep REFERS TO tccom001",
         "42I62 REFERS TO predicate in WHERE clause of UPDATE statement"},
    };
    for (const auto& c : kCases) {
        const std::string refusal = Refusal(c.text);
        EXPECT_EQ(refusal.substr(0, std::string(c.refusal).size()), c.refusal) << c.text;
        // An empty prefix matches any text, so statements that should prepare need this second
        // comparison with the whole result.
        if (*c.refusal == '\0') {
            EXPECT_EQ(refusal, "") << c.text;
        }
    }
    // Without reference checks only the table's own rules stay.
    client_state().no_references = true;
    EXPECT_EQ(Refusal("DELETE FROM tccom001"), "");
    EXPECT_EQ(Refusal("UPDATE tcsls001 SET cuno = 'c2'"), "");
    // The primary key rule does not depend on the flag, unlike the child table and foreign key
    // rules above.
    EXPECT_EQ(Refusal("UPDATE tccom001 SET cuno = 'x'"), "42I67 Update on primary key column 'cuno'");
}

TEST_F(SetOperations, AParentReferenceWhoseCounterADeleteLowersRefusesTheDelete) {
    // The order lines' reference to the item, as the dictionary's REFM word gives it: check, update mode, delete mode,
    // switch, company. A counting mode ('r') of either kind makes a set delete of the lines leave a counter wrong.
    const std::string original = read_file(environment.path("application/dtcsls/dtcsls002"));
    // Read by position, "0tr10" is check 0, update mode t, delete mode r, switch 1 and company 0.
    // One r in either mode is enough for a refusal, while "0rr00" prepares because its switch is 0
    // and "2rr10" because its check is 2.
    const struct {
        const char* mode;
        const char* refusal;
    } kCases[] = {
        {"0tr10", "42I66 Table 'tcsls002' has a parent table that needs to be updated on delete"},
        {"0rt10", "42I66 Table 'tcsls002' has a parent table that needs to be updated on delete"},
        {"0tt10", ""},
        {"0rr00", ""},  // switched off
        {"2rr10", ""},  // not checked
    };
    for (const auto& c : kCases) {
        // Each case edits a fresh copy of the original, so the search text is there each time and
        // no earlier mode remains.
        std::string text = original;
        // 11 is the length of ":REFM 0tt10". Should the sample file no longer contain that text,
        // find returns npos and replace throws, so the case cannot pass on an unchanged
        // dictionary.
        text.replace(text.find(":REFM 0tt10"), 11, std::string(":REFM ") + c.mode);
        write_dictionary_file(environment, "dtcsls002", text);
        // The dictionary and the schema cache are both renewed after the file is written and
        // before the statement is prepared, so that the answer comes from this case's mode and not
        // from the previous one.
        init_local_dd();
        sql_schema_cache_clear();
        EXPECT_EQ(Refusal("DELETE FROM tcsls002 WHERE quan > 1"), c.refusal) << c.mode;
        // With reference checks off the counters are not the statement's business.
        client_state().no_references = true;
        EXPECT_EQ(Refusal("DELETE FROM tcsls002"), "") << c.mode;
        // The next case needs reference checks on again for its first expectation.
        client_state().no_references = false;
    }
}

TEST_F(SetOperations, ATableWithMultiLanguageColumnsIsNotDeletedFrom) {
    al_read_data_langs("en_US:b\nnl:a\n");
    // With reference checks off, the refusal can only come from the table's multi-language
    // columns.
    client_state().no_references = true;
    EXPECT_EQ(Refusal("DELETE FROM tcitm001 WHERE item = 'x'"),
              "42I93 Table 'tcitm001' has a shadow table that needs to be updated on delete");
    // The fixture's destructor leaves the data languages alone, so the test has to reset them
    // itself.
    al_read_data_langs("");
}

TEST_F(SetOperations, AnExecutionNeedsOneCompanyAndThePermission) {
    SQLVTreeData statement;
    SQLVTNodePtr plan = Prepare("DELETE FROM tcsls002 WHERE quan > 1", statement);
    auto& node = static_cast<SQLVTDelete&>(*plan);
    EXPECT_EQ(statement.statement_type, SQLVTreeData::kDelete);
    // The context points to the fixture's permissions object, so a later change of its allow flag
    // takes effect without building a new context.
    SQLVTCreateRSContext context{.fetches = &fetches, .role_conditions = &permissions};
    // Neither no company nor two companies will do: the set has to name exactly one.
    for (SQLVTCompnrSet set : {SQLVTCompnrSet(), SQLVTCompnrSet::Union(SQLVTCompnrSet(1), SQLVTCompnrSet(2))}) {
        node.GetTable().SetCompnrSet(set);
        RaisedError error = raised_by([&] { node.CreateExecTree(context); });
        EXPECT_EQ(error.state, "42I89");
        EXPECT_EQ(error.message, "Conflict or unsupported combination in compnr restrictions on table 'tcsls002'");
    }
    node.GetTable().SetCompnrSet(SQLVTCompnrSet(kCompany));
    permissions.allow = false;
    try {
        node.CreateExecTree(context);
        // Reached only if CreateExecTree returned without an exception.
        FAIL() << "no permission asked";
    } catch (const SQLException& error) {
        EXPECT_STREQ(error.GetSQLState(), "QP060");
        EXPECT_EQ(error.GetNativeError(), 0);
        EXPECT_EQ(std::string(error.GetMessage()),
                  "Insufficient privileges or data permissions defined on table 'tcsls002'");
    }
    // A single entry shows that the two attempts with a wrong company set failed before any
    // permission was asked; only the one for company 3 got that far.
    EXPECT_EQ(permissions.asked, std::vector<std::string>{"1 tcsls002 3 7"});

    SQLVTreeData update_statement;
    SQLVTNodePtr update = Prepare("UPDATE tcitm001 SET dsca = 'x'", update_statement);
    EXPECT_EQ(update_statement.statement_type, SQLVTreeData::kUpdate);
    EXPECT_EQ(static_cast<SQLVTUpdate&>(*update).GetUtcParameter(), update_statement.GetUsedUtcTimeParameter())
        << "rcd_utc is set to the execution's time";
    EXPECT_NE(update_statement.GetUsedUtcTimeParameter(), nullptr);
    auto& update_node = static_cast<SQLVTUpdate&>(*update);
    update_node.GetTable().SetCompnrSet(SQLVTCompnrSet(kCompany));
    // Drops the delete's question, so the list below holds the update's alone. Permission is still
    // refused at this point, which is why CreateExecTree throws.
    permissions.asked.clear();
    EXPECT_THROW(update_node.CreateExecTree(context), SQLException);
    EXPECT_EQ(permissions.asked, std::vector<std::string>{"0 tcitm001 3 7"});
}

TEST_F(SetOperations, TheUpdateSetsItsColumnsInOrderAndTheRecordTimeLast) {
    SQLVTCreateRSContext context{.fetches = &fetches, .role_conditions = &permissions};
    // values is the number of columns the update sends, with the record time counted: dsca and
    // rcd_utc make 2, name alone makes 1. first is the number that follows the count, 2 when limit
    // is set first and 3 for name alone, so the second case shows that the statement's order is
    // kept.
    const struct {
        const char* text;
        int16_t values;
        int32_t first;
    } kCases[] = {
        // The items have a real rcd_utc column, the customers only the pseudo column.
        {"UPDATE tcitm001 SET dsca = 'x'", 2, 0},
        {"UPDATE tccom001 SET limit = 2, name = 'x' WHERE kind = 1", 2, 2},
        {"UPDATE tccom001 SET name = 'x'", 1, 3},
    };
    for (const auto& c : kCases) {
        SQLVTreeData statement;
        SQLVTNodePtr plan = Prepare(c.text, statement);
        auto& node = static_cast<SQLVTUpdate&>(*plan);
        node.GetTable().SetCompnrSet(SQLVTCompnrSet(kCompany));
        std::unique_ptr<SQLExecTree> tree = node.CreateExecTree(context);
        SQLTokenString tokens = static_cast<const SQLETNetSetOperation&>(*tree).GetTokenString();
        // Reading starts from the beginning of the string, and the values below must be taken in
        // the order in which they were written: operation, memory, company, count, first column.
        // The memory value is read only to get past it.
        tokens.SetPosition(0);
        EXPECT_EQ(tokens.GetToken(), SQLNWTETUpdate);
        tokens.GetMemory();
        EXPECT_EQ(tokens.GetBs2(), kCompany) << c.text;
        EXPECT_EQ(tokens.GetBs2(), c.values) << c.text;
        EXPECT_EQ(tokens.GetBs4(), c.first) << c.text;
        // The record time's value is the statement's parameter, which the statement sets at each execution.
        const pSQLParameterList& parameters = static_cast<const SQLETNetSetOperation&>(*tree).GetParameters();
        const bool timed = std::ranges::find(parameters, statement.GetUsedUtcTimeParameter()) != parameters.end();
        // The count alone does not prove a record time, since the customers' update of limit and
        // name also sends 2 values. The statement's time parameter has to exist as well.
        EXPECT_EQ(timed, c.values == 2 && statement.GetUsedUtcTimeParameter() != nullptr) << c.text;
    }
}

TEST_F(SetOperations, ThePlansDumpTheirTableAndCondition) {
    SQLVTreeData statement;
    SQLVTNodePtr plan = Prepare("DELETE FROM tcsls002", statement);
    const std::string dump = dump_of([&] { plan->Dump(); });
    // 25 characters cover the first two lines and the four spaces that open the table's own dump.
    EXPECT_EQ(dump.substr(0, 25), "VTDelete(\n   Table: \n    ");
    // A statement without WHERE has no condition, which prints as NULL; the closing parenthesis in
    // the text shows that the condition is the last part.
    EXPECT_NE(dump.find("   SearchCond: \n      NULL\n)\n"), std::string::npos) << dump;
    SQLVTreeData updated;
    SQLVTNodePtr update = Prepare("UPDATE tccom001 SET name = 'x' WHERE kind = 1", updated);
    const std::string update_dump = dump_of([&] { update->Dump(); });
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix:
    // the set clauses come before the table.
    EXPECT_EQ(update_dump.rfind("VTUpdate(\n   SetClauseList:\n      SetClauseList(", 0), 0u) << update_dump;
    EXPECT_NE(update_dump.find("   Table: \n      VTTable("), std::string::npos) << update_dump;
}

}  // namespace
}  // namespace tarv::test
