/*
 * Checks the look-up of values in profile text, the cut of long values, and the search for a
 * profile file by name, whose path then goes to read_profile_string.
 */
#include "env/settings/profile.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace tarv {
namespace {

TEST(Profile, AValueIsFoundBySectionAndKeyWhateverTheirCase) {
    // The first match wins, so ZIPIN is "/data/zip" without its blanks and carriage return, not
    // "second". The commented ZIPTEMP is no key, and the search goes on into the second section of
    // the same name, which has one. A missing key and an empty value both read as "".
    constexpr std::string_view kContents =
        "; the product's set-up\r\n[Other]\nZIPIN=wrong\n[avpzip]\n  zipin =  /data/zip  \r\nZIPOUT=\n"
        "ZIPIN=second\n;ZIPTEMP=commented\n[AVPZIP]\nZIPTEMP=later section\n";
    const struct {
        std::string_view section, key, value;
    } cases[] = {
        {"AVPZIP", "ZIPIN", "/data/zip"}, {"AVPZIP", "ZIPOUT", ""}, {"AVPZIP", "ZIPTEMP", "later section"},
        {"Other", "zipin", "wrong"},      {"Missing", "ZIPIN", ""}, {"AVPZIP", "NONE", ""},
    };
    for (const auto& each : cases) EXPECT_EQ(profile_value(kContents, each.section, each.key), each.value) << each.key;
}

TEST(Profile, AValueIsCutToTheRoomThatTheCallerGives) {
    const std::string contents = "[s]\nk=" + std::string(300, 'v') + "\n";
    EXPECT_EQ(profile_value(contents, "s", "k").size(), kMaxProfileValue);
    EXPECT_EQ(profile_value(contents, "s", "k", std::string::npos).size(), 300u);
}

TEST(Profile, TheFileIsFoundWhateverTheCaseOfItsName) {
    const test::TemporaryDirectory directory;
    directory.write("lib/avpTax.ini", "[AVPTAX]\nAVPIN=/in\n");
    const std::string path = profile_file_path(directory.path("lib"), "AVPTAX.INI");
    EXPECT_EQ(path, directory.path("lib/avpTax.ini"));
    EXPECT_EQ(read_profile_string(path, "AVPTAX", "AVPIN"), "/in");
    // With no file of that name in any case, the path keeps the name as asked for, and reading it
    // gives an empty value.
    EXPECT_EQ(profile_file_path(directory.path("lib"), "AVPZIP.INI"), directory.path("lib") + "/AVPZIP.INI");
    EXPECT_EQ(read_profile_string(directory.path("lib/AVPZIP.INI"), "AVPZIP", "ZIPIN"), "");
}

}  // namespace
}  // namespace tarv
