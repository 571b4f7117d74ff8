#pragma once

namespace tarv {

/// Makes sure that ICU has its data; ends the process when it has not. To be called before any use of ICU.
///
/// A program that uses ICU also exports 25 of its functions under their names of release 4.0, such as
/// `u_errorName_4_0`, for the extension libraries that were built against those.
void initialize_icuwrappers();

}  // namespace tarv
