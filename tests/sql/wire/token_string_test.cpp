/*
 * Checks the tagged byte string in which values and tokens are sent: writers append a tag and a
 * payload, readers take items back in the same order and move a read position. A read that finds
 * another tag, too few bytes or a token outside the wanted range throws and leaves the position
 * alone, while a writer given a code without a token stops the engine. Copying, moving, growth,
 * byte swapping and the text dump are covered as well. Most expectations are written as hex text
 * made by bytes_of and hex.
 */
#include "sql/wire/token_string.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"

namespace tarv {
namespace {

using testing::HasSubstr;

std::string bytes_of(const SQLTokenString& tokens) {
    return std::string(tokens.GetContent());
}

// Gives two capital digits per byte with blanks between. The cast matters where char is signed:
// byte 80 would otherwise widen to FFFFFF80 and be cut off by the small buffer.
std::string hex(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X ", static_cast<unsigned char>(c));
        out += pair;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

TEST(TokenStrings, ItemsAreATagAndALittleEndianPayload) {
    struct Case {
        void (*write)(SQLTokenString&);
        const char* bytes;
    };
    // 300 is 012C in hex and goes out as 2C 01. A bool shares the tag of a single byte, and 7 is
    // stored as 1. Types, join types and date-time fields are written as tokens, so join type 3
    // becomes 7B 00, token 123.
    const Case cases[] = {
        {[](SQLTokenString& t) { t.AddBs2(300); }, "02 2C 01"},
        {[](SQLTokenString& t) { t.AddToken(300); }, "07 2C 01"},
        {[](SQLTokenString& t) { t.AddBs4(-1); }, "03 FF FF FF FF"},
        {[](SQLTokenString& t) { t.AddBs1(0x80); }, "01 80"},
        {[](SQLTokenString& t) { t.AddBool(7); }, "01 01"},
        {[](SQLTokenString& t) { t.AddBs8(0x0102030405060708); }, "04 08 07 06 05 04 03 02 01"},
        {[](SQLTokenString& t) { t.AddDouble(1.0); }, "05 00 00 00 00 00 00 F0 3F"},
        {[](SQLTokenString& t) { t.AddMemory("", 0); }, "06 00 00"},
        {[](SQLTokenString& t) { t.AddMemory("ab", 2); }, "06 02 00 61 62"},
        {[](SQLTokenString& t) { t.AddType(QUARL_TIMESTAMP); }, "07 69 00"},
        {[](SQLTokenString& t) { t.AddJoinType(3); }, "07 7B 00"},
        {[](SQLTokenString& t) { t.AddDateTimeField(5); }, "07 87 00"},
    };
    for (const Case& c : cases) {
        SQLTokenString tokens;
        c.write(tokens);
        EXPECT_EQ(hex(bytes_of(tokens)), c.bytes);
    }
}

TEST(TokenStrings, ReadersGiveBackWhatWasWritten) {
    SQLTokenString tokens;
    tokens.AddToken(SQLNWTVEIntegerConst);
    tokens.AddBs1(200);
    tokens.AddBool(0);
    tokens.AddBs2(-2);
    tokens.AddBs4(INT32_MIN);
    tokens.AddBs8(INT64_MAX);
    tokens.AddDouble(-0.25);
    tokens.AddMemory("", 0);
    tokens.AddType(QUARL_RAW);
    tokens.AddJoinType(1);
    tokens.AddDateTimeField(2);
    // The largest value a memory item can hold, since its length has two bytes.
    tokens.AddMemory(std::string(65535, 'x'));

    // Readers must be called in the order of the writes, because each one expects its own tag. The
    // two Peek calls do not advance, so GetToken still finds the same item.
    SQLTokenString received(tokens.GetBuffer(), tokens.GetLength());
    EXPECT_EQ(received.GetCapacity(), received.GetLength());
    EXPECT_EQ(received.PeekTag(), SQLNWTtoken);
    EXPECT_EQ(received.PeekToken(), SQLNWTVEIntegerConst);
    EXPECT_EQ(received.GetToken(), SQLNWTVEIntegerConst);
    EXPECT_EQ(received.GetBs1(), 200);
    EXPECT_EQ(received.GetBool(), 0);
    EXPECT_EQ(received.GetBs2(), -2);
    EXPECT_EQ(received.GetBs4(), INT32_MIN);
    EXPECT_EQ(received.GetBs8(), INT64_MAX);
    EXPECT_EQ(received.GetDouble(), -0.25);
    const std::string_view empty = received.GetMemory();
    EXPECT_EQ(empty.size(), 0u);
    // GetMemory returns a view into the string's own buffer, not a copy; even an empty one points
    // to where its payload would start.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(empty.data()), received.GetBuffer() + received.GetPosition());
    EXPECT_EQ(received.GetType(), QUARL_RAW);
    EXPECT_EQ(received.GetJoinType(), 1);
    EXPECT_EQ(received.GetDateTimeField(), 2);
    EXPECT_EQ(received.GetMemory(), std::string(65535, 'x'));
    EXPECT_TRUE(received.AtEnd());
}

TEST(TokenStrings, GrowBySeveralTimesWhileSmall) {
    SQLTokenString tokens;
    EXPECT_EQ(tokens.GetCapacity(), 20);
    // Six tokens of three bytes take 18 of the 20 bytes; the seventh needs 21 and forces the
    // growth.
    for (int i = 0; i < 6; ++i) tokens.AddToken(i);
    EXPECT_EQ(tokens.GetCapacity(), 20);
    tokens.AddToken(7);
    EXPECT_EQ(tokens.GetCapacity(), 62);
    for (const int expected : {116, 185, 275}) {
        // Grow enlarges the buffer even when asked for no extra room, and the length stays as it
        // was.
        tokens.Grow(0);
        EXPECT_EQ(tokens.GetCapacity(), expected);
    }
    EXPECT_EQ(tokens.GetLength(), 21);
}

TEST(TokenStrings, AValueTooLongForAMemoryItemIsRefusedWhole) {
    SQLTokenString tokens;
    tokens.AddBs1(1);
    // One more than two length bytes can express; cut to 16 bits the length would read 0. The item
    // written earlier must be all that remains, with no tag or length of the refused one.
    const std::string value(65536, 'y');
    try {
        tokens.AddMemory(value);
        FAIL() << "no refusal";
    } catch (const SQLException& refusal) {
        EXPECT_STREQ(refusal.GetSQLState(), "22001");
    }
    EXPECT_EQ(hex(bytes_of(tokens)), "01 01");
}

TEST(TokenStrings, PatchesPrependsAndCopies) {
    SQLTokenString tokens;
    tokens.AddToken(SQLNWTRSTable);
    tokens.AddBs2(0);
    tokens.AddBs4(0);
    // The value comes first, then the offset of the item's tag: the token fills bytes 0 to 2, so
    // the Bs2 item starts at 3 and the Bs4 item at 6. Only the payload is replaced.
    tokens.SetBs2At(5, 3);
    tokens.SetBs4At(-3, 6);
    SQLTokenString hints;
    hints.AddToken(SQLNWTRSHints);
    // Prepending moves the items back by three bytes, so offsets noted earlier no longer fit; the
    // patches have to come first.
    tokens.Prepend(hints);
    SQLTokenString copy = tokens;
    copy.AddTokenString(hints);
    EXPECT_EQ(hex(bytes_of(tokens)), "07 36 01 07 34 01 02 05 00 03 FD FF FF FF");
    EXPECT_EQ(hex(bytes_of(copy)), "07 36 01 07 34 01 02 05 00 03 FD FF FF FF 07 36 01");
    copy.Reset();
    EXPECT_TRUE(copy.AtEnd());
    EXPECT_EQ(copy.GetLength(), 0);
}

TEST(TokenStrings, AMoveTakesTheBytesAndLeavesAnEmptyStringThatStillGrows) {
    SQLTokenString tokens;
    tokens.AddBs4(7);
    // Reads the item to bring the position to the end, which the moved string must take over.
    tokens.GetBs4();
    SQLTokenString moved = std::move(tokens);
    EXPECT_EQ(hex(bytes_of(moved)), "03 07 00 00 00");
    EXPECT_TRUE(moved.AtEnd()) << "the read position goes along";
    EXPECT_EQ(tokens.GetLength(), 0);  // NOLINT(bugprone-use-after-move): the moved-from state is part of the contract
    tokens.AddBs2(1);
    SQLTokenString copy = tokens;
    EXPECT_EQ(hex(bytes_of(copy)), "02 01 00");
    moved = std::move(tokens);
    EXPECT_EQ(hex(bytes_of(moved)), "02 01 00");
    // tokens is already empty here, so this moves and then copies a string without content.
    SQLTokenString empty = std::move(tokens);
    SQLTokenString copy_of_empty = empty;
    EXPECT_EQ(copy_of_empty.GetLength(), 0);
}

TEST(TokenStrings, AStringAddedToItselfHoldsItsBytesTwiceAlsoWhereItGrows) {
    SQLTokenString tokens;
    tokens.AddBs4(7);
    // Source and target share one buffer, so growing must not lose the bytes still to be copied.
    tokens.AddTokenString(tokens);
    EXPECT_EQ(hex(bytes_of(tokens)), "03 07 00 00 00 03 07 00 00 00");
    std::string expected;
    // Ten bytes doubled twelve times end at 40960. The expected text is built before the call,
    // because the call changes its source.
    for (int round = 0; round < 12; ++round) {  // each round doubles it, past every room it had
        expected = hex(bytes_of(tokens)) + " " + hex(bytes_of(tokens));
        tokens.AddTokenString(tokens);
        ASSERT_EQ(hex(bytes_of(tokens)), expected) << "round " << round;
    }
}

TEST(TokenStrings, AReadOfAnItemThatIsNotThereIsRefusedAndLeavesThePosition) {
    struct Case {
        std::string bytes;
        int32_t (*read)(SQLTokenString&);
    };
    // Literals containing a zero byte carry a length, as std::string would otherwise stop at the
    // zero. They are split before "abc" because those letters are hex digits and would join the
    // escape.
    const Case cases[] = {
        {"", [](SQLTokenString& t) { return int32_t{t.GetToken()}; }},
        {"\x07\x01", [](SQLTokenString& t) { return int32_t{t.GetToken()}; }},
        {std::string("\x03\x01\x00\x00\x00", 5), [](SQLTokenString& t) { return int32_t{t.GetBs2()}; }},
        {std::string("\x02\x01\x00", 3), [](SQLTokenString& t) { return t.GetBs4(); }},
        {std::string("\x06\x05\x00"
                     "abc",
                     6),
         [](SQLTokenString& t) { return t.GetBs1() + 0; }},
        {std::string("\x06\x05\x00"
                     "abc",
                     6),
         [](SQLTokenString& t) { return int32_t(t.GetMemory().size()); }},
        {std::string("\x06\x05", 2), [](SQLTokenString& t) { return int32_t(t.GetMemory().size()); }},
        {std::string("\x04\x01\x02", 3), [](SQLTokenString& t) { return int32_t(t.GetBs8()); }},
        {std::string("\x05\x01", 2), [](SQLTokenString& t) { return int32_t(t.GetDouble()); }},
        {std::string("\x07\x36\x01", 3), [](SQLTokenString& t) { return t.GetType(); }},
        {std::string("\x07\x66\x00", 3), [](SQLTokenString& t) { return t.GetJoinType(); }},
        {std::string("\x07\x78\x00", 3), [](SQLTokenString& t) { return t.GetDateTimeField(); }},
        {"", [](SQLTokenString& t) { return int32_t{t.PeekTag()}; }},
    };
    for (const Case& c : cases) {
        SQLTokenString tokens(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        try {
            c.read(tokens);
            ADD_FAILURE() << "read of " << hex(c.bytes);
        } catch (const SQLExUnknownNetWorkToken& refusal) {
            EXPECT_STREQ(refusal.GetSQLState(), "QP511");
            EXPECT_EQ(refusal.GetNativeError(), 511);
        }
        EXPECT_EQ(tokens.GetPosition(), 0) << hex(c.bytes);
    }
    // Tokens are read as signed 16-bit numbers, so FF FF is a valid item with the value -1.
    SQLTokenString negative("\x07\xFF\xFF", 3);
    EXPECT_EQ(negative.GetToken(), -1);
}

TEST(TokenStrings, SwapBytesTurnsIntegersAndMemoryLengths) {
    const std::string bs4("\x03\x01\x02\x03\x04", 5);
    SQLTokenString integer(bs4.data(), 5);
    // With 1 as the first argument whole numbers are turned; the tag stays in place.
    integer.SwapBytes(1, 2, 2, 0);
    EXPECT_EQ(hex(bytes_of(integer)), "03 04 03 02 01");

    const std::string received(
        "\x06\x00\x03"
        "abc"
        "\x07\x00\x01",
        9);
    SQLTokenString memory(received.data(), 9);
    // The last argument tells how to read memory lengths while walking. With 0 the length 00 03 is
    // turned before it is used, as it would otherwise read as 768 and run past the nine bytes;
    // with 1 the length 03 00 is used first and then turned, which restores the original.
    memory.SwapBytes(1, 2, 2, 0);
    EXPECT_EQ(hex(bytes_of(memory)), "06 03 00 61 62 63 07 01 00");
    memory.SwapBytes(1, 2, 2, 1);
    EXPECT_EQ(bytes_of(memory), received);

    SQLTokenString mixed;
    mixed.AddBs8(1);
    mixed.AddDouble(2.5);
    mixed.AddBs1(9);
    const std::string before = bytes_of(mixed);
    // With 0 as the first argument whole numbers stay as they are, and equal second and third
    // arguments leave doubles alone.
    mixed.SwapBytes(0, 2, 2, 0);
    EXPECT_EQ(bytes_of(mixed), before);
    // The second and third arguments now differ, so the eight bytes of 2.5 are reversed while the
    // whole number stays.
    mixed.SwapBytes(0, 2, 1, 1);
    EXPECT_EQ(hex(bytes_of(mixed)), "04 01 00 00 00 00 00 00 00 05 40 04 00 00 00 00 00 00 01 09");
    mixed.SwapBytes(1, 1, 2, 0);
    EXPECT_EQ(hex(bytes_of(mixed)), "04 00 00 00 00 00 00 00 01 05 00 00 00 00 00 00 04 40 01 09");
}

TEST(TokenStrings, SwapBytesRefusesAMalformedStringAndLeavesIt) {
    // Respectively a stray tag after a good item, a whole number one byte short, and a memory item
    // that claims nine bytes and has none. The good items in front must not stay turned after the
    // refusal.
    for (const std::string& bad : {std::string("\x03\x01\x02\x03\x04\x09", 6), std::string("\x03\x01\x02\x03", 4),
                                   std::string("\x02\x01\x00\x06\x00\x09", 6)}) {
        SQLTokenString tokens(bad.data(), static_cast<int32_t>(bad.size()));
        EXPECT_THROW(tokens.SwapBytes(1, 2, 2, 0), SQLExUnknownNetWorkToken) << hex(bad);
        EXPECT_EQ(bytes_of(tokens), bad);
    }
}

TEST(TokenStrings, TheDumpNamesEveryItem) {
    SQLTokenString tokens;
    tokens.AddToken(SQLNWTVEIntegerConst);
    tokens.AddBs4(7);
    EXPECT_EQ(tokens.DumpText(), "SQLNWTtoken SQLNWTVEIntegerConst SQLNWTbs4 7 \n");

    SQLTokenString all;
    // The dump shows a single byte as signed, so FF prints as -1, although GetBs1 reads 200 back
    // as 200.
    all.AddBs1(0xFF);
    all.AddBs2(-5);
    all.AddBs8(-9);
    all.AddDouble(0.5);
    // A backslash is doubled and a line break becomes \x0a, which keeps the dumped text on one
    // line.
    all.AddMemory("a\\\n", 3);
    all.AddToken(556);
    all.AddToken(SQLNWTHintsNoHints);
    EXPECT_EQ(all.DumpText(),
              "SQLNWTbs1 -1 SQLNWTbs2 -5 SQLNWTbs8 -9 SQLNWTdouble 0.500000 SQLNWTmemory 3 'a\\\\\\x0a' "
              "SQLNWTtoken Unimplemented Log(SQLNWTToken) 556\nSQLNWTtoken SQLNWTHintsNoHints \n");

    // Unlike the readers, the dump does not throw: it reports the unknown tag 09, steps over that
    // one byte and goes on with the item 01 07.
    const std::string bad("\x09\x01\x07", 3);
    EXPECT_EQ(SQLTokenString(bad.data(), 3).DumpText(), "Unimplemented Log(SQLNWTTokenType) 9\nSQLNWTbs1 7 \n");
    // The item claims nine bytes but holds two; the dump prints those and says so.
    const std::string cut(
        "\x06\x09\x00"
        "ab",
        5);
    EXPECT_THAT(SQLTokenString(cut.data(), 5).DumpText(), HasSubstr("'ab' cut off"));
}

TEST(TokenStrings, EveryTokenHasItsName) {
    int names = 0;
    // Counts the codes from -1 to 1099 that have a name, so adding or dropping a named token in
    // that range means changing the total below. The numbering has gaps, such as 307.
    for (int code = -1; code < 1100; ++code) names += sql_token_name(code).has_value();
    EXPECT_EQ(names, 129);
    EXPECT_EQ(sql_token_name(302), "SQLNWTRSSort");
    EXPECT_FALSE(sql_token_name(307));
}

}  // namespace
}  // namespace tarv

namespace tarv {
namespace {

TEST(TokenStringsDeathTest, WritersStopTheEngineForACodeThatHasNoToken) {
    // A code without a token ends the process instead of throwing. Join types are tried on both
    // sides of their range, and -1 must not slip through as a small number.
    SQLTokenString tokens;
    EXPECT_DEATH(tokens.AddType(QUARL_ARRAY), "Unexpected type 128");
    EXPECT_DEATH(tokens.AddType(QUARL_ML_STRING), "Unexpected type 512");
    EXPECT_DEATH(tokens.AddJoinType(4), "Unexpected join type 4");
    EXPECT_DEATH(tokens.AddJoinType(-1), "Unexpected join type -1");
    EXPECT_DEATH(tokens.AddDateTimeField(6), "Unexpected date time field 6");
}

TEST(TokenStrings, ATokenOutsideItsRangeIsNamedInTheRefusal) {
    struct Case {
        std::string bytes;
        int32_t (*read)(SQLTokenString&);
        const char* message;
    };
    // The tag is right and the payload complete; only the number lies outside the wanted group.
    // Token 124, for example, comes just after 123, which stands for join type 3.
    const Case cases[] = {
        {std::string("\x07\x6D\x00", 3), [](SQLTokenString& t) { return t.GetType(); }, "Unexpected token 109"},
        {std::string("\x07\x7C\x00", 3), [](SQLTokenString& t) { return t.GetJoinType(); }, "Unexpected token 124"},
        {std::string("\x07\x81\x00", 3), [](SQLTokenString& t) { return t.GetDateTimeField(); },
         "Unexpected token 129"},
    };
    for (const Case& c : cases) {
        SQLTokenString tokens(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
        try {
            c.read(tokens);
            ADD_FAILURE() << c.message;
        } catch (const SQLExUnknownNetWorkToken& refusal) {
            EXPECT_EQ(refusal.GetMessage(), c.message);
        }
        EXPECT_EQ(tokens.GetPosition(), 0);
    }
}

}  // namespace
}  // namespace tarv
