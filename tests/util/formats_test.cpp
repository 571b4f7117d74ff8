/*
 * Checks which printf-like formats can take the arguments of a known one, and how a bounded print
 * reports a cut.
 */
#include "util/formats.h"

#include <gtest/gtest.h>

namespace tarv {
namespace {

TEST(Formats, FitOnlyWhenTheyReadTheSameArguments) {
    for (const char* format : {"", "100%%", "%-10s", "%.3s and %04x"})
        EXPECT_TRUE(format_fits(format, "%s %d")) << format;
    for (const char* format : {"%d %s", "%s %ld", "%s %d %d", "%s%n", "%*s", "%1$s", "%s %", "%999999999s"}) {
        EXPECT_FALSE(format_fits(format, "%s %d")) << format;
    }
}

TEST(Formats, ATextThatDoesNotFitIsCutAndReported) {
    // With its NUL, 123 just fills the four bytes; 4567 loses its last digit and gives -1 instead
    // of a length.
    char buffer[4];
    EXPECT_EQ(al_snprintf(buffer, "%d", 123), 3);
    EXPECT_EQ(al_snprintf(buffer, "%d", 4567), -1);
    EXPECT_STREQ(buffer, "456");
}

}  // namespace
}  // namespace tarv
