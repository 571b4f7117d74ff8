#include <gtest/gtest.h>

#include <memory>

#include "builtins/database/statements.h"

namespace tarv::test {
namespace {

// The log names the statement while its built-in works; the statement itself may be freed meanwhile, when its driver
// or the database ends during the work.
TEST(CurrentQueryText, OutlivesTheStatementThatNamedIt) {
    auto statement = std::make_unique<std::string>("select tccom001.* from tccom001 where tccom001.cuno = :1");
    {
        const builtins::CurrentQueryScope outer(*statement);
        {
            auto inner_statement = std::make_unique<std::string>("select tccom010.* from tccom010");
            const builtins::CurrentQueryScope inner(*inner_statement);
            inner_statement->assign(inner_statement->size(), '#');
            inner_statement.reset();
            EXPECT_EQ(builtins::current_query_text(), "select tccom010.* from tccom010");
        }
        statement->assign(statement->size(), '#');
        statement.reset();
        EXPECT_EQ(builtins::current_query_text(), "select tccom001.* from tccom001 where tccom001.cuno = :1");
    }
    EXPECT_EQ(builtins::current_query_text(), "");
}

// A scope may be named by the text that is current, which lies in the buffer that the new text is added to.
TEST(CurrentQueryText, TakesTheCurrentTextAgain) {
    const builtins::CurrentQueryScope outer("select tccom001.* from tccom001");
    {
        const builtins::CurrentQueryScope again(builtins::current_query_text());
        EXPECT_EQ(builtins::current_query_text(), "select tccom001.* from tccom001");
        {
            const builtins::CurrentQueryScope inner(std::string(200, 'x'));
            EXPECT_EQ(builtins::current_query_text(), std::string(200, 'x'));
        }
        EXPECT_EQ(builtins::current_query_text(), "select tccom001.* from tccom001");
    }
    EXPECT_EQ(builtins::current_query_text(), "select tccom001.* from tccom001");
}

// A statement's own text is named without a copy; before it is freed (a statement closed, a process's statements
// ended), the scopes keep copies, and each still names its text, among copies nested within and around it.
TEST(CurrentQueryText, ANamedTextIsCopiedBeforeItIsFreed) {
    auto outer_text = std::make_unique<std::string>("select tccom001.* from tccom001");
    auto inner_text = std::make_unique<std::string>("select tccom010.* from tccom010 where tccom010.cuno = :1");
    {
        const builtins::CurrentQueryScope outer(builtins::CurrentQueryScope::Lasting{*outer_text});
        EXPECT_EQ(builtins::current_query_text().data(), outer_text->data());
        {
            const builtins::CurrentQueryScope copied("select tcmcs010.* from tcmcs010");
            {
                const builtins::CurrentQueryScope inner(builtins::CurrentQueryScope::Lasting{*inner_text});
                builtins::keep_current_query_texts();
                builtins::keep_current_query_texts();
                for (auto* freed : {&outer_text, &inner_text}) {
                    (*freed)->assign((*freed)->size(), '#');
                    freed->reset();
                }
                EXPECT_EQ(builtins::current_query_text(), "select tccom010.* from tccom010 where tccom010.cuno = :1");
                const builtins::CurrentQueryScope grown(std::string(500, 'x'));
                EXPECT_EQ(builtins::current_query_text(), std::string(500, 'x'));
            }
            EXPECT_EQ(builtins::current_query_text(), "select tcmcs010.* from tcmcs010");
        }
        EXPECT_EQ(builtins::current_query_text(), "select tccom001.* from tccom001");
    }
    EXPECT_EQ(builtins::current_query_text(), "");
}

}  // namespace
}  // namespace tarv::test
