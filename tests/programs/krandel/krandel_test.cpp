/*
 * Feeds text to the krandel program on standard input or from a file and compares the converted
 * bytes, messages and exit status. Conversions run in two steps, into the environment's own
 * character set and out again, so a round trip has to return the input.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/environment.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

TEST(Krandel, ConvertsLinesOfAnyLengthBothWays) {
    const Environment environment(Store::kUnicode);
    // Three lines: one ending in CR LF, an empty one, and 10000 bytes of é without a line break,
    // which still counts as a line.
    std::string text = "€\r\n\n";
    for (int i = 0; i < 5000; ++i) text += "é";

    const ProgramResult there = environment.run("krandel", {"-dsUTF-8", "-O", "tmp/tss"}, text);
    EXPECT_EQ(there.status, 0);
    EXPECT_EQ(there.errors, "Locale = ISO-8859-1\nSet    = ISO88591\nConverted 3 lines\n");
    EXPECT_THAT(environment.read("tmp/tss"), testing::StartsWith("\x9B\xBC\xC1\xAC\r\n\n"));
    EXPECT_EQ(environment.run("krandel", {"-o", "-s", "utf-8", "-I", "tmp/tss"}).output, text);
}

TEST(Krandel, CarriesTextFromOneJapaneseSetToAnother) {
    const Environment environment;
    const std::string text = environment.run("krandel", {"-l", "SJIS"}, "\x8A\xBF\n").output;
    EXPECT_EQ(environment.run("krandel", {"-o", "-s", "KANJI-EUC"}, text).output, "\xB4\xC1\n");
}

TEST(Krandel, WarningsEndItOnlyWhenAsked) {
    const Environment environment;
    // The literal is split after \xFF because a hex escape takes every hex digit that follows, and
    // b is one.
    const std::string text =
        "ok\na\xFF"
        "b€\n";
    const ProgramResult lenient = environment.run("krandel", {"-s", "utf-8"}, text);
    EXPECT_EQ(lenient.status, 0);
    EXPECT_EQ(lenient.output, "ok\na?b?\n");
    EXPECT_THAT(lenient.errors, testing::AllOf(HasSubstr("Illegal sequence"), HasSubstr("Can't convert")));

    const ProgramResult strict = environment.run("krandel", {"-ws", "utf-8"}, text);
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.output, "ok\n");
}

TEST(Krandel, RefusesWhatItCannotDo) {
    const Environment environment;
    // Only a file that cannot be opened ends with 2. /dev/full opens normally and fails on
    // writing, which reaches the other message.
    const std::tuple<std::vector<std::string>, int, const char*> cases[] = {
        {{"-s", "KLINGON"}, 1, "Unknown characterset: KLINGON\n"},
        {{"-x"}, 1, "krandel: illegal option -- x\nUsage: krandel [-vdow]"},
        {{"-l"}, 1, "krandel: option requires an argument -- l\n"},
        {{"-O", "no/such/file"}, 2, "cannot open input file no/such/file, errno 2\n"},
        {{"-O", "/dev/full"}, 1, "cannot write output"},
    };
    for (const auto& [arguments, status, message] : cases) {
        const ProgramResult result = environment.run("krandel", arguments, "text\n");
        EXPECT_EQ(result.status, status) << message;
        EXPECT_THAT(result.errors, HasSubstr(message));
    }
    EXPECT_THAT(environment.run("krandel", {"-L"}).output, testing::MatchesRegex("ISO88591\n.*\nutf-8\n"));
}

}  // namespace
}  // namespace tarv::test
