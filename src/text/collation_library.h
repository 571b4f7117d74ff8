// ICU's collation, the one part of its i18n library that the system calls, loaded with ICU's common library at the
// first use of either (initialize_icuwrappers): the library is large, and binding it cost every program about 0.8
// million instructions as it started, though most never use ICU. A program that cannot bind it ends there, as it ends
// where ICU's other library cannot be bound.
#pragma once

#include <unicode/ucol.h>
#include <unicode/uvernum.h>

#include <memory>
#include <string>

#include "platform/library.h"

namespace tarv {

struct CollationLibrary {
    platform::Library library;
    std::string failure;  // empty when every function was found
    decltype(::ucol_open)* open;
    decltype(::ucol_close)* close;
    decltype(::ucol_greater)* greater;
    decltype(::ucol_setStrength)* set_strength;
    decltype(::ucol_setAttribute)* set_attribute;
    decltype(::ucol_strcoll)* strcoll;
    decltype(::ucol_strcollIter)* strcoll_iter;
};

/// Loads the collation functions from the library `file`. Where the library or one of its functions is missing, every
/// function is the failing stand-in and `failure` names what is missing.
CollationLibrary load_collation_library(const char* file);

inline constexpr const char* kCollationFile = "libicui18n.so." U_ICU_VERSION_SHORT;

/// The one instance, loaded from `kCollationFile` at the first call, whole or not.
const CollationLibrary& loaded_collation_library();
/// The same, once ICU's binding has ended the process where the library or a function of it is missing.
const CollationLibrary& collation_library();

/// Closes a collator through the library that opened it.
struct CloseCollator {
    void operator()(UCollator* collator) const { collation_library().close(collator); }
};
using CollatorPointer = std::unique_ptr<UCollator, CloseCollator>;

}  // namespace tarv
