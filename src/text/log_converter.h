#pragma once

namespace tarv {

/// Lets the log show internal text as native text or UTF-8. A program calls it before `log_set_progname`,
/// which then loads the conversion library.
void install_log_converter();

}  // namespace tarv
