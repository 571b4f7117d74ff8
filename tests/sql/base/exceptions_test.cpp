#include "sql/base/exceptions.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "env/texts/error_texts.h"
#include "platform/crash.h"
#include "sql/support/sql_settings.h"

namespace tarv {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct Expected {
    const char* name;
    std::function<void()> raise;
    const char* state;
    int32_t native_error;
    const char* message;
};

TEST(SQLExceptions, CarryTheirFixedStatesCodesAndTexts) {
    const Expected kTable[] = {
        {"cardinality", [] { throw SQLExCardinalityViolation(); }, "21000", 310, "SQL: Cardinality violation"},
        {"data", [] { throw SQLExDataException(308); }, "22000", 308, "SQL: Index outside dimensions of array"},
        {"overflow", [] { throw SQLExDEDatetimeFieldOverflow(); }, "22008", 205, "Out of range"},
        {"division", [] { throw SQLExDEDivisionByZero(); }, "22012", 306, "SQL: Division by zero"},
        {"truncation", [] { throw SQLExDEStringDataRightTruncation(); }, "22001", 307, "SQL: String truncation"},
        {"substring", [] { throw SQLExDESubstringError(); }, "22011", 309, "SQL: Substring error"},
        {"trim", [] { throw SQLExDETrimError(); }, "22027", 317, "SQL: Trim error"},
        {"mismatch", [] { throw SQLExDEStringDataLengthMismatch(); }, "22026", 315, "String data, length mismatch"},
        {"tarv", [] { throw SQLExTarv(215); }, "QP000", 215, "Illegal state"},
        {"file", [] { throw SQLExFileIOError(); }, "QP020", 311, "SQL: File IO error"},
        {"parameter", [] { throw SQLExInvalidParameterType(); }, "QP010", 312, "SQL: Invalid parameter type"},
        {"raw", [] { throw SQLExZeroLengthRawBound(); }, "QP011", 316, "Bound RAW value of zero length"},
        {"qdm 310", [] { throw SQLExQDMError(310); }, "21000", 310, "SQL: Cardinality violation"},
        {"qdm 325", [] { throw SQLExQDMError(325); }, "22025", 325, nullptr},
        {"qdm 505", [] { throw SQLExQDMError(505); }, "QP999", 505, nullptr},
        {"qdm 326", [] { throw SQLExQDMError(326); }, "22003", 205, "Numeric value out of range"},
        {"database's range", [] { throw SQLException("QP999", 326, "SQL0802N overflow"); }, "22003", 205,
         "Numeric value out of range"},
        {"engine's range", [] { throw SQLExDENumericValueOutOfRange(); }, "22003", 205, "Numeric value out of range"},
        {"token", [] { throw SQLExUnknownNetWorkToken(""); }, "QP511", 511,
         "Version of client versus server not correct"},
        {"token text", [] { throw SQLExUnknownNetWorkToken("bad tag 7"); }, "QP511", 511, "bad tag 7"},
        {"unsupported", [] { throw SQLExUnsupported(""); }, "QP999", 215, "Illegal state"},
        {"reprepare", [] { throw SQLExReprepareRequested("schema changed"); }, "QP999", 0, "schema changed"},
        {"invalid tree", [] { throw SQLExInvalidExecTree(""); }, "QP999", 0, ""},
        {"syntax", [] { throw SQLExSyntaxError("42000", "", 17); }, "42000", 302, "SQL syntax not correct"},
        {"general", [] { throw SQLException("QP999", 0, ""); }, "QP999", 0, ""},
        {"system error", [] { throw SQLException("HY000", 1005, ""); }, "HY000", 1005, "database error 5"},
        {"code only", [] { throw SQLException(313); }, "QP999", 313, nullptr},
        {"range", [] { throw SQLException("22003"); }, "22003", 205, "Out of range"},
        {"long state", [] { throw SQLException("4200012", 0, "x"); }, "42000", 0, "x"},
    };
    for (const Expected& row : kTable) {
        try {
            row.raise();
            ADD_FAILURE() << row.name << " threw nothing";
        } catch (const SQLException& error) {
            EXPECT_STREQ(error.GetSQLState(), row.state) << row.name;
            EXPECT_EQ(error.GetNativeError(), row.native_error) << row.name;
            const std::string message = row.message ? row.message : qdm_errno_text(row.native_error);
            EXPECT_EQ(error.GetMessage(), message) << row.name;
            EXPECT_STREQ(error.what(), message.c_str()) << row.name;
        }
    }
}

TEST(SQLExceptions, AreCaughtByTheirBranch) {
    EXPECT_THROW(throw SQLExDEDivisionByZero(), SQLExDataException);
    EXPECT_THROW(throw SQLExDETrimError(), SQLException);
    EXPECT_THROW(throw SQLExFileIOError(), SQLExTarv);
    EXPECT_THROW(throw SQLExZeroLengthRawBound(), SQLExTarv);
    try {
        throw SQLExSyntaxError("42000", "near FROM", 12);
    } catch (const SQLException& error) {
        SQLExSyntaxError copy = dynamic_cast<const SQLExSyntaxError&>(error);
        EXPECT_EQ(copy.GetPosition(), 12);
        EXPECT_EQ(copy.GetMessage(), "near FROM");
    }
}

TEST(SQLExceptions, TraceTheirReasonWhenTheFlagsAskForIt) {
    test::set_sql_trace(0);
    CaptureStderr();
    SQLExUnsupported quiet("not yet");
    SQLExReprepareRequested also_quiet("nothing");
    EXPECT_EQ(GetCapturedStderr(), "");

    test::set_sql_trace(0x100);
    CaptureStderr();
    SQLExUnsupported traced("PushSort");
    SQLExInvalidExecTree not_traced("tree");
    EXPECT_EQ(GetCapturedStderr(), "SQLExUnsupported thrown with reason 'PushSort'\n");

    test::set_sql_trace(0x4);
    CaptureStderr();
    SQLExReprepareRequested reprepare("schema");
    SQLExInvalidExecTree invalid("closed");
    EXPECT_EQ(
        GetCapturedStderr(),
        "SQLExReprepareRequested thrown with reason 'schema'\nSQLExInvalidExecTree thrown with reason 'closed'\n");
}

TEST(InternalErrorDeathTest, LogsPrintsAndAborts) {
    EXPECT_DEATH(sql_internal_error("db/x.cpp", 42, "Unexpected message %s::%s", "SQLRSGroup", "PullFilter"),
                 "SQL processor stopped in file db/x.cpp, line 42.\nInternal error:\n"
                 "Unexpected message SQLRSGroup::PullFilter\n");
    const std::string long_text(5000, 'x');
    EXPECT_DEATH(sql_internal_error("y.cpp", 1, "%s", long_text.c_str()), "Internal error:\nx{1039}\n");
}

TEST(InternalErrorDeathTest, AbortsPastTheCrashHandler) {
    // A crash handler that still caught the abort would end the process with status 7 instead.
    const auto stop = [] {
        platform::catch_crashes([](const platform::Crash&) { _exit(7); });
        sql_internal_error("z.cpp", 3, "Unexpected type %d", 3);
    };
    EXPECT_EXIT(stop(), testing::KilledBySignal(SIGABRT), "Unexpected type 3");
}

}  // namespace
}  // namespace tarv
