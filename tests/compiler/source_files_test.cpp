#include "compiler/scanner/source_files.h"

#include <gmock/gmock.h>

#include "compiler/captured_output.h"
#include "compiler/tool_startup.h"
#include "support/environment.h"

namespace tarv::compiler {
namespace {

using testing::EndsWith;
using testing::HasSubstr;

class SourceFilesTest : public testing::Test {
protected:
    SourceFilesTest() {
        start_logging("zuv");
        start_user();
    }

    test::Environment environment;
    test::CapturedOutput messages;
    CompileOptions options;
    Diagnostics diagnostics{options, messages.file()};
    SourceFiles files{options, diagnostics};
};

TEST_F(SourceFilesTest, AnIncludeIsTakenInItsHighestVersionUpToTheVariant) {
    for (const std::string digit : {"0", "2", "4"}) environment.write("application/itccom/icomdefs" + digit, digit);
    const SourceText source = files.src_read_file("itccomdefs", '3');
    EXPECT_EQ(source.contents, "2");
    EXPECT_THAT(source.path, EndsWith("icomdefs2"));
}

TEST_F(SourceFilesTest, SystemIncludesAreSearchedInOptionsComponentsAndTheEnvironment) {
    options.include_directories = {environment.path("first"), environment.path("second")};
    EXPECT_EQ(files.open_include_file("zuv_x"), environment.path("include6.2/zuv_x"));
    for (const char* place : {"include6.2/zuv_x", "application/ittzuv/izuvx0", "second/zuv_x", "first/zuv_x"}) {
        const std::string path = environment.write(place, "");
        EXPECT_EQ(files.open_include_file("zuv_x"), path);
    }
    EXPECT_EQ(environment.logs(), "");
}

TEST_F(SourceFilesTest, WhatCannotBeReadEndsTheCompilation) {
    EXPECT_THROW(files.src_read_file("absent.src", '0'), CompilationEnded);
    EXPECT_THROW(files.src_read_file(environment.path("lib"), '0'), CompilationEnded);
    EXPECT_THAT(messages.text(), testing::StartsWith("absent.src: No such file or directory\n"
                                                     ": Fatal Error: Can't open input file 'absent.src'\n"));
}

TEST_F(SourceFilesTest, AnObjectMayNotTakeThePlaceOfASource) {
    const std::string source = environment.write("a/x.src", "text");
    options.output_name = environment.write("a/x.o", "text");
    EXPECT_EQ(files.src_read_file(source, '0').contents, "text");

    options.output_name = environment.path("a/../a/x.src");
    EXPECT_THROW(files.src_read_file(source, '0'), CompilationEnded);
    EXPECT_THAT(messages.text(), HasSubstr("would overwrite source"));
    EXPECT_EQ(diagnostics.exit_status(), 1);

    options.output = CompileOptions::Output::kObject;
    EXPECT_THROW(files.src_read_file(source, '0'), CompilationEnded);
    options.output_name = "otcdlltwo";
    EXPECT_EQ(files.src_read_file(source, '0').contents, "text");
    EXPECT_THROW(files.src_read_file(environment.write("application/otcdll/odlltwo", ""), '0'), CompilationEnded);
    EXPECT_EQ(environment.logs(), "");
}

}  // namespace
}  // namespace tarv::compiler
