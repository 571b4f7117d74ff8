// The input is a pattern, a newline and a subject.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "env/system/tools_version.h"
#include "expr/diagnostics.h"
#include "expr/pattern.h"
#include "util/strings.h"

namespace tarv {
namespace {

// Compiles the pattern twice, with yy_likecomp and then yy_regcomp, and runs each accepted result
// over the subject. Both compiles write to the same program string, so the first result is matched
// before the second compile uses it again. A refused pattern is skipped, while a match that ends
// past the subject aborts.
void match(std::string_view subject, const std::string& program) {
    const std::optional<PatternMatch> found = yy_regexec(subject, program);
    if (found && found->start + found->length > subject.size()) std::abort();
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    dt_version_from_text(size % 2 == 0 ? "Install" : "da7.1_z");
    yy_set_log_hook([](std::string_view) {});
    std::string_view subject(reinterpret_cast<const char*>(data), size);
    const std::string_view pattern = take_field(subject, '\n');

    std::string program;
    if (yy_likecomp(pattern, program, '\\')) match(subject, program);

    // Back references can take exponential time by their nature.
    const bool may_refer_back = pattern.find(')') != pattern.npos && pattern.find('\\') != pattern.npos;
    // (a)\1 contains both characters, so at most 28 characters of pattern and 8 of subject are
    // used; a\.b has no bracket and runs whole.
    if (yy_regcomp(may_refer_back ? pattern.substr(0, 28) : pattern, program)) {
        match(may_refer_back ? subject.substr(0, 8) : subject, program);
    }
    return 0;
}
