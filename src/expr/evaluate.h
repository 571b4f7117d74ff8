#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "expr/expression.h"

// Errors are reported through `yy_log` and set `expr_err`; the part that failed then has the value 0.

namespace tarv {

using ExprValue = std::variant<int32_t, double, std::string_view>;

enum class ExprValueKind { kInteger = 1, kReal = 2, kString = 3 };

/// What `$$` stands for.
using ExprOperand = std::optional<ExprValue>;

/// Integer arithmetic is done in reals here, so it does not wrap.
double yy_eval_double(yy_expr expression, const ExprOperand& operand = {});

/// A real result is truncated.
int32_t yy_eval_long(yy_expr expression, const ExprOperand& operand = {});

bool yy_eval_bool(yy_expr expression, const ExprOperand& operand = {});

/// Replaces `out` by the result as text, and returns what kind of value it was.
ExprValueKind yy_eval_string(yy_expr expression, std::string& out, const ExprOperand& operand = {});

/// The bytes that the strings of one evaluation can take together.
inline constexpr size_t kExprWorkAreaSize = 131072;

/// A variable as the expression writes it: `name`, `name(1, 2)` or `name(1, 2; 3)`.
struct ExprName {
    std::string_view name;                // in lower case
    std::span<const int32_t> subscripts;  // at most four
    int32_t element = -1;                 // what follows the ';'
};

/// A string that a hook returns is copied at once: it need only outlive the call.
using ExprValueHook = std::function<ExprValue(const ExprName& name)>;
using ExprAssignmentHook = std::function<void(const ExprName& target, const ExprValue& value)>;

/// Sets how names are assigned, read, and asked for `fmin` and `fmax`. An empty argument keeps its hook.
void yy_set_hooks(ExprAssignmentHook assignment, ExprValueHook reference, ExprValueHook minimum, ExprValueHook maximum);

ExprValueHook yy_get_reference_hook();

/// Lets another hook read names for as long as it lives.
class ReferenceHookScope {
public:
    explicit ReferenceHookScope(ExprValueHook reference);
    ReferenceHookScope(const ReferenceHookScope&) = delete;
    ReferenceHookScope& operator=(const ReferenceHookScope&) = delete;
    ~ReferenceHookScope();

private:
    ExprValueHook previous_;
};

/// For a hook whose string may hold NULs: `yy_eval_string` then gives this many bytes, until the length is cleared.
void yy_set_binary_length(int32_t length);
void yy_clear_binary_length();
int32_t yy_binary_length();

}  // namespace tarv
