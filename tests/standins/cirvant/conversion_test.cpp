/*
 * Checks conversion between the stored text form, UTF-8, UTF-16, UTF-32 and native character sets,
 * in the classic and the Unicode store mode. A TextEnvironment sets the mode and must exist before
 * text is converted; a ConverterScope then selects another native set for a block. Expected values
 * come from fixed bytes or from iconv and ICU as independent references. Errors are seen in two
 * places, the returned status and the collected reports that take_reports hands over. The last
 * test checks that the collation library is loaded only when text is first compared.
 */
#include "text/conversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include "support/mapped_files.h"
#include "support/programs.h"
#include "text/cirvant.h"
#include "text/collation.h"
#include "text/native.h"
#include "text/support/text_environment.h"

namespace tarv {
namespace {

using namespace std::string_literals;
using namespace test;
using testing::HasSubstr;

/// Nothing when the C library cannot convert the text.
std::optional<std::string> by_iconv(std::string text, const std::string& from, const std::string& to) {
    const iconv_t converter = ::iconv_open(to.c_str(), from.c_str());
    // Four bytes of output for one of input are enough here: a UTF-32 unit takes at most four
    // bytes in UTF-8 or UTF-16, and a single native byte needs fewer than four in UTF-8.
    std::string out(4 * text.size(), '\0');
    char* source = text.data();
    char* destination = out.data();
    size_t left = text.size();
    size_t room = out.size();
    // iconv returns -1 on an error and otherwise the number of characters it converted
    // irreversibly, so zero accepts exact conversions only.
    const bool converted = ::iconv(converter, &source, &left, &destination, &room) == 0;
    ::iconv_close(converter);
    if (!converted) return std::nullopt;
    // room now holds the unused bytes, so what remains is the part iconv wrote.
    return out.erase(out.size() - room);
}

// What one conversion call leaves behind: its output length or status, the whole buffer including
// untouched bytes, and the number of source bytes consumed.
struct Outcome {
    int32_t result;
    std::string buffer;
    int32_t consumed;

    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup; PrintToString escapes NULs and unprintable
// bytes, which would be lost in plain output.
void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.result << ", " << testing::PrintToString(outcome.buffer) << ", " << outcome.consumed;
}

Outcome run(const CirvantEntry<BytesToBytes>& conversion, std::string_view source, int32_t capacity,
            int32_t options = 0, int32_t max_characters = kNoLimit) {
    // The dots make unwritten bytes visible, so a test can tell a terminator from space that was
    // never touched.
    std::string buffer(capacity, '.');
    // The source length travels in the control block, so NULs inside the source count as text. The
    // call reports its consumption through the same block.
    ConversionControl control{static_cast<int32_t>(source.size()), max_characters, capacity, options};
    const int32_t result = conversion(source.data(), buffer.data(), &control);
    return {result, buffer, control.consumed};
}

TEST(Conversion, EveryScalarValueSurvivesTheUnicodeStoreMode) {
    const TextEnvironment environment(Store::kUnicode);
    std::u32string all;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        // Surrogates are not scalar values and have no valid encoding of their own, which leaves
        // 0x10FFFF - 0x800 = 1,112,063 characters.
        if (c < 0xD800 || c > 0xDFFF) all += c;
    }
    // The bytes are read as UTF-32LE, which matches the memory of a little-endian machine.
    const std::string utf32(reinterpret_cast<const char*>(all.data()), 4 * all.size());
    const std::string as_utf8 = by_iconv(utf32, "UTF-32LE", "UTF-8").value();
    const std::string as_utf16 = by_iconv(utf32, "UTF-32LE", "UTF-16BE").value();

