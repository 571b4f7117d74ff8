// The plan's pass-through function: its dump, equality, type check, copies and evaluable counterpart.

#include "sql/plan/expressions/pt_func.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sql/base/exceptions.h"
#include "sql/exec/expressions/pt_func.h"
#include "sql/plan/expressions/constants.h"
#include "sql/plan/table_fixture.h"

namespace tarv::test {
namespace {

std::unique_ptr<SQLVTSCIdentifier> function_name(const char* text) {
    return std::make_unique<SQLVTSCIdentifier>(std::make_unique<SQLVTSCIdentifier::String>(text));
}

// The length comes from strlen, so it leaves out the terminator, and a text with an embedded null
// character would be cut there.
SQLVTSCValueExprPtr text(const char* value) {
    return std::make_unique<SQLVTSCStringConst>(value, static_cast<int64_t>(std::strlen(value)));
}

// Moves the values into the argument list in their given order, which the dump and the equality
// test rely on. An empty vector gives a function without arguments.
std::unique_ptr<SQLVTSCPTFunc> function(const char* name, std::vector<SQLVTSCValueExprPtr> values) {
    SQLVTSCValueExprList arguments;
    for (SQLVTSCValueExprPtr& value : values) arguments.Append(std::move(value));
    return std::make_unique<SQLVTSCPTFunc>(function_name(name), std::move(arguments));
}

// Builds the vector by hand because unique_ptr elements cannot be moved out of an initializer
// list. A null b means a single argument, not a null second one.
std::vector<SQLVTSCValueExprPtr> values(SQLVTSCValueExprPtr a, SQLVTSCValueExprPtr b = nullptr) {
    std::vector<SQLVTSCValueExprPtr> list;
    list.push_back(std::move(a));
    if (b != nullptr) list.push_back(std::move(b));
    return list;
}

TEST(PTFunc, DumpsItsNameAndArguments) {
    EXPECT_EQ(dump_text([] { function("now", {})->Dump(); }), "PTFunc(Identifier(now)())");
    EXPECT_EQ(dump_text([] { function("pad", values(text("a"), text("b")))->Dump(); }),
              "PTFunc(Identifier(pad)(StringConst(a),StringConst(b)))");
}

TEST(PTFunc, EqualsByNameAndArgumentsInOrder) {
    // The name matches without regard to case, while the arguments are compared by position and
    // number, as the next two cases show.
    EXPECT_TRUE(function("pad", values(text("a"), text("b")))->Equals(*function("PAD", values(text("a"), text("b")))));
    EXPECT_FALSE(function("pad", values(text("a"), text("b")))->Equals(*function("pad", values(text("b"), text("a")))));
    EXPECT_FALSE(function("pad", values(text("a")))->Equals(*function("pad", values(text("a"), text("b")))));
    EXPECT_FALSE(function("pad", values(text("a")))->Equals(*function("lpad", values(text("a")))));
    EXPECT_FALSE(function("pad", values(text("a")))->Equals(*text("a")));
}

TEST(PTFunc, EveryArgumentMustBeAbleToBeAString) {
    auto strings = function("pad", values(text("a"), text("b")));
    EXPECT_NO_THROW(strings->CheckTypes());
    auto number = function("pad", values(text("a"), std::make_unique<SQLVTSCIntegerConst>(3)));
    // The line is set on the function and not on its integer argument, so the 4 checked below is
    // the position of the call as a whole.
    number->lineNumber = 4;
    try {
        number->CheckTypes();
        // Reached only when CheckTypes returns normally; without it a missing error would let the
        // test pass.
        ADD_FAILURE() << "an integer argument passed";
    } catch (const SQLExSyntaxError& error) {
        EXPECT_EQ(std::string(error.GetSQLState()), "42T29");
        EXPECT_EQ(error.GetMessage(), "Type conflict on pass-through function pad");
        EXPECT_EQ(error.GetPosition(), 4);
    }
}

TEST(PTFunc, RenumberingItsColumnsStopsTheEngine) {
    // The death test runs the call in a child process, so the abort does not end the test run. The
    // expected text is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(function("pad", values(text("a")))->MapColumnIds(0, {}), "SQLVTSCPTFunc::MapColumnIds\\(\\) called");
}

TEST(PTFunc, ACopyIsAnObjectOfItsOwn) {
    auto original = function("pad", values(text("a"), text("b")));
    SQLVTSCValueExprPtr copy = original->Clone();
    EXPECT_NE(copy.get(), original.get());
    EXPECT_TRUE(copy->Equals(*original));
    // Destroys the original first, so the dump that follows must come from a name and arguments
    // that the copy keeps alive itself.
    original.reset();
    EXPECT_EQ(dump_text([&] { copy->Dump(); }), "PTFunc(Identifier(pad)(StringConst(a),StringConst(b)))");

    SQLValueExprPtr counterpart = copy->CreateRS({});
    // The pointer form of dynamic_cast yields null for another class, which the assertion catches
    // before the pointer is used. The object still belongs to counterpart.
    auto* evaluable = dynamic_cast<SQLRSSCPTFunc*>(counterpart.get());
    ASSERT_NE(evaluable, nullptr);
    EXPECT_EQ(evaluable->GetName(), "pad");
    EXPECT_EQ(evaluable->NumArguments(), 2);
}

}  // namespace
}  // namespace tarv::test
