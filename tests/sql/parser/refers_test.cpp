// REFERS TO predicates through the grammar: the join tree they become in each unref mode, with paths and constant
// operands, run over rows in memory, and the errors of their resolution.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "sql/base/exceptions.h"
#include "sql/parser/parser.h"
#include "sql/plan/memory_node.h"
#include "sql/plan/nodes/node.h"
#include "sql/plan/parse/parse_state.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {
namespace {

constexpr int32_t kCompany = 3;
const std::string kBlankName(30, ' ');
const std::string kMarkedName(30, '*');

class RefersTo : public SampleTables {
protected:
    RefersTo() {
        // Customer c9 and salesperson s7 do not exist; order 2 has no salesperson.
        fetches.rows[{"tccom001", kCompany}] = {
            {sql_string("c1"), sql_integer(1), sql_real(2.5), sql_string("ann"), sql_timestamp(0)},
            {sql_string("c2"), sql_integer(2), sql_real(0.5), sql_string("bob"), sql_timestamp(0)},
        };
        fetches.rows[{"tccom002", kCompany}] = {{sql_string("sal"), sql_string("s1"), sql_timestamp(0)}};
        fetches.rows[{"tcsls001", kCompany}] = {
            {sql_string("c1"), sql_date(1), sql_integer(1), sql_string("s1"), sql_timestamp(0)},
            {sql_string("c9"), sql_date(1), sql_integer(2), sql_string(""), sql_timestamp(0)},
            {sql_string("c2"), sql_date(1), sql_integer(3), sql_string("s7"), sql_timestamp(0)},
        };
        fetches.rows[{"tcsls002", kCompany}] = {
            {sql_string("i1"), sql_integer(1), sql_integer(1), sql_real(1), sql_timestamp(0)},
            {sql_string("i1"), sql_integer(2), sql_integer(1), sql_real(1), sql_timestamp(0)},
            {sql_string("i1"), sql_integer(8), sql_integer(1), sql_real(1), sql_timestamp(0)},
        };
    }
    ~RefersTo() override { sql_parse_state() = {}; }

