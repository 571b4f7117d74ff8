#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vm/builtin.h"

namespace tarv::builtins {

enum MethodCallKind : uint8_t { kCallWithoutReply = 1, kCallWithReply = 2 };

/// What precedes the class name of a call with a reply.
struct MethodReply {
    int32_t return_queue = 0;
    int64_t process = 0;
    bool synchronous = false;
};

/// The longest class or method name that is sent.
inline constexpr size_t kMaxMethodName = 1022;

/// The body of the call's bucket: class and method from the first two arguments, a record for each further one.
/// Nothing when an argument is neither LONG, DOUBLE nor STRING.
std::optional<std::string> encode_method_call(BuiltinCall& call, const std::optional<MethodReply>& reply);

}  // namespace tarv::builtins
