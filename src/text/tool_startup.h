#pragma once

#include <string_view>

namespace tarv {

/// The start-up of a console tool that handles text: the log, on its file and on standard error, and the user's
/// settings. Any account may run such a tool.
void start_text_tool(std::string_view program);

}  // namespace tarv
