/*
 * Exercises TssCStringW, which holds UTF-16 text and converts it to and from TSS and to a native
 * multibyte encoding. The tests cover the flag and the log line for characters that cannot be
 * converted, the different ways in which the two copying methods treat a short buffer, and the
 * count of display cells. Conversions rely on the text environment that the fixture sets up before
 * each test.
 */
#include "print/tss_cstring_w.h"

#include <gmock/gmock.h>
#include <iconv.h>

#include "env/log/log.h"
#include "text/cirvant.h"
#include "text/support/text_environment.h"

namespace tarv::print {
namespace {

struct WideString : testing::Test {
    test::TextEnvironment environment{test::Store::kUnicode};
};

TEST_F(WideString, AnEmptyTextConvertsToNothing) {
    TssCStringW none(static_cast<const char*>(nullptr));
    EXPECT_TRUE(none.text().empty());
    EXPECT_FALSE(none.conversion_error());
    TssCStringW kept(u"kept");
    // Assigning an empty TSS text leaves the old text in place; it does not clear it.
    kept.AssignTss("");
    EXPECT_EQ(kept.text(), u"kept");
    // The length includes the terminating zero unit, so an empty string still takes two bytes.
    EXPECT_EQ(TssCStringW().GetByteLength(), 2u);
}

TEST_F(WideString, TextGoesToTssAndBack) {
    const std::string tss = test::tss("Grüße €");
    TssCStringW text(tss.c_str());
    EXPECT_EQ(text.text(), u"Grüße €");
    EXPECT_EQ(text.GetTssString(), tss);
    EXPECT_FALSE(text.conversion_error());
}

// The report is given once a process: the case runs in a process of its own, which no earlier case has marked.
TEST_F(WideString, AnUnconvertibleTssCharacterIsFlaggedAndReportedOncePerProcess) {
    // This style starts the test program afresh for the child, so the once-per-process mark is
    // unset there. A plain fork would inherit it from earlier cases.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Results in the child reach the parent only through its exit code, so the conditions are
    // folded into 0 or 1. The first and last occurrence of the line being the same proves that it
    // was logged once although two strings failed. The literals are split before "b" and "d",
    // which would otherwise be read as further hex digits of the escape.
    EXPECT_EXIT(
        {
            log_set_progname("prenvo", kLogFile);
            const TssCStringW first(
                "a\x9b\x21\x21\x21"
                "b");
            const TssCStringW second(
                "c\x9b\x21\x21\x21"
                "d");
            const std::string logs = environment.logs();
            const std::string line = "Error in conversion of TSS string. First failing TSS character: 0x9b212121";
            const bool once = logs.find(line) != std::string::npos && logs.find(line) == logs.rfind(line);
            const bool flagged = first.conversion_error() && second.conversion_error();
            std::exit(once && flagged && first.text().starts_with(u"a") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(WideString, ATooSmallBufferIsFilledAndTerminated) {
    TssCStringW text(u"abcdefghijklmnop");
    // Eleven bytes take ten of the sixteen characters and the terminator, and -2 reports the cut.
    // The filler 'x' shows that the final zero was really written.
    std::vector<char> buffer(11, 'x');
    EXPECT_EQ(text.GetTssString(buffer), -2);
    EXPECT_EQ(std::string(buffer.data()), "abcdefghij");
    EXPECT_EQ(buffer[10], '\0');
}

TEST_F(WideString, UnicodeIsCopiedAsWcsncpyCopies) {
    TssCStringW text(u"abc");
    std::array<char16_t, 5> buffer;
    // The filler makes the padding visible: the two units behind "abc" must become zero. A buffer
    // of two units is filled to the end without a terminator, so its content is compared by
    // explicit length.
    buffer.fill(u'x');
    text.GetUnicodeString(buffer);
    EXPECT_EQ(std::u16string(buffer.data(), 5), std::u16string(u"abc\0\0", 5));
    std::array<char16_t, 2> small;
    text.GetUnicodeString(small);
    EXPECT_EQ(std::u16string(small.data(), 2), u"ab");
}

TEST_F(WideString, DisplayColumnsFollowTheCellRule) {
    struct Case {
        std::u16string text;
        int32_t width;
    };
    // A combining accent and a control character add no cell, half-width katakana takes one, and
    // U+20000 takes two in all although it is stored as two units.
    for (const Case& k : {Case{u"ab", 2}, Case{u"\u6f22", 2}, Case{u"e\u0301", 1}, Case{u"\uff76", 1},
                          Case{u"\u3042", 2}, Case{u"\U00020000", 2}, Case{u"a\u0007", 1}, Case{u"", 0}})
        EXPECT_EQ(TssCStringW(k.text).GetDisplayWidth(), k.width) << testing::PrintToString(k.text);
}

TEST_F(WideString, ASecondTwoByteCharacterNeedsTwoCellsOnlyInAMultibyteLocale) {
    const std::u16string hangul = u"\uac00";
    // The last argument says whether the locale is multibyte; the same Hangul syllable takes one
    // cell without it and two with it.
    EXPECT_EQ(cells_of(hangul, 0, false), 1);
    EXPECT_EQ(cells_of(hangul, 0, true), 2);
    EXPECT_EQ(cells_of(u"\u00e9", 0, true), 2);  // two bytes in the East Asian code pages
    EXPECT_EQ(cells_of(u"\u0e01", 0, true), 1);  // a Thai letter, which none of them has
}

// Judged by the C library: the characters of JIS X 0212 take three bytes in EUC-JP.
TEST_F(WideString, ANativeTextMayTakeThreeBytesAUnit) {
    const ConverterScope euc(TssFindConverter("KANJI-EUC"));
    ASSERT_EQ(std::string_view(TssGetCurrentConverterName()), "KANJI-EUC");
    const std::string text = "\xe4\xb8\x82\xe4\xb8\x84";
    const iconv_t converter = ::iconv_open("EUC-JP", "UTF-8");
    std::string expected(16, '\0');
    char* source = const_cast<char*>(text.data());
    char* target = expected.data();
    size_t left = text.size(), room = expected.size();
    ASSERT_NE(::iconv(converter, &source, &left, &target, &room), static_cast<size_t>(-1));
    ::iconv_close(converter);
    // iconv lowers room by the bytes it writes, so 16 less the remaining 10 is the length of the
    // result.
    expected.resize(expected.size() - room);
    // Makes sure that the case is the intended one: two units become six bytes, which a buffer
    // sized at two bytes a unit could not hold.
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(TssCStringW(u"\u4e02\u4e04").GetDBCSString(), expected);
}

}  // namespace
}  // namespace tarv::print
