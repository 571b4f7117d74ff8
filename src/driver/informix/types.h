#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "driver/common/value_type.h"
#include "driver/framework/driver_ops.h"

// The host variables that hold each of the framework's value types.

namespace tarv::driver {

/// The host type and host length of a value; nothing after an internal error for a type that has none. The length is
/// the runtime's size of the host type, through `type_size`.
std::optional<DatabaseType> inf_info_by_type(ValueType type, int32_t length, int32_t (*type_size)(int16_t, int32_t));

/// The filler bytes before a value of `type` at `offset` of a bind buffer, by the runtime's alignment.
int inf_convert_data(ValueType type, size_t offset, int32_t (*type_align)(int32_t, int16_t));

}  // namespace tarv::driver