    const std::string text = tss(as_utf8);
    EXPECT_EQ(TSSmblen_n(text), all.size());
    // EXPECT_TRUE keeps a failure from printing megabytes of text.
    EXPECT_TRUE(utf8(text) == as_utf8);
    EXPECT_TRUE(utf16_to_tss(tss_to_utf16(text).text).text == text);
    // The capacity is exactly the expected size, so there is no room for a terminator and the
    // whole buffer can be compared.
    EXPECT_TRUE(run(CirvantTssToUtf16Bytes, text, as_utf16.size(), kConvertBigEndian).buffer == as_utf16);
    EXPECT_TRUE(run(CirvantUtf16BytesToTss, as_utf16, text.size(), kConvertBigEndian).buffer == text);
    EXPECT_EQ(take_reports(), "");
}

TEST(Conversion, RunsOfAsciiOfEveryLengthLieBetweenOtherCharacters) {
    const TextEnvironment environment(Store::kUnicode);
    std::string text = "\u0416";
    for (size_t length = 0; length < 20; ++length) text += std::string(length, 'a' + length % 26) + "\u0416\u3042";
    text.append(64, 'z').append("\U0001F600");
    const std::string stored = tss(text);
    // One leading letter, 0 + 1 + ... + 19 = 190 ASCII letters, two characters after each of the
    // 20 runs, 64 z and the emoji make 296.
    EXPECT_EQ(TSSmblen_n(stored), 1 + 19 * 20 / 2 + 2 * 20 + 64 + 1);
    EXPECT_TRUE(utf8(stored) == text);
    EXPECT_EQ(take_reports(), "");
}

TEST(Conversion, TheStoredFormsAreFixed) {
    const TextEnvironment environment(Store::kUnicode);
    // A four-byte form is 0x9B, then 0xBC plus the bits above the lowest fourteen, then two groups
    // of seven bits with the high bit set. U+20AC has the parts 0, 0x41 and 0x2C, giving 9B BC C1
    // AC. U+0085 stays one byte, but U+009B equals the lead byte and so needs four.
    EXPECT_EQ(tss("a\u0085\u009Bª€\uFFF8😀"),
              "a\x85\x9B\xBC\x81\x9B\x9B\xBC\x81\xAA\x9B\xBC\xC1\xAC\x9B\xBF\xFF\xF8\x9B\xC3\xEC\x80");
}

TEST(Conversion, TheClassicStoredFormsAreFixed) {
    const TextEnvironment environment(Store::kClassic, "CP1252");
    // In this mode 0xE9 and 0x9C keep their CP1252 bytes, while 0x80, the euro sign, takes the
    // four-byte form.
    EXPECT_EQ(native_to_tss("\xE9\x80\x9C").text, "\xE9\x9B\xBC\xC1\xAC\x9C");

    // Both sets encode the same two characters with different bytes, and the stored form must not
    // depend on which one was read.
    for (const auto& [locale, native] : {std::pair{"SJIS", "\x8A\xBF\xB1"}, {"KANJI-EUC", "\xB4\xC1\x8E\xB1"}}) {
        TSSchange_locale(locale, collect_report);
        EXPECT_EQ(native_to_tss(native).text, "\x9B\xC1\xDE\xA2\x9B\xBF\xFE\xF1") << locale;
        EXPECT_EQ(tss_to_native(tss("漢ｱ")).text, native);
    }
}

TEST(Conversion, ASetIsFoundByItsNameWhateverItsCaseHyphensAndUnderscores) {
    const TextEnvironment environment;
    const std::pair<const char*, const char*> same[] = {
        {"iso_8859-1", "ISO88591"}, {"Kanji_Euc", "KANJI-EUC"}, {"--cp1252__", "CP1252"}, {"ISO-8859-15", "ISO885915"}};
    for (const auto& [name, known] : same) EXPECT_EQ(TSSfind_converter(name), TSSfind_converter(known)) << name;
    // Without its hyphens the second name is a prefix of the first, so a prefix match would
    // confuse them.
    EXPECT_NE(TSSfind_converter("ISO-8859-15"), TSSfind_converter("ISO-8859-1"));
    // A part of a name, a name with a letter added and a name with a blank in it are unknown, and
    // so is one with nothing left once hyphens and underscores are ignored.
    for (const char* unknown : {"ISO8859", "ISO885911X", "CP 1252", "", "-_"})
        EXPECT_EQ(TSSfind_converter(unknown), std::nullopt) << unknown;
}

class InBothStoreModes : public testing::TestWithParam<Store> {};

TEST_P(InBothStoreModes, TheSingleByteSetsAgreeWithIconv) {
    const TextEnvironment environment(GetParam());
    // The C library's CP1255 and CP1258 hold a letter back for the accent that may follow, so a byte alone gives
    // nothing.
    std::vector<std::string> sets = {"CP874", "CP1250", "CP1251", "CP1252", "CP1253", "CP1254", "CP1256", "CP1257"};
    // ISO-8859-12 was never published, hence the gap.
    for (const int part : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15})
        sets.push_back("ISO-8859-" + std::to_string(part));
    for (const std::string& set : sets) {
        const ConverterScope converter(TSSfind_converter(set).value());
        for (int byte = ' '; byte <= 0xFF; ++byte) {
            const std::string native(1, static_cast<char>(byte));
            const std::optional<std::string> expected = by_iconv(native, set, "UTF-8");
            // A byte that the C library does not map gives no expected value to compare.
            if (!expected) continue;
            EXPECT_EQ(utf8(native_to_tss(native).text), *expected) << set << " " << byte;
            EXPECT_EQ(tss_to_native(tss(*expected)).text, native) << set << " " << byte;
        }
    }
}

