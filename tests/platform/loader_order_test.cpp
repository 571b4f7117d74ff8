#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/library.h"

namespace tarv::platform {
namespace {

/// A library is loaded as the system's loader alone loads it, with the libraries that it needs found in the folder
/// that LD_LIBRARY_PATH names, which the loader reads as the process starts.
class LoaderOrder : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ::setenv("LD_LIBRARY_PATH", LOADER_ORDER_SYSTEM, 1);
    }
    void TearDown() override { ::unsetenv("LD_LIBRARY_PATH"); }
};

[[noreturn]] void load_and_answer(const char* path) {
    Library library = Library::load(path);
    if (!library) {
        std::fprintf(stderr, "failed: %s\n", Library::last_failure().c_str());
        std::exit(3);
    }
    const auto answer = reinterpret_cast<int (*)()>(library.find("needing_answer"));
    std::fprintf(stderr, "answer %d\n", answer ? answer() : -1);
    std::exit(0);
}

// The dependency's call of a function that it names no library for is bound as the loader binds it: among the library
// that needs the dependency and the others that this one needs, so to the function of the library that needs it.
TEST_F(LoaderOrder, ADependencysCallIsBoundToTheFunctionOfTheLibraryThatNeedsIt) {
    EXPECT_EXIT(load_and_answer(NEEDS_WEAK_CALLER), testing::ExitedWithCode(0), "answer 42");
}

// The loader starts the libraries that a library needs from the last that it names to the first, then the library.
TEST_F(LoaderOrder, TheLibrariesThatALibraryNeedsStartInTheLoadersOrder) {
    EXPECT_EXIT(load_and_answer(NEEDS_STARTED), testing::ExitedWithCode(0), "started second\nstarted first\nanswer 42");
}

// A load that fails binds nothing, and so the loader starts none of the libraries that it needs.
TEST_F(LoaderOrder, ALoadThatFailsStartsNoneOfTheLibrariesThatItNeeds) {
    EXPECT_EXIT(load_and_answer(NEEDS_STARTED_LACKING), testing::ExitedWithCode(3),
                "^failed: [^\n]*undefined symbol: tarv_loader_order_missing\n$");
}

}  // namespace
}  // namespace tarv::platform
