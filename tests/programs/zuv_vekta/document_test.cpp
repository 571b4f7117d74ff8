// docs/builtins.md is what the generator makes of the built-in tables, so that the two cannot drift apart.

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/paths.h"
#include "support/programs.h"

namespace tarv::test {
namespace {

TEST(Document, TheReferenceOfTheBuiltinsIsTheGeneratorsOutput) {
    const TemporaryDirectory folder;
    const std::string written = folder.path("builtins.md");
    const ProgramResult result =
        run_program({.program = build_path("tools/zuv_vekta_generator"), .arguments = {"-document", written}});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(read_file(written) == read_file(source_path("docs/builtins.md")))
        << "docs/builtins.md is out of date: cmake --build build/dev --target builtins_document";
}

}  // namespace
}  // namespace tarv::test
