// The client's screen contents as text for the trace: line-drawing codes become '+', '.', '-' and '|', blanks in a
// highlighted area '#', and the other control codes are dropped.
#pragma once

#include <string>
#include <string_view>

namespace tarv {

std::string ds_screen_text(std::string_view contents);

}  // namespace tarv
