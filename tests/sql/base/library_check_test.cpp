#include "sql/base/library_check.h"

#include <gmock/gmock.h>

#include <string>

#include "env/log/log.h"

namespace tarv::test {
namespace {

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != text.npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// A library without the check's function fails its step after one message that names the function, and ends the
// process with exit code -1.
TEST(LibraryCheck, AMissingFunctionIsNamedOnceBeforeItsStepFails) {
    log_set_flags(kLogStderr);
    EXPECT_EXIT(quimb_smoke_test("Cirvant"), testing::ExitedWithCode(255), testing::Truly([](const std::string& log) {
                    return count_of(log, "Load of function symbol failed 'dummy_combo_fun'") == 1;
                }));
}

}  // namespace
}  // namespace tarv::test
