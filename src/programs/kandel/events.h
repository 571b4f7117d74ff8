// The events that this library reports itself.
#pragma once

#include <string>

namespace tarv {

/// An error event under this library's category, with the header of the event library, which names `line` of this
/// library's source; the plain event when that library cannot be loaded.
void kandel_report_error(const std::string& text, int line);

}  // namespace tarv
