#pragma once

#include <cstdint>

#include "vm/builtin.h"

// A retry point is a place in an active 4GL function to which the current process can be sent back.

namespace tarv {

/// The one to which a transaction returns when it has to be redone.
inline constexpr int32_t kTransactionRetryPoint = 1;

/// The body of a built-in that marks its own call as the point: it returns 0 at first, and 1 after each jump.
BuiltinResult retry_point_set(BuiltinCall& call, int32_t number);

/// 0 when the process will go on at the point as soon as the built-in has returned; -1 when that is not possible.
int retry_point_jump(int32_t number);

inline constexpr int32_t kNoRetryPoint = -1;
inline constexpr int32_t kRetryPointLeft = -2;  // its function has returned

/// How often the point has been jumped to since it was set, or one of the two values above.
int32_t retry_point_find(int32_t number);

/// Forgets the jumps to the transaction's point.
void retry_point_clear();

}  // namespace tarv
