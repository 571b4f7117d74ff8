/*
 * Checks that needed libraries and functions are either found or end the process with status 127.
 * EXPECT_EXIT runs its statement in a child process, so the test itself goes on.
 */
#include <gtest/gtest.h>

#include "platform/library.h"

namespace tarv::platform {
namespace {

TEST(NeededLibrary, AMissingLibraryOrFunctionEndsTheProcessWithTheLoadersReason) {
    EXPECT_EXIT(load_needed("libtarv_nowhere.so.1"), testing::ExitedWithCode(127),
                "error while loading shared libraries: libtarv_nowhere.so.1: cannot open shared object file");
    EXPECT_EXIT(find_needed(load_needed("libm.so.6"), "tarv_nowhere"), testing::ExitedWithCode(127),
                "error while loading shared libraries: .*tarv_nowhere");
}

TEST(NeededLibrary, GivesThePresentLibrarysFunctions) {
    const Library library = load_needed("libm.so.6");
    // The cast has to match the C signature of cos, as nothing checks it.
    const auto cosine = reinterpret_cast<double (*)(double)>(find_needed(library, "cos"));
    EXPECT_EQ(cosine(0.0), 1.0);
}

}  // namespace
}  // namespace tarv::platform
