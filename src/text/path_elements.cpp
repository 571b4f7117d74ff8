/*
 * Splits colon-separated lists, one element a call, without copying.
 */
#include "text/path_elements.h"

#include <algorithm>

#include "text/encoding.h"

namespace tarv {

std::string_view path_element_copy(std::string_view& rest) {
    size_t end = 0;
    for (bool escaped = false; end < rest.size() && (rest[end] != ':' || escaped);) {
        // A backslash that is itself escaped does not escape: `a\:b:c` yields `a\:b` and leaves
        // `c`.
        escaped = rest[end] == '\\' && !escaped;
        end += is_tss_lead(rest[end]) ? kTssMultibyteSize : 1;
    }
    const std::string_view element = rest.substr(0, end);
    // The last element has no separator behind it, so the step past it is capped.
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return element;
}

}  // namespace tarv