/// The character that ICU's converter of that name gives for one byte alone, as a strict converter reads it; nothing
/// for a byte that it leaves unmapped or that stands for more than one character.
std::optional<std::string> by_icu(char byte, const char* set) {
    // ICU functions do nothing when the status already holds a failure, so a single check after
    // the calls covers them all, including a failed open.
    UErrorCode status = U_ZERO_ERROR;
    UConverter* const converter = ucnv_open(set, &status);
    // The default callback would substitute U+FFFD for an unmapped byte; this one turns it into an
    // error.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::array<UChar, 4> units;
    const int32_t length = ucnv_toUChars(converter, units.data(), units.size(), &byte, 1, &status);
    ucnv_close(converter);
    // U16_LENGTH is 1 for a single UTF-16 unit, so only a result of exactly one unit passes.
    if (U_FAILURE(status) || length == 0 || U16_LENGTH(units[0]) != length) return std::nullopt;
    std::array<char, 8> out;
    int32_t size = 0;
    u_strToUTF8(out.data(), out.size(), &size, units.data(), length, &status);
    return std::string(out.data(), size);
}

// Every byte that a single-byte set maps, in the sets whose C library's converters hold bytes back too, decodes as
// ICU's converter decodes that byte alone, and comes back as it was.
TEST_P(InBothStoreModes, EveryByteOfASingleByteSetDecodesAsItDoesAlone) {
    const TextEnvironment environment(GetParam());
    std::vector<std::pair<std::string, std::string>> sets;
    for (const int page : {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258})
        sets.emplace_back("CP" + std::to_string(page), "windows-" + std::to_string(page));
    for (const int part : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15})
        sets.emplace_back("ISO-8859-" + std::to_string(part), "ISO-8859-" + std::to_string(part));
    for (const auto& [set, icu_name] : sets) {
        const ConverterScope converter(TSSfind_converter(set).value());
        size_t mapped = 0;
        for (int byte = 1; byte <= 0xFF; ++byte) {
            const std::string native(1, static_cast<char>(byte));
            const std::optional<std::string> expected = by_icu(native[0], icu_name.c_str());
            if (!expected) continue;
            ++mapped;
            const std::string stored = native_to_tss(native).text;
            EXPECT_EQ(utf8(stored), *expected) << set << " " << byte;
            EXPECT_EQ(tss_to_native(stored).text, native) << set << " " << byte;
        }
        // Guards against a loop that skips everything: if ICU did not know the name, by_icu would
        // return nothing for every byte and no comparison would run.
        EXPECT_GT(mapped, 0x80u) << set;
    }
}

TEST_P(InBothStoreModes, EverySetOpensAndKeepsItsCharacters) {
    const TextEnvironment environment(GetParam());
    for (uint8_t index = 0; index < TssGetConverterCount(); ++index) {
        const ConverterScope converter(index);
        // Backslash and tilde are positions where Japanese sets traditionally differ from ASCII.
        // The last character takes two bytes in a multibyte set and one in the others.
        const std::string native = TssIsMultibyte() ? "a\\~\xE0\xA1" : "a\\~\xE2";
        const Converted<std::string> text = native_to_tss(native);
        EXPECT_TRUE(text.ok()) << TssGetCurrentConverterName();
        EXPECT_EQ(tss_to_native(text.text).text, native) << TssGetCurrentConverterName();
    }
}

INSTANTIATE_TEST_SUITE_P(Conversion, InBothStoreModes, testing::Values(Store::kClassic, Store::kUnicode));

