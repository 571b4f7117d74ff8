#include "db/classic/plan/planner.h"

#include <regex>

#include "db/classic/dump.h"
#include "db/classic/interface.h"
#include "db/classic/parser/name_resolution.h"
#include "db/classic/plan/drivers.h"
#include "db/client/client.h"
#include "db/dictionary/fixture.h"
#include "util/strings.h"

namespace tarv::classic {
namespace {

using Cases = std::initializer_list<std::pair<const char*, const char*>>;

std::string text_of(const db_view& view) {
    std::vector<std::string> words;
    for (const qp_table* table : view.tables) words.push_back(table->name);
    for (const qp_input_record& record : view.inputs) {
        for (const qp_colref* use : record.columns) words.push_back("<" + std::string(use->column->name_proper()));
    }
    if (!view.subqueries.empty()) words.emplace_back("<subquery");
    if (view.restricted) words.emplace_back("companies");
    if (view.takes_grouping) words.emplace_back("group");
    if (view.takes_order) words.emplace_back("order");
    if (view.tests_existence) words.emplace_back("exists");
    if (view.takes_row_limit) words.emplace_back("limit");
    return "[" + join(words, " ") + "]";
}

/// Customers are on a driver of their own, and so is company 200.
class Planner : public DictionaryFixture, public SqlBinder {
protected:
    Planner() { environment.write("lib/tabledef6.2", "tccom001:*:db2(A=1)\n*:200:db2(A=2)\n*:*:db2\n"); }

    void report_error(int, std::string_view text) override { errors_.emplace_back(text); }

    /// The views in the order in which they were made, and then what is left to the client.
    std::string plan_of(const std::string& text) {
        errors_.clear();
        query_ = SqlParse(text, 0, 0, *this);
        if (!query_) return join(errors_, "; ");
        const QueryErrorScope scope(*query_);
        query_->compnr = 100;
        if (!qp_plan_query(*query_)) return join(errors_, "; ");
        std::string plan;
        for (const db_view* view : query_->plan.views) plan += text_of(*view);
        const eval_view& top = *query_->plan.view_of(query_->top());
        for (const qp_node& node : QpChain(top.root)) {
            if (!node.is_leaf() || (node.oper->op != QpCode::kDbView && node.next)) plan += " check";
        }
        return plan + (top.groups ? " group" : "") + (top.sorts ? " sort" : "");
    }

    void expect_plans(const std::string& head, Cases cases) {
        for (const auto& [rest, plan] : cases) EXPECT_EQ(plan_of(head + rest), plan) << rest;
    }

