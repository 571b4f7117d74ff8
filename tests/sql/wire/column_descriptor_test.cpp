/*
 * Checks the text that column descriptors and token strings dump to standard error, and that they
 * stay silent while the trace is off. Each test captures the output once before and once after it
 * sets the trace flags.
 */
#include "sql/wire/column_descriptor.h"

#include <gtest/gtest.h>

#include "sql/base/value_types.h"
#include "sql/support/sql_settings.h"
#include "sql/wire/token_string.h"

namespace tarv {
namespace {

std::string traced(void (*write)()) {
    testing::internal::CaptureStderr();
    write();
    return testing::internal::GetCapturedStderr();
}

TEST(ColumnDescriptors, TheDumpNamesTheTypeAndTheFlags) {
    const auto print = [] {
        ColumnDescriptor("NAME", QUARL_STRING, 10, true, kLengthVariable, kColumnNullable, 1).Print();
        ColumnDescriptor("", QUARL_INTEGER, 0, false, kLengthFixedAtExec, kColumnNotNullable, 3).Print();
    };
    EXPECT_EQ(traced(print), "");
    test::set_sql_trace(0x100);
    EXPECT_EQ(traced(print),
              "ColumnDescriptor(\"NAME\",QUARL_STRING(MB)(VAR),length=10,depth=1,nullable)"
              "ColumnDescriptor(\"\",QUARL_INTEGER(Exec fixed),length=0,depth=3)");
    // The flags outlive the test, so they go back to 0. The checks above are EXPECT and not
    // ASSERT, so this line is reached even after a mismatch.
    test::set_sql_trace(0);
}

TEST(ColumnDescriptors, TokenStringsDumpToTheTraceOnlyWhileItIsOn) {
    const auto log = [] {
        SQLTokenString tokens;
        tokens.AddToken(SQLNWTVEIntegerConst);
        tokens.AddBs4(7);
        tokens.Log();
    };
    EXPECT_EQ(traced(log), "");
    test::set_sql_trace(0x80);
    EXPECT_EQ(traced(log), "SQLNWTtoken SQLNWTVEIntegerConst SQLNWTbs4 7 \n");
    test::set_sql_trace(0);
}

}  // namespace
}  // namespace tarv
