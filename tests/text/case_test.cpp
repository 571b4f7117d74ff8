/*
 * Checks capital letters, character classes and normalisation on text in the program's own byte
 * form, then the layer that loads ICU at run time. The text tests first build a TextEnvironment,
 * whose store, classic or Unicode, the later calls work by. The ICU tests look up wrappers by name
 * in the running process. Bindings that are meant to fail run in child processes, since such a
 * failure ends the process it happens in.
 */
#include "text/case.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/ucol.h>
#include <unicode/utypes.h>

#include <cstdlib>
#include <filesystem>

#include "env/log/log.h"
#include "text/cirvant_api.h"
#include "text/collation_library.h"
#include "text/icu.h"
#include "text/normalize.h"
#include "text/support/text_environment.h"
#include "text/unicode_library.h"

namespace tarv {
namespace {

using namespace std::string_literals;
using namespace test;

// Works on its own copy of the field, checks the conversion's result on the way and returns the
// converted copy.
std::string upper_in_place(std::string field, int expected_result = 0) {
    EXPECT_EQ(TssStringConvertCase(field, LetterCase::kUpper), expected_result);
    return field;
}

TEST(Case, ClassicTextFollowsTheLocalesTables) {
    const TextEnvironment environment;
    // The byte 0xFF stays as it is, and the conversion stops at the NUL: "rest" behind it keeps
    // its small letters.
    EXPECT_EQ(upper_in_place("caf\xE9\xFF\0rest"s), "CAF\xC9\xFF\0rest"s);

    TSSchange_locale("ISO-8859-5", collect_report);
    EXPECT_EQ(utf8(with_case(tss("Ёж"), LetterCase::kUpper)), "ЁЖ");
    TSSchange_locale("SJIS", collect_report);
    EXPECT_EQ(utf8(upper_in_place(tss("aかb"))), "AかB");
}

TEST(Case, UnicodeTextMayChangeItsLength) {
    const TextEnvironment environment(Store::kUnicode);
    EXPECT_EQ(upper_in_place(tss("aéb  ")), tss("AÉB  "));
    // ß takes four bytes and its capital SS two, so the six bytes of "aßb" shrink to four and two
    // NULs fill the field.
    EXPECT_EQ(upper_in_place(tss("aßb")), "ASSB\0\0"s);
    // The capital of U+0149 is two characters, which take a blank's room or the unused rest of the field.
    EXPECT_EQ(upper_in_place(tss("ŉ  ")), tss("ʼN "));
    EXPECT_EQ(upper_in_place(tss("ŉ") + "\0x"s), tss("ʼN") + '\0');
    // Seven bytes would be needed in a field of six: the result is -1, with the a already a
    // capital and ŉ left as it was. The next call returns a new text, which can grow.
    EXPECT_EQ(upper_in_place(tss("aŉb"), -1), tss("Aŉb"));
    EXPECT_EQ(utf8(with_case(tss("aŉb"), LetterCase::kUpper)), "AʼNB");
}

TEST(Case, UnicodeClassesCoverAllPlanes) {
    const TextEnvironment environment(Store::kUnicode);
    EXPECT_TRUE(TSSmbs_islower(tss("ж")));
    EXPECT_FALSE(TSSmbs_isupper(tss("ж")));
    EXPECT_TRUE(TSSmbs_isupper(tss("\U00010400")));
    EXPECT_TRUE(TSSwc_isspace(first_character(tss("\u3000"))));
    // 0x9B leads a character of four bytes and only three are here, hence -1 instead of yes or no.
    // The literal is split because a and b are hexadecimal digits and would join the escape.
    EXPECT_EQ(ICUIsSpace("\x9B"
                         "ab"),
              -1);
}

TEST(Normalization, ComposesInPlaceOrAsksForRoom) {
    const TextEnvironment environment(Store::kUnicode);
    std::string text = tss("e\u0301x");
    EXPECT_EQ(TSSnormalize(text, 6), 6);
    // Before this call the answer is the full length, 6. After it, e and U+0301 join into one
    // four-byte character, so 5 bytes are used with the x and a NUL fills the sixth.
    TSSuse_icu_normalize();
    EXPECT_EQ(TSSnormalize(text, 6), 5);
    EXPECT_EQ(text, tss("éx") + '\0');

    // A character that is excluded from composition becomes two.
    text = tss("\u0958");
    // The result needs 8 bytes and the field has 4: the text stays untouched and the room wanted
    // comes back here. With the field enlarged, the same four bytes of input give 8.
    int32_t needed = 0;
    EXPECT_EQ(TSSnormalize(text, 4, &needed), kBufferOverflow);
    EXPECT_EQ(text, tss("\u0958"));
    text.resize(needed);
    EXPECT_EQ(TSSnormalize(text, 4), 8);
}

TEST(Normalization, AFailureKeepsTheTextAndLeavesAReproducer) {
    const TextEnvironment environment(Store::kUnicode);
    const TemporaryDirectory reproducers;
    ::setenv("TSS_ICU_NORM_DIR", reproducers.root().c_str(), 1);
    // A four-byte character cut off after its second byte. The length comes back unchanged, and
    // the reproducer spells the bytes as C escapes.
    std::string text = "a\x9B\xBC";
    EXPECT_EQ(TssUniNormalize(text, 3, nullptr), 3);
    EXPECT_EQ(text, "a\x9B\xBC");
    EXPECT_THAT(
        read_file(std::filesystem::directory_iterator(reproducers.root())->path()),
        testing::AllOf(testing::HasSubstr("Cannot convert to Utf16"), testing::HasSubstr(R"("\x61\x9b\xbc";)")));
}

TEST(IcuWrappers, AreExportedUnderTheirOldNames) {
    const auto error_name = reinterpret_cast<const char* (*)(UErrorCode)>(::dlsym(RTLD_DEFAULT, "u_errorName_4_0"));
    ASSERT_NE(error_name, nullptr);
    EXPECT_STREQ(error_name(U_ZERO_ERROR), "U_ZERO_ERROR");
    EXPECT_NE(::dlsym(RTLD_DEFAULT, "ucol_setAttribute_4_0"), nullptr);
}

// ICU's binding: the common library must load, and only then is the collation library asked for; then a function
// missing from either, each named, ends the process with exit code 1; two whole libraries pass.
TEST(IcuWrappers, ABindingThatFailsEndsTheProcessNamingWhatIsMissing) {
    // EXPECT_EXIT matches what the child writes to standard error, so the log has to go there.
    log_set_flags(kLogStderr);
    const char* const absent = "libtarv-no-such-library.so.1";
    // libm loads but lacks ICU's functions, which tells a missing symbol from a missing file.
    const UnicodeLibrary whole, none(absent), other("libm.so.6");
    const CollationLibrary whole_collation = load_collation_library(kCollationFile),
                           no_collation = load_collation_library(absent),
                           partial_collation = load_collation_library(PARTIAL_COLLATION);
    const auto given = [](const CollationLibrary& library) {
        return [&library]() -> const CollationLibrary& { return library; };
    };
    // Asking for the collation library after the common one has failed would end the child with 3,
    // where 1 is expected.
    const auto not_asked = []() -> const CollationLibrary& { std::exit(3); };

    EXPECT_EXIT(bind_icu(none, absent, not_asked, kCollationFile), testing::ExitedWithCode(1),
                "Load of shared library failed 'libtarv-no-such-library.so.1','-';(.|\n)*"
                "Failed to open shared library libtarv-no-such-library.so.1");
    EXPECT_EXIT(bind_icu(whole, UnicodeLibrary::kFile, given(no_collation), absent), testing::ExitedWithCode(1),
                "Load of shared library failed 'libtarv-no-such-library.so.1','-';(.|\n)*"
                "Failed to open shared library libtarv-no-such-library.so.1");
    EXPECT_EQ(other.first_missing, "u_init_" U_ICU_VERSION_SHORT);
    EXPECT_EXIT(bind_icu(other, "libm.so.6", given(partial_collation), PARTIAL_COLLATION), testing::ExitedWithCode(1),
                "'u_init_" U_ICU_VERSION_SHORT "'(.|\n)*'u_charType_" U_ICU_VERSION_SHORT
                "'(.|\n)*'ucnv_fromUChars_" U_ICU_VERSION_SHORT "'(.|\n)*'ucol_close_" U_ICU_VERSION_SHORT
                "'(.|\n)*Failed resolve all needed ICU symbols");
    EXPECT_EXIT(bind_icu(whole, UnicodeLibrary::kFile, given(partial_collation), PARTIAL_COLLATION),
                testing::ExitedWithCode(1),
                "'ucol_close_" U_ICU_VERSION_SHORT "'(.|\n)*'ucol_greater_" U_ICU_VERSION_SHORT
                "'(.|\n)*'ucol_strcollIter_" U_ICU_VERSION_SHORT "'(.|\n)*Failed resolve all needed ICU symbols");
    EXPECT_TRUE(whole.complete());
    EXPECT_EQ(whole_collation.failure, "");
    // This one runs in the test process itself, so returning at all is the success.
    bind_icu(whole, UnicodeLibrary::kFile, given(whole_collation), kCollationFile);
}

// The collation wrappers reach the library that is bound at their first call, and hand on what it answers.
TEST(IcuWrappers, CollateThroughTheLibraryBoundAtTheFirstCall) {
    const auto open =
        reinterpret_cast<UCollator* (*)(const char*, UErrorCode*)>(::dlsym(RTLD_DEFAULT, "ucol_open_4_0"));
    const auto strength =
        reinterpret_cast<void (*)(UCollator*, UCollationStrength)>(::dlsym(RTLD_DEFAULT, "ucol_setStrength_4_0"));
    const auto strcoll =
        reinterpret_cast<UCollationResult (*)(const UCollator*, const UChar*, int32_t, const UChar*, int32_t)>(
            ::dlsym(RTLD_DEFAULT, "ucol_strcoll_4_0"));
    ASSERT_TRUE(open && strength && strcoll);
    UErrorCode status = U_ZERO_ERROR;
    UCollator* const collator = open("root", &status);
    ASSERT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    // The arrays have no terminator, so the length 1 is passed. At the default strength a sorts
    // before A; at primary strength case no longer counts.
    const UChar a[] = {u'a'}, capital_a[] = {u'A'};
    EXPECT_EQ(strcoll(collator, a, 1, capital_a, 1), UCOL_LESS);
    strength(collator, UCOL_PRIMARY);
    EXPECT_EQ(strcoll(collator, a, 1, capital_a, 1), UCOL_EQUAL);
    ucol_close(collator);
}

}  // namespace
}  // namespace tarv
