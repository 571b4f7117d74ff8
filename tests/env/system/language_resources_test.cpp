/*
 * These tests choose a language library by registry, locale and version record, working on small
 * fake files in a temporary res directory. The fixture starts with a German locale, so code 30 is
 * the answer until a test calls speak() or set(). The user's registry value goes before the
 * machine's, and the locale decides when neither gives a language. A library is taken only if its
 * ResourceVersion equals the selection's; otherwise the path is empty, which means the English
 * built into the module.
 */
#include "env/system/language_resources.h"

#include <gmock/gmock.h>

#include "platform/process.h"
#include "platform/registry.h"
#include "support/environment.h"

namespace tarv {
namespace {

using namespace std::string_literals;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kVersion = "TVN KWRQ37901";

class LanguageLibraries : public testing::Test {
protected:
    LanguageLibraries() {
        selection.set_resource_dir(environment.path("res"));
        selection.set_resource_version(kVersion);
        speak("de_DE.UTF-8");
    }

    // The bytes are an ELF magic number and one version record, enough to be read for a version
    // but not to be loaded. The s suffix matters: the literal holds a NUL, at which a plain C
    // string would end.
    void library(const std::string& name, const std::string& version = kVersion) const {
        environment.write("res/" + name, "\177ELF\0@(#)ResourceVersion "s + version + '\0');
    }

    // ASSERT_TRUE returns from the function it stands in, so it needs a void function, and a
    // failure here does not stop the calling test.
    static void speak(const std::string& locale) {
        platform::unset_variable("LC_MESSAGES");
        ASSERT_TRUE(platform::set_variable("LC_ALL", locale));
    }

    static void set(platform::Hive hive, const std::string& name, platform::RegistryData value) {
        ASSERT_TRUE(platform::update_registry(hive, [&](platform::RegistryTree& registry) {
            registry.set("SOFTWARE\\Tarv", name, std::move(value));
            return platform::Status();
        }));
    }

    std::string events() const { return environment.read("registry/events.log"); }

    test::Environment environment;
    LanguageSelection selection;
};

TEST(LanguageCodes, FollowTheWindowsNumbersOfTheLocale) {
    // The country counts as well as the language: fr_FR gives 40, but fr_CA falls back to the
    // English 20, as does the unknown xx_YY.
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "30"}, {"de_CH", "30"}, {"en_GB.UTF-8", "20"}, {"C", "20"},     {"fr_FR@euro", "40"},
        {"fr_CA", "20"},       {"es_PR", "50"}, {"es_US", "20"},       {"nb_NO", "80"}, {"sv_FI", "90"},
        {"zh_TW", "n0"},       {"zh_CN", "o0"}, {"pt_BR", "p0"},       {"pt_PT", "P1"}, {"xx_YY", "20"},
    };
    for (const auto& [locale, code] : cases) EXPECT_EQ(wrt_language_code(wrt_locale_id(locale)), code) << locale;
    // A Windows language number holds the sublanguage above bit 10: 3 << 10 | 0x0C = 0x0C0C. It is
    // a valid locale without a code of its own, so the lookup of known codes gives an empty string
    // where wrt_language_code gives 20.
    EXPECT_EQ(wrt_locale_id("fr_CA.UTF-8"), 0x0C0Cu);
    EXPECT_EQ(wrt_known_language_code(0x0C0C), "");
}

TEST_F(LanguageLibraries, AreChosenByTheLocaleWhenTheyCarryTheModulesVersion) {
    EXPECT_EQ(selection.resource_dll_path("TVN"), "") << "no library yet";
    library("resTVN30.so");
    EXPECT_EQ(selection.resource_dll_path("TVN"), environment.path("res/resTVN30.so"));
    library("resTVN30.so", "tvn kwrq37901");
    EXPECT_EQ(selection.resource_dll_path("TVN"), "") << "the version differs in case";
    library("resTVN20.so");
    speak("en_US.UTF-8");
    EXPECT_EQ(selection.resource_dll_path("TVN"), "") << "English comes from the module itself";
    // Help files differ from libraries here: English has a file of its own, so code 20 is looked
    // up rather than skipped.
    library("hlpTVN20.chm");
    EXPECT_EQ(selection.help_file_path("TVN"), environment.path("res/hlpTVN20.chm"));
    EXPECT_THAT(events(), Not(HasSubstr("Language DLL"))) << "without DebugWRT nothing is reported";
}

