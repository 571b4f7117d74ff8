/*
 * Checks the wording, the totals and the limit of reported messages. Each test sends them to a
 * captured file and compares its text after the summary; the first also checks what the
 * ErrorDocument recorded.
 */
#include "compiler/diagnostics.h"

#include <gmock/gmock.h>

#include "compiler/captured_output.h"

namespace tarv::compiler {
namespace {

TEST(Diagnostics, MessagesNameThePlaceAndAreTotalled) {
    test::CapturedOutput out;
    ErrorDocument document("main.src");
    Diagnostics diagnostics({.give_mask = level_bit(29)}, out.file(), &document);

    diagnostics.compile_warning(Warning::kPragma, "early");
    // Only "name.x" appears in the output: the path before it is dropped, whether its separator is
    // a slash or a backslash.
    diagnostics.position() = {&diagnostics.source_file("host!dir/sub\\name.x"), 40};
    diagnostics.compile_warning(Warning::kFutureError, "soon");
    diagnostics.compile_warning(Warning::kBooleanMacro, "off by default");
    diagnostics.compile_sql_error(3, "bad");
    diagnostics.compile_warning(Warning::kPragma, "after an error");
    // The summary's two suppressed warnings are "off by default" and "after an error"; with warns
    // off, the next one enters neither total.
    diagnostics.position().file->warns = false;
    diagnostics.compile_warning(Warning::kPragma, "not even counted");
    diagnostics.set_macro("m");
    diagnostics.set_context("c");
    diagnostics.parse_error("call", false);
    diagnostics.compile_summary();

    EXPECT_EQ(out.text(),
              ": Warning: early\n"
              "name.x(  40): Future error: soon\n"
              "name.x(  42): Error SQL: bad\n"
              "name.x(  40): Error: 'call' not expected. (While expanding macro 'm') (context: c)\n"
              "\n"
              "  2 warnings  reported.\n"
              "  2 warnings  suppressed due to errors.\n"
              "  2 ERRORS    REPORTED.\n\n");
    ASSERT_EQ(document.messages().size(), 4u);
    EXPECT_EQ(document.messages()[1].level, 29);
    EXPECT_EQ(document.totals().errors, 2u);
}

TEST(Diagnostics, TheErrorAfterTheLimitIsShownWholeAndEndsTheCompilation) {
    test::CapturedOutput out;
    Diagnostics diagnostics({}, out.file());
    for (int count = 0; count < 60; ++count) diagnostics.compile_error("again");
    // Sixty errors pass and the 61st throws, yet its text must come out uncut and count in the
    // summary.
    const std::string last(100000, 'x');
    EXPECT_THROW(diagnostics.compile_error("%s", last.c_str()), CompilationEnded);
    diagnostics.compile_summary();
    EXPECT_THAT(out.text(),
                testing::EndsWith(last + "\n-------- Too many errors, good bye.\n\n 61 ERRORS    REPORTED.\n\n"));
}

}  // namespace
}  // namespace tarv::compiler