    /// The rows of `text`, parsed with `flags` as the classic interface parses (0x4: a clear-unreferenced node on
    /// top), or the SQLSTATE and message of its failure.
    std::string Rows(const std::string& text, uint32_t flags = kParseClearUnref) {
        SQLVTreeData statement;
        try {
            std::unique_ptr<SQLVTObject> root = SQLParseStatement(text, flags, statement);
            SQLVTNodePtr plan(static_cast<SQLVTNode*>(root.release()));
            SQLVTScopeStack levels;
            sql_map_names(plan, levels, statement, kMapTopLevel, nullptr);
            plan->Check();
            SQLParameter::AssignChecked(statement.GetCompanyParameter(), kCompany);
            statement.CalculateMinimalTableCompnrSets();
            return run_plan(*plan, context());
        } catch (const SQLException& error) {
            return std::string(error.GetSQLState()) + " " + error.GetMessage();
        }
    }
};

TEST_F(RefersTo, EachUnrefModeFillsTheColumnsOfAMissingRowItsOwnWay) {
    const std::string orders =
        "SELECT tcsls001.orno, tccom001.name FROM tcsls001, tccom001 WHERE tcsls001.cuno "
        "REFERS TO tccom001 ";
    EXPECT_EQ(Rows(orders + "UNREF CLEAR ORDER BY 1"), "1|'ann'\n2|'" + kBlankName + "'\n3|'bob'\n");
    EXPECT_EQ(Rows(orders + "UNREF SETUNREF ORDER BY 1"), "1|'ann'\n2|'" + kMarkedName + "'\n3|'bob'\n");
    EXPECT_EQ(Rows(orders + "UNREF SKIP ORDER BY 1"), "1|'ann'\n3|'bob'\n");
    // Without a clear-unreferenced node the missing row is NULL.
    EXPECT_EQ(Rows(orders + "UNREF SETUNREF ORDER BY 1", 0), "1|'ann'\n2|NULL\n3|'bob'\n");
    // The dictionary's mode: a checked reference marks, one checked only when filled clears an empty key.
    EXPECT_EQ(Rows(orders + "ORDER BY 1"), "1|'ann'\n2|'" + kMarkedName + "'\n3|'bob'\n");
    // The key's column goes along as a hidden last column.
    EXPECT_EQ(Rows("SELECT tcsls001.orno, tccom002.name FROM tcsls001, tccom002 WHERE tcsls001.srep REFERS TO "
                   "tccom002 ORDER BY 1"),
              "1|'sal'|'s1'\n2|'" + kBlankName + "'|''\n3|'" + kMarkedName + "'|'s7'\n");
    // The referencing table comes first whatever the order of FROM.
    EXPECT_EQ(Rows("SELECT tcsls001.orno, tccom001.name FROM tccom001, tcsls001 WHERE tcsls001.cuno REFERS TO "
                   "tccom001 UNREF CLEAR AND tcsls001.orno > 1 ORDER BY 1"),
              "2|'" + kBlankName + "'\n3|'bob'\n");
}

TEST_F(RefersTo, ConstantsAndPathsReferToo) {
    EXPECT_EQ(Rows("SELECT tccom001.name FROM tccom001 WHERE 'c2' REFERS TO tccom001"), "'bob'\n");
    EXPECT_EQ(Rows("SELECT tccom001.name FROM tccom001 WHERE 'c9' REFERS TO tccom001"), "'" + kMarkedName + "'\n");
    EXPECT_EQ(Rows("SELECT tccom001.name FROM tccom001 WHERE 'c9' REFERS TO tccom001 UNREF CLEAR"),
              "'" + kBlankName + "'\n");
    EXPECT_EQ(Rows("SELECT tccom002.name FROM tccom002 WHERE 's9' FROM tcsls001.srep REFERS TO tccom002"),
              "'" + kMarkedName + "'\n");
    // A path adds a hidden table between the referencing and the referred one; order 8 does not exist.
    EXPECT_EQ(Rows("SELECT tcsls002.orno, tccom001.name FROM tcsls002, tccom001 WHERE tcsls002.orno REFERS TO "
                   "tccom001 PATH tcsls001.cuno UNREF CLEAR ORDER BY 1"),
              "1|'ann'\n2|'" + kBlankName + "'\n8|'" + kBlankName + "'\n");
    EXPECT_EQ(Rows("SELECT tcsls001.orno FROM tcsls002, tccom001 WHERE tcsls002.orno REFERS TO tccom001 PATH "
                   "tcsls001.cuno"),
              "42I03 Unknown column 'tcsls001.orno'");
    // Two references from one table to another join on both equalities.
    EXPECT_EQ(Rows("SELECT tcsls001.orno, tccom001.name FROM tcsls001, tccom001 WHERE tcsls001.cuno REFERS TO "
                   "tccom001 UNREF CLEAR AND tcsls001.srep REFERS TO tccom001 UNREF CLEAR ORDER BY 1"),
              "1|'" + kBlankName + "'\n2|'" + kBlankName + "'\n3|'" + kBlankName + "'\n");
}

// After the tables of FROM (hidden path tables too), the tables and columns that each REFERS TO predicate names
// are reported: its FROM clause, its target's column and the columns of its path.
TEST_F(RefersTo, TheWhereUsedHookHearsTheTablesAndColumnsThatAReferenceNames) {
    auto reports = [](const std::string& text) {
        SQLVTreeData statement;
        std::unique_ptr<SQLVTObject> root = SQLParseStatement(text, 0, statement);
        SQLVTNodePtr plan(static_cast<SQLVTNode*>(root.release()));
        std::vector<std::string> heard;
        SQLWhereUsedHook hook = [&](std::string_view name, SQLWhereUsedKind kind) {
            heard.push_back(std::string(name) + ":" + std::to_string(kind));
        };
        SQLVTScopeStack levels;
        sql_map_names(plan, levels, statement, kMapTopLevel, &hook);
        // The multi-join reports once its conversion is done: from its first table on.
        auto first_table =
            std::find_if(heard.begin(), heard.end(), [](const std::string& report) { return report.ends_with(":2"); });
        return std::vector<std::string>(first_table, heard.end());
    };
    EXPECT_EQ(reports("SELECT tcsls002.orno FROM tcsls002, tccom001 WHERE tcsls002.orno REFERS TO tccom001.cuno PATH "
                      "tcsls001.cuno"),
              (std::vector<std::string>{"tcsls002:2", "tccom001:2", "tcsls001:2", "tccom001.cuno:3", "tcsls001.cuno:3",
                                        "tcsls002.orno:3"}));
    EXPECT_EQ(reports("SELECT tccom002.name FROM tccom002 WHERE 's9' FROM tcsls001.srep REFERS TO tccom002"),
              (std::vector<std::string>{"tccom002:2", "tcsls001:2", "tcsls001.srep:3", "tccom002.name:3"}));
}

TEST_F(RefersTo, AConstantOperandJoinsItsTableByAConstantLeftOuterJoin) {
    SQLVTreeData statement;
    std::unique_ptr<SQLVTObject> root =
        SQLParseStatement("SELECT tccom001.name FROM tccom001 WHERE 'c2' REFERS TO tccom001", 0, statement);
    SQLVTNodePtr plan(static_cast<SQLVTNode*>(root.release()));
    SQLVTScopeStack levels;
    sql_map_names(plan, levels, statement, kMapTopLevel, nullptr);
    const std::string dump = dump_text([&] { plan->Dump(); });
    // The join's child and its condition, one level deeper each.
    const size_t join = dump.find("VTConstLeftOuterJoin(\n");
    ASSERT_NE(join, std::string::npos) << dump;
    const size_t indent = dump.rfind('\n', join) + 1;
    const std::string inner(join - indent + 3, ' ');
    EXPECT_NE(dump.find(inner + "Child:\n", join), std::string::npos) << dump;
    EXPECT_NE(dump.find(inner + "JoinCond:\n", join), std::string::npos) << dump;
    EXPECT_LT(dump.find("Child:", join), dump.find("JoinCond:", join));
}

TEST_F(RefersTo, ResolutionErrorsGiveTheirCodesAndTexts) {
    const struct {
        const char* text;
        const char* error;
    } kCases[] = {
        {"SELECT tccom001.name FROM tcsls001, tccom001 WHERE tcsls001.cuno REFERS TO tccom001 AND tccom001.cuno "
         "REFERS TO tcsls001",
         "42I17 Cycle in REFERS TO predicates"},
        {"SELECT tccom001.name FROM tccom001 WHERE tccom001.cuno REFERS TO tccom001",
         "42I17 Cycle in REFERS TO predicates"},
        {"SELECT tccom001.name FROM tcsls001, tccom001, tccom002 WHERE tcsls001.cuno REFERS TO tccom001 AND "
         "tccom002.srep REFERS TO tccom001",
         "42I18 Table 'tccom001' is referred to by different tables"},
        {"SELECT tcsls001.orno FROM tcsls001 WHERE tcsls001.cuno REFERS TO tcxyz001", "42I04 Unknown table 'tcxyz001'"},
        {"SELECT tcsls001.orno FROM tcsls001, tccom001 WHERE tcsls001.cuno REFERS TO tccom001.nosuch",
         "42I03 Unknown column 'tccom001.nosuch'"},
        {"SELECT tcsls001.orno FROM tcsls001, tccom001 WHERE tcsls001.orno REFERS TO tccom001 PATH tcxyz001.cuno",
         "42I04 Unknown table 'tcxyz001'"},
        {"SELECT tcsls001.orno FROM tcsls001, tccom001 WHERE {tcsls001.cuno, 'x'} REFERS TO tccom001",
         "42I12 Combined reference operand must contain only constants or only columns"},
        {"SELECT tcsls001.orno FROM tcsls001, tccom001 WHERE {tcsls001.cuno, tccom001.cuno} REFERS TO tccom001",
         "42I13 Columns in combined reference operand cannot be of different tables."},
        {"SELECT tcsls001.orno FROM tcsls001, tccom001 WHERE tcsls001.cuno FROM tcsls001.cuno REFERS TO tccom001",
         "42I70 Reference FROM clause 'tcsls001.cuno' used with non-constant reference"},
        {"SELECT tccom001.name FROM tccom001 WHERE 'x' FROM cuno REFERS TO tccom001",
         "42I70 Invalid reference FROM clause element 'cuno'"},
        {"SELECT tccom001.name FROM tccom001 WHERE 'x' FROM tcxyz001.cuno REFERS TO tccom001",
         "42I04 Unknown table 'tcxyz001' in reference FROM clause"},
        {"SELECT tccom001.name FROM tccom001 WHERE 'x' FROM tcsls001.nosuch REFERS TO tccom001",
         "42I03 Unknown column 'nosuch' in reference FROM clause"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Rows(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace tarv::test
