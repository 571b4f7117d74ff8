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

}  // namespace
}  // namespace tarv::test