TEST(Conversion, MalformedInputStopsIt) {
    const TextEnvironment environment(Store::kUnicode);
    // In order: a lone continuation byte, an overlong slash, a cut-off sequence, an overlong
    // three-byte form, a surrogate, a value above U+10FFFF, and a sequence broken off by a letter.
    for (const char* bad :
         {"\x80", "\xC0\xAF", "\xC3", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82z"}) {
        // The valid start is kept and terminated, the last byte stays untouched, and only the a
        // counts as consumed.
        EXPECT_EQ(run(CirvantUtf8ToTss, "a"s + bad, 3), (Outcome{kIllegalSequence, "a\0."s, 1})) << bad;
    }
    EXPECT_THAT(take_reports(), HasSubstr("*** Error in CirvantUtf8ToTss:\nIllegal sequence 0x80 at position 2"));
    EXPECT_EQ(utf16_to_tss(u"a\xD800z").status, kIllegalSequence);
    EXPECT_EQ(utf16_to_tss(u"\xDC00\xDC00").status, kIllegalSequence);
    // Three bytes hold one whole unit and half of another, so consumption stops at 2.
    EXPECT_EQ(run(CirvantUtf16BytesToTss, "\0a\0"s, 2, kConvertBigEndian), (Outcome{kIllegalSequence, "a\0"s, 2}));
    EXPECT_EQ(tss_to_utf8("a\x9B\xBC\x81").status, kIllegalSequence);
    // No four-byte character stands for an ASCII quote.
    EXPECT_EQ(utf8("\x9B\xBC\x80\xA7"), "\uFFFD");

    const ConverterScope converter(TSSfind_converter("SJIS").value());
    EXPECT_EQ(native_to_tss("a\x8A").status, kIllegalSequence);
}

TEST(Conversion, WhatASetLacksIsReplacedAndReported) {
    const TextEnvironment environment;
    // A missing character does not stop the conversion: x still follows the question mark, and 2 +
    // 3 + 1 = 6 source bytes are consumed. The status alone tells of the loss.
    EXPECT_EQ(run(CirvantUtf8ToTss, "é€x", 4), (Outcome{kReplacementUsed, "\xE9?x\0"s, 6}));
    EXPECT_THAT(take_reports(), HasSubstr("Can't convert character 0xe282ac at position 3"));
    EXPECT_EQ(tss_to_native(byte_form(kTssMetaMax)).text, "\xFF");
}

TEST(Conversion, OptionsAndLimitsShapeTheOutput) {
    const TextEnvironment environment(Store::kUnicode);
    const auto& in = CirvantUtf8ToTss;
    // The é needs four stored bytes and only three are left after ab, so it is left out whole and
    // not split.
    EXPECT_EQ(run(in, "abé", 5), (Outcome{kBufferOverflow, "ab\0.."s, 2}));
    EXPECT_EQ(run(in, "a\0b"s, 4), (Outcome{3, "a\0b\0"s, 3}));
    EXPECT_EQ(run(in, "a\0b"s, 3, kConvertStopAtNul | kConvertNoTerminator), (Outcome{1, "a..", 1}));
    // The limit counts characters: é and a take 4 + 1 = 5 stored bytes from 2 + 1 = 3 source
    // bytes.
    EXPECT_EQ(run(in, "éab", 6, 0, 2), (Outcome{5, tss("éa") + '\0', 3}));
    // Blanks that do not fit are dropped but still count as consumed. In the next case a letter
    // follows them, so the same capacity overflows.
    EXPECT_EQ(run(in, "ab   ", 3, kConvertDropExcessBlanks), (Outcome{3, "ab ", 5}));
    EXPECT_EQ(run(in, "ab  c", 3, kConvertDropExcessBlanks), (Outcome{kBufferOverflow, "ab ", 3}));
    EXPECT_EQ(run(in, "ab", 4, kConvertPadWithBlanks), (Outcome{4, "ab  ", 2}));

    EXPECT_EQ(run(CirvantTssToUtf16Bytes, "a", 4, kConvertLittleEndian | kConvertPadWithBlanks).buffer, "a\0 \0"s);
    EXPECT_EQ(run(CirvantTssToUtf16Bytes, "a", 4, kConvertMarkedOrder).buffer, "\xFE\xFF\0a"s);
    // The mark FF FE selects little-endian order. It counts as consumed together with the a, 4
    // bytes in all, but the NUL that stops the conversion does not.
    EXPECT_EQ(run(CirvantUtf16BytesToTss,
                  "\xFF\xFE"
                  "a\0\0\0b\0"s,
                  2, kConvertMarkedOrder | kConvertStopAtNul),
              (Outcome{1, "a\0"s, 4}));
}

TEST(Conversion, IteratorsDeliverUnitsAndPadding) {
    const TextEnvironment environment(Store::kUnicode);
    const std::string text = tss("a😀");
    // The capacity counts UTF-16 units: one for a, two for the emoji's surrogate pair and one
    // blank of padding.
    ConversionControl control{.capacity = 4, .options = kConvertPadWithBlanks};
    TssIterator iterator;

    TssIteratorTssToUtf16_Initialize(&iterator, text.c_str(), &control);
    std::u16string units;
    while (TssIteratorTssToUtf16_HasNext(&iterator)) units += TssIteratorTssToUtf16_GetNext(&iterator);
    EXPECT_EQ(units, u"a😀 ");
    EXPECT_EQ(TssIteratorTssToUtf16_Finalize(&iterator, &control), 4);

    TssIteratorTssToUtf32_Initialize(&iterator, text.c_str(), &control);
    EXPECT_EQ(TssIteratorTssToUtf32_GetNextInputUnit(&iterator), 'a');
    // The current character stays in place until it is skipped, and after that no input is left.
    EXPECT_EQ(TssIteratorTssToUtf32_GetCurrent(&iterator), 0x1F600);
    TssIteratorTssToUtf32_SkipCurrent(&iterator);
    EXPECT_FALSE(TssIteratorTssToUtf32_HasNextInputUnit(&iterator));
}

TEST(Native, WhatHasNoNativeFormIsBlankedOrRefused) {
    const TextEnvironment environment(Store::kUnicode, "SJIS");
    std::string text = tss("a漢é") + "\x9B\xBC";
    // Blanking keeps the length in bytes: é, which SJIS lacks, gives four blanks and the
    // incomplete form at the end two.
    EXPECT_EQ(TSScheck_native_mbs(text), 6);
    EXPECT_EQ(text, tss("a漢      "));

    text = "a\x8A\xBF\x8A";
    EXPECT_EQ(TSSclean_native(text), 4);
    EXPECT_EQ(text, "a\x8A\xBF ");

    // The halfwidth letter fits in one native byte and the highest meta character becomes Z. A
    // character that needs two bytes makes the whole call return nothing.
    EXPECT_EQ(TSSmbs_to_native_sb(tss("aｱ") + byte_form(kTssMetaMax), true), "a\xB1Z");
    EXPECT_EQ(TSSmbs_to_native_sb(tss("a漢"), true), std::nullopt);
    EXPECT_EQ(TSSfind_tss(TSSnative_to_wc(0x8ABF)), 2);
    EXPECT_EQ(TSSfind_tss(first_character(tss("é"))), -1);
}

// Converting text needs no collation, so ICU's i18n library waits for the first comparison by collation. The check
// runs in a process of its own, which has compared nothing before.
TEST(CollationLibrary, IsLoadedAtTheFirstComparisonByCollationAndNotBefore) {
    // Libraries stay mapped once loaded, so a comparison in an earlier test of the same process
    // would spoil the first check.
    in_own_process([] {
        const TextEnvironment environment(Store::kUnicode);
        const std::string e = tss("e");
        const std::string e_acute = tss("é");
        EXPECT_FALSE(maps_file("libicui18n"));
        // The é must sort between e and f. By stored bytes it would come after f, as its form
        // starts with 0x9B.
        EXPECT_LT(ICUStringNNCmp(e, e_acute, CaseRule::kSensitive, Padding::kNone), 0);
        EXPECT_LT(ICUStringNNCmp(e_acute, tss("f"), CaseRule::kSensitive, Padding::kNone), 0);
        EXPECT_EQ(ICUStringNNCmp(e_acute, tss("É"), CaseRule::kIgnore, Padding::kNone), 0);
        EXPECT_TRUE(maps_file("libicui18n"));
    });
}

}  // namespace
}  // namespace tarv
