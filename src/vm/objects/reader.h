#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vm/objects/object.h"
#include "vm/objects/object_cache.h"

namespace tarv {

/// Fills an object, whose name is set, from the bytes of its file. A whole object is also checked, adapted to the
/// dictionary and made ready to run. A damaged file is a fatal error of the current process; one that is no object at
/// all is left to the caller to report.
LoadFailure oic_read_object(oic_object& object, std::string_view image, LoadOptions options);

/// The machine's flags for a symbol that an object declares with these.
uint32_t oic_convert_flags(uint32_t stored_flags);

/// The compiler's names of a flag word, for traces. A bit with several names gets them all.
std::string oic_flag_names(uint32_t stored_flags);

}  // namespace tarv
