/*
 * Captures what Print writes to standard error for values and parameters and compares it with the
 * exact text expected. Values are printed only while the SQL trace setting is on, and that setting
 * outlives a test, so each test sets it first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sql/support/sql_settings.h"
#include "sql/wire/parameter.h"
#include "sql/wire/value_store.h"

namespace tarv {
namespace {

using namespace std::string_literals;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

std::string dump(const SQLValueStore& value) {
    CaptureStderr();
    value.Print();
    return GetCapturedStderr();
}

// Lets a table row hold a value that takes several calls to build, such as a number that is then
// set to NULL.
SQLValueStore made(const std::function<void(SQLValueStore&)>& set) {
    SQLValueStore value;
    set(value);
    return value;
}

TEST(SQLValueDump, WritesEachTypeOnOneLine) {
    test::set_sql_trace(1);
    struct Row {
        SQLValueStore value;
        const char* text;
    };
    const Row kTable[] = {
        {made([](auto& v) { v.SetInteger(3), v.SetNull(); }), "NULL"},
        {SQLValueStore(), "<Undefined>"},
        {made([](auto& v) { v.SetInteger(7); }), "Int:7"},
        {made([](auto& v) { v.SetString("a\x01"); }), "Str(2):'a\\x01'"},
        {made([](auto& v) { v.SetReal(0.25); }), "Real:0.250000"},
        {made([](auto& v) { v.SetDate(0); }), "Date:0<Invalid>"},
        {made([](auto& v) { v.SetDate(738000); }), "Date:738000<2021/07/29>"},
        {made([](auto& v) { v.SetDate(3652060); }), "Date:3652060<Invalid>"},
        {made([](auto& v) { v.SetTimestamp(0); }), "Time:0<1970/01/01 00:00:00>"},
        {made([](auto& v) { v.SetTimestamp(1700000000); }), "Time:1700000000<2023/11/14 22:13:20>"},
        {made([](auto& v) { v.SetTimestamp(-1); }),
         "Time:-1<????"
         "/??"
         "/??"
         " ??:??:??"
         ">"},
        {made([](auto& v) { v.SetTimestamp(int64_t{1} << 32); }), "Time:4294967296<1970/01/01 00:00:00>"},
        {made([](auto& v) { v.SetIntervalDays(-4); }), "IntDays:-4"},
        {made([](auto& v) { v.SetIntervalSeconds(-5000000000); }), "IntSecs:-5000000000"},
        {made([](auto& v) {
             // SetArray creates the elements, so it has to come before GetElement.
             v.SetArray(2);
             v.GetElement(0).SetInteger(1);
             v.GetElement(1).SetInteger(2);
         }),
         "Arr:[0:Int:1,1:Int:2]"},
        {made([](auto& v) { v.SetRaw("\x0a\xff"); }), "Raw:0AFF"},
        {made([](auto& v) { v.SetMLString("en   ", "hi", 2); }), "MLStr(2):[en   ]'hi'"},
        {made([](auto& v) { v.SetBlob("b\0"s.data(), 2); }), "Blob:b\\x00"},
    };
    for (const Row& row : kTable) EXPECT_EQ(dump(row.value), row.text);
}

TEST(SQLValueDump, WritesNothingWhileTheTraceIsOff) {
    test::set_sql_trace(0);
    SQLValueStore value;
    value.SetInteger(1);
    EXPECT_EQ(dump(value), "");
}

TEST(SQLParameterDump, ShowsIdValueAndType) {
    test::set_sql_trace(1);
    SQLIntegerParameter number;
    SQLParameter::AssignChecked(number, 5);
    SQLParameter text;
    text.SetType(QUARL_STRING, 0, 1);
    SQLParameter::AssignChecked3(text, "ab", 2);
    CaptureStderr();
    number.Print();
    text.Print();
    // Neither Print ends its line, so the two texts run together. The ids are read back from the
    // parameters, which keeps the test free of fixed numbers.
    EXPECT_EQ(GetCapturedStderr(), "Parameter(id=" + std::to_string(number.GetId()) + ",Int:5,QUARL_INTEGER)" +
                                       "Parameter(id=" + std::to_string(text.GetId()) +
                                       ",Str(2):'ab',QUARL_STRING,strLength=2)");
}

}  // namespace
}  // namespace tarv
