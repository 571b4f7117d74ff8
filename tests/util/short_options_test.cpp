/*
 * Checks a cursor that reads short options letter by letter from a program's arguments. An
 * argument is fetched, entered without its dash, and then used up by skipping letters or by taking
 * a value or a number.
 */
#include "util/short_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tarv {
namespace {

/// Arguments as a program gets them, its name first.
struct Arguments {
    explicit Arguments(std::vector<std::string> words) : texts(std::move(words)) {
        texts.insert(texts.begin(), "program");
        // The pointers are taken after the name is inserted, since that moves the strings, and
        // short ones keep their text inside the object.
        for (std::string& text : texts) pointers.push_back(text.data());
    }

    std::vector<std::string> texts;
    std::vector<char*> pointers;
};

TEST(OptionCursor, AValueIsTheRestOfTheArgumentOrElseTheNextOne) {
    Arguments arguments({"-qofile", "-qo", "next", "-qo"});
    OptionCursor cursor(arguments.pointers);
    for (const char* expected : {"file", "next"}) {
        cursor.enter(cursor.next_argument()->substr(1));
        EXPECT_TRUE(cursor.skip("qo"));
        EXPECT_EQ(cursor.value(), expected);
        EXPECT_FALSE(cursor.has_letters());
    }
    cursor.enter(cursor.next_argument()->substr(1));
    // A failed skip uses up nothing, so both letters still follow; with no argument left there is
    // then no value.
    EXPECT_FALSE(cursor.skip("qe"));
    EXPECT_EQ(cursor.next_letter(), 'q');
    EXPECT_EQ(cursor.next_letter(), 'o');
    EXPECT_EQ(cursor.next_letter(), '\0');
    EXPECT_EQ(cursor.value(), std::nullopt);
}

TEST(OptionCursor, ANumberIsReadAsFarAsItsDigitsGo) {
    Arguments arguments({});
    OptionCursor cursor(arguments.pointers);
    uint32_t number = 7;
    cursor.enter("h2");
    // Without a digit, number and position stay as they were; a number too large for 32 bits is
    // still passed over whole.
    EXPECT_EQ(cursor.take_number(number), std::errc::invalid_argument);
    EXPECT_EQ(number, 7u);
    EXPECT_EQ(cursor.next_letter(), 'h');
    EXPECT_EQ(cursor.take_number(number), std::errc{});
    EXPECT_EQ(number, 2u);
    cursor.enter("99999999999s");
    EXPECT_EQ(cursor.take_number(number), std::errc::result_out_of_range);
    EXPECT_EQ(cursor.next_letter(), 's');
    EXPECT_EQ(cursor.next_argument(), std::nullopt);
}

}  // namespace
}  // namespace tarv
