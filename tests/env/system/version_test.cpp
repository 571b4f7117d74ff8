/*
 * Checks single version fields, the printed version blocks and the printing of a config spec.
 * Build facts reach the block printer as an argument but the field lookup through an install call,
 * so the first test changes state that outlasts it and has to put empty facts back. What is
 * printed goes to stderr and is read from a capture, which has to be opened before the printing
 * call.
 */
#include "env/system/version.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <string>

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST(Version, FieldsWithAndWithoutTheBuildFacts) {
    const struct {
        int field;
        std::string value;
    } cases[] = {
        {kVersionPortNumber, "PA.4047.64-bit"},
        {kVersionMachineId, "Intel_x64"},
        {kVersionBuildDate, "none"},
        {kVersionRelease, "8.6a.03"},
        {kVersionTools, "6.2"},
        {kVersionProductName, "Zelto Halden Karnet"},
        {kVersionComponent, "8.6.1.3"},
        {kVersionProduct, "8.6.1.3"},
        {42, "none"},
        {-1, "none"},
    };
    for (const auto& [field, value] : cases) EXPECT_EQ(version_field(field, "none"), value) << field;

    install_build_facts(build_facts());
    EXPECT_EQ(version_field(kVersionBuildDate, "none"), std::string("Mon 2010/09/06 14:00:48"));
    EXPECT_EQ(version_field(kVersionBuildType, "none"), std::string("64-bit"));
    install_build_facts({});
}

TEST(Version, TheShortAndTheLongBlock) {
    testing::internal::CaptureStderr();
    // Empty facts select the short block with its own labels; the same call with facts prints the
    // longer one.
    print_version_info(kPrintProduct, {});
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                HasSubstr("\nProduct version 8.6a.03\nPort number     PA.4047.64-bit\n"));

    testing::internal::CaptureStderr();
    print_version_info(kPrintProduct, build_facts());
    const std::string product = testing::internal::GetCapturedStderr();
    EXPECT_THAT(product, HasSubstr("Product ver.: 8.6a.03\nPort no.    : PA.4047.64-bit\n"));
    EXPECT_THAT(product, HasSubstr("Build type  : 64-bit\n"));
    EXPECT_THAT(product, Not(HasSubstr("DBMS-release")));

    testing::internal::CaptureStderr();
    print_version_info(kPrintDatabase, build_facts());
    const std::string database = testing::internal::GetCapturedStderr();
    EXPECT_THAT(database, HasSubstr("DBMS-release: -\n"));
    EXPECT_THAT(database, Not(HasSubstr("Product ver.")));
}

TEST(Version, TheConfigSpecOnlyWhenAskedExactlyAndWithoutComments) {
    // The mark before each rule is not printed, and a rule whose remainder starts with # is
    // dropped.
    const char* const rules[] = {"@(#)(B11) element * REL -nocheckout", "@(#)(B11) # why", "@(#)(B11) element * /x"};
    // Both "print" and "PRINT " with its trailing blank must stay silent, so the value has to
    // match whole and in its case.
    for (const char* asked : {"print", "PRINT ", "PRINT"}) {
        ::setenv("CONFIGSPEC", asked, 1);
        testing::internal::CaptureStderr();
        print_config_spec(stderr, rules);
        print_config_spec(stderr, {});
        const std::string printed = testing::internal::GetCapturedStderr();
        if (std::string(asked) == "PRINT") {
            EXPECT_THAT(printed, HasSubstr("\nConfig spec: \nelement * REL -nocheckout\nelement * /x\n-----"));
            EXPECT_THAT(printed, Not(HasSubstr("why")));
        } else {
            EXPECT_EQ(printed, "") << asked;
        }
    }
    ::unsetenv("CONFIGSPEC");
}

}  // namespace
}  // namespace tarv
