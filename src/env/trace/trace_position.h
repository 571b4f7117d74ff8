#pragma once

#include <functional>
#include <string>

namespace tarv {

/// Where the running 4GL process is, as the records of the trace log name it; "-+-+-" in a program without one.
std::string blat_position_text();
void blat_set_position_hook(std::function<std::string()> hook);

}  // namespace tarv
