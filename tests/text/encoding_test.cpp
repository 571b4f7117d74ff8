/*
 * Checks the byte form in which 0x9B leads a character of four bytes, and what is built on it:
 * conversion to wide characters, searching, cutting, reversal, mirroring and debug output. The
 * recurring rule is that bytes inside such a character are never taken for characters of their
 * own. Tests of faulty input install collect_report and read the messages back with take_reports.
 * The error tests at the end change process-wide state, so their order of calls matters.
 */
#include "text/encoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "text/debug_print.h"
#include "text/direction.h"
#include "text/support/text_environment.h"
#include "text/wide_string.h"
#include "util/process_state.h"

namespace tarv {
namespace {

using namespace std::string_literals;
using test::take_reports;
using testing::HasSubstr;

// Four bytes, one character with the value 0x9B424344. The literal is split because B, C and D are
// hexadecimal digits and would join the escape.
const std::string kWide =
    "\x9B"
    "BCD";

TEST(Encoding, BytesInsideACharacterNeverStartOne) {
    const std::string text = "A" + kWide +
                             "\x9B\x9B\x9B\x9B"
                             "C";
    EXPECT_EQ(TSSmbs2wcs(text), (std::u32string{'A', 0x9B424344, 0x9B9B9B9B, 'C'}));
    EXPECT_EQ(TSSwcs2mbs(TSSmbs2wcs(text)), text);
    EXPECT_EQ(TSSmblen(text), 4u);
    // The C at byte 3 and the D at byte 4 belong to the wide character, so the search finds the C
    // at 9 and no D at all.
    EXPECT_EQ(TSSmbschr(text, 'C'), 9u);
    EXPECT_EQ(TSSmbschr(text, 'D'), tss_string::npos);
    EXPECT_EQ(TSSmbs_find_char(text, kWide), 1u);
    EXPECT_EQ(TSSmbs_next(text.substr(1, 5)), "\x9B");
}

TEST(Encoding, IncompleteCharactersAreReportedAndNotReadPast) {
    TSSset_error_handler(test::collect_report);
    // The NUL ends the text even inside a character, so only the A counts, although enough bytes
    // follow 0x9B.
    EXPECT_EQ(TSSmblen("A\x9B"
                       "B\0DE"s),
              1u);
    EXPECT_EQ(take_reports(),
              "(Unknown locale) *** Error in TSSmblen_n:\nPartial multibyte character at end of string\n");
    EXPECT_EQ(TSSmbs2wc(kWide.substr(0, 3)), 0u);
    EXPECT_THAT(take_reports(), HasSubstr("Incomplete multibyte character"));
    // Unlike the two calls above, this conversion drops the partial character without a report.
    EXPECT_EQ(TSSmbs2wcs("A\x9B"
                         "B"),
              U"A");
    EXPECT_EQ(take_reports(), "");
}

TEST(Encoding, BoundedOutputHoldsWholeCharactersOnly) {
    const std::u32string characters{'A', 0x9B424344};
    std::string out = "....";
    // A and the wide character need 5 bytes. In a field of 4 only the A is written, with a NUL
    // after it; a field of exactly 5 is filled with no NUL.
    EXPECT_EQ(TSSwcs2mbs_size(out, characters), 1u);
    EXPECT_EQ(out, "A\0.."s);
    out = ".....";
    EXPECT_EQ(TSSwcs2mbs_size(out, characters), 5u);
    EXPECT_EQ(out, "A" + kWide);

    out = "......";
    TSSmbs_fill(out, 0x9B424344);
    EXPECT_EQ(out, kWide + "  ");
}

TEST(Encoding, CharacterOffsetsCountTheUnusedRestOfAField) {
    // Behind the NUL each byte counts as one character, so offset 5 exists in a field of ten bytes
    // but not in one of four. A negative count gives 0.
    EXPECT_EQ(TSSmbs_char_offset("ab\0......."s, 5), 5);
    EXPECT_EQ(TSSmbs_char_offset("ab\0."s, 5), -1);
    EXPECT_EQ(TSSmbs_char_offset(kWide + "x", 2), 5);
    EXPECT_EQ(TSSmbs_char_offset(kWide.substr(0, 3), 1), -1);
    EXPECT_EQ(TSSmbs_char_offset("ab", -3), 0);
}

TEST(Encoding, AWholePrefixNeverSplitsACharacter) {
    const std::string text = "a" + kWide + "b";
    EXPECT_EQ(TSSmbs_whole_prefix(text, 6), text);
    EXPECT_EQ(TSSmbs_whole_prefix(text, 5), "a" + kWide);
    EXPECT_EQ(TSSmbs_whole_prefix(text, 4), "a");
    EXPECT_EQ(TSSmbs_whole_prefix(kWide.substr(0, 3), 9), "");
}

TEST(Encoding, MetaMaxIsReplacedInPlace) {
    std::string text = "a" + byte_form(kTssMetaMax) + byte_form(kTssMetaMax);
    TSSmbs_replace_metamax(text, 0x9B424344);
    EXPECT_EQ(text, "a" + kWide + kWide);
}

TEST(Direction, ReversalKeepsCharactersEscapesAndTheOrderOfCodeFeatures) {
    // Escape sequences move as one piece; in the third case '"' is 0x22, a blank plus 2, so two
    // more bytes belong to it. 0x8B and 0x8C keep their own order while the text around them
    // turns, but an 0x8C inside a wide character is no code feature. In the last case the wide
    // character no longer fits and is dropped whole.
    const std::pair<std::string, std::string> cases[] = {
        {"pq" + kWide, kWide + "qp"},
        {"p\0331q", "q\0331p"},
        {"p\033\026ab\"xyq", "q\033\026ab\"xyp"},
        {"p\033q", "q\033p"},
        {"\x8Bx\x8Cy", "y\x8Bx\x8C"},
        {"\x8B\x9B\xBC\x8C\x9Bxyz", "zyx\x9B\xBC\x8C\x9B\x8B"},
        {std::string(510, 'a') + kWide, std::string(510, 'a')},
    };
    for (const auto& [text, reversed] : cases) EXPECT_EQ(TSSreverse_tssmbs(text), reversed);

    TSSset_error_handler(test::collect_report);
    EXPECT_EQ(TSSreverse_tssmbs(std::string(257, '\x8B')).size(), 256u);
    EXPECT_THAT(take_reports(), HasSubstr("Too many code features (>256)"));
}

TEST(Direction, MirroringFollowsThePairTable) {
    std::string text = "(p:q)\x9B(()<";
    EXPECT_EQ(TSSmirror_chars(text), text.size());
    EXPECT_EQ(text, ")p:q(\x9B(()>");
    // The new table replaces the old one: p and q now change places and the parentheses stay.
    TSSset_mirror_pairs("pq");
    TSSmirror_chars(text);
    EXPECT_THAT(text, testing::StartsWith(")q:p("));
    TSSset_mirror_pairs("empty");
    EXPECT_EQ(TSSmirror_chars(text), 0u);
}

TEST(DebugPrint, SpellsOutWhatATerminalWouldNotShow) {
    EXPECT_EQ(readable_text(U"a\t\0331b\x81\x8C\xE9\x7F\x200"), "a^I[ESC:^[1]bLDC(1)CF(1)<e9><7f?>[KEY:512]");
    testing::internal::CaptureStderr();
    // The '%' inside the character is no directive.
    const std::string format = "\x9B%s!%d";
    // Only %d takes the argument; the bytes 25 73 inside the character are printed in hexadecimal
    // with the rest of it.
    TSSprint_debug(DebugPrintMode::kReadable, format.c_str(), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[9b257321]7");
}

TEST(Errors, WithoutAHandlerOnlyFatalReportsEndTheProcess) {
    TSSset_error_handler(nullptr);
    // The warning is printed and the process goes on; the fatal report ends it. An empty function
    // name leaves out the "Error in" line.
    EXPECT_EXIT(
        {
            tss_error("f", TssErrorKind::kWarning, TssError::kCannotOpen, "a");
            tss_error("", TssErrorKind::kFatal, TssError::kInvalidInternalFactor, -1);
        },
        testing::ExitedWithCode(1), "Error in f:\nCan't open a\nInvalid internal factor: -1\n");
    EXPECT_STREQ(tss_error_text(static_cast<TssError>(54)), "Unknown error code\n");
}

TEST(Errors, TssabortAbortsAtTheNthReport) {
    ::setenv("TSSABORT", "2", 1);
    forget_process_state();  // the setting is read at the first report
    TSSset_error_handler(test::collect_report);
    const auto report = [] { tss_error("", TssErrorKind::kWarning, TssError::kPartialCharacter); };
    // Counts as the first report in this process; the child below inherits that count, so its own
    // report is the second and aborts.
    report();
    EXPECT_EXIT(report(), testing::KilledBySignal(SIGABRT), "tss_error: aborting process");
    ::unsetenv("TSSABORT");
    // Drops the setting already read, which would otherwise outlast the variable and abort a later
    // test.
    forget_process_state();
}

}  // namespace
}  // namespace tarv
