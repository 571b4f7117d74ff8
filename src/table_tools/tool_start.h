// The start of every table tool, in this order: the log under the program's name, a lone "-v" (the version, and the
// end), the package combination, the stop handler, the user and the text locale. The tool's own options follow.
#pragma once

#include <span>
#include <string_view>

#include "text/errors.h"

namespace tarv {

/// Ends the program through `qdm_fatal` when the user may not work, and with status 0 after "-v".
void qdm_tool_start(std::span<char* const> arguments);

/// Whether the installed development tools (da7.3_d or later, or an installation) select the current command line;
/// else the legacy one.
bool qdm_current_interface();

/// The text layer's messages go to the log; a fatal one ends the tool with status 1.
void qdm_output_tss_message(TssErrorKind kind, std::string_view message);

/// The dictionary, the binary trace and the shared memory, after the options.
void qdm_tool_attach();

}  // namespace tarv
