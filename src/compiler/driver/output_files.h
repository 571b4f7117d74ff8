#pragma once

#include <string>
#include <string_view>

#include "compiler/diagnostics.h"

// A file that is there already stays as it is until all of the new one has been written. A failure ends the
// compilation.

namespace tarv::compiler {

/// At the first place of the object search path that can take it, which is made if there is none.
void write_object(const std::string& name, std::string_view image, Diagnostics& diagnostics);

void write_text_file(const std::string& name, std::string_view text, Diagnostics& diagnostics);

}  // namespace tarv::compiler