TEST_F(LanguageLibraries, FollowTheRegistrysLanguageTheUsersFirst) {
    library("resTVN50.so");
    library("resTVN30.so");
    library("resTVN40.so");
    set(platform::Hive::kMachine, "Language", "40"s);
    EXPECT_EQ(selection.resource_dll_path("TVN"), environment.path("res/resTVN40.so"));
    set(platform::Hive::kUser, "Language", "50"s);
    EXPECT_EQ(selection.resource_dll_path("TVN"), environment.path("res/resTVN50.so"));
    set(platform::Hive::kUser, "Language", uint32_t{30});
    // A number is read by its decimal digits, so 30 means the same as the string "30".
    EXPECT_EQ(selection.resource_dll_path("TVN"), environment.path("res/resTVN30.so"));
}

TEST_F(LanguageLibraries, TakeALanguageThatIsNoCodeAsEnglish) {
    // This file is at the very path that pasting "../x" between resTVN and .so would give, so an
    // unchecked code would find it and the test would fail.
    library("resTVN../x.so");
    set(platform::Hive::kMachine, "Language", "../x"s);
    library("resTVN30.so");
    EXPECT_EQ(selection.resource_dll_path("TVN"), "");
    set(platform::Hive::kMachine, "Language", "30"s);
    EXPECT_EQ(selection.resource_dll_path("TVN"), environment.path("res/resTVN30.so"));
    set(platform::Hive::kMachine, "Language", ""s);
    EXPECT_EQ(selection.resource_dll_path("TVN"), environment.path("res/resTVN30.so")) << "an empty one: the locale's";
}

// Three fallbacks in turn: German has no resTVN30.so, fr_FR finds resTVN40.so with the version
// "other", and fr_CA has no code. The log is read once, after all three.
TEST_F(LanguageLibraries, ReportEachFallBackToEnglishWithTheDebugSwitch) {
    set(platform::Hive::kMachine, "DebugWRT", uint32_t{1});
    library("resTVN40.so", "other");
    EXPECT_EQ(selection.resource_dll_path("TVN"), "");
    speak("fr_FR");
    EXPECT_EQ(selection.resource_dll_path("TVN"), "");
    speak("fr_CA.UTF-8");
    EXPECT_EQ(selection.resource_dll_path("TVN"), "");
    const std::string log = events();
    EXPECT_THAT(log, HasSubstr("Language DLL resTVN30.so not found in directory " + environment.path("res/") +
                               ", taking default (English) language"));
    EXPECT_THAT(log, HasSubstr("Language DLL " + environment.path("res/resTVN40.so") +
                               " has wrong version, taking default (English) language"));
    EXPECT_THAT(log, HasSubstr("Unknown language code, defaulting to English"));
    EXPECT_THAT(log, HasSubstr("category=80"));
}

TEST_F(LanguageLibraries, LoadOnlyWhatFitsAndKeepTheOneLoadedOtherwise) {
    EXPECT_EQ(selection.load_resource_dll("TVN"), nullptr);
    library("resTVN40.so");
    // The version fits this time, but the file is no more than a magic number and a record, so the
    // system's loader refuses it.
    EXPECT_EQ(selection.load_resource_dll("TVN", "40"), nullptr) << "no library that the system can load";
    speak("en_US");
    EXPECT_EQ(selection.load_resource_dll("TVN", "20"), nullptr) << "English is no language to ask for";
}

}  // namespace
}  // namespace tarv