    std::unique_ptr<SqlId> query_;
    std::vector<std::string> errors_;
};

TEST_F(Planner, TablesOfOneDriverShareAViewAndTheCheapestComesFirst) {
    expect_plans("select o.orno, c.name from tcsls001 o, tccom001 c",
                 {
                     {" where o.cuno = c.cuno and c.cuno = 'a'", "[c][o <cuno]"},
                     {" where o.cuno = c.cuno and o.orno = 1", "[o][c <cuno]"},
                     {" where o.cuno = c.cuno and c.cuno = 'a' hint ordered", "[o][c <cuno]"},
                     {" where o.cuno refers to c and c.cuno = 'a'", "[o][c <cuno]"},
                     {" where c.cuno referred by o.cuno", "[c][o <cuno]"},
                     {", tcsls002 l where l.orno refers to o and o.cuno refers to c", "[l o][c <cuno]"},
                 });
    // Each depends weakly on the other: of the two, equally cheap, the first in the query's numbering (the last
    // written) comes first, unless the other carries the whole ORDER BY.
    expect_plans("select o.orno, o.odat, l.pono from tcsls001 o, tcsls002 l where l.orno = o.orno",
                 {{"", "[l o limit]"},
                  {" order by o.odat, o.orno", "[o l order limit]"},
                  {" order by l.pono, o.orno", "[l o order limit]"}});
}

TEST_F(Planner, TheDriverSortsAndGroupsOnlyWhatItHasWhole) {
    expect_plans("select o.orno, c.name from tcsls001 o, tccom001 c where o.cuno refers to c order by ",
                 {{"o.orno", "[o order][c <cuno]"}, {"c.name", "[o][c <cuno] sort"}});
    expect_plans("select o.cuno, count(*) :n from tcsls001 o",
                 {
                     {" group by o.cuno order by 2", "[o group order limit]"},
                     {", tccom001 c where o.cuno refers to c group by o.cuno order by 1", "[o][c <cuno] group sort"},
                     {" where o._compnr in (100, 300) group by o.cuno", "[o group limit]"},
                     {" where o._compnr in (100, 200) group by o.cuno", "[o companies] group"},
                     {" where exists (select c.name from tccom001 c where c.cuno = o.cuno) group by o.cuno",
                      "[o][c <cuno exists] check group"},
                 });
}

TEST_F(Planner, SubqueriesGoWithTheirConditionWhereTheyCan) {
    expect_plans(
        "select o.orno from tcsls001 o where ",
        {
            {"exists (select l.pono from tcsls002 l where l.orno = o.orno)", "[o l limit]"},
            {"o.cuno in (select c.cuno from tccom001 c)", "[c][o <subquery limit]"},
            {"o.odat > (select max(c.kind) from tccom001 c where c.cuno = o.cuno)", "[o][c <cuno group] check"},
        });
}

TEST_F(Planner, TablesAreBoundToTheDriversOfTheirCompanies) {
    // The table written first.
    const auto binding = [this](const std::string& text) {
        plan_of(text);
        const qp_table& table = *query_->top().tables.back();
        return formatted("%s %d%s",
                         qp_is_any_driver(table.driver) ? "any" : table.driver->slot.front()->specification.c_str(),
                         table.company, table.has(kTableDriverFixed) ? " fixed" : "") +
               (table.has(kTableSpansDrivers) ? " spans" : "") + (table.has(kTableCompanyUnknown) ? " unknown" : "");
    };
    EXPECT_EQ(binding("select orno from tcsls001 where _compnr in (100, 300)"), " 300 fixed");
    EXPECT_EQ(binding("select orno from tcsls001 where _compnr in (100, 200)"), "any -1 fixed spans");
    // Once two companies have different drivers, the rest are not looked up: a company without a table definition
    // among them is not an error here.
    const std::string spanning = "select orno from tcsls001 where _compnr in (100, 200, 1000)";
    ASSERT_EQ(plan_of(spanning), "[tcsls001 companies limit]");
    EXPECT_EQ(binding(spanning), "any -1 fixed spans");
    EXPECT_EQ(binding("select o.orno from tcsls001 o, tcsls002 l where o._compnr = l.orno"), "any -1 unknown");

    // The conditions on `_compnr` are walked last written first, each set in its own order, until a driver differs:
    // the company that tells is the last one looked up, and one without a definition fails only when it is reached.
    EXPECT_EQ(binding("select orno from tcsls001 where _compnr = 100 or _compnr = 300"), " 100 fixed");
    EXPECT_EQ(binding("select orno from tcsls001 where _compnr = 300 or _compnr = 100"), " 300 fixed");
    EXPECT_EQ(binding("select orno from tcsls001 where _compnr = 1000 or _compnr in (100, 200)"), "any -1 fixed spans");
    EXPECT_EQ(plan_of("select orno from tcsls001 where _compnr in (100, 200) or _compnr = 1000"),
              "No database specified for 'tcsls001' (company 1000)");

    // Without a company-number specification the plan stays while the company does, and is made anew when it moves
    // the table to another driver.
    plan_of("select orno from tcsls001");
    const db_view* const first = query_->plan.views.front();
    ASSERT_TRUE(qp_plan_query(*query_));
    EXPECT_EQ(query_->plan.views.front(), first);
    query_->compnr = 200;
    ASSERT_TRUE(qp_plan_query(*query_));
    EXPECT_EQ(query_->top().tables.front()->driver->slot.front()->specification, "A=2");
}

TEST_F(Planner, CycleOfReferencesIsReported) {
    EXPECT_EQ(plan_of("select a.orno from tcsls001 a, tcsls001 b where a.odat refers to b and b.odat refers to a"),
              "Unsupported cross dependency detected in query:; Table b depends on table a (Refers to); "
              "Table a depends on table b (Refers to)");
    EXPECT_EQ(qdm_errno, E_QDM_BAD_QUERY);
}

TEST_F(Planner, DumpShowsTheViews) {
    plan_of(
        "select o.orno from tcsls001 o, tccom001 c where o.cuno refers to c and o.orno + 1 in (select odat from "
        "tcsls001)");
    testing::internal::CaptureStderr();
    qp_dump_distribution_plan(*query_);
    qp_dump_query(*query_);
    const std::string dump = testing::internal::GetCapturedStderr();
    // With what the plan made of the records: the block's plan (0x800), the tables in views (0x200), the slot of the
    // select part and the conditions placed (0x10).
    for (const char* line :
         {"Driver: dr_type 'db2' specs 'A=1'", "      c (DD: tccom001)\n", "Operator: REF (setunref)\n",
          "RdsIdx 1 o.cuno", "End of Query\n", " - Flag 014200\n", "   c (dd: tccom001) flag 1204 cost 2\n",
          "Col o.orno [type 3 size 4] Outcol: size 4 type 3\n", "]  flag 031 cost 2 next_eval -1 next"}) {
        EXPECT_THAT(dump, testing::HasSubstr(line));
    }
}

TEST_F(Planner, DumpWritesAnAggregateAndANullWithinTheLineOfTheirOperand) {
    const std::string text = "select cuno, max(odat) :m from tcsls001 group by cuno having max(odat) > 1";
    const std::unique_ptr<SqlId> parsed = SqlParse(text, 0, 0, *this);
    ASSERT_TRUE(parsed);
    plan_of(text);
    testing::internal::CaptureStderr();
    qp_dump_query(*parsed);
    qp_dump_query(*query_);
    qp_dump_value(qp_value::null());
    const std::string dump = testing::internal::GetCapturedStderr();
    EXPECT_THAT(dump, testing::HasSubstr("Operand1:  MAX ( odat )   Operator: >\n"));
    EXPECT_THAT(dump, testing::HasSubstr("\n         MAX()tcsls001.odat\n"));
    EXPECT_THAT(dump, testing::EndsWith("\nNULL (unref)"));

    const qp_oper& having = *parsed->top().having->oper;
    EXPECT_EQ(qp_operand_kind_name(*having.second), "[NUMBER]");
    EXPECT_EQ(qp_operand_kind_name(*having.first), "??");
    EXPECT_EQ(qp_operand_kind_name(*qc_column_operand(*parsed->top().parts.front()->column)), "cuno");
}

/// Items are on a driver of their own in company 200, and with the rest in any other.
class Replanning : public DictionaryFixture, public SqlBinder {
protected:
    Replanning() { environment.write("lib/tabledef6.2", "tcitm001:200:db2(A=2)\n*:*:db2\n"); }

