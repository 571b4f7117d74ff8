/*
 * Parses the input bytes as one expression and evaluates that one parsed form as a string, a long,
 * a double and against a range. The results are ignored, so only a crash, a hang or a sanitizer
 * report marks a bad input.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "env/system/tools_version.h"
#include "expr/evaluate.h"
#include "expr/range.h"
#include "text/support/text_environment.h"

namespace tarv {
namespace {

/// They can take exponential time by their nature, and are left to the pattern target.
bool has_back_reference(std::string_view text) {
    const auto is_reference = [](char a, char b) { return a == '\\' && b >= '1' && b <= '9'; };
    // Both conditions must hold: \1 in a text without a double quote is still evaluated, and \0
    // never counts as a reference.
    return text.find('"') != text.npos && std::ranges::adjacent_find(text, is_reference) != text.end();
}

bool set_up() {
    static const test::TextEnvironment environment;
    dt_version_from_text("Install");
    yy_set_log_hook([](std::string_view) {});
    const ExprValueHook value = [](const ExprName& name) {
        // A plain name yields its own text, and subscripts 1 and 2 yield 2, so no variables need
        // to exist.
        return name.subscripts.empty() ? ExprValue(name.name) : ExprValue(name.subscripts.back());
    };
    yy_set_hooks([](const ExprName&, const ExprValue&) {}, value, value, value);
    return true;
}

}  // namespace
}  // namespace tarv

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarv;
    // The static runs the setup once per process, before the first expression is parsed.
    [[maybe_unused]] static const bool ready = set_up();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (has_back_reference(text)) return 0;

    const Expression expression(text);
    std::string out;
    yy_eval_string(expression.get(), out, "operand");
    yy_eval_long(expression.get(), INT32_MIN);
    yy_eval_double(expression.get(), 1e300);
    yy_range_check_long(expression.get(), RangeBound::kMinimum, INT32_MIN, INT32_MAX, 5);
    return 0;
}
