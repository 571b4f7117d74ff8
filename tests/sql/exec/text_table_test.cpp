// The text lookup over a text table held in memory: the pieces of one text in sequence order, the company and
// session changes that rebuild or re-attach its query, and the text content expression that asks it.

#include "sql/exec/text_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "expressions/expression_fixture.h"
#include "sql/exec/expressions/pt_func.h"
#include "sql/exec/expressions/text_content.h"
#include "sql/exec/visitors/session_visitors.h"
#include "sql/support/rows.h"
#include "sql/support/sql_settings.h"

namespace tarv::test {
namespace {

/// "tttxt010" in memory, its columns in another order than the query reads them.
class MemoryTextSource : public SQLTextQuerySource {
public:
    int32_t FindColumn(std::string_view name) override {
        ++lookups;
        for (size_t column = 0; column < columns.size(); ++column)
            if (columns[column].name == name) return static_cast<int32_t>(column);
        return -1;
    }
    std::unique_ptr<SQLRowSource> CreateFetch(int32_t compnr) override {
        companies.push_back(compnr);
        auto fetch = memory_table(columns, rows[compnr]);
        leaves.push_back(fetch.get());
        return fetch;
    }

    /// One row of a text.
    void Add(int32_t compnr, int32_t number, char language, int32_t sequence, std::string_view piece) {
        rows[compnr].push_back(
            {sql_string(piece), sql_integer(sequence), sql_string(std::string(1, language)), sql_integer(number)});
    }

    std::vector<ColumnDescriptor> columns{sql_column("text", QUARL_STRING, 80), sql_column("seqe", QUARL_INTEGER),
                                          sql_column("clan", QUARL_STRING, 1), sql_column("ctxt", QUARL_INTEGER)};
    std::map<int32_t, std::vector<SQLRow>> rows;
    std::vector<int32_t> companies;
    std::vector<SQLRSMemoryFetch*> leaves;
    int32_t lookups = 0;
};

class TextTable : public testing::Test {
protected:
    TextTable() {
        source.Add(1, 7, '2', 3, "three  ");
        source.Add(1, 7, '2', 1, "one ");
        source.Add(1, 7, '2', 2, "two ");
        source.Add(1, 7, '3', 1, "drei");
        source.Add(2, 7, '2', 1, "other company");
    }

    std::string Text(int32_t number, char language, int32_t compnr, int32_t session = 1) {
        SQLValueStore result;
        table.GetText(number, language, compnr, session, result);
        return result.IsNullValue() ? "NULL" : std::string(result.GetBytes());
    }

