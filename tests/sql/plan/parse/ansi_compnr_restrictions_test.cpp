#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sql/plan/expressions/plan_fixture.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {
namespace {

using AnsiCompnrRestrictions = SampleTables;

/// Tables of tccom001 under the correlation names given, each on a line of its own from line 1.
struct Tables {
    Tables(SQLVTreeData& data, const std::vector<std::optional<std::string>>& aliases) {
        for (const std::optional<std::string>& alias : aliases) {
            nodes.push_back(std::make_unique<SQLVTTable>("tccom001", alias));
            nodes.back()->lineNumber = static_cast<int32_t>(nodes.size());
            data.AddTable(*nodes.back());
        }
    }
    SQLVTTable& operator[](size_t index) { return *nodes[index]; }

    std::vector<std::unique_ptr<SQLVTTable>> nodes;
};

SQLVTCompnrSetExprRef company(int32_t compnr) {
    return std::make_shared<SQLVTCompnrSet>(compnr);
}

TEST_F(AnsiCompnrRestrictions, UniformStatementsPass) {
    {
        Tables one(data, {std::nullopt});
        one[0].RestrictCompnrSet(company(100));
        EXPECT_EQ(raised_by([&] { data.CheckAnsiCompnrRestrictions(); }).state, "");
    }
    data.RemoveAllTables();
    {
        Tables none(data, {std::nullopt, "b"});
        EXPECT_EQ(raised_by([&] { data.CheckAnsiCompnrRestrictions(); }).state, "");
    }
    data.RemoveAllTables();
    {
        Tables both(data, {std::nullopt, "b"});
        both[0].RestrictCompnrSet(company(100));
        SQLParameter& parameter = data.GetNamedParameter("c");
        parameter.SetType(QUARL_INTEGER, 0, 1);
        both[1].RestrictCompnrSet(std::make_shared<SQLVTCompnrSetParameter>(parameter));
        EXPECT_EQ(raised_by([&] { data.CheckAnsiCompnrRestrictions(); }).state, "");
    }
}

TEST_F(AnsiCompnrRestrictions, ARestrictedTableBesideAnUnrestrictedOneIsRefusedAtItsLine) {
    struct Case {
        std::optional<std::string> first_alias;
        std::string restricted;
    };
    for (const Case& test : {Case{std::nullopt, "tccom001"}, Case{"a", "a"}}) {
        data.RemoveAllTables();
        Tables tables(data, {"free", test.first_alias});
        tables[1].RestrictCompnrSet(company(100));
        RaisedError error = raised_by([&] { data.CheckAnsiCompnrRestrictions(); });
        EXPECT_EQ(error.state, "42I89");
        EXPECT_EQ(error.message, "The company_nr column of '" + test.restricted +
                                     "' is restricted, while the company_nr column of 'free' is not restricted, which "
                                     "is not allowed in ANSI parse mode");
        EXPECT_EQ(error.line, 2);
        EXPECT_EQ(dump_text([&] { tables[1].GetCompnrSet().Print(); }), "{100}");
    }
}

TEST_F(AnsiCompnrRestrictions, AJoinOnTheCompanyColumnsFollowsTheFirstTable) {
    Tables tables(data, {"a", "b"});
    tables[1].RestrictCompnrSet(tables[0].GetCompnrSetExpr());
    EXPECT_EQ(raised_by([&] { data.CheckAnsiCompnrRestrictions(); }).state, "");
    tables[0].RestrictCompnrSet(company(100));
    EXPECT_EQ(raised_by([&] { data.CheckAnsiCompnrRestrictions(); }).state, "");
    EXPECT_EQ(dump_text([&] { tables[1].GetCompnrSet().Print(); }), "{100}");
}

TEST_F(AnsiCompnrRestrictions, AnEmptySetCountsAsRestricted) {
    Tables tables(data, {"a", "b"});
    tables[1].RestrictCompnrSet(company(1));
    tables[1].RestrictCompnrSet(company(2));
    RaisedError error = raised_by([&] { data.CheckAnsiCompnrRestrictions(); });
    EXPECT_EQ(error.state, "42I89");
    EXPECT_NE(error.message.find("of 'b' is restricted, while the company_nr column of 'a' is not"), std::string::npos);
}

}  // namespace
}  // namespace tarv::test
