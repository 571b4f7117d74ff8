#pragma once

#include <type_traits>

#include "platform/export.h"
#include "text/cirvant_api.h"

// Declaring the exports from the callers' own list makes a definition of another type a compile error.

namespace tarv::cirvant {

extern "C" {
#define TARV_DECLARE_EXPORT(name, ...) TARV_EXPORT std::type_identity_t<__VA_ARGS__> name;
TARV_CIRVANT_FUNCTIONS(TARV_DECLARE_EXPORT)
#undef TARV_DECLARE_EXPORT
}

}  // namespace tarv::cirvant
