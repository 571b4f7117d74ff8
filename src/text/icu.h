#pragma once

#include <functional>

namespace tarv {

struct UnicodeLibrary;
struct CollationLibrary;

/// Makes sure that ICU has its data; ends the process when it has not. To be called before any use of ICU.
///
/// A program that uses ICU also exports 25 of its functions under their names of release 4.0, such as
/// `u_errorName_4_0`, for the extension libraries that were built against those.
void initialize_icuwrappers();

/// The binding's checks, in its order: the common library, from `common_file`, must be loaded, then the collation
/// library that `collation` loads from `collation_file` (asked only when the first is); then every function of both
/// must be found. A failure is logged, every missing function named, and ends the process with exit code 1.
void bind_icu(const UnicodeLibrary& common, const char* common_file,
              const std::function<const CollationLibrary&()>& collation, const char* collation_file);

}  // namespace tarv
