#include "sql/base/logger.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "sql/support/sql_settings.h"

namespace tarv {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(SQLTraceFlags, MapTheQueryProcessorLevelBits) {
    struct Row {
        int32_t tarv_sql_trace, tt_sql_trace, flags;
    };
    constexpr Row kTable[] = {
        {0, 0x4010, 0xbc}, {0, 0x800, 0x103}, {0x1000, 0x10, 0x103c}, {0x2, -0x4010, 0x2}, {0, 0x20, 0},
    };
    for (const Row& row : kTable) {
        test::sql_settings().tarv_sql_trace = row.tarv_sql_trace;
        test::sql_settings().tt_sql_trace = row.tt_sql_trace;
        EXPECT_EQ(sql_trace_flags(), row.flags) << row.tt_sql_trace;
        SQLLogger::ResetFlags();
        EXPECT_EQ(SQLLogger::Instance().GetFlags(), row.flags);
    }
}

TEST(SQLLogger, IndentsEveryLineButTheFirst) {
    test::set_sql_trace(1);
    SQLLogger& log = SQLLogger::Instance();
    CaptureStderr();
    log << "SQLRSJoin(" << sql_indent << sql_indent << sql_endl;
    log << "count=" << 3 << sql_endl;
    log << sql_endl;
    log << sql_unindent << sql_unindent << sql_unindent;
    EXPECT_EQ(log.GetIndentLevel(), 0);
    log << ")" << sql_endl;
    EXPECT_EQ(GetCapturedStderr(), "SQLRSJoin(\n      count=3\n      \n)\n");
}

TEST(SQLLogger, WritesEachKindOfValue) {
    SQLLogger log;
    CaptureStderr();
    log.WriteTruthValue(3);
    log.WriteTruthValue(kTruthTrue);
    log.WriteBool(2);
    log.WriteBool(1);
    log.WriteInt64(-42);
    log.WriteInt64(0);
    log.WriteInt64(INT64_MIN);
    log.WriteDouble(2.5);
    log.WriteUnsigned(-1);
    log.WritePointer(reinterpret_cast<const void*>(0xbeef));
    EXPECT_EQ(GetCapturedStderr(), "<?>TRUEFalseTrue-420-92233720368547758082.500000-1beef");
}

TEST(SQLLogger, ReplacedByTheProgramsOwn) {
    SQLLogger own;
    setSQLLogger(&own);
    EXPECT_EQ(&SQLLogger::Instance(), &own);
    setSQLLogger(nullptr);
    EXPECT_NE(&SQLLogger::Instance(), &own);
}

TEST(SQLTraceTexts, NameTypesAndConvertNumbers) {
    const std::pair<int32_t, std::string_view> names[] = {
        {0, "QUARL_UNDEFINED"},      {1, "QUARL_INTEGER"},
        {2, "QUARL_STRING"},         {4, "QUARL_REAL"},
        {8, "QUARL_DATE"},           {16, "QUARL_TIMESTAMP"},
        {32, "QUARL_INTERVAL_DAYS"}, {64, "QUARL_INTERVAL_SECONDS"},
        {128, "QUARL_ARRAY"},        {256, "QUARL_RAW"},
        {512, "QUARL_ML_STRING"},    {1024, "QUARL_BLOB"},
        {3, "Unknown type 3"},       {2048, "Unknown type 2048"},
        {-1, "Unknown type -1"},
    };
    for (const auto& [code, name] : names) EXPECT_EQ(sql_quarl_type_name(code), name) << code;
    EXPECT_EQ(sql_itoa(INT32_MIN), "-2147483648");
    EXPECT_EQ(sql_ltoa(INT64_MAX), "9223372036854775807");
    EXPECT_EQ(sql_bytes_to_hex("\x0a\xff"), "0AFF");
    EXPECT_EQ(sql_bytes_to_hex(std::string(6000, '\x01')).size(), 10000u);

    char bytes[3] = {'?', '?', '?'};
    EXPECT_TRUE(sql_hex_to_bytes("aB1", bytes));
    EXPECT_EQ(std::string(bytes, 2), "\xab\x10");
    bytes[0] = '?';
    EXPECT_FALSE(sql_hex_to_bytes("0g", bytes));
    EXPECT_EQ(bytes[0], '?');
}

}  // namespace
}  // namespace tarv
