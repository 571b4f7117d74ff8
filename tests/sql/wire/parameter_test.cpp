/*
 * Checks which values a parameter accepts for its declared type, how it stores them, and which SQL
 * state, native error and text a refusal carries. Parameters get their type first, mostly through
 * typed, and then a value through one of the AssignChecked functions or CheckAssignable. Refusals
 * are caught and turned into strings, so that one test can try many of them in a row.
 */
#include "sql/wire/parameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "sql/base/exceptions.h"

namespace tarv {
namespace {

// Answers the same parameter, so that typing and assigning fit into one call. A count above 1
// declares a list.
SQLParameter& typed(SQLParameter& parameter, int32_t type, int32_t count = 1) {
    parameter.SetType(type, 0, count);
    return parameter;
}

// An empty answer means that the value was accepted.
std::string state_of(const std::function<void()>& assign) {
    try {
        assign();
        return "";
    } catch (const SQLException& error) {
        return error.GetSQLState();
    }
}

TEST(SQLParameter, StoresAcceptedValuesAsTheirTargetTypes) {
    SQLParameter real;
    SQLParameter::AssignChecked(typed(real, QUARL_REAL), 5);
    // The integer is stored as it came, although the parameter is REAL, and GetReal converts it on
    // reading.
    EXPECT_EQ(real.GetValueStore().GetType(), QUARL_INTEGER);
    EXPECT_EQ(real.GetReal(), 5.0);
    EXPECT_TRUE(real.IsValueSet());

    SQLParameter date;
    SQLParameter::AssignChecked2(typed(date, QUARL_DATE), 5.9);
    EXPECT_EQ(date.GetValueStore().GetType(), QUARL_DATE);
    EXPECT_EQ(date.GetInteger(), 5);

    SQLParameter days;
    SQLParameter::AssignChecked2(typed(days, QUARL_INTERVAL_DAYS), -1.5);
    // The fraction is cut off towards zero: -1.5 becomes -1 and not -2.
    EXPECT_EQ(days.GetInteger(), -1);

    SQLParameter seconds;
    SQLParameter::AssignChecked(typed(seconds, QUARL_INTERVAL_SECONDS), -7);
    EXPECT_EQ(seconds.GetInt64(), -7);
    // Too large for 32 bits, so it shows that seconds are kept as a 64-bit number.
    SQLParameter::AssignChecked2(seconds, 1e12);
    EXPECT_EQ(seconds.GetInt64(), 1000000000000);

    SQLParameter text;
    SQLParameter::AssignChecked3(typed(text, QUARL_STRING), "abc", 3);
    EXPECT_EQ(text.GetStrLength(), 3);
    const char* data = nullptr;
    int32_t length = 0;
    text.GetData(data, length);
    EXPECT_EQ(std::string(data, static_cast<size_t>(length)), "abc");

    SQLIntegerParameter language;
    SQLParameter::AssignChecked(language, 2);
    EXPECT_EQ(language.GetInteger(), 2);
    // Still points at the text from above. Cleared first, so that null afterwards shows that an
    // integer hands out no bytes.
    data = nullptr;
    language.GetData(data, length);
    EXPECT_EQ(data, nullptr);
}

TEST(SQLParameter, RefusesValuesThatDoNotSuitAndStaysAsItWas) {
    SQLParameter integer;
    // The 9 has to survive the refused assignments below.
    SQLParameter::AssignChecked(typed(integer, QUARL_INTEGER), 9);
    SQLParameter ml;
    typed(ml, QUARL_ML_STRING);
    SQLParameter raw;
    typed(raw, QUARL_RAW);
    SQLParameter text;
    typed(text, QUARL_STRING);
    SQLParameter date;
    typed(date, QUARL_DATE);
    SQLValueStore three;
    three.SetArray(3);
    for (int32_t i = 0; i < 3; ++i) three.GetElement(i).SetInteger(i);

    // Refused even though 1.0 is a whole number; only the other direction, an integer for a REAL,
    // is accepted.
    EXPECT_EQ(state_of([&] { SQLParameter::AssignChecked2(integer, 1.0); }), "QP010");
    EXPECT_EQ(state_of([&] { SQLParameter::AssignChecked3(ml, "x", 1); }), "QP010");
    // RAW takes this call but not a length of zero, hence its own state; for a STRING the same
    // call already fails on the type.
    EXPECT_EQ(state_of([&] { SQLParameter::AssignChecked4(raw, "", 0); }), "QP011");
    EXPECT_EQ(state_of([&] { SQLParameter::AssignChecked4(text, "", 0); }), "QP010");
    EXPECT_EQ(state_of([&] { SQLParameter::AssignChecked6(date, 1); }), "QP010");
    // The parameter was declared with a count of 1, so an array of three does not suit it.
    EXPECT_EQ(state_of([&] { SQLParameter::CheckAssignable(integer, three); }), "QP010");
    EXPECT_EQ(state_of([&] { SQLParameter::AssignChecked2(date, 3e9); }), "22008");
    EXPECT_EQ(state_of([&] { SQLParameter::AssignChecked2(date, NAN); }), "22008");
    // Accepted because the range applies after the fraction is cut off: the result is -2147483648,
    // the smallest 32-bit integer.
    EXPECT_EQ(state_of([&] { SQLParameter::AssignChecked2(date, -2147483648.9); }), "");
    EXPECT_EQ(date.GetInteger(), INT32_MIN);
    EXPECT_EQ(integer.GetInteger(), 9);
    EXPECT_TRUE(integer.IsValueSet());
    try {
        SQLParameter::AssignChecked4(raw, "", 0);
    } catch (const SQLException& error) {
        EXPECT_EQ(error.GetNativeError(), 316);
    }
}

TEST(SQLParameter, ChecksValueStoresByTheirStandingValue) {
    SQLParameter ml;
    typed(ml, QUARL_ML_STRING);
    SQLValueStore text;
    text.SetString("abc");
    // Stores the value as well as checking it. A string store suits an ML string here, while
    // AssignChecked3 refuses plain text for the same type.
    SQLParameter::CheckAssignable(ml, text);
    EXPECT_EQ(ml.GetValueStore().GetType(), QUARL_STRING);
    EXPECT_EQ(ml.GetStrLength(), 3);
    EXPECT_TRUE(ml.IsValueSet());

    SQLValueStore null;
    // A NULL that was a REAL is accepted by the ML string parameter, and replaces the text it
    // held.
    null.SetReal(1);
    null.SetNull();
    SQLParameter::CheckAssignable(ml, null);
    EXPECT_TRUE(ml.IsNull());
    // A NULL does not count as a set value.
    EXPECT_FALSE(ml.IsValueSet());

    SQLParameter list;
    typed(list, QUARL_INTEGER, 2);
    SQLValueStore pair;
    pair.SetArray(2);
    pair.GetElement(0).SetInteger(1);
    pair.GetElement(1).SetInteger(2);
    SQLParameter::CheckAssignable(list, pair);
    EXPECT_EQ(list.GetValueStore().GetCount(), 2);
    EXPECT_FALSE(list.IsNull());

    SQLParameter real;
    typed(real, QUARL_REAL);
    SQLValueStore integer;
    integer.SetInteger(4);
    SQLParameter::CheckAssignable(real, integer);
    EXPECT_EQ(real.GetValueStore().GetType(), QUARL_INTEGER);
    SQLValueStore copy;
    real.CopyValueTo(copy);
    EXPECT_EQ(copy.GetInteger(), 4);
    real.SetNull();
    EXPECT_FALSE(real.IsValueSet());
}

TEST(SQLParameter, TakesConsecutiveIds) {
    SQLParameter first;
    SQLIntegerParameter second;
    SQLLanguageParameter third;
    // Ids follow the order of construction across the parameter classes, so another parameter
    // built between these would break the sequence.
    EXPECT_EQ(second.GetId(), first.GetId() + 1);
    EXPECT_EQ(third.GetId(), first.GetId() + 2);
    EXPECT_EQ(third.GetType(), QUARL_INTEGER);
}

TEST(SQLParameter, RefusalsCarryTheTextsOfTheirDatabaseErrors) {
    SQLParameter raw;
    typed(raw, QUARL_RAW);
    const auto message_of = [](const std::function<void()>& assign) {
        try {
            assign();
        } catch (const SQLException& error) {
            return error.GetMessage();
        }
        return std::string();
    };
    EXPECT_EQ(message_of([&] { SQLParameter::AssignChecked4(raw, "", 0); }), "Bound RAW value of zero length");
    EXPECT_EQ(message_of([&] { SQLParameter::AssignChecked(raw, 1); }), "SQL: Invalid parameter type");
}

}  // namespace
}  // namespace tarv
