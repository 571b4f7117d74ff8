#pragma once

#include <string_view>

#include "db/dictionary/domain.h"
#include "vm/process/process.h"

namespace tarv::builtins {

inline bool is_boolean_domain(const qpd_domain& domain) {
    return domain.type == QDM_CHAR && domain.adjust == 1;
}

/// Programs know a boolean as a type of its own.
inline int32_t reported_type(const qpd_domain& domain) {
    constexpr int32_t kBooleanType = 16;
    return is_boolean_domain(domain) ? kBooleanType : domain.type;
}

/// The handle (kind expression) of a range condition compiled once for all processes, which expr.free leaves alone;
/// 0 for an empty text.
int32_t range_handle(mir_process& process, std::string_view range);

/// The keyword of a value of an enumeration or a set; empty when there is none.
std::string_view enum_constant_name(std::string_view domain, int32_t value);

}  // namespace tarv::builtins
