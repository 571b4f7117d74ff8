#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "object/codec.h"
#include "object/sample/sample_object.h"
#include "support/environment.h"

namespace tarv {
namespace {

using testing::HasSubstr;
using testing::Not;

class ZuvInfo : public testing::Test {
protected:
    ZuvInfo() {
        std::string image = write_object_file(test::sample_object()).image;
        environment.write("good.o", image);
        // Sparse files, which take no room on the disk: only what the header declares is read.
        constexpr uintmax_t kThreeGigabytes = uintmax_t{3} << 30;
        std::filesystem::resize_file(environment.write("padded.o", image), kThreeGigabytes);
        std::filesystem::resize_file(environment.write("empty.o", ""), kThreeGigabytes);
        image[image.find("1.5e3")] = '2';
        environment.write("changed.o", image);
        environment.write("short.o", image.substr(0, 300));
    }

    test::Environment environment;
};

TEST_F(ZuvInfo, ShowsEverythingUnlessToldOtherwise) {
    const auto result = environment.run("zuv_info", {"-m", "./good.o"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.output, HasSubstr("Magic\t\t= [_zuv_dll_]\nrelno\t\t= 72\nTIV\t\t= 1\nbytesheader\t= 182\n"
                                         "startdate\t= 2009-03-05\nenddate\t\t= 9999-01-01\noptions\t\t= 1\n"
                                         "object_flags\t= 2=DEBUG  8=DLL  \ncount_extern\t= 1\n"));
    for (const char* part : {"DOMAINS", "COMPNR CHECKS", "ASSEMBLER CODE", " string main.name(20)\n"}) {
        EXPECT_THAT(result.output, HasSubstr(part));
    }
    EXPECT_EQ(result.errors, ": Error: Domain 'tcname' not found in data dictionary.\n");

    // A wrong checksum, when every section is shown, shows only in the status.
    const auto changed = environment.run("zuv_info", {"-m", "./changed.o"});
    EXPECT_EQ(changed.status, 1);
    EXPECT_THAT(changed.output, HasSubstr("ASSEMBLER CODE"));
    EXPECT_THAT(changed.errors, Not(HasSubstr("checksum")));
    // Only what the letters name; symbols take the hints out of the used DLLs.
    const std::string some = environment.run("zuv_info", {"-mhs", "./good.o"}).output;
    for (const char* part : {"OBJECT HEADER", "SYMBOL TABLE"}) EXPECT_THAT(some, HasSubstr(part));
    for (const char* part : {"ASSEMBLER CODE", "USED DLL", "OBJECT IDENTS"}) EXPECT_THAT(some, Not(HasSubstr(part)));
    EXPECT_THAT(environment.run("zuv_info", {"-mi", "./good.o"}).output, Not(HasSubstr("SYMBOL TABLE")));
    const std::string dlls = environment.run("zuv_info", {"-md", "-s", "./good.o"}).output;
    EXPECT_THAT(dlls, HasSubstr("USED DLL"));
    EXPECT_THAT(dlls, Not(HasSubstr("DLL HINTS")));
    EXPECT_THAT(environment.run("zuv_info", {"-md", "./good.o"}).output, HasSubstr("DLL HINTS"));

    EXPECT_EQ(environment.run("zuv_info", {"-mwqo", "out", "./good.o"}).output, "");
    EXPECT_THAT(environment.read("out"), testing::EndsWith("-\n@(#)sample\n"));
}

TEST_F(ZuvInfo, AnswersTestsAndFailuresWithItsStatus) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string error = {};
    };
    const Case cases[] = {
        {{"-mf10", "./good.o"}, 0},
        {{"-mf9", "./good.o"}, 1},
        {{"-mh", "-f9", "./good.o"}, 0},
        {{"-mc", "./good.o"}, 0},
        {{"-mc", "./changed.o"}, 1},
        {{"-mc", "./padded.o"}, 0},
        {{"-mac", "./good.o"}, 0},
        {{"-m", "./empty.o"}, 1, "object './empty.o' not in proper format."},
        {{"-mw", "./changed.o"}, 1, "Fatal Error: Illegal checksum"},
        {{"-m", "./short.o"}, 1, "object './short.o' not in proper format.\n\n  1 ERROR     REPORTED."},
        {{"-m", "./absent.o"}, 1, "Can't open object './absent.o' for reading"},
        {{"./good.o"}, 1, "Shared Memory not available."},
        {{"-mx", "./good.o"}, 1, "zuv_info: illegal option x\nShow Object Information"},
        {{"-set", "NAME"}, 1, "-set expect 'envvar=value'"},
        {{"-qe", "no/such/file"}, 1, "Cannot redirect output: no/such/file open failed errno 2"},
        {{"-m"}, 1, "Usage: zuv_info"},
    };
    for (const Case& expected : cases) {
        const auto result = environment.run("zuv_info", expected.arguments);
        EXPECT_EQ(result.status, expected.status) << expected.arguments.front();
        EXPECT_THAT(result.errors, HasSubstr(expected.error));
    }
}

}  // namespace
TEST_F(ZuvInfo, OptionLettersAndTheirValuesRunTogether) {
    // -f<flags> fails unless the object has all of them; the letters after the number go on.
    const struct {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{"-mf2", "./good.o"}, 0},           {{"-mf10", "./good.o"}, 0}, {{"-mf4", "./good.o"}, 1},
        {{"-mf99999999999", "./good.o"}, 1}, {{"-mf2h", "./good.o"}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(environment.run("zuv_info", c.arguments).status, c.status) << c.arguments[0];
    EXPECT_THAT(environment.run("zuv_info", {"-mf2h", "./good.o"}).output, HasSubstr("OBJECT HEADER"));

    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } wrong[] = {
        {{"-mz", "./good.o"}, "zuv_info: illegal option z\n"},
        {{"-mq", "./good.o"}, "zuv_info: illegal option -q\n"},
        {{"-mqz", "./good.o"}, "zuv_info: illegal option -qz\n"},
        {{"-m", "-set", "NOVALUE", "./good.o"}, "zuv_info: -set expect 'envvar=value'\n"},
    };
    for (const auto& c : wrong) {
        const auto result = environment.run("zuv_info", c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments[0];
        EXPECT_THAT(result.errors, testing::StartsWith(std::string(c.error) + "Show Object Information\n"));
    }
}

}  // namespace tarv
