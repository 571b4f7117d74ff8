/*
 * Checks that a set size yields either its constant or the current value of a parameter, and that
 * GetMaxRows refuses NULL and numbers below 1. Refusals go through a helper that turns the
 * exception into a return value and a message.
 */
#include "sql/wire/set_size.h"

#include <gtest/gtest.h>

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/wire/parameter.h"

namespace tarv {
namespace {

// Returns -1 after a refusal and fills message; a limit that is accepted is returned and leaves
// message as it was.
int32_t max_rows_failure(const SQLSetSize& size, std::string& message) {
    try {
        return size.GetMaxRows();
    } catch (const SQLException& error) {
        EXPECT_STREQ(error.GetSQLState(), "QP050");
        message = error.GetMessage();
    }
    return -1;
}

TEST(SQLSetSize, GivesItsConstantOrTheBoundValueOfItsParameter) {
    EXPECT_EQ(SQLSetSize(20).GetValue(), 20);
    EXPECT_EQ(SQLSetSize(20).GetMaxRows(), 20);

    SQLParameter parameter;
    parameter.SetType(QUARL_INTEGER, 0, 1);
    // Built before a value is assigned: the size refers to the parameter and reads it at each
    // call.
    SQLSetSize size(parameter);
    EXPECT_EQ(size.GetKind(), SQLSetSize::kParameter);
    SQLParameter::AssignChecked(parameter, 7);
    EXPECT_EQ(size.GetMaxRows(), 7);
    SQLParameter::AssignChecked(parameter, 3);
    EXPECT_EQ(size.GetValue(), 3) << "each execution reads the value bound for it";
}

TEST(SQLSetSize, RefusesARowLimitBelowOneOrNull) {
    std::string message;
    EXPECT_EQ(max_rows_failure(SQLSetSize(0), message), -1);
    EXPECT_EQ(message, "Invalid maximum rows value 0");

    SQLParameter parameter;
    parameter.SetType(QUARL_INTEGER, 0, 1);
    SQLParameter::AssignChecked(parameter, 5);
    parameter.SetNull();
    SQLSetSize size(parameter);
    EXPECT_EQ(size.GetValue(), std::nullopt) << "the integer of a NULL is no set size";
    EXPECT_EQ(max_rows_failure(size, message), -1);
    EXPECT_EQ(message, "Invalid maximum rows value NULL");
    // Assigning a number ends the NULL state, so the message shows -2 again.
    SQLParameter::AssignChecked(parameter, -2);
    EXPECT_EQ(max_rows_failure(size, message), -1);
    EXPECT_EQ(message, "Invalid maximum rows value -2");
}

}  // namespace
}  // namespace tarv
