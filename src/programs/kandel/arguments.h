// Between the exports' plain arguments and the service layer's types.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/kinds.h"
#include "util/strings.h"

namespace tarv {

inline const char* text(const char* argument) {
    return argument ? argument : "";
}

inline ServiceId service_id(int kind, const char* environment) {
    return {static_cast<tarv_service_kind>(kind), text(environment)};
}

/// Stores as much of the result as fits, or an empty text when there is none. Returns whether there is one.
inline bool deliver(const std::optional<std::string>& result, char* buffer, int size) {
    if (buffer && size > 0) copy_terminated({buffer, static_cast<size_t>(size)}, result.value_or(""));
    return result.has_value();
}

/// For a buffer whose caller answers for its size.
inline void deliver_whole(const std::string& result, char* buffer) {
    copy_terminated({buffer, result.size() + 1}, result);
}

}  // namespace tarv
