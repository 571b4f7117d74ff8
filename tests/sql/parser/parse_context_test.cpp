/*
 * Runs sql_parse_text and SQLParseContext with a small hand-written parser in place of the
 * grammar. The parser reads tokens through the context and pushes counted objects on its stack;
 * sql_parse_text then takes the top one as the root. The tests read the global count of live
 * objects to see that nothing else survives, and compare the state, message and line of each
 * syntax error. They also expect the current object stack to be null again after a parse, whether
 * it succeeded or threw.
 */
#include "sql/parser/parse_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sql/base/exceptions.h"
#include "sql/parser/tokens.h"

namespace tarv {
namespace {

int live_objects = 0;

// Deleting through a SQLVTObject pointer lowers the count too, because the destructor overrides a
// virtual one.
struct Counted : SQLVTObject {
    Counted() { ++live_objects; }
    ~Counted() override { --live_objects; }
    std::string name;
};

// A stand-in grammar: SELECT name {, name}, each name an object on the stack, the last one left on top.
// "many" pushes 101 objects, "none" leaves the stack empty.
int select_list_parser(SQLParseContext& context) {
    EXPECT_EQ(sql_current_object_stack(), &context.Objects());
    if (context.Lex() != kSQLToken_SELECT) context.Error("syntax error");
    for (;;) {
        if (context.Lex() != kSQLToken_IDENTIFIER) context.Error("syntax error");
        std::string name(context.CurrentText());
        if (name == "none") return 0;
        // 101 is one more than the stack's capacity of 100, so "many" overflows even on an empty
        // stack.
        for (int count = name == "many" ? 101 : 1; count > 0; --count) {
            auto object = std::make_unique<Counted>();
            object->name = name;
            // Must come before the next Lex, which may move on to a later line.
            object->lineNumber = context.CurrentLine();
            context.Objects().Push(std::move(object));
        }
        int32_t token = context.Lex();
        if (token == kSQLTokenEnd) return 0;
        if (token != kSQLToken_COMMA) context.Error("syntax error");
    }
}

struct Failure {
    std::string state;
    std::string message;
    int32_t line;
};

Failure parse_failure(std::string_view text, uint32_t flags = 0) {
    SQLVTreeData tree_data;
    try {
        sql_parse_text(text, flags, tree_data, select_list_parser);
    } catch (const SQLExSyntaxError& error) {
        EXPECT_EQ(error.GetNativeError(), 302);
        return {error.GetSQLState(), error.GetMessage(), error.GetPosition()};
    }
    // Reached only when the parse returned without throwing; the empty Failure then fails the
    // caller's comparisons as well.
    ADD_FAILURE() << "no syntax error for " << text;
    return {};
}

TEST(SQLParseText, ReportsTheUnexpectedTokenOrEndWithItsLine) {
    struct Row {
        std::string_view text;
        uint32_t flags;
        std::string_view state, message;
        int32_t line;
    };
    const Row kRows[] = {
        {"", 0, "42I46", "Unexpected end of statement", 1},
        {"select a,\n\n", 0, "42I46", "Unexpected end of statement", 3},
        {"select a\n from t", 0, "42I00", "Unexpected token 'from'", 2},
        {"select 'abc", 0, "42I00", "Unexpected token '''", 1},
        {"select a, \"b c\"", 0, "42I00", "Unexpected token '\"b c\"'", 1},
        {"select a || b", kSQLParseAnsiMode, "42I00", "Unexpected token '||'", 1},
        {"select a, TRUE", 0, "42I00", "Unexpected token 'TRUE'", 1},
        {"select a\n,\n\xC3", 0, "42I00", "Unexpected token '\xC3'", 3},
    };
    for (const Row& row : kRows) {
        Failure failure = parse_failure(row.text, row.flags);
        EXPECT_EQ(failure.state, row.state) << row.text;
        EXPECT_EQ(failure.message, row.message) << row.text;
        EXPECT_EQ(failure.line, row.line) << row.text;
    }
    EXPECT_EQ(live_objects, 0);
}

TEST(SQLParseText, HandsOverTheRootAndDeletesTheRest) {
    SQLVTreeData tree_data;
    std::unique_ptr<SQLVTObject> root = sql_parse_text("select a, b,\nc", 0, tree_data, select_list_parser);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(static_cast<Counted&>(*root).name, "c");
    EXPECT_EQ(root->lineNumber, 2);
    // The objects of a and b are already gone while the root is still held.
    EXPECT_EQ(live_objects, 1);
    root.reset();
    EXPECT_EQ(sql_current_object_stack(), nullptr);
}

TEST(SQLParseText, LeavesNoObjectBehindAFailure) {
    SQLVTreeData tree_data;
    EXPECT_THROW(sql_parse_text("select a, b c", 0, tree_data, select_list_parser), SQLExSyntaxError);
    EXPECT_EQ(live_objects, 0);
    // The object of a takes one place, so the 100th push of "many" fails; the object being pushed
    // then must be deleted too.
    EXPECT_THROW(sql_parse_text("select a, many", 0, tree_data, select_list_parser), StackExOverflow);
    EXPECT_EQ(live_objects, 0);
    // The parser reports success here; taking the root from the empty stack is what throws.
    EXPECT_THROW(sql_parse_text("select none", 0, tree_data, select_list_parser), StackExUnderflow);
    EXPECT_EQ(sql_current_object_stack(), nullptr);

    // The next parse starts on its own text at line 1.
    std::unique_ptr<SQLVTObject> root = sql_parse_text("select z", 0, tree_data, select_list_parser);
    EXPECT_EQ(root->lineNumber, 1);
}

TEST(SQLParseContext, KeepsTheFlagsAndTheStartingLevels) {
    SQLVTreeData tree_data;
    SQLParseContext context("select year", kSQLParseAnsiMode | kSQLParseUtcTimestamps, tree_data);
    EXPECT_TRUE(context.AnsiMode());
    EXPECT_EQ(context.Flags(), kSQLParseAnsiMode | kSQLParseUtcTimestamps);
    EXPECT_EQ(&context.TreeData(), &tree_data);
    EXPECT_EQ(context.SubqueryLevel(), 1);
    EXPECT_EQ(sql_parse_state().tree_data, &tree_data);
    EXPECT_EQ(context.Objects().Capacity(), 100);
    EXPECT_EQ(context.Lex(), kSQLToken_SELECT);
    // "year" is a keyword in ANSI mode only, so this token shows that Lex follows the context's
    // flags.
    EXPECT_EQ(context.Lex(), kSQLToken_YEAR);
}

}  // namespace
}  // namespace tarv
