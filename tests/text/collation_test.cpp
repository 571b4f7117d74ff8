/*
 * Checks how texts are compared: by bytes, by the codes of a classic character set, and by ICU's
 * root order in a Unicode store. The same pair can give different answers by function, since some
 * pad the shorter text with blanks and others do not. The Unicode comparison is measured against
 * ICU's own collator on random texts. The last test loads collation libraries directly, broken
 * ones first and then a whole one.
 */
#include "text/collation.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <random>

#include "text/byte_compare.h"
#include "text/collation_library.h"
#include "text/conversion.h"
#include "text/icu_iterator.h"
#include "text/support/text_environment.h"

namespace tarv {
namespace {

using namespace std::string_literals;
using namespace test;

// The end of a text counts as byte 0 and bytes are unsigned, so "ab" against "abc" gives 0 - 'c',
// and a surplus 0xE9 gives +233.
TEST(ByteComparison, GivesTheDifferenceOfTheFirstUnequalBytes) {
    EXPECT_EQ(TSSstrcmp_diff("ab", "abc"), -'c');
    EXPECT_EQ(TSSstrcmp_diff("ab\xE9", "ab"), 0xE9);
    EXPECT_EQ(TSSstrcmp_diff("ab\0x"s, "ab\0y"s), 0);
    EXPECT_EQ(TSSstrcasecmp_diff("\xC9t\xE9", "\xE9T\xC9"), 0);
    EXPECT_EQ(TSSstrcasecmp_blank("ABC  ", "abc"), 0);
    // The shorter text is read as if blanks followed it: the fourth characters are both blanks,
    // and the fifth gives ' ' - 'd', or -68.
    EXPECT_EQ(TSSstrcasecmp_blank("abc", "abc d"), ' ' - 'd');
    EXPECT_TRUE(TSSmbs_eq_blank_padded("ab", "ab  "));
    EXPECT_FALSE(TSSmbs_eq_blank_padded("abc ", "ab"));
}

TEST(ClassicCollation, OnlyTheDatabasesOrderPadsWithBlanks) {
    const TextEnvironment environment;
    EXPECT_EQ(TSSmbs_collate("abc", "abc   "), 0);
    // The first text ends at its NUL. The four bytes after "abc" in the second are one filler
    // character that weighs as a blank, so padding makes the two equal.
    EXPECT_EQ(TSSmbs_collate("abc\0zz"s, "abc\x9B\x9C\x9D\x01"), 0);
    // The padding blank, 0x20, is compared with the tab, 0x09, so the shorter text is the greater
    // one.
    EXPECT_EQ(TSSmbs_collate("abc", "abc\t"), 1);
    EXPECT_EQ(TSSmbs_collate("Z", "a"), -1);
    EXPECT_EQ(TSSmbs_collate("a\x9Bx", "a\x9By"), -1);
    EXPECT_LT(TSSmbs_cmp_nullsafe("abc", "abc ", TextOrder::kCollating), 0);
    EXPECT_EQ(TSSmbs_cmp_nullsafe("\0a"s, "a", TextOrder::kBytes), -1);
    EXPECT_EQ(TSSmbs_collate_n("abc", "abd", 2, TextOrder::kCollating), 0);
}

// Rules that hold in both stores; the caller must have set up its TextEnvironment first. A text
// that begins with a NUL counts as empty, and a comparison over length 0 finds any two texts
// equal.
void expect_empty_texts_first() {
    EXPECT_EQ(TSSmbs_cmp_nullsafe("", "a", TextOrder::kCollating), -1);
    EXPECT_EQ(TSSmbs_cmp_nullsafe("", "\0b"s, TextOrder::kCollating), 0);
    EXPECT_EQ(TSSmbs_casecmp_nullsafe("a", "", TextOrder::kBytes), 1);
    EXPECT_EQ(TSSmbs_collate_n("abc", "xyz", 0, TextOrder::kCollating), 0);
    EXPECT_EQ(TSSmbs_collate_n("", "x", 1, TextOrder::kBytes), -1);
}

TEST(ClassicCollation, EmptyTextsComeFirstAndFillersWeighAsBlanks) {
    const TextEnvironment environment;
    expect_empty_texts_first();
    EXPECT_EQ(TSSwc_charcmp(0x9B9C9D41, ' '), 0);
    EXPECT_EQ(TSSwc_charcmp('a', 'b'), -1);
}

TEST(UnicodeCollation, EmptyTextsComeFirstAndIgnoringCaseIsPrimaryStrength) {
    const TextEnvironment environment(Store::kUnicode);
    expect_empty_texts_first();
    EXPECT_EQ(ICUStringNNCmp("a", "A", CaseRule::kIgnore, Padding::kNone), 0);
    EXPECT_NE(ICUStringNNCmp("a", "A", CaseRule::kSensitive, Padding::kNone), 0);
    // The first question again, after a case-sensitive one: a strength left over from the call
    // before would show here.
    EXPECT_EQ(ICUStringNNCmp("a", "A", CaseRule::kIgnore, Padding::kNone), 0);
}

TEST(ClassicCollation, FollowsTheNativeCodesOfASingleByteSet) {
    const TextEnvironment environment(Store::kClassic, "CP1252");
    // 0x80 and 0x8A there, though the euro sign has the higher code point.
    EXPECT_EQ(TSSmbs_collate(tss("€"), tss("Š")), -1);
    EXPECT_LT(TSSmbs_cmp_len(tss("a€"), tss("aé"), CaseRule::kSensitive), 0);
    EXPECT_GT(TSSmbs_ncmp(tss("€"), "z", 4), 0);
}

TEST(ClassicCollation, WeighsTheNativeCodesOfAMultibyteSetFromTheLeft) {
    const TextEnvironment environment(Store::kClassic, "SJIS");
    // Codes are moved up to the top byte, so that one-byte and two-byte codes compare from their
    // first byte. 亜 is 0x889F and ｱ is 0xB1: as 0x889F0000 and 0xB1000000 the first is smaller,
    // while the bare numbers would sort the other way round.
    EXPECT_EQ(TSSwc_weight('A'), 0x41000000u);
    EXPECT_EQ(TSSwc_weight(first_character(tss("\u3000"))), 0x81400000u);
    EXPECT_EQ(TSSmbs_collate(tss("亜"), tss("一")), -1);
    EXPECT_EQ(TSSmbs_collate(tss("亜"), tss("ｱ")), -1);
    EXPECT_EQ(TSSmbs_casecmp_nullsafe(tss("a亜"), tss("A亜"), TextOrder::kCollating), 0);
    // The limit counts bytes. Three bytes reach only into the second character, which is then left
    // out, so a equals a; five bytes take it in whole.
    EXPECT_EQ(TssMbsNCmp(tss("a亜"), tss("a一"), 3), 0);
    EXPECT_EQ(TssMbsNCmp(tss("a亜"), tss("a一"), 5), -1);
    EXPECT_EQ(TssMbsNCmp("a", "ab", 5), -1);
    // Cutting a character at the limit is no error, so nothing was reported.
    EXPECT_EQ(take_reports(), "");
}

TEST(UnicodeCollation, AgreesWithTheRootCollatorOnRandomTexts) {
    const TextEnvironment environment(Store::kUnicode);
    UErrorCode status = U_ZERO_ERROR;
    const icu::LocalUCollatorPointer judge(ucol_open("root", &status));

    // Combining marks, characters outside ASCII and a surrogate pair, plus ASCII from 1 up, as a
    // NUL would end the text. The twenty extra rounds of e, E, l, s and blank make equal and
    // nearly equal texts frequent.
    std::vector<std::u16string> pieces = {u"é", u"\u0301", u"ß", u"·", u"ー", u"カ", u"й", u"\u0306", u"😀"};
    for (char16_t c = 1; c < 128; ++c) pieces.push_back({c});
    for (int i = 0; i < 20; ++i) pieces.insert(pieces.end(), {u"e", u"E", u"l", u"s", u" "});
    // A fixed seed gives the same texts on each run, so the round named in a failure can be
    // repeated.
    std::mt19937 random(5);
    const auto some_text = [&] {
        std::u16string text;
        for (auto count = random() % 4; count > 0; --count) text += pieces[random() % pieces.size()];
        return text;
    };

    for (int round = 0; round < 60000; ++round) {
        // With a shared beginning the difference often lies further in, and a mark that starts one
        // ending may combine with the last letter of the common part.
        const std::u16string common = some_text();
        std::u16string a = common + some_text();
        std::u16string b = common + some_text();
        const std::string tss_a = utf16_to_tss(a).text;
        const std::string tss_b = utf16_to_tss(b).text;
        // Periods of 3 and 2 bring every pairing of rule and padding within six rounds.
        const CaseRule rule = round % 3 == 0 ? CaseRule::kIgnore : CaseRule::kSensitive;
        const Padding padding = round % 2 == 0 ? Padding::kBlanks : Padding::kNone;
        if (padding == Padding::kBlanks) {
            // ICU does not pad, so the judge's texts get real blanks. The byte length is never
            // below the number of UTF-16 units, so this only lengthens: é (4 bytes) against "ab"
            // fills both to four units.
            for (std::u16string* text : {&a, &b}) text->resize(std::max(tss_a.size(), tss_b.size()), u' ');
        }
        ucol_setStrength(judge.getAlias(), rule == CaseRule::kIgnore ? UCOL_PRIMARY : UCOL_TERTIARY);
        ASSERT_EQ(ICUStringNNCmp(tss_a, tss_b, rule, padding),
                  ucol_strcoll(judge.getAlias(), a.c_str(), -1, b.c_str(), -1))
            << "'" << utf8(tss_a) << "' '" << utf8(tss_b) << "' in round " << round;
    }
}

TEST(UnicodeCollation, TheEmptyIteratorAnswersZeroToEveryQuestion) {
    UCharIterator iterator;
    // With no text the iterator must still have callable functions. They answer 0 even for current
    // and next, where ICU's own iterators give -1 for no character.
    TSSuiter_setup(iterator, nullptr);
    UErrorCode status = U_ZERO_ERROR;
    iterator.setState(&iterator, 5, &status);
    const int32_t answers[] = {
        iterator.getIndex(&iterator, UITER_LENGTH),
        iterator.move(&iterator, 3, UITER_START),
        iterator.hasNext(&iterator),
        iterator.hasPrevious(&iterator),
        iterator.current(&iterator),
        iterator.next(&iterator),
        iterator.previous(&iterator),
        iterator.reservedFn(&iterator, 1),
        static_cast<int32_t>(iterator.getState(&iterator)),
    };
    for (const int32_t answer : answers) EXPECT_EQ(answer, 0);
    EXPECT_EQ(status, U_ZERO_ERROR);
}

TEST(UnicodeCollation, MetaMaxIsAboveEveryCharacter) {
    const TextEnvironment environment(Store::kUnicode);
    const std::string meta_max = byte_form(kTssMetaMax);
    for (const char* text : {"z", "Ω", "龥", "\uFFFD", "\uFFFF", "\U00020000", "\U0010FFFF"}) {
        // The second text also ends in the meta maximum and is longer, so the answer 1 can come
        // only from the first character's weight.
        EXPECT_EQ(TSSmbs_collate(meta_max, tss(text) + meta_max), 1) << text;
    }
}

// A library or a function that is missing leaves every function failing as ICU's own do, so that no collator opens,
// and the failure names what is missing.
TEST(CollationLibrary, WhatIsMissingLeavesNoCollatorAndIsNamed) {
    // A file that does not load, one that loads without collation functions, and one whose first
    // missing function is ucol_close. In the last case open must fail too: one gap disables the
    // whole table.
    const std::pair<const char*, std::string> cases[] = {
        {"libtarv-no-such-library.so.1", "Load of shared library failed 'libtarv-no-such-library.so.1','-';\n"},
        {"libicuuc.so." U_ICU_VERSION_SHORT, "Load of symbol failed 'ucol_open_" U_ICU_VERSION_SHORT "';\n"},
        {PARTIAL_COLLATION, "Load of symbol failed 'ucol_close_" U_ICU_VERSION_SHORT "';\n"},
    };
    for (const auto& [file, failure] : cases) {
        const CollationLibrary library = load_collation_library(file);
        EXPECT_EQ(library.failure.substr(0, failure.size()), failure) << file;
        UErrorCode status = U_ZERO_ERROR;
        EXPECT_EQ(library.open("root", &status), nullptr) << file;
        EXPECT_EQ(status, U_MISSING_RESOURCE_ERROR) << file;
        // ICU functions set a status only when it is clean on entry; without the reset the check
        // below would pass on the old error.
        status = U_ZERO_ERROR;
        library.set_attribute(nullptr, UCOL_STRENGTH, UCOL_PRIMARY, &status);
        EXPECT_EQ(status, U_MISSING_RESOURCE_ERROR) << file;
    }

    const CollationLibrary library = load_collation_library("libicui18n.so." U_ICU_VERSION_SHORT);
    EXPECT_EQ(library.failure, "");
    UErrorCode status = U_ZERO_ERROR;
    UCollator* const collator = library.open("root", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    const UChar e[] = {u'e'}, e_acute[] = {u'\u00E9'};
    EXPECT_EQ(library.strcoll(collator, e, 1, e_acute, 1), UCOL_LESS);
    library.close(collator);
}

}  // namespace
}  // namespace tarv
