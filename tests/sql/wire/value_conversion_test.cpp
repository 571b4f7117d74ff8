/*
 * Converts native text and UTF-16 bytes into the store's TSS form and checks the stored bytes or
 * the SQL error. Both conversions replace what the store held, and a failure arrives as an
 * SQLException whose message tells an overflow from an illegal sequence.
 */
#include <gtest/gtest.h>

#include <string>

#include "sql/base/exceptions.h"
#include "sql/wire/value_store.h"
#include "text/support/text_environment.h"

namespace tarv {
namespace {

using namespace std::string_literals;

// An empty result means success; otherwise state, native error and message are joined by blanks,
// so one comparison covers all three.
std::string failure_of(SQLValueStore& value, std::string_view native, int32_t maximum) {
    try {
        value.NativeToTSS(native.data(), static_cast<int32_t>(native.size()), maximum);
        return "";
    } catch (const SQLException& error) {
        return std::string(error.GetSQLState()) + " " + std::to_string(error.GetNativeError()) + " " +
               error.GetMessage();
    }
}

TEST(SQLValueConversion, TakesNativeTextUpToItsMaximumAndTrailingBlanksBeyond) {
    const test::TextEnvironment environment;
    SQLValueStore value;
    value.SetInteger(1);
    // A NULL integer comes first, so the conversion has to change the type and clear the NULL
    // mark.
    value.SetNull();
    // Five bytes pass a maximum of 2 because the three beyond it are blanks, which are dropped.
    // The c of "abc" further down is no blank and fails.
    EXPECT_EQ(failure_of(value, "ab   ", 2), "");
    EXPECT_EQ(value.GetType(), QUARL_STRING);
    EXPECT_FALSE(value.IsNull());
    EXPECT_EQ(value.GetBytes(), "ab");
    EXPECT_STREQ(value.GetData(), "ab");
    EXPECT_EQ(failure_of(value, "caf\xE9", 10), "");
    EXPECT_EQ(value.GetBytes(), "caf\xE9");
    EXPECT_EQ(failure_of(value, "", 10), "");
    EXPECT_EQ(value.GetLength(), 0);
    EXPECT_EQ(failure_of(value, "abc", 2), "22001 205 Conversion to TSS failed; Buffer overflow");
}

TEST(SQLValueConversion, TakesUtf16Bytes) {
    const test::TextEnvironment environment;
    SQLValueStore value;
    const std::u16string text = u"h\u00e9!";
    const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    // The length passed in counts bytes, two per UTF-16 unit: 6 bytes become 3, with U+00E9 stored
    // as the single byte E9.
    EXPECT_EQ(value.UTF16ToTSS(bytes.data(), static_cast<int32_t>(bytes.size())), 3);
    EXPECT_EQ(value.GetBytes(), "h\xE9!");

    // D800 is the first half of a surrogate pair with no second half after it, so it stands for no
    // character.
    const std::u16string lone = u"a\xD800";
    const std::string broken(reinterpret_cast<const char*>(lone.data()), lone.size() * 2);
    try {
        value.UTF16ToTSS(broken.data(), static_cast<int32_t>(broken.size()));
        ADD_FAILURE() << "a lone surrogate was taken";
    } catch (const SQLException& error) {
        EXPECT_STREQ(error.GetSQLState(), "22001");
        EXPECT_EQ(error.GetMessage(), "Conversion to TSS failed; Illegal sequence");
        EXPECT_EQ(error.GetNativeError(), 205);
    }
}

}  // namespace
}  // namespace tarv
