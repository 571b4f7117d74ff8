#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/environment.h"

namespace tarv::test {
namespace {

using testing::HasSubstr;

TEST(Mirvel, ReportsTheLocaleAsTheRuntimeSeesIt) {
    const Environment environment(Store::kUnicode);
    const ProgramResult result = environment.run("mirvel", {"-fs", "-l", "SJIS"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, testing::StartsWith("User               : tarv\n"
                                                   "TSS locale         : SJIS\n"
                                                   "TSS characterset   : SJIS\n"
                                                   "NLS locale         : NULL\n"
                                                   "Internal Factor    : 4\n"));
    EXPECT_THAT(result.output, HasSubstr("Multi byte strings (tss):\n"
                                         " Database min.     : 0x20\n"
                                         " Database max.     : 0x9bbffff8\n"));
    EXPECT_THAT(result.output, HasSubstr("\nCharacter set definition for SJIS\n+---"));
    EXPECT_THAT(result.output, testing::Not(HasSubstr("definition for BIG5")));
    EXPECT_THAT(environment.run("mirvel", {"-a"}).output, HasSubstr("definition for BIG5"));
}

TEST(Mirvel, RefusesWhatItDoesNotKnowWithItsUsage) {
    const Environment environment;
    const struct {
        std::vector<std::string> arguments;
        const char* complaint;
    } cases[] = {{{"-x"}, "mirvel: illegal option -- x\nUsage"},
                 {{"-l"}, "mirvel: option requires an argument -- l\nUsage"}};
    for (const auto& [arguments, complaint] : cases) {
        const ProgramResult result = environment.run("mirvel", arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.output, "");
        EXPECT_THAT(result.errors, HasSubstr(complaint));
        EXPECT_THAT(result.errors, HasSubstr("Usage: mirvel [-vs][-l locale]\n\nThis program provides you with "
                                             "information about your locale.\n"));
    }
    const std::string all = environment.run("mirvel", {"-a", "-s"}).output;
    EXPECT_EQ(all.find("definition for ISO88591\n"), all.rfind("definition for ISO88591\n"));
    EXPECT_EQ(environment.run("mirvel", {"-V"}).status, 0);
}

TEST(Mirvel, FailsOnAFatalErrorInTheLocaleFile) {
    const Environment environment;
    environment.append("lib/tss_locale6.2", "bad: ISO88591, NULL; 1,2,3,4; 1,2,3,4; 0; 0, 1\n");
    const ProgramResult result = environment.run("mirvel");
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.errors, HasSubstr("Invalid internal factor: 0"));
}

TEST(Mirvel, CannotRunWithoutTheConversionLibrary) {
    const Environment environment;
    std::filesystem::remove(environment.path("shlib"));
    std::filesystem::create_directory(environment.path("shlib"));
    std::filesystem::copy(build_path("shlib/dremlib.so"), environment.path("shlib"));
    std::filesystem::copy(environment.path("bin/mirvel"), environment.path("tmp/mirvel"));
    const ProgramResult result = run_program({.program = environment.path("tmp/mirvel")});
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.errors, HasSubstr("Fatal error: CirvantInitialize failed."));
}

}  // namespace
}  // namespace tarv::test
