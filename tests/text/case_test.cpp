#include "text/case.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/ucol.h>
#include <unicode/utypes.h>

#include <filesystem>

#include "env/log/log.h"
#include "text/cirvant_api.h"
#include "text/normalize.h"
#include "text/support/text_environment.h"
#include "text/unicode_library.h"

namespace tarv {
namespace {

using namespace std::string_literals;
using namespace test;

std::string upper_in_place(std::string field, int expected_result = 0) {
    EXPECT_EQ(TssStringConvertCase(field, LetterCase::kUpper), expected_result);
    return field;
}

TEST(Case, ClassicTextFollowsTheLocalesTables) {
    const TextEnvironment environment;
    EXPECT_EQ(upper_in_place("caf\xE9\xFF\0rest"s), "CAF\xC9\xFF\0rest"s);

    TSSchange_locale("ISO-8859-5", collect_report);
    EXPECT_EQ(utf8(with_case(tss("Ёж"), LetterCase::kUpper)), "ЁЖ");
    TSSchange_locale("SJIS", collect_report);
    EXPECT_EQ(utf8(upper_in_place(tss("aかb"))), "AかB");
}

TEST(Case, UnicodeTextMayChangeItsLength) {
    const TextEnvironment environment(Store::kUnicode);
    EXPECT_EQ(upper_in_place(tss("aéb  ")), tss("AÉB  "));
    EXPECT_EQ(upper_in_place(tss("aßb")), "ASSB\0\0"s);
    // The capital of U+0149 is two characters, which take a blank's room or the unused rest of the field.
    EXPECT_EQ(upper_in_place(tss("ŉ  ")), tss("ʼN "));
    EXPECT_EQ(upper_in_place(tss("ŉ") + "\0x"s), tss("ʼN") + '\0');
    EXPECT_EQ(upper_in_place(tss("aŉb"), -1), tss("Aŉb"));
    EXPECT_EQ(utf8(with_case(tss("aŉb"), LetterCase::kUpper)), "AʼNB");
}

TEST(Case, UnicodeClassesCoverAllPlanes) {
    const TextEnvironment environment(Store::kUnicode);
    EXPECT_TRUE(TSSmbs_islower(tss("ж")));
    EXPECT_FALSE(TSSmbs_isupper(tss("ж")));
    EXPECT_TRUE(TSSmbs_isupper(tss("\U00010400")));
    EXPECT_TRUE(TSSwc_isspace(first_character(tss("\u3000"))));
    EXPECT_EQ(ICUIsSpace("\x9B"
                         "ab"),
              -1);
}

TEST(Normalization, ComposesInPlaceOrAsksForRoom) {
    const TextEnvironment environment(Store::kUnicode);
    std::string text = tss("e\u0301x");
    EXPECT_EQ(TSSnormalize(text, 6), 6);
    TSSuse_icu_normalize();
    EXPECT_EQ(TSSnormalize(text, 6), 5);
    EXPECT_EQ(text, tss("éx") + '\0');

    // A character that is excluded from composition becomes two.
    text = tss("\u0958");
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

// ICU's binding of its common library: a library that cannot be loaded, or any of its functions missing, each named,
// ends the process with exit code 1; the whole library passes.
TEST(IcuWrappers, ABindingThatFailsEndsTheProcessNamingWhatIsMissing) {
    log_set_flags(kLogStderr);
    EXPECT_EXIT(bind_unicode_library(UnicodeLibrary("libtarv-no-such-library.so.1"), "libtarv-no-such-library.so.1"),
                testing::ExitedWithCode(1),
                "Load of shared library failed 'libtarv-no-such-library.so.1','-';(.|\n)*"
                "Failed to open shared library libtarv-no-such-library.so.1");
    // A library that has none of its functions.
    const UnicodeLibrary other("libm.so.6");
    EXPECT_EQ(other.first_missing, "u_init_" U_ICU_VERSION_SHORT);
    EXPECT_EXIT(bind_unicode_library(other, "libm.so.6"), testing::ExitedWithCode(1),
                "'u_init_" U_ICU_VERSION_SHORT "'(.|\n)*'u_charType_" U_ICU_VERSION_SHORT
                "'(.|\n)*'ucnv_fromUChars_" U_ICU_VERSION_SHORT "'(.|\n)*Failed resolve all needed ICU symbols");
    const UnicodeLibrary whole;
    EXPECT_TRUE(whole.complete());
    EXPECT_EQ(whole.missing, "");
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
    const UChar a[] = {u'a'}, capital_a[] = {u'A'};
    EXPECT_EQ(strcoll(collator, a, 1, capital_a, 1), UCOL_LESS);
    strength(collator, UCOL_PRIMARY);
    EXPECT_EQ(strcoll(collator, a, 1, capital_a, 1), UCOL_EQUAL);
    ucol_close(collator);
}

}  // namespace
}  // namespace tarv
