// The objects of the user-interface client and their sub-objects: created, changed, queried and destroyed by number.
// Each built-in makes one request of its argument pairs (attribute and value, and a count after a value of data or
// of an array); a get or query waits for the reply and stores what it brings into the variables of its pairs.
#pragma once

#include <cstdint>
#include <span>

#include "display/codec.h"
#include "vm/builtin.h"
#include "vm/builtin_registry.h"

namespace tarv::builtins {

/// Where received attributes are read: the process's reply, or its current event.
struct AttributeSource {
    std::span<const DsAttribute> entries;
    int32_t count = 0;

    /// Null when absent.
    const DsAttribute* find(int32_t id) const;
};
AttributeSource reply_source(const mir_process& process);
AttributeSource event_source(const mir_process& process);

/// Stores the attribute into a variable by the attribute's type: the bytes or the values stored for data and arrays,
/// 4 for a number, 1 for a text, -1 when nothing was stored.
int32_t gfx_store_attribute(BuiltinCall& call, mir_symbol& variable, int32_t id, const AttributeSource& source);

BuiltinFamily object_builtins();

}  // namespace tarv::builtins
