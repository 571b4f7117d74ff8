/*
 * Pins down the text format that the bridge speaks: numbered fields, each ended by a tilde. The
 * reading functions take a field or the header out of a message and answer odd input with a fixed
 * value or nothing. FiscorMessage works the other way: calls are chained, each adding a field and
 * its separator, and text() at the end gives the whole message or nothing.
 */
#include "tax/message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace tarv::tax {
namespace {

TEST(Message, FieldsAreCountedFromOneAndEndAtTheNextSeparator) {
    // The sixth case message has eight separators and so nine fields, the last one empty; field 10
    // is absent, which is not the same as empty. An empty message still has one empty field, and
    // there is no field 0.
    const struct {
        std::string_view message;
        int number;
        std::optional<std::string_view> field;
    } cases[] = {
        {"9~2~1~1~0~Reno~NV~~", 6, "Reno"},
        {"9~2~1~1~0~Reno~NV~~", 8, ""},
        {"9~2~1~1~0~Reno~NV~~", 9, ""},
        {"9~2~1~1~0~Reno~NV~~", 10, std::nullopt},
        {"9~2", 2, "2"},
        {"9~2", 3, std::nullopt},
        {"", 1, ""},
        {"abc", 0, std::nullopt},
    };
    for (const auto& each : cases) EXPECT_EQ(field_text(each.message, each.number), each.field) << each.number;
}

TEST(Message, TheHeaderIsReadAsScanfReadsIt) {
    const struct {
        std::string_view message;
        MessageHeader header;
    } cases[] = {
        {"8~1~1~2~1~", {8, 1, 1, 2, 1}},
        {" 8~ -1~+1~2", {8, -1, 1, 2, 0}},
        {"8 1 1 2 1", {8, 1, 1, 2, 1}},
        {"8~x~1~2~1~", {8, 0, 0, 0, 0}},
        {"2147483647~1~", {2147483647, 1, 0, 0, 0}},
        {"2147483648~1~1~1~0~", {0, 0, 0, 0, 0}},
        {"8~1~99999999999999999999~1~0~", {0, 1, 0, 0, 0}},
        {"", {}},
    };
    for (const auto& each : cases) {
        const MessageHeader header = read_header(each.message);
        EXPECT_EQ(header.type, each.header.type) << each.message;
        EXPECT_EQ(header.action, each.header.action) << each.message;
        EXPECT_EQ(header.provider, each.header.provider) << each.message;
        EXPECT_EQ(header.subprovider, each.header.subprovider) << each.message;
        EXPECT_EQ(header.count, each.header.count) << each.message;
    }
}

TEST(Message, ANumericFieldMeansItsFirstNineteenCharacters) {
    EXPECT_EQ(field_number("9~ 12.5x~", 2), 12.5);
    EXPECT_EQ(field_number("9~1234567890123456789012~", 2), 1234567890123456789.0);
    EXPECT_EQ(field_number("9~words~", 2), 0);
    EXPECT_TRUE(std::isnan(field_number("9~nan~", 2)));
    // Out of range both ways, as the C library converts it.
    for (const char* text : {"1e-400", "-1e-400", "1e400", "-1e400", "2.5e-3", ".5", "+3"})
        EXPECT_EQ(field_number(std::string("9~") + text + "~", 2), std::strtod(text, nullptr)) << text;
    EXPECT_EQ(field_integer("9~+42abc~", 2), 42);
    // The value is 2 to the power of 32 plus 1, of which the low 32 bits remain.
    EXPECT_EQ(field_integer("9~4294967297~", 2), 1);
}

TEST(Message, ABuiltMessageIsWholeOrNothing) {
    EXPECT_EQ(status_message(1, 2, 1399.0001), "5~0~1~2~0~1399.000100~");
    EXPECT_EQ(acknowledgement_message(1, 1), "10~0~1~1~0~~");
    // A text ends at its first null character, or at the given length if that comes sooner.
    EXPECT_EQ(FiscorMessage().integer(7).text(std::string("ab\0cd", 5)).text("abcdef", 3).text(), "7~ab~abc~");
    EXPECT_EQ(FiscorMessage().number(NAN).text(), std::nullopt);
    // With six decimals 1e300 takes 308 characters and a separator, so four of them need 1236, and
    // no message comes out.
    EXPECT_EQ(FiscorMessage().number(1e300).number(1e300).number(1e300).number(1e300).text(), std::nullopt);
    // The separator counts towards the limit: one character less than the maximum fills the
    // message exactly, and one more leaves nothing.
    EXPECT_EQ(FiscorMessage().text(std::string(kMaxMessageText - 1, 'x')).text()->size(), kMaxMessageText);
    EXPECT_EQ(FiscorMessage().text(std::string(kMaxMessageText, 'x')).text(), std::nullopt);
}

}  // namespace
}  // namespace tarv::tax
