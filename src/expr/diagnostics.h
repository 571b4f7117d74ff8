#pragma once

#include <cstdint>
#include <string_view>

namespace tarv {

inline constexpr int32_t kExpressionFailed = -1;

/// The error flag: 0, `kExpressionFailed`, or a `PatternError`. Only `yy_compile` clears it.
int32_t& expr_err();

/// Whether -dbgyy is on.
bool expression_trace_on();

using ExprLogHook = void (*)(std::string_view message);

/// Passes a message to the hook, or writes it to standard error when there is none.
[[gnu::format(printf, 1, 2)]] void yy_log(const char* format, ...);

/// Returns the previous hook.
ExprLogHook yy_set_log_hook(ExprLogHook hook);

}  // namespace tarv