    void report_error(int, std::string_view text) override { ADD_FAILURE() << text; }

    void plan_for(SqlId& query, Compnr compnr) {
        const QueryErrorScope scope(query);
        query.compnr = compnr;
        ASSERT_TRUE(qp_plan_query(query));
    }
};

TEST_F(Replanning, AConditionThatTheNextPlanGivesToAViewKeepsNoContinuationOfTheFormer) {
    // An array element cannot be sent along with a row, so the OR is the client's while the items have a view of
    // their own.
    const std::unique_ptr<SqlId> query = SqlParse(
        "select l.pono from tcitm001 i, tcsls002 l where l.item = i.item and (l.quan > i.price(2) or l.quan = 0) "
        "hint ordered",
        0, 0, *this);
    ASSERT_TRUE(query);
    plan_for(*query, 200);
    ASSERT_EQ(query->plan.views.size(), 2U);
    plan_for(*query, 100);
    ASSERT_EQ(query->plan.views.size(), 1U);

    std::vector<int> members;
    for (const qp_node* node : query->plan.views.front()->conditions) {
        if (node->is_leaf()) continue;
        for (const qp_node& member : QpChain(node->chain)) members.push_back(member.id);
    }
    ASSERT_EQ(members.size(), 2U);
    testing::internal::CaptureStderr();
    qp_dump_query(*query);
    const std::string dump = testing::internal::GetCapturedStderr();
    for (const int id : members) {
        std::smatch line;
        ASSERT_TRUE(std::regex_search(dump, line, std::regex(formatted("\\[%d\\] .* next_eval (-?[0-9]+) next", id))));
        EXPECT_EQ(line[1].str(), "-1") << line[0].str();
    }
}

}  // namespace
}  // namespace tarv::classic