    MemoryTextSource source;
    SQLTextTable table{source};
};

TEST_F(TextTable, JoinsTheRowsOfOneTextInSequenceOrderAndTrimsOnlyTheEnd) {
    EXPECT_EQ(Text(7, '2', 1), "one two three");
    EXPECT_EQ(Text(7, '3', 1), "drei");
    EXPECT_EQ(Text(7, '4', 1), "NULL");
    EXPECT_EQ(Text(8, '2', 1), "NULL");
}

TEST_F(TextTable, AMissingTextSetsOnlyTheNullFlag) {
    SQLValueStore result;
    result.SetString("kept");
    table.GetText(99, '2', 1, 1, result);
    EXPECT_TRUE(result.IsNullValue());
    EXPECT_EQ(result.GetType(), QUARL_STRING);
    EXPECT_EQ(result.GetBytes(), "kept");
}

TEST_F(TextTable, RebuildsForAnotherCompanyAndReattachesForAnotherSession) {
    EXPECT_EQ(Text(7, '2', 1, 5), "one two three");
    EXPECT_EQ(Text(7, '3', 1, 5), "drei");
    EXPECT_EQ(source.companies, std::vector<int32_t>{1});
    EXPECT_EQ(source.leaves.back()->Executions(), 2);
    EXPECT_EQ(source.leaves.back()->Session(), 5);

    EXPECT_EQ(Text(7, '2', 1, 6), "one two three");
    EXPECT_EQ(source.companies, std::vector<int32_t>{1});
    EXPECT_EQ(source.leaves.back()->Session(), 6);
    EXPECT_EQ(table.GetAttachedSession(), 6);

    EXPECT_EQ(Text(7, '2', 2, 6), "other company");
    EXPECT_EQ(source.companies, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(table.GetCompany(), 2);
    EXPECT_EQ(source.lookups, 4) << "the columns are looked up once";

    table.Close();
    EXPECT_EQ(table.GetAttachedSession(), 0);
    EXPECT_FALSE(source.leaves.back()->Attached());
}

TEST_F(TextTable, AFailedBuildLeavesNoQueryAndTheNextCallBuildsAgain) {
    source.columns[1].name = "sequence";
    SQLValueStore result;
    try {
        table.GetText(7, '2', 1, 1, result);
        ADD_FAILURE() << "a text table without seqe gave a text";
    } catch (const SQLException& failure) {
        EXPECT_EQ(std::string(failure.GetSQLState()), "QP999");
        EXPECT_EQ(failure.GetMessage(), "Column name seqe not found");
    }
    EXPECT_FALSE(table.IsBuilt());
    source.columns[1].name = "seqe";
    EXPECT_EQ(Text(7, '2', 1), "one two three");
}

TEST_F(TextTable, AnErrorOfTheRowsBreaksTheQueryOff) {
    EXPECT_EQ(Text(7, '2', 1), "one two three");
    source.leaves.back()->FailFetch(2, SQLException("HY000", 1, "lost"));
    SQLValueStore result;
    EXPECT_THROW(table.GetText(7, '2', 1, 1, result), SQLException);
    EXPECT_EQ(source.leaves.back()->Breaks(), 2);
    EXPECT_EQ(table.GetAttachedSession(), 1);
}

class TextContent : public TextTable {
protected:
    std::unique_ptr<SQLRSSCTextContent> Content(SQLValueExprPtr language) {
        auto content = std::make_unique<SQLRSSCTextContent>(row.column(0), std::move(language), 1);
        content->SetTextTable(&table);
        return content;
    }

    InputRow row{2};
};

TEST_F(TextContent, ReadsTheTextOfTheRowsNumberInTheFirstCharacterOfItsLanguage) {
    auto content = Content(text("3xyz"));
    SQLAttachVisitor attach(4);
    content->Accept(attach);
    EXPECT_EQ(content->GetAttachHandle(), 4);
    row[0].SetInteger(7);
    EXPECT_EQ(row.evaluate(*content).GetBytes(), "drei");
    EXPECT_EQ(table.GetAttachedSession(), 4);
    SQLDetachVisitor detach;
    content->Accept(detach);
    EXPECT_EQ(content->GetAttachHandle(), 0);
}

TEST_F(TextContent, ANullTextNumberIsNullWithoutEvaluatingTheLanguage) {
    // Evaluating a pass-through function fails, so the language must stay unevaluated.
    auto content = Content(std::make_unique<SQLRSSCPTFunc>("LANG", std::vector<SQLValueExprPtr>{}));
    row[0].SetNull();
    EXPECT_TRUE(row.evaluate(*content).IsNullValue());
    EXPECT_TRUE(source.companies.empty());
    row[0].SetInteger(7);
    EXPECT_EQ(state_of(row, *content), "ab123");
}

TEST_F(TextContent, DescribesAStringOfNoLimitAndCopiesItsForm) {
    auto single = Content(text("2"));
    ColumnDescriptor descriptor = single->GetColumnDescriptor();
    EXPECT_EQ(descriptor.type, QUARL_STRING);
    EXPECT_EQ(descriptor.nullable, kColumnNullable);
    EXPECT_EQ(descriptor.length_kind, 3);
    double major = 0, minor = 0;
    single->GetCost(major, minor);
    EXPECT_EQ(major, 100);
    EXPECT_EQ(minor, 3);

    SQLRSSCTextContent multi(row.column(0), text("2"), row.column(1), "tccom001");
    multi.SetAttachHandle(9);
    SQLValueExprPtr copy = multi.Clone(nullptr);
    auto& content = static_cast<SQLRSSCTextContent&>(*copy);
    EXPECT_EQ(content.GetCompnr(), -1);
    EXPECT_EQ(content.GetMapTable(), "tccom001");
    ASSERT_NE(content.GetCompany(), nullptr);
    EXPECT_NE(content.GetCompany(), multi.GetCompany());
    EXPECT_EQ(content.GetAttachHandle(), 0) << "a copy starts detached";
    EXPECT_FALSE(content.Equals(multi));
    EXPECT_TRUE(multi.Equals(multi));
}

TEST_F(TextContent, AMultiCompanyTextReadsTheCompanyOfEachRow) {
    SQLRSSCTextContent content(row.column(0), text("2"), row.column(1), "tccom001");
    content.SetTextTable(&table);
    row[0].SetInteger(7);
    row[1].SetInteger(2);
    EXPECT_EQ(row.evaluate(content).GetBytes(), "other company");
    row[1].SetInteger(1);
    EXPECT_EQ(row.evaluate(content).GetBytes(), "one two three");
    EXPECT_EQ(source.companies, (std::vector<int32_t>{2, 1}));
}

// A NULL text number makes the text NULL; otherwise the number and the language decide together, and the company
// of each row is not asked.
TEST(TextContentNullability, FollowsTheTextNumberThenTheLanguageAndNeverTheCompany) {
    const SQLColumnRanges nullified{{0, 0}};
    const auto ref = [](int32_t level, int32_t column) -> SQLValueExprPtr {
        return std::make_unique<SQLRSSCColumnRef>(level, column, ColumnDescriptor("c", QUARL_INTEGER, kColumnNullable));
    };
    struct Case {
        const char* what;
        std::function<SQLRSSCTextContent()> make;
        int32_t expected;
    };
    const Case cases[] = {
        {"a nullified number", [&] { return SQLRSSCTextContent(ref(0, 0), ref(1, 0), 1); }, kCertainlyNull},
        {"a nullified language", [&] { return SQLRSSCTextContent(integer(7), ref(0, 0), 1); }, kCertainlyNull},
        {"an outer language", [&] { return SQLRSSCTextContent(integer(7), ref(1, 0), 1); }, kMaybeNull},
        {"a number outside the ranges", [&] { return SQLRSSCTextContent(ref(0, 4), text("2"), 1); }, kMaybeNull},
        {"constants", [&] { return SQLRSSCTextContent(integer(7), text("2"), 1); }, kNeverNull},
        {"a nullified company", [&] { return SQLRSSCTextContent(integer(7), text("2"), ref(0, 0), "tccom001"); },
         kNeverNull},
    };
    for (const Case& c : cases) EXPECT_EQ(c.make().GetNullifiedBehaviour(0, nullified), c.expected) << c.what;
}

std::string printed(const SQLRSSCValueExpr& expression) {
    set_sql_trace(0x4);
    testing::internal::CaptureStderr();
    expression.Print();
    std::string written = testing::internal::GetCapturedStderr();
    set_sql_trace(0);
    return written;
}

TEST(TextTracing, PrintsTextContentAndPassThroughFunctions) {
    InputRow row{2};
    SQLRSSCTextContent multi(row.column(0), text("2"), row.column(1), "tccom001");
    EXPECT_EQ(printed(multi), "TextContent(ColumnRef(0,0), StringConst(Str(1):'2'), -1)");
    std::vector<SQLValueExprPtr> arguments;
    arguments.push_back(row.column(1));
    arguments.push_back(integer(3));
    EXPECT_EQ(printed(SQLRSSCPTFunc("ROUNDX", std::move(arguments))),
              "PTFunc(ROUNDX(ColumnRef(0,1),IntegerConst(Int:3)))");
    EXPECT_EQ(printed(SQLRSSCPTFunc("NOW", {})), "PTFunc(NOW())");
}

TEST(PassThroughFunction, IsHandedOnButNeverEvaluated) {
    InputRow row{1};
    std::vector<SQLValueExprPtr> arguments;
    arguments.push_back(row.column(0, QUARL_STRING));
    arguments.push_back(text("x"));
    SQLRSSCPTFunc function("ROUNDX", std::move(arguments));
    EXPECT_EQ(state_of(row, function), "ab123");
    EXPECT_EQ(message_of(row, function), "Cannot evaluate pass-through function 'ROUNDX'");
    EXPECT_EQ(function.GetValueStore(row.context()), nullptr);
    EXPECT_EQ(function.GetColumnDescriptor().length, 1234);

    double major = 5, minor = 6;
    function.GetCost(major, minor);
    EXPECT_EQ(major, 5);
    EXPECT_EQ(minor, 6);

    SQLParameter parameter;
    parameter.SetType(QUARL_STRING, 0, 1);
    EXPECT_EQ(function.CRefs2ParameterRefs(0, {0}, {&parameter}), nullptr);
    EXPECT_TRUE(function.GetArgument(0).IsParameterRef());

    SQLValueExprPtr copy = function.Clone(nullptr);
    auto& copied = static_cast<SQLRSSCPTFunc&>(*copy);
    EXPECT_EQ(copied.GetName(), "ROUNDX");
    ASSERT_EQ(copied.NumArguments(), 2);
    EXPECT_NE(&copied.GetArgument(0), &function.GetArgument(0));
    EXPECT_FALSE(copied.Equals(function));
}

}  // namespace
}  // namespace tarv::test
