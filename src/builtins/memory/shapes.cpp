/*
 * Turns size arguments into dimension counts and a total in bytes, which is capped at the 32-bit
 * range and does not wrap.
 */
#include "builtins/memory/shapes.h"

#include <algorithm>

#include "text/locale.h"
#include "vm/values/multi_language.h"

namespace tarv::builtins {
namespace {

int32_t saturated(int64_t number) {
    return static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
}

}  // namespace

Shape shape_arguments(BuiltinCall& call, int first, uint32_t flags) {
    Shape shape{.size = flags & sym::STRING ? 1 : flags & sym::LONG ? 4 : 8};
    for (int index = first; index < call.argc(); ++index) shape.counts.push_back(call.long_arg(index));

    if ((flags & sym::STRING) && !shape.counts.empty()) {
        int32_t& length = shape.counts.front();
        if ((flags & sym::TSS_STRING) && length > 0) {
            length = saturated(int64_t{length} * current_locale().internal_factor + ml_length(0));
        }
        // Moves the string length from the front to the end: (20, 3) becomes {3, 20}.
        std::ranges::rotate(shape.counts, shape.counts.begin() + 1);
    }
    for (const int32_t count : shape.counts) {
        // Multiplication stops once the size is below 1, so that -2 and -3 cannot yield a positive
        // size again.
        if (shape.size > 0) shape.size = saturated(int64_t{shape.size} * count);
    }
    return shape;
}

}  // namespace tarv::builtins
